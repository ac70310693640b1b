// The engine under host automation: a settings push per block must not
// change what the envelope does, and a detection change must not bring back
// stale held peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_test_util.h"

namespace kolvane::test {
namespace {

constexpr double kFs = 48000.0;

struct Release {
  int start = -1;          // frames after the drop; -1: never
  double end_level = 0.0;  // the envelope 0.5 s after the drop
};

// A steady level of 0.5 for 0.2 s, then 0.01 (under the threshold): when
// the envelope starts to fall after the drop, and where it ends. With
// `automation_block` > 0 the threshold moves (by a hundredth of a dB, back
// and forth) before every block of that many frames.
Release ReleaseAfterDrop(int cl_type, double hold_ms, int automation_block) {
  EngineParams p = EverydayParams();
  p.cl_type = cl_type;
  p.hold_ms = hold_ms;
  auto e = MakeEngine(kFs, p);
  const Selectors s;
  const int drop = static_cast<int>(0.2 * kFs);
  double previous = 0.0;
  Release r;
  for (int k = 0; k < drop + static_cast<int>(0.5 * kFs); ++k) {
    if (automation_block > 0 && k % automation_block == 0) {
      p.threshold_db = (k / automation_block) % 2 == 0 ? -20.0 : -20.01;
      e->SetParameters(p);
    }
    const double x = k < drop ? 0.5 : 0.01;
    Step(*e, s, x, x, x, x);
    if (k >= drop && r.start < 0 && e->core.env_level < previous) r.start = k - drop;
    previous = e->core.env_level;
  }
  r.end_level = e->core.env_level;
  return r;
}

TEST(Automation, ReleaseStartsWhereItStartsWithoutAutomation) {
  for (int cl_type : {0, 1})
    for (double hold_ms : {0.0, 10.0, 100.0}) {
      const Release plain = ReleaseAfterDrop(cl_type, hold_ms, 0);
      ASSERT_GE(plain.start, 0);
      if (cl_type == 0) {
        EXPECT_NEAR(plain.start, hold_ms * 0.001 * kFs, 1.0) << hold_ms << " ms hold";
      }
      for (int block : {64, 512}) {
        const Release automated = ReleaseAfterDrop(cl_type, hold_ms, block);
        SCOPED_TRACE((cl_type == 0 ? std::string("Classic") : std::string("Clean")) + ", hold " +
                     std::to_string(hold_ms) + " ms, a change every " + std::to_string(block) +
                     " frames");
        ASSERT_GE(automated.start, 0) << "the envelope never released";
        EXPECT_LE(automated.start, plain.start);
        EXPECT_GE(automated.start, plain.start - block);
        // Nor does it stall later: the envelope ends where it ends without.
        EXPECT_EQ(automated.end_level, plain.end_level);
      }
    }
}

// 10 ms at 0 dBFS in Peak detection with the Clean style (held peaks), 5 s of
// RMS detection at -60 dBFS, then Peak again: the signal is 40 dB under the
// threshold, so the gain must not move, frame path or block path. (It has
// settled a few ulps under 1, where the one-pole's step rounds away.)
TEST(Automation, BackToPeakDetectionNoStaleHeldPeak) {
  for (bool block_path : {false, true}) {
    EngineParams p = EverydayParams();
    p.cl_type = 1;
    p.ldet_mode = 0;
    auto e = MakeEngine(kFs, p);
    const Selectors s;
    // Returns the first frame whose output is not the input times `gain`.
    auto run = [&](double level, double seconds, double gain) {
      const int frames = static_cast<int>(seconds * kFs);
      std::vector<double> l(frames), r(frames);
      for (int k = 0; k < frames; ++k)
        l[k] = r[k] = level * std::sin(2.0 * kPi * 500.0 * k / kFs + 0.1);
      std::vector<double> ol(frames), orr(frames);
      for (int at = 0; at < frames; at += 512) {
        const int n = frames - at < 512 ? frames - at : 512;
        if (block_path) {
          e->ProcessBlock(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, l.data() + at,
                          r.data() + at, l.data() + at, r.data() + at, s.dry_wet, s.det_flt_on,
                          s.det_slope, s.monitor, ol.data() + at, orr.data() + at, n);
        } else {
          for (int k = at; k < at + n; ++k) {
            Step(*e, s, l[k], r[k], l[k], r[k]);
            ol[k] = e->out_l;
            orr[k] = e->out_r;
          }
        }
      }
      for (int k = 0; k < frames; ++k)
        if (ol[k] != gain * l[k] || orr[k] != gain * r[k]) return k;
      return -1;
    };
    run(1.0, 0.01, 1.0);
    p.ldet_mode = 1;
    e->SetParameters(p);
    run(0.001, 5.0, 1.0);
    const double settled = e->core.gain;
    ASSERT_GT(settled, 1.0 - 1e-12);
    p.ldet_mode = 0;
    e->SetParameters(p);
    EXPECT_EQ(run(0.001, 0.1, settled), -1) << (block_path ? "block path" : "frame path");
  }
}

}  // namespace
}  // namespace kolvane::test
