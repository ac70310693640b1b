/*
 * Tests RmsDetector's two modes. The K-weighted mode is checked against fixed coefficient values
 * at 48 kHz, against a full-scale 997 Hz reading at four rates, and in silence. The plain mode is
 * checked for how it sums channels and for a zero window. A last test checks that Init clears
 * filter history and the average. Each test calls Init before Process, and Init alone sets the
 * mode, window and rate.
 */
#include "engine/rms_detector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kolvane::test {
namespace {

constexpr double kPi = 3.141592653589793;

TEST(KWeighting, CoefficientsAt48kEqualThePublishedValues) {
  RmsDetector det;
  det.Init(RmsDetector::kModeKWeighted, 0.4, 48000.0);
  struct Stage {
    const char* name;
    // A reference into det, so the got values are read from the filters that Init designed.
    const KWeightFilter& f;
    double b0, b1, b2, a1, a2;
  };
  // Both channels must carry identical shelf and high-pass coefficients, each within 1e-12 of the
  // values listed.
  const Stage stages[] = {
      {"shelf a", det.shelf_a, 1.53512485958697, -2.69169618940638, 1.19839281085285,
       -1.69065929318241, 0.73248077421585},
      {"shelf b", det.shelf_b, 1.53512485958697, -2.69169618940638, 1.19839281085285,
       -1.69065929318241, 0.73248077421585},
      {"high-pass a", det.hp_a, 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621},
      {"high-pass b", det.hp_b, 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621},
  };
  // Tracks the largest absolute difference so the log shows the margin, not just pass or fail.
  double worst = 0.0;
  for (const Stage& s : stages) {
    const double got[] = {s.f.b0, s.f.b1, s.f.b2, s.f.a1, s.f.a2};
    const double want[] = {s.b0, s.b1, s.b2, s.a1, s.a2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(got[i], want[i], 1e-12) << s.name << " coefficient " << i;
      worst = std::fmax(worst, std::fabs(got[i] - want[i]));
    }
  }
  std::printf("largest coefficient difference: %.3g\n", worst);
}

// Level behaves as an amplitude, since in plain mode a mean square of 2 reads sqrt(2); hence
// 20·log10.
double LevelDb(const RmsDetector& det) {
  return 20.0 * std::log10(det.Level());
}

// Reading of a full-scale 997 Hz sine in channel a only, after settling.
double SineReadingDb(double rate_hz) {
  RmsDetector det;
  det.Init(RmsDetector::kModeKWeighted, 0.4, rate_hz);
  const double w = 2.0 * kPi * 997.0 / rate_hz;
  // Three seconds is 7.5 windows of 0.4 s, so the average has settled before it is read.
  const long n_total = static_cast<long>(3.0 * rate_hz);
  // Only channel a carries signal, with mean square 0.5, so a reading of −3.01 dB (Level ≈ 0.707)
  // requires the weighting and scale together to give unit gain near 1 kHz.
  for (long n = 0; n < n_total; ++n) det.Process(std::sin(w * n), 0.0);
  return LevelDb(det);
}

TEST(KWeighting, FullScale997HzSineInOneChannelReadsMinus3Point01Db) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    const double db = SineReadingDb(rate);
    EXPECT_NEAR(db, -3.01, 0.005) << "rate " << rate;
    std::printf("997 Hz full-scale reading at %.0f Hz: %.5f dB\n", rate, db);
  }
}

TEST(KWeighting, SilenceKeepsATinyPositiveLevel) {
  RmsDetector det;
  det.Init(RmsDetector::kModeKWeighted, 0.3, 48000.0);
  // Two seconds of digital silence through every filter stage.
  for (int n = 0; n < 96000; ++n) det.Process(0.0, 0.0);
  // The average must stay above zero, so Level never reaches 0 and log10 stays finite, yet it
  // reads below 1e-20.
  EXPECT_GT(det.ms, 0.0);
  EXPECT_LT(det.Level(), 1e-20);
  // The filter state must stay normal, neither zero nor subnormal, after a long stretch of
  // silence.
  EXPECT_TRUE(std::isnormal(det.hp_a.y1));
}

TEST(PlainMeanSquare, ConvergesToTheSumOfBothChannels) {
  RmsDetector det;
  det.Init(RmsDetector::kModePlain, 0.05, 48000.0);
  EXPECT_EQ(det.scale, 1.0);
  for (int n = 0; n < 48000; ++n) det.Process(1.0, 1.0);
  // With a 0.05 s window the coefficient is 10^(-1/2400), so the initial zero keeps a weight of
  // 10^-20 after 48000 frames; the average reaches 1 + 1 = 2.
  EXPECT_NEAR(det.ms, 2.0, 1e-12);
  EXPECT_NEAR(det.Level(), std::sqrt(2.0), 1e-12);

  // A sine of amplitude 1 in both channels: mean square 1 (the sum is not halved).
  det.Init(RmsDetector::kModePlain, 0.5, 48000.0);
  // Init on an already used detector resets the average to zero.
  EXPECT_EQ(det.ms, 0.0);
  const double w = 2.0 * kPi * 1000.0 / 48000.0;
  // Each channel's sin² averages 0.5 and the two add to 1; ripple at 2 kHz leaves a 1e-3
  // tolerance.
  for (int n = 0; n < 5 * 48000; ++n) det.Process(std::sin(w * n), std::sin(w * n));
  EXPECT_NEAR(det.ms, 1.0, 1e-3);
}

TEST(PlainMeanSquare, ZeroWindowFollowsTheCurrentFrame) {
  RmsDetector det;
  det.Init(RmsDetector::kModePlain, 0.0, 44100.0);
  // A zero window makes the exponent −1/(0·44100) = −∞, so the coefficient is exactly 0.
  EXPECT_EQ(det.coef, 0.0);
  struct Frame {
    double a, b;
  };
  for (const Frame f : {Frame{0.5, -0.25}, Frame{3.0, 4.0}, Frame{0.0, 0.0}, Frame{-1.0, 1e-3}}) {
    det.Process(f.a, f.b);
    // With coef 0 nothing of the previous frame survives; for example, frame (3, 4) gives exactly
    // 25.
    EXPECT_EQ(det.ms, f.a * f.a + f.b * f.b);
  }
}

TEST(RmsDetector, InitRestartsFiltersAndAverage) {
  RmsDetector det;
  det.Init(RmsDetector::kModeKWeighted, 0.1, 48000.0);
  // Fills every filter history and the average with non-zero values before re-initialising.
  for (int n = 0; n < 1000; ++n) det.Process(std::sin(0.1 * n), 0.5);
  det.Init(RmsDetector::kModeKWeighted, 0.1, 48000.0);
  EXPECT_EQ(det.ms, 0.0);
  EXPECT_EQ(det.scale, RmsDetector::kKWeightedScale);
  for (const KWeightFilter* f : {&det.shelf_a, &det.hp_a, &det.shelf_b, &det.hp_b}) {
    for (double h : {f->x0, f->x1, f->x2, f->y0, f->y1, f->y2}) EXPECT_EQ(h, 0.0);
  }
  // Worked number: a 0.1 s window at 48 kHz is 4800 frames, so the weight of old data falls by a
  // factor of 10 per window.
  EXPECT_NEAR(det.coef, std::pow(10.0, -1.0 / 4800.0), 1e-15);
}

}  // namespace
}  // namespace kolvane::test
