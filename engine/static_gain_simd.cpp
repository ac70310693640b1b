// Vector kernels of the static gain curve. Each repeats gain_math.h's Ln and
// Exp and CLCore::StaticGain's Modern branches lane by lane, with the same
// operations in the same order and no fused multiply-add, so every lane has
// the bits of the scalar call. Lanes of the knee and of the upper curve share
// the outer power exp(ln(base)·exponent); the knee's inner power is computed
// only when a group has a knee lane. A group with a lane outside the fast
// ranges of Ln or Exp goes through CLCore::StaticGain. The Vintage stages
// and an infinite ratio (a division, no power) have a kernel of their own.
//
// A run of levels goes through three passes (divisions, logarithms,
// exponentials) rather than one per group: a group's whole chain is long
// enough to fill the processor's scheduler, three short ones let it overlap
// many groups (about 25 % faster here).
#include "engine/static_gain_simd.h"

#include <cfloat>
#include <cstdint>

#include "engine/cpu_features.h"
#include "engine/gain_math.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KOLVANE_CURVE_SIMD 1
#endif

namespace kolvane {
namespace {

// Levels per run of the passes (the block path's chunk).
constexpr int kLanesPerRun = 64;

// The settings a group reads, taken from the core once per call.
struct CurveSettings {
  double threshold, knee_lo, knee_hi, knee_shape, slope;
};

// Only the Modern stage with a finite ratio raises to a power.
bool HasPowers(const CLCore& c) noexcept {
  const bool vintage =
      c.gainstage == CLCore::kGainVintage || c.gainstage == CLCore::kGainVintageClean;
  return !vintage && !c.infinite_ratio;
}

void PlainGains(const CLCore& c, bool knee, double* levels, int from, int n) noexcept {
  for (int i = from; i < n; ++i) levels[i] = c.StaticGain(knee, levels[i]);
}

#ifdef KOLVANE_CURVE_SIMD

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

[[gnu::target("avx2")]] void GainsAvx2(const CLCore& core, bool knee, double* levels,
                                       int n) noexcept {
  const CurveSettings s{core.threshold_lin, core.knee_lo, core.knee_hi, core.knee_shape,
                        core.slope};
  const __m256d one = Set4(1.0);
  const __m256d upper_from = Set4(knee ? s.knee_hi : s.threshold);
  const __m256d knee_lo = Set4(s.knee_lo);
  const __m256d knee_hi = Set4(s.knee_hi);
  const __m256d threshold = Set4(s.threshold);
  const __m256d slope = Set4(s.slope);
  constexpr int kGroups = kLanesPerRun / 4;
  alignas(32) double bases[kLanesPerRun];
  alignas(32) double exponents[kLanesPerRun];
  const int groups = n / 4;
  for (int first = 0; first < groups; first += kGroups) {
    const int count = groups - first < kGroups ? groups - first : kGroups;
    double* run = levels + 4 * first;
    // Three passes over the run: the divisions (and the knee's inner
    // power), the logarithms, the exponentials. Short dependency chains
    // per group let the processor overlap more groups than one long chain.
    std::uint32_t pending = 0;  // groups with work left for the next pass
    std::uint32_t unsure = 0;   // groups with a lane for the standard functions
    for (int g = 0; g < count; ++g) {
      const __m256d x = _mm256_loadu_pd(run + 4 * g);
      // Strict, ordered comparisons: a NaN level is in neither part.
      const __m256d upper = _mm256_cmp_pd(x, upper_from, _CMP_GT_OQ);
      const __m256d in_knee = knee ? _mm256_andnot_pd(upper, _mm256_cmp_pd(x, knee_lo, _CMP_GT_OQ))
                                   : _mm256_setzero_pd();
      const __m256d active = _mm256_or_pd(upper, in_knee);
      if (_mm256_movemask_pd(active) == 0) {
        _mm256_storeu_pd(run + 4 * g, one);
        continue;
      }
      // Upper curve: (T/x)^slope; knee: (knee_lo/x)^p. Idle lanes get the
      // exponent 0, and Exp(0) is exactly the 1.0 StaticGain gives them.
      __m256d base = _mm256_div_pd(_mm256_blendv_pd(knee_lo, threshold, upper), x);
      base = _mm256_blendv_pd(one, base, active);
      __m256d exponent = _mm256_and_pd(slope, upper);
      if (_mm256_movemask_pd(in_knee) != 0) {
        // p = ((x - knee_lo)/(knee_hi - knee_lo))^knee_shape · slope / 2
        __m256d q = _mm256_div_pd(_mm256_sub_pd(x, knee_lo), _mm256_sub_pd(knee_hi, knee_lo));
        q = _mm256_blendv_pd(one, q, in_knee);
        const __m256d lq = _mm256_mul_pd(Ln4(q), Set4(s.knee_shape));
        const __m256d p = _mm256_mul_pd(_mm256_mul_pd(Exp4(lq), slope), Set4(0.5));
        exponent = _mm256_blendv_pd(exponent, p, in_knee);
        if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(q), ExpInRange4(lq))) != 0xf) {
          PlainGains(core, knee, run, 4 * g, 4 * g + 4);  // a lane needs the standard functions
          continue;
        }
      }
      _mm256_store_pd(bases + 4 * g, base);
      _mm256_store_pd(exponents + 4 * g, exponent);
      pending |= std::uint32_t{1} << g;
    }
    for (std::uint32_t left = pending; left != 0; left &= left - 1) {
      const int g = __builtin_ctz(left);
      const __m256d base = _mm256_load_pd(bases + 4 * g);
      const __m256d y = _mm256_mul_pd(Ln4(base), _mm256_load_pd(exponents + 4 * g));
      _mm256_store_pd(exponents + 4 * g, y);
      if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(base), ExpInRange4(y))) != 0xf)
        unsure |= std::uint32_t{1} << g;
    }
    for (std::uint32_t left = pending; left != 0; left &= left - 1) {
      const int g = __builtin_ctz(left);
      if (unsure >> g & 1) {
        PlainGains(core, knee, run, 4 * g, 4 * g + 4);
      } else {
        _mm256_storeu_pd(run + 4 * g, Exp4(_mm256_load_pd(exponents + 4 * g)));
      }
    }
  }
  PlainGains(core, knee, levels, 4 * groups, n);
}

