/*
 * Builds sampled analysis windows. MakeAnalysisWindow allocates n doubles and fills each point
 * from WindowValue, which picks a shape by type number. It can then divide every point by the sum
 * of all of them. The Bessel shapes go through BesselWindow, which divides by BesselI0(beta) so
 * that a point at r = 0 is exactly 1.
 */
#include "engine/dsp_utils/analysis_window.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "engine/dsp_utils/sinc.h"

namespace kolvane {

namespace {

constexpr double kPi = 3.14159265358979323846264338327950288;

// Below this the window has no usable sum to normalise by.
constexpr double kMinNormaliseSum = 1e-12;

// For n = 5, r runs from -0.5 at i = 0, through 0 at i = 2, to 0.5 at i = 4, and the centre point
// gives exactly 1.
double BesselWindow(int i, int n, double beta) noexcept {
  const double r = static_cast<double>(i - n / 2) / static_cast<double>(n - 1);
  return BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
}

// x = i * t runs from 0 at i = 0 to 2 pi at i = n - 1, so each cosine-sum shape ends where it
// starts; the Bessel, triangular and sinc cases work from i and n instead.
double WindowValue(int type, int i, int n, double t) noexcept {
  const double x = i * t;
  switch (type) {
    case kWindowBlackman:
      return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    case kWindowBessel4:
      return BesselWindow(i, n, 4.0);
    case kWindowBessel5:
      return BesselWindow(i, n, 5.0);
    case kWindowBessel6:
      return BesselWindow(i, n, 6.0);
    case kWindowBessel8:
      return BesselWindow(i, n, 8.0);
    case kWindowRectangular:
      return 1.0;
    case kWindowHann:
      return 0.5 - 0.5 * std::cos(x);
    case kWindowTriangular:
      return 1.0 - 2.0 * std::fabs(i - 0.5 * (n - 1)) / static_cast<double>(n - 1);
    case kWindowBlackmanHarris4:
      return 0.358750287312166 - 0.4882901074726 * std::cos(x) +
             0.141279712970519 * std::cos(2.0 * x) - 0.011679892244715 * std::cos(3.0 * x);
    case kWindowFlatTop:
      return 1.0 - 1.93 * std::cos(x) + 1.29 * std::cos(2.0 * x) - 0.388 * std::cos(3.0 * x) +
             0.028 * std::cos(4.0 * x);
    case kWindowHannSquared: {
      const double hann = 0.5 - 0.5 * std::cos(x);
      return hann * hann;
    }
    case kWindowSinc:
      return Sinc(((i - 0.5 * n) / kPi) * 0.25);
    case kWindowBlackmanHarris7:
      return 0.2712203605850388 - 0.4334446123274422 * std::cos(x) +
             0.2180041228929303 * std::cos(2.0 * x) - 0.06578534329560609 * std::cos(3.0 * x) +
             0.01076186730534183 * std::cos(4.0 * x) -
             0.0007700127105808265 * std::cos(5.0 * x) +
             1.368088305992921e-5 * std::cos(6.0 * x);
    default:
      return 0.53836 - 0.46164 * std::cos(x);
  }
}

}  // namespace

double BesselI0(double z) noexcept {
  double sum = 1.0;
  double term = 1.0;
  // The terms fall off factorially; the cap only guards against a NaN or
  // infinite argument, for which the comparison below never settles.
  for (int k = 1; k < 1000; ++k) {
    // Each term is the previous one times (z / 2k)^2, giving (z/2)^2k / (k!)^2; for z = 0 the
    // first added term is 0, the loop stops and the result is 1.
    const double factor = z / (2.0 * k);
    term *= factor * factor;
    sum += term;
    if (!(term >= sum * 1e-21)) break;
  }
  return sum;
}

std::unique_ptr<double[]> MakeAnalysisWindow(int n, int type, int normalise) {
  if (n < 0) return nullptr;
  // With nothrow, running out of memory yields null instead of throwing; n = 0 gives an empty,
  // non-null array.
  std::unique_ptr<double[]> window(new (std::nothrow) double[static_cast<std::size_t>(n)]);
  if (!window) return nullptr;
  // A one-point window divides by n - 1 = 0: every shape but the rectangular
  // and sinc ones then yields NaN.
  const double t = 2.0 * kPi / static_cast<double>(n - 1);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    window[i] = WindowValue(type, i, n, t);
    sum += window[i];
  }
  // Example: a rectangular window of 4 points sums to 4, so each value becomes 0.25.
  if (normalise != 0 && n >= 1 && !(std::fabs(sum) < kMinNormaliseSum)) {
    const double scale = 1.0 / sum;
    for (int i = 0; i < n; ++i) window[i] *= scale;
  }
  return window;
}

}  // namespace kolvane
