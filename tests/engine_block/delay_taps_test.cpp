// DelayTaps (one plan, many lines) against DelayLine::Process frame by frame:
// start-up, a settled delay, target steps up and down while fading, delays
// near the ring's length, lines that drift out of step with the lead, and
// silence longer than the ring.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/delay_taps.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

constexpr double kRate = 8000.0;  // short rings: 24000 samples

// Compares two lines field by field, the ring included.
void ExpectSameLine(const DelayLine& f, const DelayLine& b, const std::string& where) {
  ASSERT_EQ(f.write_pos, b.write_pos) << where;
  ASSERT_TRUE(SameBits(f.last_tap, b.last_tap)) << where;
  ASSERT_EQ(f.fade_len, b.fade_len) << where;
  ASSERT_EQ(f.toggle, b.toggle) << where;
  ASSERT_EQ(f.counter, b.counter) << where;
  ASSERT_EQ(f.delay_a, b.delay_a) << where;
  ASSERT_EQ(f.delay_b, b.delay_b) << where;
  ASSERT_EQ(f.period, b.period) << where;
  ASSERT_TRUE(SameBits(f.gain_a, b.gain_a) && SameBits(f.gain_b, b.gain_b)) << where;
  ASSERT_TRUE(SameBits(f.step_a, b.step_a) && SameBits(f.step_b, b.step_b)) << where;
  ASSERT_TRUE(SameBits(f.smoothed, b.smoothed)) << where;
  ASSERT_EQ(f.zero_run, b.zero_run) << where;
  for (int i = 0; i < f.length; ++i)
    ASSERT_TRUE(SameBits(f.storage[i], b.storage[i])) << where << " ring " << i;
}

// Three lines through both paths; line 2 gets one frame more now and then,
// so it falls out of step with the lead and must take the per-frame path.
TEST(DelayTaps, MatchesProcessFrameByFrame) {
  constexpr int kLines = 3;
  DelayLine frame[kLines], block[kLines];
  for (int l = 0; l < kLines; ++l) {
    ASSERT_TRUE(frame[l].Start(kRate));
    ASSERT_TRUE(block[l].Start(kRate));
  }
  const BlockSignal s = MakeBlockSignal(400000, kRate, false);
  // Line 1 is silent for longer than its ring, then takes sound again.
  std::vector<double> gapped = s.r;
  std::fill(gapped.begin() + 90000, gapped.begin() + 150000, 0.0);
  const std::vector<double>* in[kLines] = {&s.l, &gapped, &s.sl};
  // Targets: settle, step up, step down mid-fade, near the ring's end, 1.
  const int targets[] = {80, 2000, 300, 23990, 23600, 1, 80};
  int at = 0, planned = 0, run = 0;
  std::vector<double> fy(DelayTaps::kMaxFrames), by(DelayTaps::kMaxFrames);
  DelayTaps taps;
  FadeCache fades;
  fades.Allocate();
  for (int phase = 0; phase < 7; ++phase) {
    for (int l = 0; l < kLines; ++l) frame[l].target = block[l].target = targets[phase];
    const int phase_end = at + 55000;
    while (at < phase_end) {
      const int n = 1 + (run * 37) % DelayTaps::kMaxFrames;
      for (int l = 0; l < kLines; ++l) {
        const double* x = in[l]->data() + at;
        for (int i = 0; i < n; ++i) fy[i] = frame[l].Process(x[i]);
        // Plans keep the fades' gains from phase 1 on (the first sums them).
        const bool planned_here = l == 0 ? taps.Plan(block[0], n, phase > 0 ? &fades : nullptr) : true;
        constexpr int kPart = DelayTaps::kStride;
        if (planned_here && (l == 2 || (l == 0 && run % 3 == 0)) && n > kPart &&
            taps.Fits(block[l])) {
          planned += l == 0;
          // In two parts, as the core's chunks take the engine's plan; now
          // and then the rest frame by frame from the state the first part
          // left (a snapshot of the plan's).
          const int part = kPart * (1 + (run / 2) % ((n - 1) / kPart));
          taps.Apply(block[l], x, by.data(), 0, part);
          ASSERT_TRUE(taps.Fits(block[l], part)) << "frame " << at;
          if (run % 2 == 0) {
            taps.Apply(block[l], x + part, by.data() + part, part, n - part);
          } else {
            for (int i = part; i < n; ++i) by[i] = block[l].Process(x[i]);
          }
        } else if (planned_here && taps.Fits(block[l])) {
          // Silence goes in as null every other run.
          const bool silent = std::all_of(x, x + n, [](double v) { return SameBits(v, 0.0); });
          taps.Apply(block[l], silent && run % 2 == 0 ? nullptr : x,
                     l == 1 && run % 3 == 0 ? nullptr : by.data());
          planned += l == 0;
          if (l == 1 && run % 3 == 0) continue;  // output not asked for
        } else {
          for (int i = 0; i < n; ++i) by[i] = block[l].Process(x[i]);
        }
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(fy[i], by[i])) << "line " << l << " frame " << at + i;
      }
      if (run % 50 == 7) {  // line 2 one frame ahead
        frame[2].Process(0.5);
        block[2].Process(0.5);
      }
      at += n;
      ++run;
    }
    for (int l = 0; l < kLines; ++l)
      ExpectSameLine(frame[l], block[l], "phase " + std::to_string(phase) + " line " + std::to_string(l));
  }
  // Most runs took the block form.
  EXPECT_GT(planned, run / 2);
}

