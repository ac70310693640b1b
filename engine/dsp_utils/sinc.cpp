/*
 * Computes sin(x)/x, returning exactly 1 for |x| below 1e-14.
 */
#include "engine/dsp_utils/sinc.h"

#include <cmath>

namespace kolvane {

double Sinc(double x) noexcept {
  if (std::fabs(x) < 1e-14) return 1.0;
  return std::sin(x) / x;
}

}  // namespace kolvane
