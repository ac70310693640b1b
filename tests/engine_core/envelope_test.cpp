// Envelope styles, the automatic release, the peak-hold, and what Update
// restarts.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

// Runs the envelope from `start` toward a lower level and returns the outputs.
std::vector<double> Fall(CLCore& core, double start, double low, int frames) {
  double env = core.Envelope(0.0, start);
  std::vector<double> out;
  for (int i = 0; i < frames; ++i) out.push_back(env = core.Envelope(env, low));
  return out;
}

TEST(ClassicEnvelope, HoldsForTheWholeFramesOfAFractionalHold) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.hold_ms = 2.5;  // 2.5 samples
  s.release_ms = 10.0;
  auto core = MakeCore(s);
  ASSERT_EQ(core->hold_samples, 2.5);
  const double c = std::exp(-1.0 / 10.0);

  const std::vector<double> env = Fall(*core, 1.0, 0.1, 4);
  EXPECT_EQ(env[0], 1.0);
  EXPECT_EQ(env[1], 1.0);
  EXPECT_DOUBLE_EQ(env[2], 0.1 + 0.9 * c);  // releases from the 3rd falling frame
  EXPECT_DOUBLE_EQ(env[3], 0.1 + (env[2] - 0.1) * c);
}

TEST(ClassicEnvelope, ReleasesAtOnceWithoutHold) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.release_ms = 10.0;
  auto core = MakeCore(s);
  const std::vector<double> env = Fall(*core, 1.0, 0.1, 1);
  EXPECT_DOUBLE_EQ(env[0], 0.1 + 0.9 * std::exp(-0.1));
}

TEST(ClassicEnvelope, ARisingFrameRearmsTheHold) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.hold_ms = 2.0;
  s.attack_ms = 5.0;
  s.release_ms = 10.0;
  auto core = MakeCore(s);
  double env = core->Envelope(0.0, 1.0);
  EXPECT_DOUBLE_EQ(env, 1.0 - std::exp(-1.0 / 5.0));  // attack one-pole
  env = 1.0;
  env = core->Envelope(env, 0.5);  // hold 1
  env = core->Envelope(env, 0.5);  // hold 2
  env = core->Envelope(env, 0.5);  // release
  EXPECT_LT(env, 1.0);
  const double rising = core->Envelope(env, 1.0);
  EXPECT_GT(rising, env);
  EXPECT_EQ(core->Envelope(rising, 0.1), rising);  // held again
}

TEST(CleanEnvelope, RisesAtOnceAndFallsThroughTwoEqualStages) {
  CoreSettings s;
  s.env_mode = CLCore::kEnvClean;
  s.rate_hz = 48000.0;
  s.release_ms = 100.0;  // window min(480, 1200) = 480 samples
  auto core = MakeCore(s);
  ASSERT_EQ(core->peak_window, 480.0);
  const double c = std::exp(-1.0 / 480.0);
  ASSERT_DOUBLE_EQ(core->clean_coef, c);

  EXPECT_EQ(core->Envelope(0.2, 0.8), 0.8);
  // Two identical one-poles in series, from 1 toward 0: c^n (1 + n (1 - c)).
  const std::vector<double> env = Fall(*core, 1.0, 0.0, 2000);
  for (int n : {1, 2, 10, 480, 1999}) {
    const double expected = std::pow(c, n) * (1.0 + n * (1.0 - c));
    EXPECT_NEAR(env[n - 1] / expected, 1.0, 1e-11) << "frame " << n;
  }
}

TEST(CleanEnvelope, WithoutPeakHoldUsesTheReleaseTime) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.release_ms = 40.0;
  auto core = MakeCore(s);  // Classic: no peak-hold window
  EXPECT_EQ(core->peak_window, 0.0);
  EXPECT_DOUBLE_EQ(core->clean_coef, std::exp(-4.0 / 40.0));
}

// The automatic release follows a 250 ms average of the detector level: a
// level `over_db` above the threshold releases with over_db / 125 seconds.
TEST(AutoRelease, ReleaseTimeGrowsWithTheLevelOverTheThreshold) {
  const struct {
    double over_db, release_s;
  } cases[] = {{25.0, 0.2}, {12.5, 0.1}, {1.25, 0.01}, {-0.01, 0.001}, {-10.0, 0.001}};
  for (const auto& c : cases) {
    CoreSettings s;
    s.rate_hz = 1000.0;
    s.threshold_db = -30.0;
    s.auto_release = 1;
    auto core = MakeCore(s);
    // 20 log10(2 level) sits over_db above the threshold.
    const double level = std::pow(10.0, (s.threshold_db + c.over_db) / 20.0) / 2.0;
    for (int i = 0; i < 12000; ++i) core->ProcessSample(0.0, 0.0, level, level, 100.0);
    EXPECT_NEAR(core->release_coef, std::exp(-1.0 / (c.release_s * s.rate_hz)), 1e-12)
        << c.over_db << " dB over";
  }
}

TEST(AutoRelease, OffUsesTheSetRelease) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.release_ms = 20.0;
  auto core = MakeCore(s);
  core->ProcessSample(0.5, 0.5, 0.5, 0.5, 100.0);
  EXPECT_EQ(core->release_coef, std::exp(-1.0 / 20.0));
}

// Clean style in Peak mode at 44.1 kHz with a release of 100 ms: a 441-frame
// window, two partial maxima restarting every 442 frames, half a window apart.
class PeakHold : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.rate_hz = 44100.0;
    settings_.env_mode = CLCore::kEnvClean;
    settings_.release_ms = 100.0;
    core_ = MakeCore(settings_);
    ASSERT_EQ(core_->peak_window, 441.0);
  }
  double Frame(double det) {
    core_->ProcessSample(0.0, 0.0, det, det, 100.0);
    return core_->det_level;
  }
  CoreSettings settings_;
  std::unique_ptr<CLCore> core_;
};