// Two lines taken as a pair (ApplyPair), their reads stored or added to what
// the output holds (ApplyPairAdding, as the bypass bands join the core's
// output), against Process frame by frame and the add after it: one pass
// where the run neither wraps nor changes delay, else line by line. Runs of
// every length cross the ring's end; the targets step while fading; one
// line is silent for longer than its ring.
TEST(DelayTaps, PairsMatchProcessFrameByFrame) {
  DelayLine frame[2], block[2];
  for (int l = 0; l < 2; ++l) {
    ASSERT_TRUE(frame[l].Start(kRate));
    ASSERT_TRUE(block[l].Start(kRate));
  }
  const BlockSignal s = MakeBlockSignal(300000, kRate, false);
  std::vector<double> gapped = s.r;
  std::fill(gapped.begin() + 60000, gapped.begin() + 100000, 0.0);
  const std::vector<double>* in[2] = {&s.l, &gapped};
  const int targets[] = {80, 2000, 300, 23990, 1};
  std::vector<double> fy[2], by[2];
  for (int l = 0; l < 2; ++l) {
    fy[l].resize(DelayTaps::kMaxFrames);
    by[l].resize(DelayTaps::kMaxFrames);
  }
  DelayTaps taps;
  FadeCache fades;
  fades.Allocate();
  int at = 0, run = 0, planned = 0;
  for (int phase = 0; phase < 5; ++phase) {
    for (int l = 0; l < 2; ++l) frame[l].target = block[l].target = targets[phase];
    const int phase_end = at + 55000;
    while (at < phase_end) {
      const int n = 1 + (run * 53) % DelayTaps::kMaxFrames;
      const bool adding = run % 2 == 1;
      for (int l = 0; l < 2; ++l) {
        const double* x = in[l]->data() + at;
        for (int i = 0; i < n; ++i) fy[l][i] = frame[l].Process(x[i]);
        // What the output holds before the add: the other channel's input.
        for (int i = 0; i < n; ++i) by[l][i] = adding ? in[1 - l]->data()[at + i] : -1.0;
        if (adding)
          for (int i = 0; i < n; ++i) fy[l][i] = by[l][i] + fy[l][i];
      }
      if (taps.Plan(block[0], n, &fades) && taps.Fits(block[0]) && taps.Fits(block[1])) {
        ++planned;
        const double* x0 = in[0]->data() + at;
        const double* x1 = in[1]->data() + at;
        if (adding) {
          taps.ApplyPairAdding(block[0], block[1], x0, x1, by[0].data(), by[1].data());
        } else {
          taps.ApplyPair(block[0], block[1], x0, x1, by[0].data(), by[1].data());
        }
      } else {
        for (int l = 0; l < 2; ++l) {
          const double* x = in[l]->data() + at;
          for (int i = 0; i < n; ++i) {
            const double y = block[l].Process(x[i]);
            by[l][i] = adding ? by[l][i] + y : y;
          }
        }
      }
      for (int l = 0; l < 2; ++l)
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(fy[l][i], by[l][i])) << "line " << l << " frame " << at + i;
      at += n;
      ++run;
    }
    for (int l = 0; l < 2; ++l)
      ExpectSameLine(frame[l], block[l],
                     "phase " + std::to_string(phase) + " line " + std::to_string(l));
  }
  EXPECT_GT(planned, run / 2);
}

