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

// gm::LnInRange for each lane, as a mask. Every logarithm argument of the
// curve is at most 1 (a smaller level over a larger one), so positive and
// normal is the whole test.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d LnInRange4(__m256d x) noexcept {
  return _mm256_cmp_pd(x, Set4(DBL_MIN), _CMP_GE_OQ);
}

// gm::ExpInRange for each lane, as a mask.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d ExpInRange4(__m256d y) noexcept {
  const __m256d abs_y = _mm256_andnot_pd(Set4(-0.0), y);
  return _mm256_cmp_pd(abs_y, Set4(gm::kExpLimit), _CMP_LT_OQ);
}

// gm::Ln's fast path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Ln4(__m256d x) noexcept {
  const gm::Tables& t = gm::kTables;
  const __m256i ix = _mm256_castpd_si256(x);
  const __m256i tmp = _mm256_sub_epi64(ix, Set4i(gm::kLnOffset));
  const __m256i i =
      _mm256_and_si256(_mm256_srli_epi64(tmp, gm::kLnIndexShift), Set4i(gm::kTableSize - 1));
  // k = tmp >> 52 (arithmetic) as a double: the top 12 bits as an unsigned
  // number, exactly, less 4096 when the sign bit was set.
  const __m256i top = _mm256_or_si256(_mm256_srli_epi64(tmp, 52), Set4i(0x4330000000000000ull));
  __m256d kd = _mm256_sub_pd(_mm256_castsi256_pd(top), Set4(0x1p52));
  kd = _mm256_sub_pd(kd, _mm256_and_pd(_mm256_cmp_pd(kd, Set4(2048.0), _CMP_GE_OQ), Set4(4096.0)));
  const __m256i iz = _mm256_sub_epi64(ix, _mm256_and_si256(tmp, Set4i(0xfffull << 52)));
  const __m256d z = _mm256_castsi256_pd(iz);
  const __m256d c = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(iz, Set4i(gm::kLnStepMask)), Set4i(gm::kLnHalfStep)));
  const __m256d inv_c = _mm256_i64gather_pd(t.inv_c, i, 8);
  const __m256d log_c_hi = _mm256_i64gather_pd(t.log_c_hi, i, 8);
  const __m256d log_c_lo = _mm256_i64gather_pd(t.log_c_lo, i, 8);
  const __m256d r = _mm256_mul_pd(_mm256_sub_pd(z, c), inv_c);
  const __m256d w = _mm256_add_pd(_mm256_mul_pd(kd, Set4(gm::kLn2Hi)), log_c_hi);
  const __m256d hi = _mm256_add_pd(w, r);
  const __m256d lo = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(w, hi), r),
                                   _mm256_add_pd(_mm256_mul_pd(kd, Set4(gm::kLn2Lo)), log_c_lo));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // r2*C2 + r*r2*(C3 + r*C4 + r2*(C5 + r*C6))
  const __m256d c56 = _mm256_add_pd(Set4(gm::kLnC5), _mm256_mul_pd(r, Set4(gm::kLnC6)));
  const __m256d c3456 = _mm256_add_pd(
      _mm256_add_pd(Set4(gm::kLnC3), _mm256_mul_pd(r, Set4(gm::kLnC4))), _mm256_mul_pd(r2, c56));
  const __m256d p =
      _mm256_add_pd(_mm256_mul_pd(r2, Set4(gm::kLnC2)), _mm256_mul_pd(_mm256_mul_pd(r, r2), c3456));
  return _mm256_add_pd(_mm256_add_pd(lo, p), hi);
}

// gm::Exp's fast path.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Exp4(__m256d y) noexcept {
  const gm::Tables& t = gm::kTables;
  const __m256d shifted =
      _mm256_add_pd(_mm256_mul_pd(y, Set4(gm::kExpInvLn2N)), Set4(gm::kExpShift));
  const __m256i ki = _mm256_castpd_si256(shifted);
  const __m256d kd = _mm256_sub_pd(shifted, Set4(gm::kExpShift));
  const __m256d r = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(kd, Set4(gm::kExpLn2HiN))),
                                  _mm256_mul_pd(kd, Set4(gm::kExpLn2LoN)));
  const __m256i j = _mm256_and_si256(ki, Set4i(gm::kTableSize - 1));
  const __m256i bits =
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(t.exp2_bits), j, 8);
  const __m256d tail = _mm256_i64gather_pd(t.exp2_tail, j, 8);
  const __m256d scale =
      _mm256_castsi256_pd(_mm256_add_epi64(bits, _mm256_slli_epi64(ki, 52 - gm::kTableBits)));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // tail + r + r2*(C2 + r*C3) + r2*r2*(C4 + r*C5)
  const __m256d c23 = _mm256_add_pd(Set4(gm::kExpC2), _mm256_mul_pd(r, Set4(gm::kExpC3)));
  const __m256d c45 = _mm256_add_pd(Set4(gm::kExpC4), _mm256_mul_pd(r, Set4(gm::kExpC5)));
  const __m256d p = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(tail, r), _mm256_mul_pd(r2, c23)),
                                  _mm256_mul_pd(_mm256_mul_pd(r2, r2), c45));
  return _mm256_add_pd(scale, _mm256_mul_pd(scale, p));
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

