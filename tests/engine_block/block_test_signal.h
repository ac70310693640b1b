// Test programme for the block-versus-frame comparisons: a level that sweeps
// across the threshold, silence, and bursts of NaN and infinity.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kolvane::test {

struct BlockSignal {
  std::vector<double> l, r, sl, sr;
};

inline BlockSignal MakeBlockSignal(int frames, double rate_hz, bool bad_bursts) {
  BlockSignal s;
  s.l.resize(frames);
  s.r.resize(frames);
  s.sl.resize(frames);
  s.sr.resize(frames);
  std::uint32_t seed = 7u;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  };
  const double pi = 3.141592653589793;
  for (int k = 0; k < frames; ++k) {
    const double t = k / rate_hz;
    const double level_db = -24.0 + 22.0 * std::sin(2.0 * pi * 7.0 * t);
    const double g = std::pow(10.0, level_db / 20.0);
    s.l[k] = g * (0.7 * std::sin(2.0 * pi * 330.0 * t) + 0.3 * noise());
    s.r[k] = g * (0.5 * std::sin(2.0 * pi * 210.0 * t) + 0.5 * noise());
    s.sl[k] = g * noise();
    s.sr[k] = 0.5 * g * noise();
  }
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
