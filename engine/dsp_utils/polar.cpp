#include "engine/dsp_utils/polar.h"

#include <cmath>
#include <functional>

namespace kolvane {

namespace {

// Walks the pairs in the order that never overwrites a pair before it is read:
// last to first when the destination lies after the source in memory.
template <typename Convert>
void ConvertPairs(const double* src, int src_start, double* dst, int dst_start, int count,
                  Convert convert) noexcept {
  if (src == nullptr || dst == nullptr || count < 2) return;
  const int pairs = count / 2;
  const double* from = src + src_start;
  double* to = dst + dst_start;
  const bool backwards = std::less<const double*>()(from, to);
  for (int step = 0; step < pairs; ++step) {
    const int j = backwards ? pairs - 1 - step : step;
    // Both inputs are read before either output is written: the pair may
    // overlap itself by one double.
    const double a = from[2 * j];
    const double b = from[2 * j + 1];
    double out_a = 0.0;
    double out_b = 0.0;
    convert(a, b, out_a, out_b);
    to[2 * j] = out_a;
    to[2 * j + 1] = out_b;
  }
}

}  // namespace

void RectangularToPolar(const double* src, int src_start, double* dst, int dst_start,
                        int count) noexcept {
  ConvertPairs(src, src_start, dst, dst_start, count,
               [](double re, double im, double& magnitude, double& phase) {
                 magnitude = std::sqrt(re * re + im * im);
                 phase = std::atan2(im, re);
               });
}

void PolarToRectangular(const double* src, int src_start, double* dst, int dst_start,
                        int count) noexcept {
  ConvertPairs(src, src_start, dst, dst_start, count,
               [](double magnitude, double phase, double& re, double& im) {
                 re = magnitude * std::cos(phase);
                 im = magnitude * std::sin(phase);
               });
}

}  // namespace kolvane
