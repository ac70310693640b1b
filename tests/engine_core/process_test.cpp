// One frame through the core: guard, noise, dry/wet, look-ahead.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

TEST(ProcessSample, SilenceGivesTheGuardLevelNotZero) {
  CoreSettings s;
  s.makeup_db = 6.0;
  auto core = MakeCore(s);
  for (int i = 0; i < 10; ++i) core->ProcessSample(0.0, -0.0, 0.0, 0.0, 50.0);
  // Silent input is replaced by a 1e-15 guard level. At mix 50 the output is that level half dry
  // and half through the make-up and unity gain: with 6 dB make-up, about 1.995, that is about
  // 1.5e-15.
  const double expected = 1e-15 * ((1.0 - 0.5) + 0.5 * core->makeup_gain * core->gain);
  EXPECT_EQ(core->gain, 1.0);
  EXPECT_DOUBLE_EQ(core->out_a, expected);
  EXPECT_DOUBLE_EQ(core->out_b, expected);
  // The guard level also reaches the input level, so it is positive rather than zero.
  EXPECT_GT(core->in_level, 0.0);
}

TEST(ProcessSample, DryWetBlendsTheUncompressedAndCompressedSignal) {
  CoreSettings s;
  s.threshold_db = -20.0;
  s.ratio = 50.0;
  s.makeup_db = 3.0;
  auto core = MakeCore(s);
  const double a = 0.8, b = -0.4;  // detector level 0.8: gain 0.1 / 0.8
  // Mix 0 returns the input pair unchanged, bit for bit.
  core->ProcessSample(a, b, a, b, 0.0);
  EXPECT_EQ(core->out_a, a);
  EXPECT_EQ(core->out_b, b);

  // The make-up gain times the infinite-ratio gain of 0.125.
  const double wet = core->makeup_gain * (0.1 / 0.8);
  core->ProcessSample(a, b, a, b, 100.0);
  EXPECT_NEAR(core->out_a, wet * a, 1e-15);
  EXPECT_NEAR(core->out_b, wet * b, 1e-15);

  // Mix 25 takes 75% of the dry signal and 25% of the wet one.
  core->ProcessSample(a, b, a, b, 25.0);
  EXPECT_NEAR(core->out_a, 0.75 * a + 0.25 * wet * a, 1e-15);
}

TEST(ProcessSample, GainNeverFallsBelowTheFloor) {
  CoreSettings s;
  s.threshold_db = -40.0;
  s.ratio = 50.0;
  s.maxgr_db = -6.0;
  auto core = MakeCore(s);
  // A level of 1.0 against a threshold of 0.01 asks for -40 dB of gain, but the -6 dB floor stops
  // it at about 0.501.
  core->ProcessSample(1.0, 1.0, 1.0, 1.0, 100.0);
  EXPECT_NEAR(core->gain, std::pow(10.0, -6.0 / 20.0), 1e-15);
  // A 0 dB floor allows no reduction at all.
  s.maxgr_db = 0.0;
  core = MakeCore(s);
  core->ProcessSample(1.0, 1.0, 1.0, 1.0, 100.0);
  EXPECT_EQ(core->gain, 1.0);
}

TEST(ProcessSample, OnlyVintageAddsNoiseOfAtMostMinus87Db) {
  // The -87 dB noise bound as a linear amplitude, 10^(-87/20).
  const double amp = 4.466835921509635e-05;
  for (int stage : {CLCore::kGainModern, CLCore::kGainVintage, CLCore::kGainVintageClean}) {
    CoreSettings s;
    s.gainstage = stage;
    auto core = MakeCore(s);
    double largest = 0.0;
    for (int i = 0; i < 5000; ++i) {
      const double x = 0.25 * std::sin(0.01 * i);
      // Mix 0 keeps only the dry path; the Vintage noise still reaches out_a there.
      core->ProcessSample(x, -x, x, x, 0.0);
      // The output is compared against the input after the 1e-15 guard, since frame 0 and any
      // other near-zero input are replaced by it.
      const double guarded = std::fabs(x) < 1e-15 ? 1e-15 : x;
      largest = std::fmax(largest, std::fabs(core->out_a - guarded));
    }
    if (stage == CLCore::kGainVintage) {
      EXPECT_LE(largest, amp * (1.0 + 1e-12));
      EXPECT_GT(largest, 0.9 * amp);  // it spans the whole range
    } else {
      EXPECT_EQ(largest, 0.0) << "stage " << stage;
    }
  }
}

// Silence at mix 0: out_a is the guard level plus whatever noise the core adds.
std::vector<double> VintageNoise(CLCore& core, int frames) {
  std::vector<double> out;
  for (int i = 0; i < frames; ++i) {
    core.ProcessSample(0.0, 0.0, 0.0, 0.0, 0.0);
    out.push_back(core.out_a);
  }
  return out;
}

