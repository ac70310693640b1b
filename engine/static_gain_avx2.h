// The static gain curve's AVX2 pieces, shared by the run kernel
// (static_gain_simd.cpp) and the block path's loop, which takes the curve four
// frames at a time between its other steps. Everything here repeats
// gain_math.h's Ln and Exp and CLCore::StaticGain lane by lane, with the same
// operations in the same order and no fused multiply-add, so every lane has
// the bits of the scalar call. Include only where the callers are built with
// [[gnu::target("avx2")]] (x86-64 with GCC or Clang).
#pragma once

#include <immintrin.h>

#include <cfloat>
#include <cstdint>

#include "engine/cl_core.h"
#include "engine/gain_math.h"

namespace kolvane::curve_avx2 {

namespace gm = gain_math;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Set4(double v) noexcept {
  return _mm256_set1_pd(v);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Set4i(std::uint64_t v) noexcept {
  return _mm256_set1_epi64x(static_cast<long long>(v));
}

// What a group of the curve reads of the core, taken once per run.
struct Settings {
  const CLCore* core;
  double threshold, knee_lo, knee_hi, knee_shape, slope;
  double upper_from;       // the knee's top with a knee, else the threshold
  double vintage_flat;     // 1 - vintage_slope
  double vintage_factor;
  bool knee;
  bool powers;   // the Modern stage with a finite ratio: a power per level
  bool vintage;  // else, without powers, the Modern stage at an infinite ratio

  static Settings Of(const CLCore& c, bool knee_enabled) noexcept {
    const bool vintage =
        c.gainstage == CLCore::kGainVintage || c.gainstage == CLCore::kGainVintageClean;
    return Settings{&c,
                    c.threshold_lin,
                    c.knee_lo,
                    c.knee_hi,
                    c.knee_shape,
                    c.slope,
                    knee_enabled ? c.knee_hi : c.threshold_lin,
                    1.0 - c.vintage_slope,
                    c.vintage_factor,
                    knee_enabled,
                    !vintage && !c.infinite_ratio,
                    vintage};
  }
};

// Everything a group reads as vectors, made once per run: the curve's own
// values and the constants of Ln and Exp. Opaque to the compiler (see Of),
// so the loops read them from registers or their own stack instead of
// building each one again at every group (a broadcast, or a general
// register's value moved over).
struct Ready {
  Settings s;
  __m256d one, upper_from, knee_lo, knee_hi, threshold, slope, knee_shape, half;
  __m256d vintage_flat, vintage_factor;
  __m256d ln_min, sign, exp_limit;
  __m256d two52, k2048, k4096, ln2_hi, ln2_lo, ln_c2, ln_c3, ln_c4, ln_c5, ln_c6;
  __m256d exp_inv_ln2n, exp_shift, exp_ln2hi_n, exp_ln2lo_n, exp_c2, exp_c3, exp_c4, exp_c5;
  __m256i ln_offset, index_mask, ln_top_or, ln_top, ln_step, ln_half;

