#include "engine/biquad.h"

#include <cmath>

namespace kolvane {

void Biquad::Reset() noexcept {
  *this = Biquad{};
}

void Biquad::Design(int type_in, double frequency_hz, double q, double sample_rate_hz) noexcept {
  type = static_cast<std::int32_t>(type_in);
  a0 = a1 = a2 = b0 = b1 = b2 = 0.0;
  na1 = na2 = nb0 = nb1 = nb2 = 0.0;
  na0 = 1.0;

  // Above Nyquist the poles leave the unit circle (possible at low host
  // rates, where the frequency parameters still reach 22049 Hz). The guard
  // sits just above 22049 Hz at 44.1 kHz, so no design at 44.1 kHz and up moves.
  const double nyquist_guard_hz = 0.49999 * sample_rate_hz;
  if (frequency_hz > nyquist_guard_hz) frequency_hz = nyquist_guard_hz;

  const double w0 = (6.283185307179586 * frequency_hz) / sample_rate_hz;
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  const double alpha = s / (2.0 * q);

  if (type == kHighPass) {
    b0 = (1.0 + c) * 0.5;
    b1 = -(1.0 + c);
    b2 = (1.0 + c) * 0.5;
  } else if (type == kLowPass) {
    b0 = (1.0 - c) * 0.5;
    b1 = 1.0 - c;
    b2 = (1.0 - c) * 0.5;
  }
  a0 = 1.0 + alpha;
  a1 = -2.0 * c;
  a2 = 1.0 - alpha;

  if (a0 != 0.0) {
    na0 = a0 / a0;
    na1 = a1 / a0;
    na2 = a2 / a0;
    nb0 = b0 / a0;
    nb1 = b1 / a0;
    nb2 = b2 / a0;
  }
}

}  // namespace kolvane
