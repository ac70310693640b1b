// Small helpers shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/comp_engine.h"
#include "tests/common/engine_signals.h"

namespace kolvane::test {

// Settings under which the engine never reduces the gain: a maximum gain
// reduction of 0 dB holds the gain at exactly 1. Make-up 0 dB, Modern stage
// (no noise), no look-ahead.
inline EngineParams NoReductionParams() {
  EngineParams p = EverydayParams();
  p.df_hp = 100.0;
  p.maxgr = 0.0;
  return p;
}

// Heavy compression of anything above -20 dB.
inline EngineParams CompressingParams() {
  EngineParams p = NoReductionParams();
  p.maxgr = -60.0;
  p.ratio = 10.0;
  p.attack_ms = 1.0;
  return p;
}

// The per-frame values the block loop passes besides the audio.
struct Selectors {
  int sc_on = 0;
  int in_mode = kChanStereo;
  int mb_on = 0;
  int mb_slope = 0;
  int det_mode = kChanStereo;
  double dry_wet = 100.0;
  int det_flt_on = 0;
  int det_slope = 0;
  int monitor = kMonitorOut;
};

inline void Step(CompEngine& e, const Selectors& s, double l, double r, double sc_l, double sc_r) {
  e.ProcessSample(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, l, r, sc_l, sc_r, s.dry_wet,
                  s.det_flt_on, s.det_slope, s.monitor);
}

inline std::unique_ptr<CompEngine> MakeEngine(double rate_hz, const EngineParams& p) {
  auto e = std::make_unique<CompEngine>();
  EXPECT_TRUE(e->PrepareRate(rate_hz));
  e->SetParameters(p);
  return e;
}

// Deterministic noise, uniform in [-amp, amp] but never closer to 0 than
// 0.01 * amp, so the core's 1e-15 silence guard never alters a sample.
class Noise {
 public:
  explicit Noise(std::uint32_t seed, double amp = 0.9) : state_(seed), amp_(amp) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    const double u = static_cast<double>((state_ >> 7) & 0xFFFFFFu) / 16777216.0;  // [0, 1)
    const double m = 0.01 + 0.99 * u;
    return (state_ >> 31) ? amp_ * m : -amp_ * m;
  }

 private:
  std::uint32_t state_;
  double amp_;
};

}  // namespace kolvane::test
