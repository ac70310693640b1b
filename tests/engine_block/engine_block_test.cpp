// CompEngine::ProcessBlock against ProcessSample frame by frame: every
// selector, with NaN and infinity bursts in the input and settings changes
// between runs. The two paths must agree to the bit.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/comp_engine.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

struct Selectors {
  int sc_on, in_mode, mb_on, det_mode, det_flt_on, monitor;
};

// The everyday settings with a soft knee, quicker times, make-up and hold.
EngineParams Params(int cl_type, int ldet_mode, int gainstage, double lookahead_ms) {
  EngineParams p = EverydayParams();
  p.mb_sl = 1;
  p.df_sl = 2;
  p.cl_type = cl_type;
  p.ldet_mode = ldet_mode;
  p.gainstage_mode = gainstage;
  p.rms_window = 5.0;
  p.lookahead = lookahead_ms;
  p.knee_db = 3.0;
  p.attack_ms = 3.0;
  p.release_ms = 80.0;
  p.autorelease = gainstage == 2 ? 1 : 0;
  p.makeupgain_db = 1.5;
  p.hold_ms = 1.0;
  return p;
}

std::unique_ptr<CompEngine> MakeEngine(const EngineParams& p) {
  auto e = std::make_unique<CompEngine>();
  EXPECT_TRUE(e->PrepareRate(48000.0));
  e->SetParameters(p);
  e->core.SeedNoise(5);
  return e;
}

std::string Describe(const Selectors& s, const EngineParams& p) {
  return "sc " + std::to_string(s.sc_on) + " in " + std::to_string(s.in_mode) + " mb " +
         std::to_string(s.mb_on) + " det " + std::to_string(s.det_mode) + " flt " +
         std::to_string(s.det_flt_on) + " mon " + std::to_string(s.monitor) + " cl " +
         std::to_string(p.cl_type) + " ldet " + std::to_string(p.ldet_mode) + " stage " +
         std::to_string(p.gainstage_mode) + " la " + std::to_string(p.lookahead);
}

// Plays frames [at, end) through both engines with the given selectors: the
// block engine in the programme's run lengths, the frame engine one frame at
// a time beside it, and fails at the first frame whose output differs.
// `at` and `run` carry on from step to step.
void PlayStepBothWays(CompEngine& frame, CompEngine& block, const BlockSignal& s,
                      std::vector<double>& bl, std::vector<double>& br, const Selectors& sel,
                      int mb_slope, const std::vector<int>& runs, int step, int end, int& at,
                      int& run) {
  for (; at < end; ++run) {
    const int n = std::min({runs[run % runs.size()] * 4, end - at, 2048});
    block.ProcessBlock(sel.sc_on, sel.in_mode, sel.mb_on, mb_slope, sel.det_mode, bl.data() + at,
                       br.data() + at, s.sl.data() + at, s.sr.data() + at, 100.0,
                       sel.det_flt_on, 0, sel.monitor, bl.data() + at, br.data() + at, n);
    for (int i = at; i < at + n; ++i) {
      frame.ProcessSample(sel.sc_on, sel.in_mode, sel.mb_on, mb_slope, sel.det_mode, s.l[i],
                          s.r[i], s.sl[i], s.sr[i], 100.0, sel.det_flt_on, 0, sel.monitor);
      ASSERT_TRUE(SameBits(frame.out_l, bl[i]) && SameBits(frame.out_r, br[i]))
          << "step " << step << " frame " << i << ": " << frame.out_l << " vs " << bl[i] << ", "
          << frame.out_r << " vs " << br[i];
    }
    at += n;
  }
}

