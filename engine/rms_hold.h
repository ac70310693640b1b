// The level detector's hold on huge samples, two samples per instruction.
#pragma once

#include <immintrin.h>

#include "engine/rms_detector.h"

namespace kolvane {

// RmsDetector::Process's first step, x > kMax ? kMax : (x < -kMax ? -kMax : x),
// as min(kMax, max(-kMax, x)): the processor's max(a, b) is a > b ? a : b and
// its min(a, b) a < b ? a : b, so a NaN (or -0.0) passes as the ternaries
// pass it.
[[gnu::always_inline]] inline __m128d HoldSamples2(__m128d x) noexcept {
  constexpr double kMax = RmsDetector::kMaxSample;
  return _mm_min_pd(_mm_set1_pd(kMax), _mm_max_pd(_mm_set1_pd(-kMax), x));
}

[[gnu::always_inline]] inline double HoldSample(double x) noexcept {
  return _mm_cvtsd_f64(HoldSamples2(_mm_set_sd(x)));
}

}  // namespace kolvane