// A detector line beside its main line: the same frames most of the time,
// now and then one sample of its own. Where ApplyTwins says the twin's output
// is main's, the twin's own frames must be main's; elsewhere its output is
// its own. Short runs after a stray sample keep it within reach of the taps.
TEST(DelayTaps, TwinsGiveTheTwinsFrames) {
  DelayLine frame[2], block[2];  // main, twin
  for (int l = 0; l < 2; ++l) {
    ASSERT_TRUE(frame[l].Start(kRate));
    ASSERT_TRUE(block[l].Start(kRate));
  }
  const BlockSignal s = MakeBlockSignal(121000, kRate, false);  // three phases and a run
  std::vector<double> fy[2], ty(DelayTaps::kMaxFrames), x(DelayTaps::kMaxFrames);
  fy[0].resize(DelayTaps::kMaxFrames);
  fy[1].resize(DelayTaps::kMaxFrames);
  DelayTaps taps;
  int at = 0, run = 0, shared = 0;
  for (const int target : {80, 300, 7}) {
    for (int l = 0; l < 2; ++l) frame[l].target = block[l].target = target;
    for (const int phase_end = at + 40000; at < phase_end; ++run) {
      const bool stray = run % 40 == 0;  // the twin takes one sample of its own
      const int n = stray ? 1 + run % 5 : 1 + (run * 7) % 11 + (run % 9 == 0 ? 90 : 0);
      for (int i = 0; i < n; ++i) x[i] = s.l[at + i];
      for (int i = 0; i < n; ++i) fy[0][i] = frame[0].Process(x[i]);
      for (int i = 0; i < n; ++i) fy[1][i] = frame[1].Process(stray && i == 0 ? 0.25 : x[i]);
      std::vector<double> y(x.begin(), x.begin() + n);
      // Where the twin goes its own way frame by frame it first takes the
      // samples it left in main's ring; a block run reads them there.
      if (!taps.Plan(block[0], n) || !taps.Fits(block[1])) {  // the lines' first frames
        block[1].SettleFrom(block[0]);
        for (int i = 0; i < n; ++i) ty[i] = block[1].Process(stray && i == 0 ? 0.25 : y[i]);
        for (int i = 0; i < n; ++i) y[i] = block[0].Process(y[i]);
      } else if (stray) {
        std::vector<double> own(y);
        own[0] = 0.25;
        block[1].Part(block[0]);
        taps.Apply(block[1], own.data(), ty.data());
        taps.Apply(block[0], y.data(), y.data());
      } else {
        const bool same = taps.ApplyTwins(block[0], block[1], y.data(), y.data(), ty.data(), 0, n);
        shared += same;
        if (same) std::copy(y.begin(), y.end(), ty.begin());
      }
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(SameBits(fy[0][i], y[i]) && SameBits(fy[1][i], ty[i]))
            << "run " << run << " frame " << at + i;
      at += n;
    }
    block[1].SettleFrom(block[0]);
    for (int l = 0; l < 2; ++l)
      ExpectSameLine(frame[l], block[l], "target " + std::to_string(target) + " line " + std::to_string(l));
  }
  EXPECT_GT(shared, run / 2);
}

