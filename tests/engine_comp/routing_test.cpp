// Channel selectors, monitors and the delay lines that keep them aligned.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_test_util.h"

namespace kolvane::test {
namespace {

// At this rate a 1 ms look-ahead is 44.1 samples, truncated to 44, and 100 ms is exactly 4410
// samples; the tests below assert both counts.
constexpr double kRate = 44100.0;

// One output frame: a goes to the left output and b to the right; in mode 3 they hold mid and
// side.
struct Pair {
  double a, b;
};

// The channel selector table, written out independently of the engine.
Pair Route(int mode, double l, double r) {
  // Mode 3 halves the sum and the difference, so l = 0.6 and r = 0.2 gives {0.4, 0.2}. Modes 4 and
  // 5 put that mid or that side on both channels.
  switch (mode) {
    case 1:
      return {l, l};
    case 2:
      return {r, r};
    case 3:
      return {(l + r) * 0.5, (l - r) * 0.5};
    case 4:
      return {(l + r) * 0.5, (l + r) * 0.5};
    case 5:
      return {(l - r) * 0.5, (l - r) * 0.5};
    default:
      return {l, r};  // 0 and every value outside the table
  }
}

// What each monitor plays when the gain stays at 1 (before the delay).
Pair ExpectedWithoutReduction(int monitor, int mode, int sc_on, double l, double r, double sl,
                              double sr) {
  // With the side chain on, the detector monitors hear the side-chain pair instead of the main
  // input.
  const double det_l = sc_on ? sl : l;
  const double det_r = sc_on ? sr : r;
  // Monitors 1 and 2 expect the input after the channel selector, 3 the raw detector pair, and 4
  // the detector pair after the same selector.
  switch (monitor) {
    case 1:
    case 2:
      return Route(mode, l, r);
    case 3:
      return {det_l, det_r};
    case 4:
      return Route(mode, det_l, det_r);
    default:
      return {l, r};  // "Main", "Out" (every mode decodes back) and out of range
  }
}

TEST(EngineRouting, EverySelectorAndMonitorGivesItsSignalDelayedByTheLookahead) {
  // 6 and -1 lie outside the selector table, and 9 and -2 outside the monitors. They check that
  // out-of-range values fall back to plain stereo or the main signal.
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, -1};
  const int monitors[] = {0, 1, 2, 3, 4, 5, 9, -2};
  constexpr int kSettle = 6000;  // the lines' delay smoothing has settled by then
  constexpr int kFrames = 7000;

