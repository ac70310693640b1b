// The static gain curve four frames at a time with AVX-512 (F, DQ, VL), for
// the block path's loop built for it: the same operations in the same order
// as gain_math.h's Ln and Exp and CLCore::StaticGain (and so as the AVX2
// pieces of static_gain_avx2.h), with fewer instructions around them, which
// is what the loop is short of:
// - the table values come as rows (gain_math::kRows: one load per lane and
//   table row, then shuffles) instead of five gathers;
// - the logarithm's exponent converts with one instruction (vcvtqq2pd);
// - the picks and range checks use mask registers;
// - the constants arrive in registers or on the stack, made once per block
//   (Ready), instead of being built again at every group.
// Groups with a knee lane, and the curves without a power, take the AVX2
// steps. Include only where the callers are built for these instructions
// (x86-64 with GCC or Clang).
#pragma once

#include <immintrin.h>

#include <cfloat>
#include <cstdint>

#include "engine/gain_math.h"
#include "engine/static_gain_avx2.h"

namespace kolvane::curve_avx512 {

namespace gm = gain_math;

#define KOLVANE_CURVE_AVX512 gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw")

// What a group reads, in vector registers: built once per block and held by
// value, so the loop keeps them in registers (or reads them from its own
// stack) rather than building each one again per group.
struct Ready {
  enum Shape : unsigned char {
    kHard,    // the Modern curve with powers and a hard knee
    kKnee,    // the same with a knee: groups with a knee lane take the AVX2 steps
    kNoPower  // the Vintage stages and an infinite ratio: the AVX2 steps
  };
  __m256d one, upper_from, knee_lo, threshold, slope;
  __m256i ln_offset, ln_row, ln_top, ln_step, ln_half, exp_row;
  __m256d ln2_hi, ln2_lo, ln_c2, ln_c3, ln_c4, ln_c5, ln_c6, ln_min, exp_limit, exp_neg_limit;
  // For the groups that take the AVX2 steps: kept apart, so the loop's own
  // copy of this stays small (a copy of all of it measured slower).
  const curve_avx2::Ready* avx2;
  Shape shape;

  // `avx2` outlives the Ready.
  [[KOLVANE_CURVE_AVX512]] static Ready Of(const curve_avx2::Ready& avx2) noexcept {
    const curve_avx2::Settings& s = avx2.s;
    Ready r;
    r.one = _mm256_set1_pd(1.0);
    r.upper_from = _mm256_set1_pd(s.upper_from);
    r.knee_lo = _mm256_set1_pd(s.knee_lo);
    r.threshold = _mm256_set1_pd(s.threshold);
    r.slope = _mm256_set1_pd(s.slope);
    r.ln_offset = _mm256_set1_epi64x(static_cast<long long>(gm::kLnOffset));
    // A row of kRows.ln is four doubles: the index times 4, in doubles.
    r.ln_row = _mm256_set1_epi64x((gm::kTableSize - 1) << 2);
    r.ln_top = _mm256_set1_epi64x(static_cast<long long>(0xfffull << 52));
    r.ln_step = _mm256_set1_epi64x(static_cast<long long>(gm::kLnStepMask));
    r.ln_half = _mm256_set1_epi64x(static_cast<long long>(gm::kLnHalfStep));
    // A row of kRows.exp is two doubles.
    r.exp_row = _mm256_set1_epi64x((gm::kTableSize - 1) << 1);
    r.ln2_hi = _mm256_set1_pd(gm::kLn2Hi);
    r.ln2_lo = _mm256_set1_pd(gm::kLn2Lo);
    r.ln_c2 = _mm256_set1_pd(gm::kLnC2);
    r.ln_c3 = _mm256_set1_pd(gm::kLnC3);
    r.ln_c4 = _mm256_set1_pd(gm::kLnC4);
    r.ln_c5 = _mm256_set1_pd(gm::kLnC5);
    r.ln_c6 = _mm256_set1_pd(gm::kLnC6);
    r.ln_min = _mm256_set1_pd(DBL_MIN);
    r.exp_limit = _mm256_set1_pd(gm::kExpLimit);
    r.exp_neg_limit = _mm256_set1_pd(-gm::kExpLimit);
    // Opaque to the compiler: it would otherwise fold them back into
    // constants and build each one again where it is used (from a general
    // register, or a broadcast of its own).
    asm("" : "+v"(r.ln_offset), "+v"(r.ln_row), "+v"(r.ln_top));
    asm("" : "+v"(r.ln_step), "+v"(r.ln_half), "+v"(r.exp_row));
    asm("" : "+v"(r.ln2_hi), "+v"(r.ln2_lo), "+v"(r.ln_c2), "+v"(r.ln_c3), "+v"(r.ln_c4));
    asm("" : "+v"(r.ln_c5), "+v"(r.ln_c6), "+v"(r.ln_min), "+v"(r.exp_limit),
             "+v"(r.exp_neg_limit));
    r.avx2 = &avx2;
    r.shape = !s.powers ? kNoPower : s.knee ? kKnee : kHard;
    return r;
  }
};

// Four doubles from rows at double offsets i[0..3] of base, columns col and
// col + 1: {row0[col], row1[col], row2[col], row3[col]} and the same for
// col + 1 (as lo and hi).
template <int kCol>
[[KOLVANE_CURVE_AVX512, gnu::always_inline]] inline void Columns(const double* base,
                                                               const std::int64_t* i,
                                                               __m256d& lo, __m256d& hi) noexcept {
  // {r0[c], r0[c+1] | r2[c], r2[c+1]} and {r1[c], r1[c+1] | r3[c], r3[c+1]}
  const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(base + i[0] + kCol)),
                                            _mm_load_pd(base + i[2] + kCol), 1);
  const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(base + i[1] + kCol)),
                                           _mm_load_pd(base + i[3] + kCol), 1);
  lo = _mm256_unpacklo_pd(even, odd);
  hi = _mm256_unpackhi_pd(even, odd);
}