  [[gnu::target("avx2")]] static Ready Of(const Settings& s) noexcept {
    Ready r;
    r.s = s;
    r.one = Set4(1.0);
    r.upper_from = Set4(s.upper_from);
    r.knee_lo = Set4(s.knee_lo);
    r.knee_hi = Set4(s.knee_hi);
    r.threshold = Set4(s.threshold);
    r.slope = Set4(s.slope);
    r.knee_shape = Set4(s.knee_shape);
    r.half = Set4(0.5);
    r.vintage_flat = Set4(s.vintage_flat);
    r.vintage_factor = Set4(s.vintage_factor);
    r.ln_min = Set4(DBL_MIN);
    r.sign = Set4(-0.0);
    r.exp_limit = Set4(gm::kExpLimit);
    r.two52 = Set4(0x1p52);
    r.k2048 = Set4(2048.0);
    r.k4096 = Set4(4096.0);
    r.ln2_hi = Set4(gm::kLn2Hi);
    r.ln2_lo = Set4(gm::kLn2Lo);
    r.ln_c2 = Set4(gm::kLnC2);
    r.ln_c3 = Set4(gm::kLnC3);
    r.ln_c4 = Set4(gm::kLnC4);
    r.ln_c5 = Set4(gm::kLnC5);
    r.ln_c6 = Set4(gm::kLnC6);
    r.exp_inv_ln2n = Set4(gm::kExpInvLn2N);
    r.exp_shift = Set4(gm::kExpShift);
    r.exp_ln2hi_n = Set4(gm::kExpLn2HiN);
    r.exp_ln2lo_n = Set4(gm::kExpLn2LoN);
    r.exp_c2 = Set4(gm::kExpC2);
    r.exp_c3 = Set4(gm::kExpC3);
    r.exp_c4 = Set4(gm::kExpC4);
    r.exp_c5 = Set4(gm::kExpC5);
    r.ln_offset = Set4i(gm::kLnOffset);
    r.index_mask = Set4i(gm::kTableSize - 1);
    r.ln_top_or = Set4i(0x4330000000000000ull);
    r.ln_top = Set4i(0xfffull << 52);
    r.ln_step = Set4i(gm::kLnStepMask);
    r.ln_half = Set4i(gm::kLnHalfStep);
    // The compiler would fold these back into constants otherwise.
    asm("" : "+x"(r.one), "+x"(r.half), "+x"(r.ln_min), "+x"(r.sign), "+x"(r.exp_limit));
    asm("" : "+x"(r.two52), "+x"(r.k2048), "+x"(r.k4096), "+x"(r.ln2_hi), "+x"(r.ln2_lo));
    asm("" : "+x"(r.ln_c2), "+x"(r.ln_c3), "+x"(r.ln_c4), "+x"(r.ln_c5), "+x"(r.ln_c6));
    asm("" : "+x"(r.exp_inv_ln2n), "+x"(r.exp_shift), "+x"(r.exp_ln2hi_n), "+x"(r.exp_ln2lo_n));
    asm("" : "+x"(r.exp_c2), "+x"(r.exp_c3), "+x"(r.exp_c4), "+x"(r.exp_c5));
    asm("" : "+x"(r.ln_offset), "+x"(r.index_mask), "+x"(r.ln_top_or), "+x"(r.ln_top),
             "+x"(r.ln_step), "+x"(r.ln_half));
    return r;
  }
};

// gm::LnInRange for each lane, as a mask. Every logarithm argument of the
// curve is at most 1 (a smaller level over a larger one), so positive and
// normal is the whole test.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d LnInRange4(const Ready& k,
                                                                     __m256d x) noexcept {
  return _mm256_cmp_pd(x, k.ln_min, _CMP_GE_OQ);
}

// gm::ExpInRange for each lane, as a mask.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d ExpInRange4(const Ready& k,
                                                                      __m256d y) noexcept {
  const __m256d abs_y = _mm256_andnot_pd(k.sign, y);
  return _mm256_cmp_pd(abs_y, k.exp_limit, _CMP_LT_OQ);
}

