// Second-order section (direct form I) from which every engine filter is built.
#pragma once

#include <cstdint>

namespace kolvane {

struct Biquad {
  static constexpr std::int32_t kNotDesigned = 0;
  static constexpr std::int32_t kHighPass = 1;
  static constexpr std::int32_t kLowPass = 2;
  // Added to input and output of every step so silence never decays into
  // subnormals (and never reaches exact zero).
  static constexpr double kOffset = 1e-24;

  double x1 = 0.0;  // previous input, offset included
  double x2 = 0.0;  // input before x1
  double x0 = 0.0;  // latest input
  double y1 = 0.0;  // previous output
  double y2 = 0.0;  // output before y1
  double y0 = 0.0;  // latest output
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;        // raw design
  double na0 = 0.0, na1 = 0.0, na2 = 0.0, nb0 = 0.0, nb1 = 0.0, nb2 = 0.0;  // normalised
  std::int32_t type = kNotDesigned;

  // Clears history and coefficients: the section then outputs kOffset.
  void Reset() noexcept;

  // Settings change only (calls sin/cos). Replaces the coefficients and keeps
  // the history, so a running section continues smoothly. The frequency is
  // held below Nyquist (0.49999 * rate): at or above it the section would diverge.
  void Design(int type_in, double frequency_hz, double q, double sample_rate_hz) noexcept;

  // Audio thread, once per sample. The summation order is part of the
  // behaviour: keep it (and keep -ffp-contract=off).
  double Process(double x) noexcept {
    const double xo = x + kOffset;
    double y = (((nb0 * xo + nb1 * x1) + nb2 * x2) - na1 * y1) - na2 * y2;
    y = y + kOffset;
    x0 = xo;
    x2 = x1;
    x1 = xo;
    y0 = y;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace kolvane
