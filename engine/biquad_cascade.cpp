#include "engine/biquad_cascade.h"

#include <cmath>

namespace kolvane {

namespace {
constexpr double kInvSqrt2 = 0.7071067811865476;
constexpr double kPi = 3.141592653589793;
}  // namespace

double ButterworthPairQ(int slope, int pair) noexcept {
  if (slope < 0 || slope > kMaxSlope || pair < 0 || pair > slope) return kInvSqrt2;
  // Order N = 2(slope+1) has N/2 = slope+1 values Q_k = 1/(2 sin((2k-1) pi / 2N)),
  // falling with k; pair j takes the (j+1)-th smallest, i.e. k = N/2 - j.
  const int order = 2 * (slope + 1);
  const int k = order / 2 - pair;
  return 1.0 / (2.0 * std::sin((2.0 * k - 1.0) * kPi / (2.0 * order)));
}

void BiquadCascade::Reset() noexcept {
  for (Biquad& section : sections) section.Reset();
}

void BiquadCascade::DesignLR(int type, int slope, double frequency_hz,
                             double sample_rate_hz) noexcept {
  for (int i = 0; i < kSections; ++i) {
    sections[i].Design(type, frequency_hz, ButterworthPairQ(slope, i / 2), sample_rate_hz);
  }
}

void BiquadCascade::DesignLROrder(int type, int order, double frequency_hz,
                                  double sample_rate_hz) noexcept {
  // Orders of 16 and above map to a slope outside 0..7: all sections 1/sqrt(2).
  const int slope = order < 2 ? 0 : order / 2;
  DesignLR(type, slope, frequency_hz, sample_rate_hz);
}

void CrossoverBank::Reset() noexcept {
  lo_hp.Reset();
  lo_lp.Reset();
  hi_hp.Reset();
  hi_lp.Reset();
  allpass.hp.Reset();
  allpass.lp.Reset();
}

void CrossoverBank::Design(int slope, double f_lo_hz, double f_hi_hz,
                           double sample_rate_hz) noexcept {
  lo_hp.DesignLR(Biquad::kHighPass, slope, f_lo_hz, sample_rate_hz);
  lo_lp.DesignLR(Biquad::kLowPass, slope, f_lo_hz, sample_rate_hz);
  hi_hp.DesignLR(Biquad::kHighPass, slope, f_hi_hz, sample_rate_hz);
  hi_lp.DesignLR(Biquad::kLowPass, slope, f_hi_hz, sample_rate_hz);
  allpass.hp.DesignLR(Biquad::kHighPass, slope, f_hi_hz, sample_rate_hz);
  allpass.lp.DesignLR(Biquad::kLowPass, slope, f_hi_hz, sample_rate_hz);
}

}  // namespace kolvane