// gm::Ln's fast path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Ln4(const Ready& k,
                                                              __m256d x) noexcept {
  const gm::Tables& t = gm::kTables;
  const __m256i ix = _mm256_castpd_si256(x);
  const __m256i tmp = _mm256_sub_epi64(ix, k.ln_offset);
  const __m256i i = _mm256_and_si256(_mm256_srli_epi64(tmp, gm::kLnIndexShift), k.index_mask);
  // k = tmp >> 52 (arithmetic) as a double: the top 12 bits as an unsigned
  // number, exactly, less 4096 when the sign bit was set.
  const __m256i top = _mm256_or_si256(_mm256_srli_epi64(tmp, 52), k.ln_top_or);
  __m256d kd = _mm256_sub_pd(_mm256_castsi256_pd(top), k.two52);
  kd = _mm256_sub_pd(kd, _mm256_and_pd(_mm256_cmp_pd(kd, k.k2048, _CMP_GE_OQ), k.k4096));
  const __m256i iz = _mm256_sub_epi64(ix, _mm256_and_si256(tmp, k.ln_top));
  const __m256d z = _mm256_castsi256_pd(iz);
  const __m256d c = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(iz, k.ln_step), k.ln_half));
  const __m256d inv_c = _mm256_i64gather_pd(t.inv_c, i, 8);
  const __m256d log_c_hi = _mm256_i64gather_pd(t.log_c_hi, i, 8);
  const __m256d log_c_lo = _mm256_i64gather_pd(t.log_c_lo, i, 8);
  const __m256d r = _mm256_mul_pd(_mm256_sub_pd(z, c), inv_c);
  const __m256d w = _mm256_add_pd(_mm256_mul_pd(kd, k.ln2_hi), log_c_hi);
  const __m256d hi = _mm256_add_pd(w, r);
  const __m256d lo = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(w, hi), r),
                                   _mm256_add_pd(_mm256_mul_pd(kd, k.ln2_lo), log_c_lo));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // r2*C2 + r*r2*(C3 + r*C4 + r2*(C5 + r*C6))
  const __m256d c56 = _mm256_add_pd(k.ln_c5, _mm256_mul_pd(r, k.ln_c6));
  const __m256d c3456 =
      _mm256_add_pd(_mm256_add_pd(k.ln_c3, _mm256_mul_pd(r, k.ln_c4)), _mm256_mul_pd(r2, c56));
  const __m256d p =
      _mm256_add_pd(_mm256_mul_pd(r2, k.ln_c2), _mm256_mul_pd(_mm256_mul_pd(r, r2), c3456));
  return _mm256_add_pd(_mm256_add_pd(lo, p), hi);
}

// gm::Exp's fast path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Exp4(const Ready& k,
                                                               __m256d y) noexcept {
  const gm::Tables& t = gm::kTables;
  const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(y, k.exp_inv_ln2n), k.exp_shift);
  const __m256i ki = _mm256_castpd_si256(shifted);
  const __m256d kd = _mm256_sub_pd(shifted, k.exp_shift);
  const __m256d r = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(kd, k.exp_ln2hi_n)),
                                  _mm256_mul_pd(kd, k.exp_ln2lo_n));
  const __m256i j = _mm256_and_si256(ki, k.index_mask);
  const __m256i bits =
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(t.exp2_bits), j, 8);
  const __m256d tail = _mm256_i64gather_pd(t.exp2_tail, j, 8);
  const __m256d scale =
      _mm256_castsi256_pd(_mm256_add_epi64(bits, _mm256_slli_epi64(ki, 52 - gm::kTableBits)));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // tail + r + r2*(C2 + r*C3) + r2*r2*(C4 + r*C5)
  const __m256d c23 = _mm256_add_pd(k.exp_c2, _mm256_mul_pd(r, k.exp_c3));
  const __m256d c45 = _mm256_add_pd(k.exp_c4, _mm256_mul_pd(r, k.exp_c5));
  const __m256d p = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(tail, r), _mm256_mul_pd(r2, c23)),
                                  _mm256_mul_pd(_mm256_mul_pd(r2, r2), c45));
  return _mm256_add_pd(scale, _mm256_mul_pd(scale, p));
}

// Four levels through CLCore::StaticGain, for the groups with a lane the
// vector steps do not cover (rare: kept out of line).
[[gnu::noinline, gnu::cold]] inline void PlainGains4(const Settings& s, double* at) noexcept {
  for (int j = 0; j < 4; ++j) at[j] = s.core->StaticGain(s.knee, at[j]);
}

