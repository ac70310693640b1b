// CLCore::ProcessBlock against ProcessSample, frame by frame, over every
// combination of the core's modes: the two paths must agree to the bit.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cl_core.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

// One combination of the core's settings; the remaining settings are fixed in Configure.
struct Modes {
  int env_mode, det_mode, gainstage;
  double knee_db, ratio;
  int auto_release;
  int lookahead_samples;
  double hold_ms;
};

// Labels failures with every field of the combination.
std::string Describe(const Modes& m) {
  return "env " + std::to_string(m.env_mode) + " det " + std::to_string(m.det_mode) + " stage " +
         std::to_string(m.gainstage) + " knee " + std::to_string(m.knee_db) + " ratio " +
         std::to_string(m.ratio) + " auto " + std::to_string(m.auto_release) + " la " +
         std::to_string(m.lookahead_samples) + " hold " + std::to_string(m.hold_ms);
}

void Configure(CLCore& core, const Modes& m, double threshold_db) {
  // Delay lines are allocated only when there is lookahead to delay.
  core.Init(48000.0, m.lookahead_samples > 0 ? CLCore::Lines::kAllocate : CLCore::Lines::kSkip);
  // Both cores get the same seed, so any noise the core draws is the same on both paths.
  core.SeedNoise(99);
  core.env_mode = m.env_mode;
  // Peak hold is tied to the clean envelope, so it is varied through env_mode rather than on its
  // own.
  core.peak_hold_on = m.env_mode == CLCore::kEnvClean ? 1 : 0;
  core.det_mode = m.det_mode;
  core.rms_window_ms = 5.0;
  core.threshold_db = threshold_db;
  core.gainstage = m.gainstage;
  core.ratio = m.ratio;
  core.ratio_max = 50.0;
  core.knee_db = m.knee_db;
  core.attack_ms = 2.0;
  core.hold_ms = m.hold_ms;
  core.release_ms = 60.0;
  core.auto_release = m.auto_release;
  core.makeup_db = 2.5;
  core.auto_makeup = 0;
  core.lookahead_samples = m.lookahead_samples;
  core.maxgr_db = -30.0;
  // Called after every field is set, so values derived from them follow the settings.
  core.Update();
}

// Compares what a frame leaves behind besides the outputs.
void ExpectSameState(const CLCore& f, const CLCore& b, const std::string& where) {
  // Each field is compared as bits through SameBits, so NaN against NaN passes and -0.0 against
  // 0.0 fails.
  const std::pair<const char*, std::pair<double, double>> values[] = {
      {"env_level", {f.env_level, b.env_level}},
      {"gain_state", {f.gain_state, b.gain_state}},
      {"gain", {f.gain, b.gain}},
      {"in_level", {f.in_level, b.in_level}},
      {"det_level", {f.det_level, b.det_level}},
      {"out_level", {f.out_level, b.out_level}},
      {"out_a", {f.out_a, b.out_a}},
      {"out_b", {f.out_b, b.out_b}},
      {"release_coef", {f.release_coef, b.release_coef}},
      {"in hold", {f.in_meter.Hold(), b.in_meter.Hold()}},
      {"in bar", {f.in_meter.Bar(), b.in_meter.Bar()}},
      {"det hold", {f.det_meter.Hold(), b.det_meter.Hold()}},
      {"det bar", {f.det_meter.Bar(), b.det_meter.Bar()}},
      {"gain hold", {f.gain_meter.Hold(), b.gain_meter.Hold()}},
      {"gain bar", {f.gain_meter.Bar(), b.gain_meter.Bar()}},
      {"out hold", {f.out_meter.Hold(), b.out_meter.Hold()}},
      {"out bar", {f.out_meter.Bar(), b.out_meter.Bar()}},
  };
  // ASSERT stops at the first field that differs.
  for (const auto& [name, v] : values)
    ASSERT_TRUE(SameBits(v.first, v.second)) << where << ": " << name << " " << v.first << " vs "
                                             << v.second;
}