// A graph's core started on the UI thread must not disturb the engine's noise.
TEST(ProcessSample, EachCoreDrawsNoiseFromItsOwnGenerator) {
  CoreSettings s;
  s.gainstage = CLCore::kGainVintage;
  auto reference = MakeCore(s);
  auto engine = MakeCore(s);
  reference->SeedNoise(1234);
  engine->SeedNoise(1234);

  const std::vector<double> expected = VintageNoise(*reference, 200);
  std::vector<double> got = VintageNoise(*engine, 100);
  // This core sits between the engine's two runs; the joined output must still equal the
  // reference's 200 frames.
  auto graph = MakeCore(s);  // seeds and draws on its own
  VintageNoise(*graph, 50);
  const std::vector<double> rest = VintageNoise(*engine, 100);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, expected);

  // A different seed must give a different start to the sequence.
  engine->SeedNoise(99);
  EXPECT_NE(VintageNoise(*engine, 10), std::vector<double>(expected.begin(), expected.begin() + 10));
}

// Look-ahead of n frames, after the lines' delay smoothing has settled.
class Lookahead : public ::testing::Test {
 protected:
  // Look-ahead of 64 frames.
  static constexpr int kDelay = 64;
  void SetUp() override {
    settings_.rate_hz = 48000.0;
    settings_.threshold_db = -20.0;
    settings_.ratio = 50.0;
    settings_.attack_ms = 0.0;
    settings_.release_ms = 50.0;
    settings_.lookahead_samples = kDelay;
    core_ = MakeCore(settings_);
    ASSERT_TRUE(core_->HasLookaheadLines());
    // One second of silence at 48 kHz lets the delay smoothing settle before any frame is checked.
    for (int i = 0; i < 48000; ++i) core_->ProcessSample(0.0, 0.0, 0.0, 0.0, 100.0);
  }
  CoreSettings settings_;
  std::unique_ptr<CLCore> core_;
};

TEST_F(Lookahead, AnImpulseAppearsExactlyTheLookaheadLater) {
  std::vector<double> dry;
  for (int k = 0; k < 3 * kDelay; ++k) {
    const double x = k == 10 ? 1.0 : 0.0;
    core_->ProcessSample(x, -x, x, x, 0.0);
    dry.push_back(core_->out_a);
  }
  for (int k = 0; k < 3 * kDelay; ++k) {
    // The impulse at frame 10 leaves the line only at frame 74; every other frame carries the
    // 1e-15 guard.
    if (k == 10 + kDelay)
      EXPECT_EQ(dry[k], 1.0);
    else
      EXPECT_EQ(dry[k], 1e-15) << "frame " << k;
  }
}

TEST_F(Lookahead, GainIsReducedBeforeTheImpulseArrives) {
  const int impulse = 10;
  for (int k = 0; k <= impulse + kDelay; ++k) {
    const double x = k == impulse ? 1.0 : 0.0;
    core_->ProcessSample(x, x, x, x, 100.0);
    // The detector sees the impulse at once, and with attack 0 the gain drops to 0.1 while the
    // delayed audio is still silent. The 50 ms release keeps it under 0.11 until frame 74.
    if (k < impulse)
      EXPECT_EQ(core_->gain, 1.0) << "frame " << k;
    else
      EXPECT_LT(core_->gain, 0.11) << "frame " << k;  // releasing slowly meanwhile
  }
  // When it leaves the line the detector sees it again: out at the threshold.
  EXPECT_NEAR(core_->gain, 0.1, 1e-12);
  // The delayed impulse of 1.0 times the gain of 0.1.
  EXPECT_NEAR(core_->out_a, 0.1, 1e-12);
}

TEST(CurveCore, SkippingTheLinesChangesNoOutputWithoutLookahead) {
  CoreSettings s;
  s.env_mode = CLCore::kEnvClean;
  s.knee_db = 6.0;
  s.attack_ms = 1.0;
  // One core allocates the look-ahead lines and one skips them; with no look-ahead set, both must
  // give identical bits for every frame.
  CLCore full, curve;
  full.Init(s.rate_hz, CLCore::Lines::kAllocate);
  curve.Init(s.rate_hz, CLCore::Lines::kSkip);
  Apply(s, full);
  Apply(s, curve);
  EXPECT_TRUE(full.HasLookaheadLines());
  EXPECT_FALSE(curve.HasLookaheadLines());
  for (int i = 0; i < 4000; ++i) {
    const double x = std::sin(0.003 * i) * (i < 2000 ? 1.0 : 0.05);
    full.ProcessSample(x, x, x, x, 100.0);
    curve.ProcessSample(x, x, x, x, 100.0);
    ASSERT_EQ(full.out_a, curve.out_a) << "frame " << i;
  }
}

TEST(CurveCore, LookaheadWithoutLinesPassesTheSignalUndelayed) {
  CLCore core;
  core.Init(48000.0, CLCore::Lines::kSkip);
  CoreSettings s;
  s.lookahead_samples = 32;
  Apply(s, core);
  // With the lines skipped, the 32-frame look-ahead has nothing to delay with, so the first frame
  // comes straight out.
  core.ProcessSample(0.01, 0.01, 0.01, 0.01, 0.0);
  EXPECT_EQ(core.out_a, 0.01);
}

}  // namespace
}  // namespace kolvane::test
