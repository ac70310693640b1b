// Test programme for the block-versus-frame comparisons: a level that sweeps
// across the threshold, silence, and bursts of NaN and infinity.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/common/engine_signals.h"

namespace kolvane::test {

using BlockSignal = StereoWithSidechain;

inline BlockSignal MakeBlockSignal(int frames, double rate_hz, bool bad_bursts) {
  BlockSignal s(frames);
  UniformNoise noise(7u);
  SweepLevel(frames, rate_hz, -24.0, 22.0, 7.0, [&](int k, double t, double g) {
    s.l[k] = g * (0.7 * std::sin(2.0 * kPi * 330.0 * t) + 0.3 * noise());
    s.r[k] = g * (0.5 * std::sin(2.0 * kPi * 210.0 * t) + 0.5 * noise());
    s.sl[k] = g * noise();
    s.sr[k] = 0.5 * g * noise();
  });
  // Digital silence in one stretch.
  for (int k = frames / 5; k < frames / 5 + 300 && k < frames; ++k) s.l[k] = s.r[k] = 0.0;
  if (bad_bursts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int k = frames / 2; k < frames / 2 + 40 && k < frames; ++k) {
      s.l[k] = (k % 3 == 0) ? nan : s.l[k];
      s.r[k] = (k % 5 == 0) ? -inf : s.r[k];
      s.sl[k] = (k % 7 == 0) ? inf : s.sl[k];
    }
    if (frames > 10) s.sr[frames - 7] = nan;
  }
  return s;
}

// Bitwise equality, so -0.0 against 0.0 or two NaNs are told apart.
inline bool SameBits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Run lengths that cross the chunk size and include single frames.
inline std::vector<int> RunLengths(int frames) {
  const int pattern[] = {1, 7, 128, 129, 300, 2, 513, 64, 1000, 3};
  std::vector<int> runs;
  for (int done = 0, k = 0; done < frames; ++k) {
    const int n = std::min(pattern[k % 10], frames - done);
    runs.push_back(n);
    done += n;
  }
  return runs;
}

}  // namespace kolvane::test
