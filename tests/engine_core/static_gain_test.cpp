// The static gain curve, the knee and the settings Update derives.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

double DbToLin(double db) { return std::pow(10.0, db / 20.0); }
double LinToDb(double lin) { return 20.0 * std::log10(lin); }

// The level is a multiple of the threshold, so each case holds whatever threshold is set.
struct GainCase {
  const char* what;
  int gainstage;
  double ratio;
  double level_over_threshold;  // x / T
  double expected_gain;
};

TEST(StaticGain, HardKneeValuesForEveryGainStage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The Vintage rows pin the curve by its values: ratio 1 still compresses, 0.5 gives unity at 2
  // and at 50 times the threshold, and 0.25 expands.
  const std::vector<GainCase> cases = {
      {"infinite ratio holds the output at the threshold", CLCore::kGainModern, 50.0, 2.0, 0.5},
      {"infinite ratio at 10x the threshold", CLCore::kGainModern, 50.0, 10.0, 0.1},
      {"ratio 4, one octave over", CLCore::kGainModern, 4.0, 2.0, std::pow(0.5, 0.75)},
      {"ratio below 1 expands upward", CLCore::kGainModern, 0.5, 2.0, 2.0},
      {"Vintage ratio 1 still compresses", CLCore::kGainVintage, 1.0, 2.0, 0.75},
      {"Vintage ratio 0.5 is unity", CLCore::kGainVintage, 0.5, 2.0, 1.0},
      {"Vintage ratio 0.5 is unity far above", CLCore::kGainVintage, 0.5, 50.0, 1.0},
      {"Vintage ratio 0.25 expands", CLCore::kGainVintage, 0.25, 2.0, 1.5},
      {"Vintage infinite ratio", CLCore::kGainVintage, 50.0, 4.0, 0.25},
      {"Vintage Clean shares the Vintage curve", CLCore::kGainVintageClean, 1.0, 2.0, 0.75},
      {"at the threshold: unity", CLCore::kGainModern, 4.0, 1.0, 1.0},
      {"below the threshold: unity", CLCore::kGainVintage, 4.0, 0.25, 1.0},
      {"not a number: unity", CLCore::kGainModern, 4.0, nan, 1.0},
  };
  for (const GainCase& c : cases) {
    CoreSettings s;
    s.threshold_db = -20.0;
    s.gainstage = c.gainstage;
    s.ratio = c.ratio;
    auto core = MakeCore(s);
    // At -20 dB the threshold is 0.1, so a multiple of 2 means x = 0.2; in the NaN case x is NaN
    // too.
    const double x = core->threshold_lin * c.level_over_threshold;
    EXPECT_NEAR(core->StaticGain(false, x), c.expected_gain, 1e-12) << c.what;
  }
}

TEST(StaticGain, RatioJustBelowTheMaximumIsFinite) {
  CoreSettings s;
  s.ratio = 49.99;
  auto core = MakeCore(s);
  // 49.99 stays a finite ratio, so at twice the threshold the gain stays above 0.5, the
  // infinite-ratio value T/x.
  EXPECT_EQ(core->infinite_ratio, 0);
  const double x = 2.0 * core->threshold_lin;
  EXPECT_GT(core->StaticGain(false, x), 0.5 + 1e-6);

  // 50.0 is the value that switches to the infinite ratio.
  s.ratio = 50.0;
  core = MakeCore(s);
  EXPECT_EQ(core->infinite_ratio, 1);
}

TEST(StaticGain, NotANumberGivesUnityWithTheKneeOn) {
  CoreSettings s;
  s.knee_db = 6.0;
  auto core = MakeCore(s);
  EXPECT_EQ(core->StaticGain(true, std::numeric_limits<double>::quiet_NaN()), 1.0);
}

// The dB-domain closed form: above T the output rises 1/ratio dB per dB.
TEST(StaticGain, ModernHardKneeMatchesTheRatioLineInDb) {
  for (double threshold_db : {-40.0, -20.0, 0.0, 12.0}) {
    for (double ratio : {0.5, 1.0, 2.0, 4.0, 10.0, 49.99, 50.0}) {
      CoreSettings s;
      s.threshold_db = threshold_db;
      s.ratio = ratio;
      auto core = MakeCore(s);
      for (double in_db = -80.0; in_db <= 20.0; in_db += 0.25) {
        // Example: T -20 dB, ratio 4 and input 0 dB give an expected output of -20 + 20/4 = -15
        // dB.
        double expected_out_db = in_db;
        if (in_db > threshold_db)
          expected_out_db = ratio == 50.0 ? threshold_db
                                          : threshold_db + (in_db - threshold_db) / ratio;
        // The output in dB is the input plus the gain in dB.
        const double out_db = in_db + LinToDb(core->StaticGain(false, DbToLin(in_db)));
        ASSERT_NEAR(out_db, expected_out_db, 1e-9)
            << "T " << threshold_db << " ratio " << ratio << " in " << in_db;
      }
    }
  }
}