// Alternates the selectors under test with the plain stereo setting from run
// to run (so the block path is entered and left with live state), changes
// the dry/wet, and pushes a new threshold to both engines half-way.
void ExpectBlockMatchesFrames(const Selectors& sel, const EngineParams& p, const BlockSignal& s) {
  auto frame = MakeEngine(p);
  auto block = MakeEngine(p);
  const int frames = static_cast<int>(s.l.size());
  std::vector<double> fl(frames), fr(frames), bl(s.l), br(s.r);
  const Selectors plain{0, kChanStereo, 0, kChanStereo, 0, kMonitorOut};
  int at = 0, run = 0;
  for (int n : RunLengths(frames)) {
    const Selectors& x = run % 2 == 0 ? sel : plain;
    const double dry_wet = run % 3 == 1 ? 70.0 : 100.0;
    if (run == 5) {
      EngineParams q = p;
      q.threshold_db = -30.0;
      frame->SetParameters(q);
      block->SetParameters(q);
    }
    for (int i = at; i < at + n; ++i) {
      frame->ProcessSample(x.sc_on, x.in_mode, x.mb_on, 3, x.det_mode, s.l[i], s.r[i], s.sl[i],
                           s.sr[i], dry_wet, x.det_flt_on, 4, x.monitor);
      fl[i] = frame->out_l;
      fr[i] = frame->out_r;
    }
    // In place on the main pair, as hosts often pass it.
    block->ProcessBlock(x.sc_on, x.in_mode, x.mb_on, 3, x.det_mode, bl.data() + at, br.data() + at,
                        s.sl.data() + at, s.sr.data() + at, dry_wet, x.det_flt_on, 4, x.monitor,
                        bl.data() + at, br.data() + at, n);
    for (int i = at; i < at + n; ++i) {
      ASSERT_TRUE(SameBits(fl[i], bl[i]) && SameBits(fr[i], br[i]))
          << Describe(sel, p) << " run " << run << " frame " << i << ": " << fl[i] << " vs "
          << bl[i];
    }
    ASSERT_TRUE(SameBits(frame->out_l, block->out_l) && SameBits(frame->out_r, block->out_r));
    ASSERT_TRUE(SameBits(frame->core.gain_meter.Bar(), block->core.gain_meter.Bar()) &&
                SameBits(frame->core.out_meter.Hold(), block->core.out_meter.Hold()))
        << Describe(sel, p) << " run " << run;
    at += n;
    ++run;
  }
  // The burst did not latch: the output is finite at the end.
  EXPECT_TRUE(std::isfinite(bl.back()) && std::isfinite(br.back())) << Describe(sel, p);
}

TEST(EngineBlock, MatchesTheFramePathForEverySelector) {
  const BlockSignal s = MakeBlockSignal(3000, 48000.0, true);
  for (int sc : {0, 1})
    for (int in_mode : {0, 1, 2, 3, 4, 5, 9})
      for (int mb : {0, 1})
        for (int flt : {0, 1})
          for (int monitor : {0, 1, 2, 3, 4, 5, 6}) {
            const Selectors sel{sc, in_mode, mb, in_mode == 9 ? 3 : (in_mode + sc) % 6, flt,
                                monitor};
            for (double la : {0.0, 2.0}) {
              ExpectBlockMatchesFrames(sel, Params(0, 0, 0, la), s);
              if (HasFatalFailure()) return;
            }
          }
}

TEST(EngineBlock, MatchesTheFramePathForEveryCoreMode) {
  const BlockSignal s = MakeBlockSignal(3000, 48000.0, true);
  for (int sc : {0, 1})
    for (int cl : {0, 1})
      for (int ldet : {0, 1, 2})
        for (int stage : {0, 1, 2})
          for (double la : {0.0, 2.0}) {
            ExpectBlockMatchesFrames({sc, kChanStereo, 0, kChanStereo, 0, kMonitorOut},
                                     Params(cl, ldet, stage, la), s);
            if (HasFatalFailure()) return;
          }
}

// Seconds of look-ahead: the lines' smoothed delay reaches its fixed point
// and the taps fade back and forth at the target, the state the block path
// spends nearly all its time in. The AVX2 build of the passes as well as
// the one this CPU takes.
TEST(EngineBlock, MatchesTheFramePathWithASettledLookahead) {
  const int frames = 150000;
  const BlockSignal s = MakeBlockSignal(frames, 48000.0, false);
  const Selectors settings[] = {{0, kChanStereo, 0, kChanStereo, 0, kMonitorOut},
                                {1, kChanLeft, 1, kChanMidSide, 1, kMonitorOut},
                                {0, kChanMid, 0, kChanMid, 0, kMonitorOut},
                                {0, kChanStereo, 0, kChanStereo, 0, kMonitorOut}};
  struct Unlimit {
    ~Unlimit() { CLCore::LimitBlockPassesToAvx2(false); }
  } unlimit;
  for (int v = 0; v < 4; ++v) {
    const Selectors& x = settings[v];
    CLCore::LimitBlockPassesToAvx2(v == 3);  // the last again through the AVX2 build
    const EngineParams p = Params(1, 0, 0, 10.0);
    auto frame = MakeEngine(p);
    auto block = MakeEngine(p);
    std::vector<double> bl(s.l), br(s.r);
    for (int at = 0; at < frames; at += 512) {
      const int n = std::min(512, frames - at);
      block->ProcessBlock(x.sc_on, x.in_mode, x.mb_on, 0, x.det_mode, bl.data() + at,
                          br.data() + at, s.sl.data() + at, s.sr.data() + at, 100.0,
                          x.det_flt_on, 1, x.monitor, bl.data() + at, br.data() + at, n);
      for (int i = at; i < at + n; ++i) {
        frame->ProcessSample(x.sc_on, x.in_mode, x.mb_on, 0, x.det_mode, s.l[i], s.r[i], s.sl[i],
                             s.sr[i], 100.0, x.det_flt_on, 1, x.monitor);
        ASSERT_TRUE(SameBits(frame->out_l, bl[i]) && SameBits(frame->out_r, br[i]))
            << Describe(x, p) << " frame " << i << ": " << frame->out_l << " vs " << bl[i];
      }
    }
    const DelayLine& line = block->core.la_lines[0];
    EXPECT_EQ(line.smooth_coef * line.smoothed + line.smooth_rest * line.target, line.smoothed)
        << "the smoothing did not settle";
  }
}