// Four levels through CLCore::StaticGain, for the groups with a lane the
// vector steps do not cover (rare: kept out of line).
[[gnu::noinline, gnu::cold]] inline void PlainGains4(const Settings& s, double* at) noexcept {
  for (int j = 0; j < 4; ++j) at[j] = s.core->StaticGain(s.knee, at[j]);
}

// The Modern curve with powers for the levels at[0..3], in place: (T/x)^slope
// above, (knee_lo/x)^p in the knee, 1 below. Idle lanes get the exponent 0,
// and Exp(0) is exactly the 1.0 StaticGain gives them.
[[gnu::target("avx2"), gnu::always_inline]] inline void PowerGains4(const Settings& s,
                                                                     double* at) noexcept {
  const __m256d one = Set4(1.0);
  const __m256d x = _mm256_loadu_pd(at);
  const __m256d knee_lo = Set4(s.knee_lo);
  // Strict, ordered comparisons: a NaN level is in neither part.
  const __m256d upper = _mm256_cmp_pd(x, Set4(s.upper_from), _CMP_GT_OQ);
  const __m256d in_knee = s.knee
                              ? _mm256_andnot_pd(upper, _mm256_cmp_pd(x, knee_lo, _CMP_GT_OQ))
                              : _mm256_setzero_pd();
  const __m256d active = _mm256_or_pd(upper, in_knee);
  if (_mm256_movemask_pd(active) == 0) {
    _mm256_storeu_pd(at, one);
    return;
  }
  __m256d base = _mm256_div_pd(_mm256_blendv_pd(knee_lo, Set4(s.threshold), upper), x);
  base = _mm256_blendv_pd(one, base, active);
  const __m256d slope = Set4(s.slope);
  __m256d exponent = _mm256_and_pd(slope, upper);
  if (_mm256_movemask_pd(in_knee) != 0) {
    // p = ((x - knee_lo)/(knee_hi - knee_lo))^knee_shape · slope / 2
    __m256d q = _mm256_div_pd(_mm256_sub_pd(x, knee_lo), _mm256_sub_pd(Set4(s.knee_hi), knee_lo));
    q = _mm256_blendv_pd(one, q, in_knee);
    const __m256d lq = _mm256_mul_pd(Ln4(q), Set4(s.knee_shape));
    const __m256d p = _mm256_mul_pd(_mm256_mul_pd(Exp4(lq), slope), Set4(0.5));
    exponent = _mm256_blendv_pd(exponent, p, in_knee);
    if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(q), ExpInRange4(lq))) != 0xf)
      return PlainGains4(s, at);
  }
  const __m256d y = _mm256_mul_pd(Ln4(base), exponent);
  if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(base), ExpInRange4(y))) != 0xf)
    return PlainGains4(s, at);
  _mm256_storeu_pd(at, Exp4(y));
}

// The curves without a power for the levels at[0..3], in place: the Vintage
// stages (a division) and the Modern stage at an infinite ratio (T/x). A
// group with a lane in the knee (a power) goes through StaticGain.
[[gnu::target("avx2"), gnu::always_inline]] inline void NoPowerGains4(const Settings& s,
                                                                       double* at) noexcept {
  const __m256d x = _mm256_loadu_pd(at);
  const __m256d threshold = Set4(s.threshold);
  // Strict, ordered comparisons: a NaN level is in neither part.
  const __m256d upper = _mm256_cmp_pd(x, Set4(s.upper_from), _CMP_GT_OQ);
  if (s.knee && _mm256_movemask_pd(_mm256_andnot_pd(
                    upper, _mm256_cmp_pd(x, Set4(s.knee_lo), _CMP_GT_OQ))) != 0)
    return PlainGains4(s, at);
  __m256d gain;
  if (s.vintage) {
    // ((1 - vintage_slope)·(x - T) + T) / x, times the factor with a knee.
    gain = _mm256_div_pd(
        _mm256_add_pd(_mm256_mul_pd(Set4(s.vintage_flat), _mm256_sub_pd(x, threshold)),
                      threshold),
        x);
    if (s.knee) gain = _mm256_mul_pd(gain, Set4(s.vintage_factor));
  } else {
    gain = _mm256_div_pd(threshold, x);
  }
  _mm256_storeu_pd(at, _mm256_blendv_pd(Set4(1.0), gain, upper));
}

// StaticGain of the levels at[0..3], in place, whichever the curve.
[[gnu::target("avx2"), gnu::always_inline]] inline void Gains4(const Settings& s,
                                                                double* at) noexcept {
  if (s.powers)
    PowerGains4(s, at);
  else
    NoPowerGains4(s, at);
}

}  // namespace kolvane::curve_avx2