TEST(StaticGain, KneeExponentFollowsTheKneeWidth) {
  const struct {
    double knee_db, exponent;
  } cases[] = {{0.5, 1.5}, {3.0, 1.5}, {3.01, 2.0}, {6.0, 2.0}, {9.0, 3.0}, {9.01, 4.0}, {24.0, 4.0}};
  for (const auto& c : cases) {
    CoreSettings s;
    s.knee_db = c.knee_db;
    auto core = MakeCore(s);
    // knee_shape holds the reciprocal of the exponent.
    EXPECT_DOUBLE_EQ(core->knee_shape, 1.0 / c.exponent) << "knee " << c.knee_db;
    EXPECT_EQ(core->knee_on, 1);
  }
  CoreSettings hard;
  // Default settings have no knee, so knee_on stays 0.
  EXPECT_EQ(MakeCore(hard)->knee_on, 0);
}

TEST(StaticGain, KneeIsContinuousAtBothEndsInEveryGainStage) {
  // A relative step of 1e-12 just past each knee bound.
  const double kJustAbove = 1.0 + 1e-12;
  for (int stage : {CLCore::kGainModern, CLCore::kGainVintage, CLCore::kGainVintageClean}) {
    for (double knee_db : {0.1, 1.0, 3.0, 3.01, 6.0, 9.0, 9.01, 12.0, 24.0}) {
      for (double ratio : {0.5, 1.0, 1.5, 4.0, 20.0, 50.0}) {
        CoreSettings s;
        s.threshold_db = -18.0;
        s.gainstage = stage;
        s.knee_db = knee_db;
        s.ratio = ratio;
        auto core = MakeCore(s);
        const double lo = core->knee_lo, hi = core->knee_hi;
        // The knee reaches knee_db below and above the threshold.
        ASSERT_NEAR(lo, DbToLin(-18.0 - knee_db), 1e-15);
        ASSERT_NEAR(hi, DbToLin(-18.0 + knee_db), 1e-15);
        // At knee_lo itself the knee has not begun, so the gain is exactly unity.
        EXPECT_EQ(core->StaticGain(true, lo), 1.0);
        EXPECT_NEAR(core->StaticGain(true, lo * kJustAbove), 1.0, 1e-9);
        const double at_hi = core->StaticGain(true, hi);  // last point of the knee
        const double past_hi = core->StaticGain(true, hi * kJustAbove);
        // A ratio near 1 across knee_hi shows that the knee hands over to the upper curve without
        // a jump.
        EXPECT_NEAR(past_hi / at_hi, 1.0, 1e-9)
            << "stage " << stage << " knee " << knee_db << " ratio " << ratio;
      }
    }
  }
}

TEST(StaticGain, VintageWithoutKneeIsContinuousAtTheThreshold) {
  for (double ratio : {0.25, 1.0, 4.0, 50.0}) {
    CoreSettings s;
    s.gainstage = CLCore::kGainVintage;
    s.ratio = ratio;
    auto core = MakeCore(s);
    // Without a knee, the Vintage curve starts from unity just above the threshold for every ratio
    // tried.
    EXPECT_NEAR(core->StaticGain(false, core->threshold_lin * (1.0 + 1e-12)), 1.0, 1e-9);
  }
}

TEST(CoreSettings, AutomaticMakeUpIsWrittenBackInDb) {
  const struct {
    double threshold_db, ratio, makeup_db;
  } cases[] = {
      {-20.0, 4.0, (20.0 - 20.0 / 3.0) / 2.0},  // 6.667
      {-20.0, 2.0, 0.0},
      {-20.0, 1.5, 0.0},
      {-20.0, 50.0, (20.0 - 20.0 / 49.0) / 2.0},  // 9.796
      {0.0, 4.0, 0.0},
      {12.0, 4.0, 4.0},
  };
  for (const auto& c : cases) {
    CoreSettings s;
    s.threshold_db = c.threshold_db;
    s.ratio = c.ratio;
    // auto_makeup replaces this manual value with the computed one.
    s.makeup_db = 3.0;  // overwritten
    s.auto_makeup = 1;
    auto core = MakeCore(s);
    EXPECT_NEAR(core->makeup_db, c.makeup_db, 1e-12) << c.threshold_db << " " << c.ratio;
    EXPECT_NEAR(core->makeup_gain, DbToLin(c.makeup_db), 1e-12);
  }
  // These confirm the rounded values noted beside the cases.
  EXPECT_NEAR((20.0 - 20.0 / 3.0) / 2.0, 6.667, 5e-4);
  EXPECT_NEAR((20.0 - 20.0 / 49.0) / 2.0, 9.796, 5e-4);
}