// A stereo pair of main lines and their twins, as the core runs them: the
// pair in one pass where ApplyTwinPairs takes it, else line by line. Covers
// ring wraps, silence longer than the ring, a target step, and a twin that
// takes a sample of its own now and then (it must not take the pair pass
// again until it mirrors main as far back as the taps read).
TEST(DelayTaps, TwinPairsGiveEveryLinesFrames) {
  DelayLine frame[4], block[4];  // main 0, main 1, twin 0, twin 1
  for (int l = 0; l < 4; ++l) {
    ASSERT_TRUE(frame[l].Start(kRate));
    ASSERT_TRUE(block[l].Start(kRate));
  }
  const BlockSignal s = MakeBlockSignal(130000, kRate, false);
  std::vector<double> in[2] = {s.l, s.r};
  for (auto& x : in) std::fill(x.begin() + 40000, x.begin() + 70000, 0.0);
  std::vector<double> fy[4], by[4], x[4];
  for (int l = 0; l < 4; ++l) fy[l].resize(DelayTaps::kMaxFrames), by[l].resize(DelayTaps::kMaxFrames);
  DelayTaps taps;
  FadeCache fades;
  fades.Allocate();
  int at = 0, run = 0, paired = 0;
  for (const int target : {80, 300}) {
    for (int l = 0; l < 4; ++l) frame[l].target = block[l].target = target;
    for (const int phase_end = at + 60000; at < phase_end; ++run) {
      const int n = 1 + (run * 37) % DelayTaps::kMaxFrames;
      const bool stray = run % 60 == 59;  // twin 0 takes one sample of its own
      for (int l = 0; l < 4; ++l) {
        x[l].assign(in[l % 2].begin() + at, in[l % 2].begin() + at + n);
        if (stray && l == 2) x[l][0] = 0.25;
        for (int i = 0; i < n; ++i) fy[l][i] = frame[l].Process(x[l][i]);
      }
      bool fit = taps.Plan(block[0], n, &fades);
      for (int l = 0; l < 4; ++l) fit = fit && taps.Fits(block[l]);
      if (!fit) {
        block[2].SettleFrom(block[0]);
        block[3].SettleFrom(block[1]);
        for (int l = 0; l < 4; ++l)
          for (int i = 0; i < n; ++i) by[l][i] = block[l].Process(x[l][i]);
      } else if (!stray && taps.ApplyTwinPairs(block[0], block[1], block[2], block[3],
                                               x[0].data(), x[1].data(), by[0].data(),
                                               by[1].data(), 0, n)) {
        ++paired;
        by[2] = by[0];
        by[3] = by[1];
      } else {
        for (int c = 0; c < 2; ++c) {
          if (stray && c == 0) {
            block[2].Part(block[0]);
            taps.Apply(block[2], x[2].data(), by[2].data());
            taps.Apply(block[0], x[0].data(), by[0].data());
          } else if (taps.ApplyTwins(block[c], block[c + 2], x[c].data(), by[c].data(),
                                     by[c + 2].data(), 0, n)) {
            by[c + 2] = by[c];
          }
        }
      }
      for (int l = 0; l < 4; ++l)
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(fy[l][i], by[l][i])) << "line " << l << " frame " << at + i;
      at += n;
    }
    block[2].SettleFrom(block[0]);
    block[3].SettleFrom(block[1]);
    for (int l = 0; l < 4; ++l)
      ExpectSameLine(frame[l], block[l], "target " + std::to_string(target) + " line " + std::to_string(l));
  }
  EXPECT_GT(paired, run / 2);
}

