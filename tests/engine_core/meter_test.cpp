// Meter ballistics and resets.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

// One thousand frames per second, so a loop of kRate Updates spans one second and a 20 dB fall or
// rise over it is a factor of exactly ten.
constexpr double kRate = 1000.0;

TEST(PeakMeter, LevelBarFallsTwentyDbPerSecond) {
  PeakMeter meter;
  meter.Start(PeakMeter::kFollowMax, kRate);
  // After a peak of 1.0 and one second of zeros, the bar has fallen 20 dB to 0.1, while Hold still
  // keeps the peak.
  meter.Update(1.0);
  for (int i = 0; i < static_cast<int>(kRate); ++i) meter.Update(0.0);
  EXPECT_NEAR(meter.Bar(), 0.1, 1e-12);
  EXPECT_EQ(meter.Hold(), 1.0);
  meter.Update(0.5);  // a new peak above the bar takes over at once
  EXPECT_EQ(meter.Bar(), 0.5);
}

TEST(PeakMeter, GainBarRisesTwentyDbPerSecondAndNeverLingersAboveTheGain) {
  PeakMeter meter;
  meter.Start(PeakMeter::kFollowMin, kRate);
  // Mirror of the level test: Hold keeps the lowest gain, 0.01, and after one second at unity the
  // bar has risen 20 dB to 0.1.
  meter.Update(0.01);
  for (int i = 0; i < static_cast<int>(kRate); ++i) meter.Update(1.0);
  EXPECT_NEAR(meter.Bar(), 0.1, 1e-12);
  EXPECT_EQ(meter.Hold(), 0.01);

  // Rising toward a steady gain of 0.5: at most one frame above it.
  meter.Reset();
  meter.Update(0.2);
  int frames_above = 0;
  for (int i = 0; i < 2000; ++i) {
    meter.Update(0.5);
    if (meter.Bar() > 0.5) {
      ++frames_above;
      // A second Update at the same gain must put the bar exactly on it, so an overshoot lasts one
      // frame.
      meter.Update(0.5);
      EXPECT_EQ(meter.Bar(), 0.5);
    }
  }
  // Rising from 0.2 must overshoot at least once, so the check inside the loop is really reached.
  EXPECT_GE(frames_above, 1);
}

TEST(PeakMeter, ResetPutsLevelsAtZeroAndTheGainAtUnity) {
  PeakMeter level, gain;
  level.Start(PeakMeter::kFollowMax, kRate);
  gain.Start(PeakMeter::kFollowMin, kRate);
  EXPECT_EQ(level.Hold(), 0.0);
  EXPECT_EQ(level.Bar(), 0.0);
  // The gain meter starts at unity, meaning no reduction, while the level meters start at zero.
  EXPECT_EQ(gain.Hold(), 1.0);
  EXPECT_EQ(gain.Bar(), 1.0);
  level.Update(0.7);
  gain.Update(0.3);
  level.Reset();
  gain.Reset();
  EXPECT_EQ(level.Hold(), 0.0);
  EXPECT_EQ(level.Bar(), 0.0);
  EXPECT_EQ(gain.Hold(), 1.0);
  EXPECT_EQ(gain.Bar(), 1.0);
}

TEST(CoreMeters, FollowInputDetectorGainAndOutput) {
  CoreSettings s;
  s.rate_hz = kRate;
  s.threshold_db = -20.0;
  s.ratio = 50.0;  // infinite: the output sits at the threshold
  s.makeup_db = 6.0;
  auto core = MakeCore(s);
  EXPECT_EQ(core->gain_meter.Bar(), 1.0);
  EXPECT_EQ(core->out_meter.Hold(), 0.0);

  // Threshold -20 dB is 0.1. The detector pair 0.1, 0.2 gives a detector level of 0.2, so the
  // infinite ratio gives a gain of 0.5. The input meter holds 0.5, the larger magnitude of the
  // first pair. The last argument, 100, is the full-wet mix.
  core->ProcessSample(0.5, -0.4, 0.1, 0.2, 100.0);
  const double gain = 0.1 / 0.2;  // threshold over the detector level
  const double makeup = std::pow(10.0, 6.0 / 20.0);
  EXPECT_EQ(core->in_meter.Hold(), 0.5);
  EXPECT_EQ(core->det_meter.Hold(), 0.2);
  EXPECT_NEAR(core->gain_meter.Hold(), gain, 1e-15);  // without make-up
  EXPECT_NEAR(core->out_meter.Hold(), 0.5 * gain * makeup, 1e-15);

  // ResetMeters puts every meter back to its start value: 0 for the levels and 1.0 for the gain.
  core->ResetMeters();
  EXPECT_EQ(core->in_meter.Hold(), 0.0);
  EXPECT_EQ(core->det_meter.Bar(), 0.0);
  EXPECT_EQ(core->gain_meter.Hold(), 1.0);
  EXPECT_EQ(core->gain_meter.Bar(), 1.0);
  EXPECT_EQ(core->out_meter.Bar(), 0.0);
}

}  // namespace
}  // namespace kolvane::test