TEST(CoreSettings, ManualMakeUpIsKept) {
  CoreSettings s;
  s.makeup_db = 6.0;
  auto core = MakeCore(s);
  EXPECT_EQ(core->makeup_db, 6.0);
  // 10^(6/20) is 1.9952623149688795.
  EXPECT_NEAR(core->makeup_gain, 1.9952623149688795, 1e-15);
}

TEST(CoreSettings, GainFloorAndNoiseFollowTheSettings) {
  CoreSettings s;
  s.maxgr_db = 0.0;
  EXPECT_EQ(MakeCore(s)->maxgr_floor, 1.0);
  s.maxgr_db = -96.0;
  // -96 dB as a linear floor is 10^(-96/20), about 1.585e-5.
  EXPECT_NEAR(MakeCore(s)->maxgr_floor, 1.584893192461114e-05, 1e-20);

  const struct {
    int stage, noise_on;
  } stages[] = {{CLCore::kGainModern, 0}, {CLCore::kGainVintage, 1}, {CLCore::kGainVintageClean, 0}};
  for (const auto& c : stages) {
    s.gainstage = c.stage;
    EXPECT_EQ(MakeCore(s)->noise_on, c.noise_on) << "stage " << c.stage;
  }
}

TEST(CoreSettings, ZeroTimesFollowAtOnce) {
  CoreSettings s;
  s.attack_ms = 0.0;
  s.release_ms = 0.0;
  s.env_mode = CLCore::kEnvClean;
  auto core = MakeCore(s);
  // A zero time leaves a zero coefficient, and every window or hold length derived from it is also
  // zero.
  EXPECT_EQ(core->attack_coef, 0.0);
  EXPECT_EQ(core->release_coef_set, 0.0);
  EXPECT_EQ(core->clean_coef, 0.0);
  EXPECT_EQ(core->peak_window, 0.0);
  EXPECT_EQ(core->hold_samples, 0.0);
}

TEST(CoreSettings, InitLeavesANeutralCoreUntilUpdate) {
  CLCore core;
  core.gainstage = CLCore::kGainVintage;
  core.env_mode = CLCore::kEnvClean;
  core.threshold_db = -30.0;
  core.Init(44100.0, CLCore::Lines::kSkip);
  // Init puts the modes back to their neutral values but keeps threshold_db; the derived values
  // wait for Update.
  EXPECT_EQ(core.env_mode, CLCore::kEnvPassThrough);
  EXPECT_EQ(core.gainstage, CLCore::kGainModern);
  EXPECT_EQ(core.threshold_db, -30.0);  // settings are kept
  EXPECT_EQ(core.sample_rate, 44100.0);
  EXPECT_EQ(core.gain_state, 1.0);
  // The same -87 dB noise amplitude that ProcessSample stays within.
  EXPECT_EQ(core.noise_amp, 4.466835921509635e-05);
  // Over 11025 frames, a quarter second at 44100 Hz, this coefficient compounds to 0.1.
  EXPECT_NEAR(core.auto_coef, std::pow(10.0, -1.0 / 11025.0), 1e-15);
  EXPECT_FALSE(core.HasLookaheadLines());
  EXPECT_EQ(core.Envelope(0.3, 0.7), 0.7);  // style 0 passes the level through
}

// The graphs build private cores from the live one's settings.
TEST(CoreSettings, TemporaryCoreReproducesTheLiveCurve) {
  CoreSettings s;
  s.rate_hz = 96000.0;
  s.threshold_db = -27.5;
  s.gainstage = CLCore::kGainVintage;
  s.ratio = 7.0;
  s.knee_db = 8.0;
  s.auto_makeup = 1;
  s.maxgr_db = -12.0;
  s.lookahead_samples = 96;
  auto live = MakeCore(s);

  CLCore graph;
  graph.Init(live->sample_rate, CLCore::Lines::kSkip);
  graph.CopySettingsFrom(*live);
  // The graph core has no lines, so look-ahead is zeroed before Update derives its values.
  graph.lookahead_samples = 0;
  graph.Update();
  EXPECT_EQ(graph.maxgr_floor, live->maxgr_floor);
  EXPECT_EQ(graph.makeup_db, live->makeup_db);
  for (double in_db = -80.0; in_db <= 20.0; in_db += 0.5) {
    const double x = DbToLin(in_db);
    // The graph chooses the knee from knee_db > 0 and the live core from knee_on; the two choices
    // must give the same bits at every level.
    ASSERT_EQ(graph.StaticGain(graph.knee_db > 0, x), live->StaticGain(live->knee_on, x));
  }
}

}  // namespace
}  // namespace kolvane::test