// gm::Ln's fast path.
[[KOLVANE_CURVE_AVX512, gnu::always_inline]] inline __m256d Ln4(const Ready& k,
                                                                __m256d x) noexcept {
  const __m256i ix = _mm256_castpd_si256(x);
  const __m256i tmp = _mm256_sub_epi64(ix, k.ln_offset);
  alignas(32) std::int64_t row[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(row),
                     _mm256_and_si256(_mm256_srli_epi64(tmp, gm::kLnIndexShift - 2), k.ln_row));
  // Read back from memory: one store and four loads are fewer instructions
  // than the extracts the compiler would make of it.
  asm("" : "+m"(row));
  // k = tmp >> 52 (arithmetic), exactly.
  const __m256d kd = _mm256_cvtepi64_pd(_mm256_srai_epi64(tmp, 52));
  const __m256i iz = _mm256_sub_epi64(ix, _mm256_and_si256(tmp, k.ln_top));
  const __m256d z = _mm256_castsi256_pd(iz);
  // (iz & step) | half
  const __m256d c = _mm256_castsi256_pd(_mm256_ternarylogic_epi64(iz, k.ln_step, k.ln_half, 0xea));
  __m256d inv_c, log_c_hi, log_c_lo, unused;
  Columns<0>(gm::kRows.ln[0], row, inv_c, log_c_hi);
  Columns<2>(gm::kRows.ln[0], row, log_c_lo, unused);
  const __m256d r = _mm256_mul_pd(_mm256_sub_pd(z, c), inv_c);
  const __m256d w = _mm256_add_pd(_mm256_mul_pd(kd, k.ln2_hi), log_c_hi);
  const __m256d hi = _mm256_add_pd(w, r);
  const __m256d lo =
      _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(w, hi), r),
                    _mm256_add_pd(_mm256_mul_pd(kd, k.ln2_lo), log_c_lo));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // r2*C2 + r*r2*(C3 + r*C4 + r2*(C5 + r*C6))
  const __m256d c56 = _mm256_add_pd(k.ln_c5, _mm256_mul_pd(r, k.ln_c6));
  const __m256d c3456 = _mm256_add_pd(
      _mm256_add_pd(k.ln_c3, _mm256_mul_pd(r, k.ln_c4)),
      _mm256_mul_pd(r2, c56));
  const __m256d p = _mm256_add_pd(_mm256_mul_pd(r2, k.ln_c2),
                                  _mm256_mul_pd(_mm256_mul_pd(r, r2), c3456));
  return _mm256_add_pd(_mm256_add_pd(lo, p), hi);
}