// The curves without a power: the Vintage stages (a division) and the
// Modern stage at an infinite ratio (T/x), four frames at once. A group with
// a lane in the knee (a power) goes through CLCore::StaticGain.
[[gnu::target("avx2")]] void GainsNoPowersAvx2(const CLCore& core, bool knee, double* levels,
                                               int n) noexcept {
  const bool vintage =
      core.gainstage == CLCore::kGainVintage || core.gainstage == CLCore::kGainVintageClean;
  const __m256d one = Set4(1.0);
  const __m256d upper_from = Set4(knee ? core.knee_hi : core.threshold_lin);
  const __m256d knee_lo = Set4(core.knee_lo);
  const __m256d threshold = Set4(core.threshold_lin);
  const __m256d flat = Set4(1.0 - core.vintage_slope);
  const __m256d factor = Set4(core.vintage_factor);
  const int groups = n / 4;
  for (int g = 0; g < groups; ++g) {
    double* at = levels + 4 * g;
    const __m256d x = _mm256_loadu_pd(at);
    // Strict, ordered comparisons: a NaN level is in neither part.
    const __m256d upper = _mm256_cmp_pd(x, upper_from, _CMP_GT_OQ);
    if (knee &&
        _mm256_movemask_pd(_mm256_andnot_pd(upper, _mm256_cmp_pd(x, knee_lo, _CMP_GT_OQ))) != 0) {
      PlainGains(core, knee, at, 0, 4);
      continue;
    }
    __m256d gain;
    if (vintage) {
      // ((1 - vintage_slope)·(x - T) + T) / x, times the factor with a knee.
      gain = _mm256_div_pd(
          _mm256_add_pd(_mm256_mul_pd(flat, _mm256_sub_pd(x, threshold)), threshold), x);
      if (knee) gain = _mm256_mul_pd(gain, factor);
    } else {
      gain = _mm256_div_pd(threshold, x);
    }
    _mm256_storeu_pd(at, _mm256_blendv_pd(one, gain, upper));
  }
  PlainGains(core, knee, levels, 4 * groups, n);
}

#endif  // KOLVANE_CURVE_SIMD

CurveKernel PickKernel() noexcept {
#ifdef KOLVANE_CURVE_SIMD
  if (CpuHasAvx2()) return CurveKernel::kAvx2;
#endif
  return CurveKernel::kPlain;
}

const CurveKernel kBestKernel = PickKernel();

}  // namespace

CurveKernel BestCurveKernel() noexcept {
  return kBestKernel;
}

bool CurveKernelSupported(CurveKernel kernel) noexcept {
  switch (kernel) {
    case CurveKernel::kPlain:
      return true;
#ifdef KOLVANE_CURVE_SIMD
    case CurveKernel::kAvx2:
      return CpuHasAvx2();
#endif
    default:
      return false;
  }
}

namespace {

void Run(CurveKernel kernel, const CLCore& core, bool knee_enabled, double* levels,
         int n) noexcept {
  if (kernel == CurveKernel::kPlain) {
    PlainGains(core, knee_enabled, levels, 0, n);
    return;
  }
#ifdef KOLVANE_CURVE_SIMD
  if (HasPowers(core))
    GainsAvx2(core, knee_enabled, levels, n);
  else
    GainsNoPowersAvx2(core, knee_enabled, levels, n);
#else
  PlainGains(core, knee_enabled, levels, 0, n);
#endif
}

}  // namespace

void StaticGainsWith(CurveKernel kernel, const CLCore& core, bool knee_enabled, double* levels,
                     int n) noexcept {
  // A width the processor lacks would be an illegal instruction: plain instead.
  Run(CurveKernelSupported(kernel) ? kernel : CurveKernel::kPlain, core, knee_enabled, levels, n);
}

void StaticGains(const CLCore& core, bool knee_enabled, double* levels, int n) noexcept {
  Run(kBestKernel, core, knee_enabled, levels, n);
}

}  // namespace kolvane