// A line beside another that takes the same samples guarded (as the
// engine's main lines beside the core's): it shadows the other where it
// can, reads for itself now and then (its shadowed samples then borrowed),
// runs frame by frame after settling, and sits out the runs in which the
// other takes samples of its own. The programme holds the samples the guard
// hides (zeros of both signs, magnitudes below it and the guard itself)
// and silence longer than the ring; the other line comes second in every
// run, as the core does.
TEST(DelayTaps, ShadowsGiveTheLinesFrames) {
  constexpr double kGuard = 1e-15;
  auto guarded = [](double x) { return std::fabs(x) < kGuard ? kGuard : x; };
  DelayLine frame[2], block[2];  // the shadowing line, the other
  for (int l = 0; l < 2; ++l) {
    ASSERT_TRUE(frame[l].Start(kRate));
    ASSERT_TRUE(block[l].Start(kRate));
  }
  BlockSignal s = MakeBlockSignal(150000, kRate, false);
  std::vector<double> in = s.l;
  const double hidden[] = {0.0, -0.0, 1e-16, -3e-16, kGuard, -kGuard, 0.9e-15, 4e-300};
  for (int i = 0; i < 150000; ++i)
    if (i % 1000 < 150) in[i] = hidden[(i / 7) % 8] * (i % 1000 < 3 ? 1.0 : 1.0 + i % 3);
  std::fill(in.begin() + 60000, in.begin() + 90000, 0.0);
  std::vector<double> fy(DelayTaps::kMaxFrames), by(DelayTaps::kMaxFrames),
      other_x(DelayTaps::kMaxFrames), oy(DelayTaps::kMaxFrames), foy(DelayTaps::kMaxFrames);
  DelayTaps taps;
  FadeCache fades;
  fades.Allocate();
  int at = 0, run = 0, shadowed = 0;
  for (const int target : {80, 2000, 300}) {
    for (int l = 0; l < 2; ++l) frame[l].target = block[l].target = target;
    for (const int phase_end = at + 50000; at < phase_end; ++run) {
      const int n = std::min(1 + (run * 37) % DelayTaps::kMaxFrames, phase_end - at);
      const double* x = in.data() + at;
      // Now and then the other line takes samples of its own for a few runs.
      const bool apart = run % 47 >= 44;
      for (int i = 0; i < n; ++i) other_x[i] = guarded(apart ? 0.5 * x[i] + 0.25 : x[i]);
      for (int i = 0; i < n; ++i) fy[i] = frame[0].Process(x[i]);
      for (int i = 0; i < n; ++i) foy[i] = frame[1].Process(other_x[i]);
      const bool reads = run % 13 == 5;  // the line's output is asked for
      const bool planned = taps.Plan(block[0], n, &fades) && taps.Fits(block[0]) &&
                           taps.Fits(block[1]);
      if (!planned || run % 29 == 3) {
        block[0].SettleShadow();
        for (int i = 0; i < n; ++i) by[i] = block[0].Process(x[i]);
        for (int i = 0; i < n; ++i) oy[i] = block[1].Process(other_x[i]);
      } else {
        if (!reads && !apart && taps.ApplyShadow(block[0], block[1], kGuard, x)) {
          ++shadowed;
        } else {
          taps.Apply(block[0], x, reads ? by.data() : nullptr);
        }
        taps.Apply(block[1], other_x.data(), oy.data());
      }
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(SameBits(foy[i], oy[i])) << "other, frame " << at + i;
        if (reads || !planned || run % 29 == 3) {
          ASSERT_TRUE(SameBits(fy[i], by[i])) << "run " << run << " frame " << at + i;
        }
      }
      at += n;
    }
    ASSERT_TRUE(SameBits(frame[0].last_tap, block[0].last_tap)) << "target " << target;
    block[0].SettleShadow();
    for (int l = 0; l < 2; ++l)
      ExpectSameLine(frame[l], block[l], "target " + std::to_string(target) + " line " + std::to_string(l));
  }
  EXPECT_GT(shadowed, run / 2);
}

}  // namespace
}  // namespace kolvane::test