TEST_F(PeakHold, EachPartialMaximumRestartsEvery442Frames) {
  std::vector<int> restarts1, restarts2;
  for (int frame = 0; frame < 3000; ++frame) {
    Frame(0.0);
    if (core_->peak_count1 == 0.0) restarts1.push_back(frame);
    if (core_->peak_count2 == 0.0) restarts2.push_back(frame);
  }
  ASSERT_GE(restarts1.size(), 5u);
  ASSERT_GE(restarts2.size(), 5u);
  for (size_t i = 1; i < restarts1.size(); ++i) EXPECT_EQ(restarts1[i] - restarts1[i - 1], 442);
  for (size_t i = 1; i < restarts2.size(); ++i) EXPECT_EQ(restarts2[i] - restarts2[i - 1], 442);
  EXPECT_EQ(restarts1[0], 441);
  EXPECT_EQ(restarts2[0], 220);  // staggered by half a window
}

TEST_F(PeakHold, APeakIsHeldForUpToOneWindow) {
  EXPECT_EQ(Frame(1.0), 1.0);
  int held = 1;
  while (Frame(0.0) == 1.0) ++held;
  EXPECT_EQ(held, 441);
}

TEST_F(PeakHold, OnlyANewWindowRestartsIt) {
  Frame(1.0);
  for (int i = 0; i < 100; ++i) Frame(0.0);
  core_->threshold_db = -10.0;
  core_->makeup_db = 3.0;
  core_->Update();  // same window: the peak stays held
  EXPECT_EQ(Frame(0.0), 1.0);

  core_->release_ms = 20.0;  // window 220.5
  core_->Update();
  EXPECT_LT(Frame(0.0), 1e-12);
}

// Peaks held before a stretch of RMS detection (or of the other style) are
// stale when Peak detection comes back.
TEST_F(PeakHold, ANewDetectionOrStyleRestartsIt) {
  for (auto change : {+[](CLCore& c) { c.det_mode = CLCore::kDetRms; },
                      +[](CLCore& c) { c.env_mode = CLCore::kEnvClassic; }}) {
    Frame(1.0);
    change(*core_);
    core_->Update();
    core_->det_mode = CLCore::kDetPeak;
    core_->env_mode = CLCore::kEnvClean;
    core_->Update();
    EXPECT_LT(Frame(0.0), 1e-12);
    EXPECT_EQ(core_->peak_count2, 221.5);  // staggered afresh: 441 / 2, plus this frame
  }
}

// Restarting the detectors on every settings change would keep an RMS level
// from settling under automation.
TEST(DetectorRestart, OnlyDetectionWindowOrRateRestartTheAverages) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.det_mode = CLCore::kDetRms;
  s.rms_window_ms = 50.0;
  auto core = MakeCore(s);
  for (int i = 0; i < 2000; ++i) core->ProcessSample(0.5, 0.5, 0.5, 0.5, 100.0);
  const double settled = core->det_rms.ms;
  ASSERT_NEAR(settled, 0.5, 1e-9);

  core->threshold_db = -6.0;
  core->makeup_db = 2.0;
  core->ratio = 8.0;
  core->attack_ms = 3.0;
  core->Update();
  EXPECT_EQ(core->det_rms.ms, settled);
  EXPECT_EQ(core->in_rms.ms, settled);

  core->rms_window_ms = 60.0;
  core->Update();
  EXPECT_EQ(core->det_rms.ms, 0.0);

  for (int i = 0; i < 10; ++i) core->ProcessSample(0.5, 0.5, 0.5, 0.5, 100.0);
  core->det_mode = CLCore::kDetLoudness;
  core->Update();
  EXPECT_EQ(core->det_rms.ms, 0.0);
  EXPECT_EQ(core->det_rms.mode, RmsDetector::kModeKWeighted);

  for (int i = 0; i < 10; ++i) core->ProcessSample(0.5, 0.5, 0.5, 0.5, 100.0);
  core->Init(2000.0, CLCore::Lines::kSkip);
  Apply(s, *core);
  EXPECT_EQ(core->det_rms.ms, 0.0);
  EXPECT_EQ(core->det_rms.mode, RmsDetector::kModePlain);
}

// A host automating any setting calls Update once per block: the Classic
// hold must run on through it, and restart only for a new hold time or style.
TEST(DetectorRestart, UpdateKeepsEnvelopeGainAndHold) {
  CoreSettings s;
  s.rate_hz = 1000.0;
  s.hold_ms = 50.0;
  s.release_ms = 10.0;
  auto core = MakeCore(s);
  core->ProcessSample(1.0, 1.0, 1.0, 1.0, 100.0);
  core->ProcessSample(0.1, 0.1, 0.1, 0.1, 100.0);  // holding
  ASSERT_EQ(core->hold_state, 1);
  const double env = core->env_level, g = core->gain_state, count = core->hold_count;
  core->threshold_db = -30.0;
  core->Update();
  EXPECT_EQ(core->env_level, env);
  EXPECT_EQ(core->gain_state, g);
  EXPECT_EQ(core->hold_state, 1);
  EXPECT_EQ(core->hold_count, count);

  core->hold_ms = 40.0;
  core->Update();
  EXPECT_EQ(core->hold_state, 0);
  EXPECT_EQ(core->hold_count, 0.0);

  core->ProcessSample(0.05, 0.05, 0.05, 0.05, 100.0);
  ASSERT_EQ(core->hold_state, 1);
  core->env_mode = CLCore::kEnvClean;
  core->Update();
  EXPECT_EQ(core->hold_state, 0);
}

}  // namespace
}  // namespace kolvane::test