// The Modern curve with powers for the levels at[0..3], in place: (T/x)^slope
// above, (knee_lo/x)^p in the knee, 1 below. Idle lanes get the exponent 0,
// and Exp(0) is exactly the 1.0 StaticGain gives them.
[[gnu::target("avx2"), gnu::always_inline]] inline void PowerGains4(const Ready& k,
                                                                     double* at) noexcept {
  const Settings& s = k.s;
  const __m256d x = _mm256_loadu_pd(at);
  // Strict, ordered comparisons: a NaN level is in neither part.
  const __m256d upper = _mm256_cmp_pd(x, k.upper_from, _CMP_GT_OQ);
  const __m256d in_knee = s.knee
                              ? _mm256_andnot_pd(upper, _mm256_cmp_pd(x, k.knee_lo, _CMP_GT_OQ))
                              : _mm256_setzero_pd();
  const __m256d active = _mm256_or_pd(upper, in_knee);
  if (_mm256_movemask_pd(active) == 0) {
    _mm256_storeu_pd(at, k.one);
    return;
  }
  __m256d base = _mm256_div_pd(_mm256_blendv_pd(k.knee_lo, k.threshold, upper), x);
  base = _mm256_blendv_pd(k.one, base, active);
  __m256d exponent = _mm256_and_pd(k.slope, upper);
  if (_mm256_movemask_pd(in_knee) != 0) {
    // p = ((x - knee_lo)/(knee_hi - knee_lo))^knee_shape · slope / 2
    __m256d q = _mm256_div_pd(_mm256_sub_pd(x, k.knee_lo), _mm256_sub_pd(k.knee_hi, k.knee_lo));
    q = _mm256_blendv_pd(k.one, q, in_knee);
    const __m256d lq = _mm256_mul_pd(Ln4(k, q), k.knee_shape);
    const __m256d p = _mm256_mul_pd(_mm256_mul_pd(Exp4(k, lq), k.slope), k.half);
    exponent = _mm256_blendv_pd(exponent, p, in_knee);
    if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(k, q), ExpInRange4(k, lq))) != 0xf)
      return PlainGains4(s, at);
  }
  const __m256d y = _mm256_mul_pd(Ln4(k, base), exponent);
  if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(k, base), ExpInRange4(k, y))) != 0xf)
    return PlainGains4(s, at);
  _mm256_storeu_pd(at, Exp4(k, y));
}

// The curves without a power for the levels at[0..3], in place: the Vintage
// stages (a division) and the Modern stage at an infinite ratio (T/x). A
// group with a lane in the knee (a power) goes through StaticGain.
[[gnu::target("avx2"), gnu::always_inline]] inline void NoPowerGains4(const Ready& k,
                                                                       double* at) noexcept {
  const Settings& s = k.s;
  const __m256d x = _mm256_loadu_pd(at);
  // Strict, ordered comparisons: a NaN level is in neither part.
  const __m256d upper = _mm256_cmp_pd(x, k.upper_from, _CMP_GT_OQ);
  if (s.knee && _mm256_movemask_pd(_mm256_andnot_pd(
                    upper, _mm256_cmp_pd(x, k.knee_lo, _CMP_GT_OQ))) != 0)
    return PlainGains4(s, at);
  __m256d gain;
  if (s.vintage) {
    // ((1 - vintage_slope)·(x - T) + T) / x, times the factor with a knee.
    gain = _mm256_div_pd(
        _mm256_add_pd(_mm256_mul_pd(k.vintage_flat, _mm256_sub_pd(x, k.threshold)), k.threshold),
        x);
    if (s.knee) gain = _mm256_mul_pd(gain, k.vintage_factor);
  } else {
    gain = _mm256_div_pd(k.threshold, x);
  }
  _mm256_storeu_pd(at, _mm256_blendv_pd(k.one, gain, upper));
}

// StaticGain of the levels at[0..3], in place, whichever the curve.
[[gnu::target("avx2"), gnu::always_inline]] inline void Gains4(const Ready& k,
                                                                double* at) noexcept {
  if (k.s.powers)
    PowerGains4(k, at);
  else
    NoPowerGains4(k, at);
}

}  // namespace kolvane::curve_avx2
