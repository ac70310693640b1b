// Linkwitz-Riley filters built from Butterworth sections applied twice, and
// the three-band crossover of the main signal.
#pragma once

#include "engine/biquad.h"

namespace kolvane {

// Slope index 0..7 selects 24..192 dB/octave: 2 * (slope + 1) sections.
constexpr int kMaxSlope = 7;

// Butterworth quality factor of section pair `pair` (0..7) for slope `slope`:
// pairs within the slope's order get its Q values in rising order, the rest
// (and every pair of a slope outside 0..7) get 1/sqrt(2).
double ButterworthPairQ(int slope, int pair) noexcept;

struct BiquadCascade {
  static constexpr int kSections = 16;
  Biquad sections[kSections];  // pairs 2j, 2j+1 always carry the same design

  void Reset() noexcept;
  // Settings change only. Designs all sixteen sections (history kept).
  void DesignLR(int type, int slope, double frequency_hz, double sample_rate_hz) noexcept;
  // By filter order: < 2 -> slope 0; 2k and 2k+1 -> slope k (k = 1..7); >= 16 -> all 1/sqrt(2).
  void DesignLROrder(int type, int order, double frequency_hz, double sample_rate_hz) noexcept;

  // Audio thread: x through sections 0 .. 2 * (slope + 1) - 1 (slope clamped to 0..7).
  double ProcessLR(int slope, double x) noexcept {
    const int s = slope < 0 ? 0 : (slope > kMaxSlope ? kMaxSlope : slope);
    return RunSections(2 * (s + 1), x);
  }
  // Audio thread: x through sections 0 .. last_index (clamped to 0..15).
  double Process(int last_index, double x) noexcept {
    const int last = last_index < 0 ? 0 : (last_index > kSections - 1 ? kSections - 1 : last_index);
    return RunSections(last + 1, x);
  }

 private:
  double RunSections(int count, double x) noexcept {
    for (int i = 0; i < count; ++i) x = sections[i].Process(x);
    return x;
  }
};

// High-pass and low-pass at one frequency fed the same signal; their sum is
// an all-pass that gives the low band the phase of the two upper bands.
struct CascadePair {
  BiquadCascade hp;
  BiquadCascade lp;
};

struct CrossoverBank {
  BiquadCascade lo_hp;  // high-pass at f_lo
  BiquadCascade lo_lp;  // low-pass at f_lo
  BiquadCascade hi_hp;  // high-pass at f_hi
  BiquadCascade hi_lp;  // low-pass at f_hi
  CascadePair allpass;  // both at f_hi, for the low band
  double band_low = 0.0;
  double band_mid = 0.0;  // the band the engine compresses
  double band_high = 0.0;

  // Resets every cascade; the band outputs are left as they are.
  void Reset() noexcept;
  // Settings change only; keeps every section's history.
  void Design(int slope, double f_lo_hz, double f_hi_hz, double sample_rate_hz) noexcept;

  // Audio thread, once per frame while the band split is on.
  void Split(int slope, double x) noexcept {
    const double l = lo_lp.ProcessLR(slope, x);
    band_low = allpass.hp.ProcessLR(slope, l) + allpass.lp.ProcessLR(slope, l);
    const double h = lo_hp.ProcessLR(slope, x);
    band_mid = hi_lp.ProcessLR(slope, h);
    band_high = hi_hp.ProcessLR(slope, h);
  }
  // Audio thread, instead of Split while the band split is off (histories kept).
  void ClearBands() noexcept {
    band_low = 0.0;
    band_mid = 0.0;
    band_high = 0.0;
  }
};

}  // namespace kolvane