// Runs of varying length with the dry/wet changing between runs and a
// threshold change (through Update, as the engine's settings push does)
// half-way; the block path also works in place.
void ExpectBlockMatchesFrames(const Modes& m, const BlockSignal& s) {
  auto frame = std::make_unique<CLCore>();
  auto block = std::make_unique<CLCore>();
  // Both cores start from the same settings and a threshold of -18 dB.
  Configure(*frame, m, -18.0);
  Configure(*block, m, -18.0);
  const int frames = static_cast<int>(s.l.size());
  // ba and bb start as copies of the input because the block call writes its outputs over them in
  // place.
  std::vector<double> fa(frames), fb(frames), ba(s.l), bb(s.r);
  int at = 0, run = 0;
  for (int n : RunLengths(frames)) {
    // Every third run, starting with run 2, uses 40 for dry_wet, and the rest use 100.
    const double dry_wet = run % 3 == 2 ? 40.0 : 100.0;
    // Both cores get the threshold of -26 dB before run 6 is processed, so the change lands at the
    // same frame on both paths.
    if (run == 6) {
      for (CLCore* core : {frame.get(), block.get()}) {
        core->threshold_db = -26.0;
        core->Update();
      }
    }
    // The frame path reads its outputs from out_a and out_b after each sample.
    for (int i = at; i < at + n; ++i) {
      frame->ProcessSample(s.l[i], s.r[i], s.sl[i], s.sr[i], dry_wet);
      fa[i] = frame->out_a;
      fb[i] = frame->out_b;
    }
    // The same buffers serve as input and output, so the block path is tested in place.
    block->ProcessBlock(ba.data() + at, bb.data() + at, s.sl.data() + at, s.sr.data() + at,
                        dry_wet, ba.data() + at, bb.data() + at, n);
    for (int i = at; i < at + n; ++i) {
      ASSERT_TRUE(SameBits(fa[i], ba[i]) && SameBits(fb[i], bb[i]))
          << Describe(m) << " frame " << i << ": " << fa[i] << " vs " << ba[i];
    }
    // Internal state and meters must match after every run, not only the outputs.
    ExpectSameState(*frame, *block, Describe(m) + " after run " + std::to_string(run));
    at += n;
    ++run;
  }
}

// Runs 3 × 3 × 3 × 2 × 2 × 2 × 2 × 2 = 864 combinations over one 4000-frame signal.
TEST(CoreBlock, MatchesTheFramePathInEveryModeCombination) {
  const BlockSignal s = MakeBlockSignal(4000, 48000.0, false);
  for (int env : {CLCore::kEnvClassic, CLCore::kEnvClean, CLCore::kEnvPassThrough})
    for (int det : {CLCore::kDetPeak, CLCore::kDetRms, CLCore::kDetLoudness})
      for (int stage : {CLCore::kGainModern, CLCore::kGainVintage, CLCore::kGainVintageClean})
        for (double knee : {0.0, 6.0})
          for (double ratio : {4.0, 50.0})
            for (int auto_release : {0, 1})
              for (int la : {0, 96})
                for (double hold : {0.0, 1.5}) {
                  ExpectBlockMatchesFrames({env, det, stage, knee, ratio, auto_release, la, hold},
                                           s);
                  // Stops at the first combination that fails, rather than reporting every later
                  // one.
                  if (HasFatalFailure()) return;
                }
}

// Non-finite input is the engine's to replace; the core on its own lets it
// through, and both paths must still agree (NaN for NaN).
TEST(CoreBlock, NonFiniteInputPropagatesAlikeInBothPaths) {
  // Includes the bursts of NaN and infinity.
  const BlockSignal s = MakeBlockSignal(2000, 48000.0, true);
  for (int det : {CLCore::kDetPeak, CLCore::kDetRms}) {
    // Two envelope settings per detector, without lookahead, so the delay lines are not allocated.
    ExpectBlockMatchesFrames({CLCore::kEnvClean, det, CLCore::kGainModern, 6.0, 4.0, 1, 0, 0.0}, s);
    ExpectBlockMatchesFrames({CLCore::kEnvClassic, det, CLCore::kGainModern, 0.0, 4.0, 0, 0, 0.0},
                             s);
  }
}

}  // namespace
}  // namespace kolvane::test
