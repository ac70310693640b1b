// Test references for filter magnitudes: the analytic response of designed
// sections, the closed form of a Linkwitz-Riley filter, and a sine measurement.
#pragma once

#include <cmath>
#include <complex>
#include <functional>

#include "engine/biquad.h"

namespace kolvane::test {

namespace filter_test {

constexpr double kPi = 3.141592653589793;

// c0 + c1 z + c2 z^2 written around z = 1, with z - 1 formed without
// cancellation: far below the corner both polynomials nearly vanish there.
inline std::complex<double> Poly(double c0, double c1, double c2, double w) {
  const double s = std::sin(0.5 * w);
  const std::complex<double> z_minus_1(-2.0 * s * s, -std::sin(w));  // e^-jw - 1
  const std::complex<double> z = z_minus_1 + 1.0;
  return (c0 + c1 + c2) + z_minus_1 * (c1 + c2 * (z + 1.0));
}

// H(e^jw) of one section from its normalised coefficients.
inline std::complex<double> SectionResponse(const Biquad& b, double f_hz, double rate_hz) {
  const double w = 2.0 * kPi * f_hz / rate_hz;
  return Poly(b.nb0, b.nb1, b.nb2, w) / Poly(1.0, b.na1, b.na2, w);
}

// Linkwitz-Riley of slope index s (Butterworth order N = 2(s+1), squared):
// |LP| = 1/(1+r), |HP| = r/(1+r), r = (tan(pi f/fs) / tan(pi f0/fs))^(2N).
inline double LrRatio(int slope, double f_hz, double f0_hz, double rate_hz) {
  const int n = 2 * (slope + 1);
  return std::pow(std::tan(kPi * f_hz / rate_hz) / std::tan(kPi * f0_hz / rate_hz), 2 * n);
}
inline double LrLowPass(int slope, double f, double f0, double fs) {
  return 1.0 / (1.0 + LrRatio(slope, f, f0, fs));
}
inline double LrHighPass(int slope, double f, double f0, double fs) {
  const double r = LrRatio(slope, f, f0, fs);
  return r / (1.0 + r);
}

// Amplitude of the output for a unit sine at f_hz (an integer), measured by
// projecting one second of output, after `settle_s` seconds, onto the sine.
inline double MeasureSineGain(const std::function<double(double)>& process, double f_hz,
                              int rate_hz, double settle_s = 1.0) {
  const long settle = static_cast<long>(settle_s * rate_hz);
  const double w = 2.0 * kPi * f_hz / rate_hz;
  std::complex<double> acc = 0.0;
  for (long n = 0; n < settle + rate_hz; ++n) {
    const double y = process(std::sin(w * static_cast<double>(n)));
    if (n >= settle) acc += y * std::polar(1.0, -w * static_cast<double>(n));
  }
  return 2.0 * std::abs(acc) / rate_hz;
}

}  // namespace filter_test

}  // namespace kolvane::test
