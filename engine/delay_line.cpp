#include "engine/delay_line.h"

#include <climits>
#include <cmath>

namespace kolvane {

bool DelayLine::Start(double rate_hz) noexcept {
  *this = DelayLine{};  // frees any earlier ring; every field to its start value
  const double samples = 3.0 * rate_hz;
  if (!(samples >= 1.0) || samples >= static_cast<double>(INT_MAX)) return false;
  const int n = static_cast<int>(samples);
  // calloc, not new double[n](): zero pages stay unmapped until first written.
  storage.reset(static_cast<double*>(std::calloc(static_cast<std::size_t>(n), sizeof(double))));
  if (!storage) return false;
  length = n;
  max_delay = n;
  zero_run = n;  // calloc'd
  fade_set = static_cast<int>(0.2 * rate_hz);
  fade_len = fade_set;
  smooth_coef = std::exp(-6.283185307179586 / static_cast<double>(fade_set));
  smooth_rest = 1.0 - smooth_coef;
  return true;
}

}  // namespace kolvane