// While the detector listens to the main pair, its look-ahead lines leave
// their samples in the main lines' rings. Each step below parts the two
// (side-chain, detector routing, Vintage noise, a monitor that runs frame by
// frame, a longer look-ahead that reaches back past what they share) or
// brings them together again, with the detector's delayed level in play:
// the side-chain is quieter than the main pair, so a detector line that
// reads the wrong samples after parting changes the gain.
TEST(EngineBlock, MatchesTheFramePathAsTheDetectorPartsFromTheMainPair) {
  struct Step {
    int frames, sc_on, det_mode, monitor, ldet_mode, gainstage;
    double lookahead_ms;
  };
  const Step steps[] = {
      {48000, 0, kChanStereo, kMonitorOut, 0, 0, 50.0},  // the detector's lines go lazy
      {9600, 1, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {12000, 0, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {9600, 0, kChanMidSide, kMonitorOut, 0, 0, 50.0},
      {12000, 0, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {9600, 0, kChanStereo, kMonitorOut, 0, 1, 50.0},  // Vintage noise
      {12000, 0, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {4800, 1, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {9600, 0, kChanStereo, kMonitorOut, 0, 0, 50.0},
      {30000, 0, kChanStereo, kMonitorOut, 0, 0, 400.0},  // reaches back to the side-chain
      {4800, 0, kChanStereo, kMonitorDet, 0, 0, 400.0},
      {20000, 0, kChanStereo, kMonitorOut, 1, 0, 50.0},  // RMS: the lines one by one
      {4800, 1, kChanStereo, kMonitorOut, 1, 0, 50.0},
      {20000, 0, kChanStereo, kMonitorOut, 1, 0, 50.0},
  };
  int frames = 0;
  for (const Step& st : steps) frames += st.frames;
  BlockSignal s = MakeBlockSignal(frames, 48000.0, false);
  for (int i = 0; i < frames; ++i) {
    s.sl[i] *= 0.1;
    s.sr[i] *= 0.1;
  }
  auto frame = MakeEngine(Params(1, 0, 0, 50.0));
  auto block = MakeEngine(Params(1, 0, 0, 50.0));
  std::vector<double> bl(s.l), br(s.r);
  const std::vector<int> runs = RunLengths(frames);
  int at = 0, run = 0, step_end = 0;
  for (int k = 0; k < static_cast<int>(std::size(steps)); ++k) {
    const Step& st = steps[k];
    const EngineParams p = Params(1, st.ldet_mode, st.gainstage, st.lookahead_ms);
    frame->SetParameters(p);
    block->SetParameters(p);
    step_end += st.frames;
    const Selectors sel{st.sc_on, kChanStereo, 0, st.det_mode, 0, st.monitor};
    PlayStepBothWays(*frame, *block, s, bl, br, sel, 0, runs, k, step_end, at, run);
    if (HasFatalFailure()) return;
    if (k == 0) {
      EXPECT_GT(block->core.la_lines[2].lazy_run, 0) << "the lines never went lazy";
    }
  }
}

// With stereo routing and no noise the main lines leave the main pair to a
// pair of the core's look-ahead lines that holds it guarded (its main lines,
// or with the split its detector lines), and keep only what the guard
// hides. Each step below reads those samples back through the main lines (a
// routing that decodes with the delayed input, the Main monitor frame by
// frame, longer look-aheads that reach back) or writes them under another
// scheme (split with the detector on the side-chain, filtered or routed,
// Vintage noise, Mid+Side). Every stretch of the programme holds samples
// the guard hides (zeros of both signs, magnitudes below it, the guard
// itself), so a main line that reads guarded samples, or the wrong line's,
// changes the output.
TEST(EngineBlock, MatchesTheFramePathAsTheMainLinesShadowTheCore) {
  struct Step {
    int frames, sc_on, in_mode, mb_on, det_mode, det_flt, monitor, gainstage;
    double lookahead_ms;
  };
  const int kS = kChanStereo, kOut = kMonitorOut;
  const Step steps[] = {
      {24000, 0, kS, 0, kS, 0, kOut, 0, 50.0},  // the main lines shadow
      {4800, 0, kChanLeft, 0, kS, 0, kOut, 0, 50.0},
      {9600, 0, kS, 0, kS, 0, kOut, 0, 50.0},
      {4800, 0, kChanMid, 0, kS, 0, kOut, 0, 50.0},
      {9600, 1, kS, 0, kS, 0, kOut, 0, 50.0},  // side-chain: still shadowing
      {4800, 0, kChanRight, 0, kS, 0, kOut, 0, 50.0},
      {9600, 0, kS, 1, kS, 0, kOut, 0, 50.0},  // split: the detector's lines
      {4800, 0, kChanLeft, 0, kS, 0, kOut, 0, 50.0},
      {4800, 1, kS, 1, kS, 0, kOut, 0, 50.0},  // split, the detector on the side-chain,
      {4800, 0, kChanRight, 1, kS, 0, kOut, 0, 50.0},
      {4800, 0, kS, 1, kS, 1, kOut, 0, 50.0},  // filtered,
      {4800, 0, kChanLeft, 1, kS, 1, kOut, 0, 50.0},
      {4800, 0, kS, 1, kChanMid, 0, kOut, 0, 50.0},  // routed
      {4800, 0, kChanSide, 1, kS, 0, kOut, 0, 50.0},
      {9600, 0, kS, 0, kS, 0, kOut, 1, 50.0},  // Vintage noise
      {4800, 0, kChanSide, 0, kS, 0, kOut, 0, 50.0},
      {9600, 0, kChanMidSide, 0, kS, 0, kOut, 0, 50.0},
      {4800, 0, kChanLeft, 0, kS, 0, kOut, 0, 50.0},
      {30000, 0, kS, 0, kS, 0, kOut, 0, 400.0},
      {4800, 0, kChanLeft, 0, kS, 0, kOut, 0, 400.0},  // reads back past the parting
      {9600, 0, kS, 0, kS, 0, kOut, 0, 400.0},
      {4800, 0, kS, 0, kS, 0, kMonitorMain, 0, 400.0},
      {9600, 0, kS, 0, kS, 0, kOut, 0, 400.0},
      {24000, 0, kChanRight, 0, kS, 0, kOut, 0, 1500.0},  // back over several steps
  };
  int frames = 0;
  for (const Step& st : steps) frames += st.frames;
  BlockSignal s = MakeBlockSignal(frames, 48000.0, false);
  const double hidden[] = {0.0, -0.0, 1e-16, -3e-16, CLCore::kLevelGuard, -CLCore::kLevelGuard,
                           0.9e-15, 4e-300};
  for (int i = 0; i < frames; ++i) {
    if (i % 1000 < 150) {
      s.l[i] = hidden[(i / 7) % 8];
      s.r[i] = hidden[(i / 5 + 3) % 8];
    }
    s.sl[i] *= 0.1;
    s.sr[i] *= 0.1;
  }
  auto frame = MakeEngine(Params(1, 0, 0, 50.0));
  auto block = MakeEngine(Params(1, 0, 0, 50.0));
  std::vector<double> bl(s.l), br(s.r);
  const std::vector<int> runs = RunLengths(frames);
  int at = 0, run = 0, step_end = 0;
  for (int k = 0; k < static_cast<int>(std::size(steps)); ++k) {
    const Step& st = steps[k];
    const EngineParams p = Params(1, 0, st.gainstage, st.lookahead_ms);
    frame->SetParameters(p);
    block->SetParameters(p);
    step_end += st.frames;
    const Selectors sel{st.sc_on, st.in_mode, st.mb_on, st.det_mode, st.det_flt, st.monitor};
    PlayStepBothWays(*frame, *block, s, bl, br, sel, 1, runs, k, step_end, at, run);
    if (HasFatalFailure()) return;
    if (k == 0 || k == 6) {
      EXPECT_EQ(block->lines[CompEngine::kLineMainL].shadow_line, &block->core.la_lines[k ? 2 : 0])
          << "step " << k;
    }
  }
}

}  // namespace
}  // namespace kolvane::test