  for (double lookahead_ms : {0.0, 1.0}) {
    for (int sc_on : {0, 1}) {
      for (int mode : modes) {
        for (int monitor : monitors) {
          const std::string label = "lookahead " + std::to_string(lookahead_ms) + " ms, scOn " +
                                    std::to_string(sc_on) + ", selectors " + std::to_string(mode) +
                                    ", monitor " + std::to_string(monitor);
          EngineParams p = NoReductionParams();
          p.lookahead = lookahead_ms;
          auto e = MakeEngine(kRate, p);
          const int la = e->lookahead_samples;
          // A zero count means every expected sample is the current input frame (j == k below).
          ASSERT_EQ(la, lookahead_ms > 0.0 ? 44 : 0) << label;

          Selectors s;
          s.sc_on = sc_on;
          s.in_mode = mode;
          s.det_mode = mode;
          s.monitor = monitor;
          // Four different seeds keep l, r, sl and sr unequal, so a swapped channel or a wrong sum
          // or difference cannot match by chance.
          Noise nl(1), nr(2), nsl(3), nsr(4);
          std::vector<double> l(kFrames), r(kFrames), sl(kFrames), sr(kFrames);
          double worst = 0.0;
          for (int k = 0; k < kFrames; ++k) {
            l[k] = nl.Next();
            r[k] = nr.Next();
            sl[k] = nsl.Next();
            sr[k] = nsr.Next();
            Step(*e, s, l[k], r[k], sl[k], sr[k]);
            if (k < kSettle) continue;
            // Because k is at least kSettle (6000), j = k - la is never negative, even with la =
            // 44.
            const int j = k - la;
            const Pair want =
                ExpectedWithoutReduction(monitor, mode, sc_on, l[j], r[j], sl[j], sr[j]);
            worst = std::fmax(worst, std::fabs(e->out_l - want.a));
            worst = std::fmax(worst, std::fabs(e->out_r - want.b));
          }
          // With the gain held at exactly 1, only rounding in the mid/side sums may differ from
          // the table.
          EXPECT_LE(worst, 1e-12) << label;
        }
      }
    }
  }
}

TEST(EngineRouting, ProcessedChannelIsCompressedAndTheOtherLeftUntouched) {
  EngineParams p = CompressingParams();
  p.lookahead = 1.0;
  constexpr int kSettle = 6000;
  constexpr int kFrames = 8000;

  struct Case {
    int mode;
    bool left_processed, right_processed;
  };
  // The right channel in kChanRight mode and the left in kChanLeft mode only pass through the
  // engine's delay line, so they must match their input to within rounding.
  for (const Case c : {Case{kChanLeft, true, false}, Case{kChanRight, false, true}}) {
    auto e = MakeEngine(kRate, p);
    const int la = e->lookahead_samples;
    Selectors s;
    s.in_mode = c.mode;
    Noise nl(5), nr(6);
    std::vector<double> l(kFrames), r(kFrames);
    double in_energy = 0.0, processed_energy = 0.0;
    for (int k = 0; k < kFrames; ++k) {
      l[k] = nl.Next();
      r[k] = nr.Next();
      Step(*e, s, l[k], r[k], 0.0, 0.0);
      if (k < kSettle) continue;
      // Both channels are compared with the input from la frames earlier, because the look-ahead
      // delays the processed and the unprocessed channel alike.
      const double in_l = l[k - la], in_r = r[k - la];
      if (c.left_processed) {
        ASSERT_NEAR(e->out_r, in_r, 1e-15) << "mode " << c.mode << " frame " << k;
        in_energy += in_l * in_l;
        processed_energy += e->out_l * e->out_l;
      } else {
        ASSERT_NEAR(e->out_l, in_l, 1e-15) << "mode " << c.mode << " frame " << k;
        in_energy += in_r * in_r;
        processed_energy += e->out_r * e->out_r;
      }
    }
    // The 10:1 ratio above -20 dB, applied to noise of up to 0.9, must remove more than 90 % of
    // the processed channel's energy.
    EXPECT_LT(processed_energy, 0.1 * in_energy) << "mode " << c.mode;
  }
}

TEST(EngineRouting, MidModeWithIdenticalChannelsGivesTheProcessedMidOnBoth) {
  auto e = MakeEngine(kRate, CompressingParams());
  Selectors s;
  s.in_mode = kChanMid;
  Noise n(7);
  double in_energy = 0.0, out_energy = 0.0;
  for (int k = 0; k < 4000; ++k) {
    const double x = n.Next();
    Step(*e, s, x, x, 0.0, 0.0);
    // Exact equality holds because with identical channels the side part is 0. Both outputs are
    // then the core's processed mid.
    ASSERT_EQ(e->out_l, e->core.out_a) << "frame " << k;
    ASSERT_EQ(e->out_r, e->core.out_a) << "frame " << k;
    // The first 1000 frames are skipped so the 1 ms attack has pulled the gain down before energy
    // is summed.
    if (k >= 1000) {
      in_energy += x * x;
      out_energy += e->out_l * e->out_l;
    }
  }
  EXPECT_LT(out_energy, 0.1 * in_energy);
}

// A path that comes back (the unprocessed channel, the bypass bands) must not
// replay audio held in its line from the last time it was heard.
TEST(EngineRouting, NoStaleAudioWhenAPathComesBack) {
  EngineParams p = NoReductionParams();
  // 100 ms at 44.1 kHz gives 4410 samples, far shorter than each 22050-frame phase.
  p.lookahead = 100.0;
  const int half_second = static_cast<int>(kRate / 2);

  struct Phase {
    int in_mode, mb_on;
    bool noise;
  };
  struct Scenario {
    const char* name;
    Phase phases[3];
    Phase comeback;
  };
  // In each scenario a path carries noise, is then unheard while noise still flows, and then
  // silence runs long enough to flush every line that keeps running. Only a line that stops while
  // unheard could still hold noise.
  const Scenario scenarios[] = {
      {"unprocessed right channel",
       {{kChanLeft, 0, true}, {kChanStereo, 0, true}, {kChanStereo, 0, false}},
       {kChanLeft, 0, false}},
      {"bypass bands",
       {{kChanStereo, 1, true}, {kChanStereo, 0, true}, {kChanStereo, 0, false}},
       {kChanStereo, 1, false}},
  };
  for (const Scenario& sc : scenarios) {
    auto e = MakeEngine(kRate, p);
    const int la = e->lookahead_samples;
    ASSERT_EQ(la, 4410);
    Noise nl(8), nr(9);
    Selectors s;
    for (const Phase& ph : sc.phases) {
      s.in_mode = ph.in_mode;
      s.mb_on = ph.mb_on;
      for (int k = 0; k < half_second; ++k) {
        Step(*e, s, ph.noise ? nl.Next() : 0.0, ph.noise ? nr.Next() : 0.0, 0.0, 0.0);
      }
    }
    // Until the look-ahead has passed, only the silence of the last phase may
    // come out.
    s.in_mode = sc.comeback.in_mode;
    s.mb_on = sc.comeback.mb_on;
    double worst = 0.0;
    // For the look-ahead's length the output comes from audio written before the comeback, which
    // must be the last phase's silence.
    for (int k = 0; k < la; ++k) {
      Step(*e, s, 0.0, 0.0, 0.0, 0.0);
      worst = std::fmax(worst, std::fmax(std::fabs(e->out_l), std::fabs(e->out_r)));
    }
    EXPECT_LT(worst, 1e-12) << sc.name;
  }
}

}  // namespace
}  // namespace kolvane::test
