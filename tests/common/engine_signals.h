// Settings and test programmes shared by the engine's tests and its benchmark:
// deterministic, so every run and every platform sees the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/comp_engine.h"

namespace kolvane::test {

constexpr double kPi = 3.141592653589793;

// Everyday settings: -20 dB threshold at 4:1, hard knee, 10 ms attack and
// 100 ms release, crossover at 250 Hz and 4 kHz, detector band 80 Hz to
// 8 kHz, at most 40 dB of reduction; everything else at its default.
inline EngineParams EverydayParams() {
  EngineParams p;
  p.mb_hp = 250.0;
  p.mb_lp = 4000.0;
  p.df_hp = 80.0;
  p.df_lp = 8000.0;
  p.rms_window = 10.0;
  p.threshold_db = -20.0;
  p.ratio = 4.0;
  p.ratio_max = 50.0;
  p.knee_db = 0.0;
  p.attack_ms = 10.0;
  p.release_ms = 100.0;
  p.maxgr = -40.0;
  return p;
}

// Uniform in [-1, 1): a linear congruential generator, the same everywhere.
class UniformNoise {
 public:
  explicit UniformNoise(std::uint32_t seed) : state_(seed) {}
  double operator()() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// A main pair and a side-chain pair.
struct StereoWithSidechain {
  std::vector<double> l, r, sl, sr;
  explicit StereoWithSidechain(int frames) : l(frames), r(frames), sl(frames), sr(frames) {}
};

// A level that sweeps sinusoidally by depth_db around mid_db at sweep_hz, so
// a compressor spends time both above and below its threshold: calls
// fill(k, t, g) for each frame k at time t with the linear gain g.
template <class Fill>
void SweepLevel(int frames, double rate_hz, double mid_db, double depth_db, double sweep_hz,
                Fill&& fill) {
  for (int k = 0; k < frames; ++k) {
    const double t = k / rate_hz;
    const double level_db = mid_db + depth_db * std::sin(2.0 * kPi * sweep_hz * t);
    fill(k, t, std::pow(10.0, level_db / 20.0));
  }
}

}  // namespace kolvane::test
