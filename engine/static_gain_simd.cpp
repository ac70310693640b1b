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
#include "engine/static_gain_avx2.h"
#include "engine/static_gain_avx512.h"
#define KOLVANE_CURVE_SIMD 1
#endif

namespace kolvane {
namespace {

// Levels per run of the passes (the block path's chunk).
constexpr int kLanesPerRun = 64;

void PlainGains(const CLCore& c, bool knee, double* levels, int from, int n) noexcept {
  for (int i = from; i < n; ++i) levels[i] = c.StaticGain(knee, levels[i]);
}

#ifdef KOLVANE_CURVE_SIMD

using namespace curve_avx2;

[[gnu::target("avx2")]] void GainsAvx2(const CLCore& core, bool knee, double* levels,
                                       int n) noexcept {
  const Ready k = Ready::Of(Settings::Of(core, knee));
  const __m256d one = k.one;
  const __m256d upper_from = k.upper_from;
  const __m256d knee_lo = k.knee_lo;
  const __m256d knee_hi = k.knee_hi;
  const __m256d threshold = k.threshold;
  const __m256d slope = k.slope;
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
        const __m256d lq = _mm256_mul_pd(Ln4(k, q), k.knee_shape);
        const __m256d p = _mm256_mul_pd(_mm256_mul_pd(Exp4(k, lq), slope), k.half);
        exponent = _mm256_blendv_pd(exponent, p, in_knee);
        if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(k, q), ExpInRange4(k, lq))) != 0xf) {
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
      const __m256d y = _mm256_mul_pd(Ln4(k, base), _mm256_load_pd(exponents + 4 * g));
      _mm256_store_pd(exponents + 4 * g, y);
      if (_mm256_movemask_pd(_mm256_and_pd(LnInRange4(k, base), ExpInRange4(k, y))) != 0xf)
        unsure |= std::uint32_t{1} << g;
    }
    for (std::uint32_t left = pending; left != 0; left &= left - 1) {
      const int g = __builtin_ctz(left);
      if (unsure >> g & 1) {
        PlainGains(core, knee, run, 4 * g, 4 * g + 4);
      } else {
        _mm256_storeu_pd(run + 4 * g, Exp4(k, _mm256_load_pd(exponents + 4 * g)));
      }
    }
  }
  PlainGains(core, knee, levels, 4 * groups, n);
}

// The curves without a power: the Vintage stages (a division) and the
// Modern stage at an infinite ratio (T/x), four frames at once.
[[gnu::target("avx2")]] void GainsNoPowersAvx2(const CLCore& core, bool knee, double* levels,
                                               int n) noexcept {
  const Ready k = Ready::Of(Settings::Of(core, knee));
  const int groups = n / 4;
  for (int g = 0; g < groups; ++g) NoPowerGains4(k, levels + 4 * g);
  PlainGains(core, knee, levels, 4 * groups, n);
}

// The group kernel over a run: whole groups, the rest through StaticGain.
[[gnu::target("avx2")]] void GainGroupsAvx2(const CLCore& core, bool knee, double* levels,
                                            int n) noexcept {
  const Ready k = Ready::Of(Settings::Of(core, knee));
  const int groups = n / 4;
  for (int g = 0; g < groups; ++g) Gains4(k, levels + 4 * g);
  PlainGains(core, knee, levels, 4 * groups, n);
}

// The AVX-512 group kernel over a run.
[[gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw")]] void GainGroupsAvx512(
    const CLCore& core, bool knee, double* levels, int n) noexcept {
  const Ready k = Ready::Of(Settings::Of(core, knee));
  const curve_avx512::Ready r = curve_avx512::Ready::Of(k);
  const int groups = n / 4;
  for (int g = 0; g < groups; ++g) curve_avx512::Gains4(r, levels + 4 * g);
  PlainGains(core, knee, levels, 4 * groups, n);
}

bool CpuHasAvx512Curve() noexcept {
  static const bool has = CpuHasAvx512Dq() && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw");
  return has;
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
    case CurveKernel::kAvx2Groups:
      return CpuHasAvx2();
    case CurveKernel::kAvx512Groups:
      return CpuHasAvx512Curve();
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
  if (kernel == CurveKernel::kAvx2Groups) return GainGroupsAvx2(core, knee_enabled, levels, n);
  if (kernel == CurveKernel::kAvx512Groups)
    return GainGroupsAvx512(core, knee_enabled, levels, n);
  if (curve_avx2::Settings::Of(core, knee_enabled).powers)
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