// gm::Exp's fast path.
[[KOLVANE_CURVE_AVX512, gnu::always_inline]] inline __m256d Exp4(const Ready& k,
                                                                 __m256d y) noexcept {
  const __m256d shift = _mm256_set1_pd(gm::kExpShift);
  const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(y, _mm256_set1_pd(gm::kExpInvLn2N)), shift);
  const __m256i ki = _mm256_castpd_si256(shifted);
  alignas(32) std::int64_t row[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(row),
                     _mm256_and_si256(_mm256_slli_epi64(ki, 1), k.exp_row));
  asm("" : "+m"(row));
  const __m256d kd = _mm256_sub_pd(shifted, shift);
  const __m256d r =
      _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(kd, _mm256_set1_pd(gm::kExpLn2HiN))),
                    _mm256_mul_pd(kd, _mm256_set1_pd(gm::kExpLn2LoN)));
  __m256d bits, tail;
  Columns<0>(gm::kRows.exp[0], row, bits, tail);
  const __m256d scale = _mm256_castsi256_pd(
      _mm256_add_epi64(_mm256_castpd_si256(bits), _mm256_slli_epi64(ki, 52 - gm::kTableBits)));
  const __m256d r2 = _mm256_mul_pd(r, r);
  // tail + r + r2*(C2 + r*C3) + r2*r2*(C4 + r*C5)
  const __m256d c23 =
      _mm256_add_pd(_mm256_set1_pd(gm::kExpC2), _mm256_mul_pd(r, _mm256_set1_pd(gm::kExpC3)));
  const __m256d c45 =
      _mm256_add_pd(_mm256_set1_pd(gm::kExpC4), _mm256_mul_pd(r, _mm256_set1_pd(gm::kExpC5)));
  const __m256d p = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(tail, r), _mm256_mul_pd(r2, c23)),
                                  _mm256_mul_pd(_mm256_mul_pd(r2, r2), c45));
  return _mm256_add_pd(scale, _mm256_mul_pd(scale, p));
}

// StaticGain of the levels at[0..3] up to the exponentials: false where it
// stored the gains itself; true where they are Exp4(k, y), which the caller
// stores (later, where it wants their latency out of the way).
[[KOLVANE_CURVE_AVX512, gnu::always_inline]] inline bool Powers4(const Ready& k, double* at,
                                                                 __m256d& y) noexcept {
  if (k.shape == Ready::kNoPower) {
    curve_avx2::NoPowerGains4(*k.avx2, at);
    return false;
  }
  const __m256d x = _mm256_loadu_pd(at);
  // Strict, ordered comparisons: a NaN level is in neither part.
  const __mmask8 upper = _mm256_cmp_pd_mask(x, k.upper_from, _CMP_GT_OQ);
  if (k.shape == Ready::kKnee && (_mm256_cmp_pd_mask(x, k.knee_lo, _CMP_GT_OQ) & ~upper) != 0) {
    curve_avx2::PowerGains4(*k.avx2, at);  // a lane in the knee
    return false;
  }
  if (upper == 0) {
    _mm256_storeu_pd(at, k.one);
    return false;
  }
  // Upper lanes: (T/x)^slope. The others get the exponent 0, and Exp(0) is
  // exactly the 1.0 StaticGain gives them.
  const __m256d base = _mm256_mask_div_pd(k.one, upper, k.threshold, x);
  y = _mm256_maskz_mul_pd(upper, Ln4(k, base), k.slope);
  // gm::LnInRange (base positive and normal: it is at most 1) and
  // gm::ExpInRange for every lane, else StaticGain for the group.
  __mmask8 fast = _mm256_cmp_pd_mask(base, k.ln_min, _CMP_GE_OQ);
  fast = _mm256_mask_cmp_pd_mask(fast, y, k.exp_limit, _CMP_LT_OQ);
  fast = _mm256_mask_cmp_pd_mask(fast, y, k.exp_neg_limit, _CMP_GT_OQ);
  if (fast != 0xf) {
    curve_avx2::PlainGains4(k.avx2->s, at);
    return false;
  }
  return true;
}

// StaticGain of the levels at[0..3], in place, whichever the curve.
[[KOLVANE_CURVE_AVX512, gnu::always_inline]] inline void Gains4(const Ready& k,
                                                                double* at) noexcept {
  __m256d y;
  if (Powers4(k, at, y)) _mm256_storeu_pd(at, Exp4(k, y));
}

#undef KOLVANE_CURVE_AVX512

}  // namespace kolvane::curve_avx512
