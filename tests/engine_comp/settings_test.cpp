// Processing rate and settings: look-ahead counts, style mapping, what a
// settings push keeps and resets, and a second PrepareRate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_util.h"

namespace kolvane::test {
namespace {


TEST(EngineSettings, LookaheadCountIsTruncatedAndEveryLineTargetsIt) {
  struct Case {
    double rate_hz, lookahead_ms;
    int samples;
  };
  const Case cases[] = {
      {44100.0, 350.0, 15434},  // rate * (ms / 1000) truncates just below 15435
      {44100.0, 0.0, 0},
      {44100.0, 0.02, 0},         // below one sample
      {44100.0, 3000.0, 132300},  // the whole line
      {352800.0, 1.0, 352},
      {44100.0, 5000.0, 132300},  // beyond the lines: held to their length
      {44100.0, -5.0, 0},
      {44100.0, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EngineParams p = NoReductionParams();
    p.lookahead = c.lookahead_ms;
    auto e = MakeEngine(c.rate_hz, p);
    SCOPED_TRACE(testing::Message() << c.lookahead_ms << " ms at " << c.rate_hz << " Hz");
    EXPECT_EQ(e->lookahead_samples, c.samples);
    EXPECT_EQ(e->core.lookahead_samples, c.samples);
    for (const DelayLine& line : e->lines) EXPECT_EQ(line.target, c.samples);
    for (const DelayLine& line : e->core.la_lines) EXPECT_EQ(line.target, c.samples);
  }
}

TEST(EngineSettings, MeasuredDelayEqualsTheLookaheadCount) {
  // The latency the host is told comes from the count: both the processed
  // and the unprocessed channel must be late by exactly that much.
  EngineParams p = NoReductionParams();
  p.lookahead = 350.0;
  auto e = MakeEngine(44100.0, p);
  Selectors s;
  s.in_mode = kChanLeft;  // left through the core, right through the engine's line
  for (int k = 0; k < 60000; ++k) Step(*e, s, 0.0, 0.0, 0.0, 0.0);  // delay smoothing settles
  int late_l = -1, late_r = -1;
  for (int k = 0; k < 16000; ++k) {
    const double x = k == 0 ? 0.5 : 0.0;
    Step(*e, s, x, x, 0.0, 0.0);
    if (late_l < 0 && e->out_l > 0.25) late_l = k;
    if (late_r < 0 && e->out_r > 0.25) late_r = k;
  }
  EXPECT_EQ(late_l, 15434);
  EXPECT_EQ(late_r, 15434);
}

TEST(EngineSettings, CompTypeSelectsEnvelopeStyleAndPeakHold) {
  EngineParams p = NoReductionParams();
  auto e = MakeEngine(48000.0, p);
  EXPECT_EQ(e->core.env_mode, CLCore::kEnvClassic);
  EXPECT_EQ(e->core.peak_hold_on, 0);
  p.cl_type = 1;
  e->SetParameters(p);
  EXPECT_EQ(e->core.env_mode, CLCore::kEnvClean);
  EXPECT_EQ(e->core.peak_hold_on, 1);
}

TEST(EngineSettings, SettingsPushResetsMetersAndTheGainContinuesSmoothly) {
  constexpr double kFs = 48000.0;
  EngineParams p = CompressingParams();
  p.cl_type = 1;  // Clean: the gain itself is smoothed
  p.ratio = 4.0;
  p.attack_ms = 10.0;
  p.release_ms = 100.0;
  auto e = MakeEngine(kFs, p);
  Selectors s;
  int k = 0;
  auto tone = [&] { return 0.5 * std::sin(2.0 * kPi * 1000.0 * (k++) / kFs); };
  for (int i = 0; i < 24000; ++i) {
    const double x = tone();
    Step(*e, s, x, x, 0.0, 0.0);
  }
  const double gain_before = e->core.gain;
  const double env_before = e->core.env_level;
  ASSERT_LT(gain_before, 0.5);
  ASSERT_LT(e->core.gain_meter.Bar(), 0.5);
  ASSERT_GT(e->core.out_meter.Hold(), 0.0);

  p.threshold_db = -18.0;
  e->SetParameters(p);
  for (const PeakMeter* m : {&e->core.in_meter, &e->core.det_meter, &e->core.out_meter}) {
    EXPECT_EQ(m->Hold(), 0.0);
    EXPECT_EQ(m->Bar(), 0.0);
  }
  EXPECT_EQ(e->core.gain_meter.Hold(), 1.0);
  EXPECT_EQ(e->core.gain_meter.Bar(), 1.0);
  EXPECT_EQ(e->core.env_level, env_before);

  // The next frame starts from the old gain (a restart would jump towards 1),
  // and the raised threshold then releases the gain gradually.
  double x = tone();
  Step(*e, s, x, x, 0.0, 0.0);
  EXPECT_NEAR(e->core.gain, gain_before, 1e-3);
  double largest_step = 0.0, prev = e->core.gain;
  for (int i = 0; i < 48000; ++i) {
    x = tone();
    Step(*e, s, x, x, 0.0, 0.0);
    largest_step = std::fmax(largest_step, std::fabs(e->core.gain - prev));
    prev = e->core.gain;
  }
  EXPECT_GT(e->core.gain, 1.1 * gain_before);
  EXPECT_LT(largest_step, 1e-3);
}

TEST(EngineSettings, SecondPrepareRateStartsFromClearedLines) {
  EngineParams p = NoReductionParams();
  p.lookahead = 100.0;
  auto e = MakeEngine(44100.0, p);
  Selectors s;
  s.mb_on = 1;
  s.det_flt_on = 1;
  s.sc_on = 1;
  Noise n(11);
  // Every line holds audio: the monitor-only lines run while their monitor is heard.
  for (int monitor = kMonitorMain; monitor <= kMonitorOut; ++monitor) {
    s.monitor = monitor;
    for (int k = 0; k < 8000; ++k) Step(*e, s, n.Next(), n.Next(), n.Next(), n.Next());
  }

  ASSERT_TRUE(e->PrepareRate(48000.0));
  auto expect_cleared = [](const DelayLine& line) {
    ASSERT_TRUE(line.Started());
    EXPECT_EQ(line.length, 144000);
    EXPECT_EQ(line.write_pos, 0);
    int nonzero = 0;
    for (int i = 0; i < line.length; ++i) nonzero += line.storage[i] != 0.0;
    EXPECT_EQ(nonzero, 0);
  };
  for (const DelayLine& line : e->lines) expect_cleared(line);
  for (const DelayLine& line : e->core.la_lines) expect_cleared(line);

  // Silence in gives silence out on every monitor: nothing old comes back.
  e->SetParameters(p);
  double worst = 0.0;
  for (int monitor = kMonitorMain; monitor <= kMonitorOut; ++monitor) {
    s.monitor = monitor;
    for (int k = 0; k < 6000; ++k) {
      Step(*e, s, 0.0, 0.0, 0.0, 0.0);
      worst = std::fmax(worst, std::fmax(std::fabs(e->out_l), std::fabs(e->out_r)));
    }
  }
  EXPECT_LT(worst, 1e-12);
}

TEST(EngineSettings, UnusableRateIsReportedAsFailure) {
  // The rebuild keeps the old signal path when preparing the new one fails.
  for (double rate_hz : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
    CompEngine e;
    EXPECT_FALSE(e.PrepareRate(rate_hz)) << rate_hz;
  }
}

}  // namespace
}  // namespace kolvane::test
