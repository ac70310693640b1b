// The engine's band split and detector filter, run so that independent
// cascades overlap in the CPU. Each cascade still takes exactly the steps
// CrossoverBank::Split or BiquadCascade::ProcessLR would give it, in its own
// order, so the results are bit-identical; only the interleaving differs.
// A cascade is a long serial chain (up to 16 sections): run one after the
// other, the chains cannot overlap and the 8x worst case is latency-bound.
#pragma once

#include "engine/biquad_cascade.h"

namespace kolvane {

// Sections in use for a slope index, counted as BiquadCascade::ProcessLR does.
inline int SectionsForSlope(int slope) noexcept {
  const int s = slope < 0 ? 0 : (slope > kMaxSlope ? kMaxSlope : slope);
  return 2 * (s + 1);
}

// N independent cascades over their first `sections` sections, side by side.
template <int N>
inline void ProcessInterleaved(BiquadCascade* const (&cascades)[N], double (&x)[N],
                               int sections) noexcept {
  for (int i = 0; i < sections; ++i) {
    for (int k = 0; k < N; ++k) x[k] = cascades[k]->sections[i].Process(x[k]);
  }
}

// The eight cascade outputs (bank a's four, then bank b's) into both banks'
// bands: low is the all-pass pair summed.
inline void StoreBands(CrossoverBank& a, CrossoverBank& b, const double* y) noexcept {
  a.band_low = y[0] + y[1];
  a.band_mid = y[2];
  a.band_high = y[3];
  b.band_low = y[4] + y[5];
  b.band_mid = y[6];
  b.band_high = y[7];
}

// CrossoverBank::Split of bank a with xa and bank b with xb, at once.
inline void SplitBoth(CrossoverBank& a, double xa, CrossoverBank& b, double xb,
                      int slope) noexcept {
  const int n = SectionsForSlope(slope);
  BiquadCascade* const inputs[4] = {&a.lo_lp, &a.lo_hp, &b.lo_lp, &b.lo_hp};
  double lo_hi[4] = {xa, xa, xb, xb};
  ProcessInterleaved(inputs, lo_hi, n);
  BiquadCascade* const bands[8] = {&a.allpass.hp, &a.allpass.lp, &a.hi_lp, &a.hi_hp,
                                   &b.allpass.hp, &b.allpass.lp, &b.hi_lp, &b.hi_hp};
  double y[8] = {lo_hi[0], lo_hi[0], lo_hi[1], lo_hi[1], lo_hi[2], lo_hi[2], lo_hi[3], lo_hi[3]};
  ProcessInterleaved(bands, y, n);
  StoreBands(a, b, y);
}

// Detector band filter of both channels: low-pass of high-pass, per channel.
inline void BandLimitBoth(BiquadCascade& hp_a, BiquadCascade& lp_a, double& xa, BiquadCascade& hp_b,
                          BiquadCascade& lp_b, double& xb, int slope) noexcept {
  const int n = SectionsForSlope(slope);
  double x[2] = {xa, xb};
  BiquadCascade* const high_passes[2] = {&hp_a, &hp_b};
  ProcessInterleaved(high_passes, x, n);
  BiquadCascade* const low_passes[2] = {&lp_a, &lp_b};
  ProcessInterleaved(low_passes, x, n);
  xa = x[0];
  xb = x[1];
}

// Two groups of independent cascades, each over its own section count, side by side.
template <int N, int M>
inline void ProcessInterleaved2(BiquadCascade* const (&c1)[N], double (&x1)[N], int n1,
                                BiquadCascade* const (&c2)[M], double (&x2)[M], int n2) noexcept {
  const int n = n1 > n2 ? n1 : n2;
  for (int i = 0; i < n; ++i) {
    if (i < n1) {
      for (int k = 0; k < N; ++k) x1[k] = c1[k]->sections[i].Process(x1[k]);
    }
    if (i < n2) {
      for (int k = 0; k < M; ++k) x2[k] = c2[k]->sections[i].Process(x2[k]);
    }
  }
}

// SplitBoth and BandLimitBoth together.
inline void SplitAndBandLimit(CrossoverBank& a, double xa, CrossoverBank& b, double xb,
                              int mb_slope, BiquadCascade& hp_a, BiquadCascade& lp_a, double& da,
                              BiquadCascade& hp_b, BiquadCascade& lp_b, double& db,
                              int det_slope) noexcept {
  const int n = SectionsForSlope(mb_slope);
  const int nd = SectionsForSlope(det_slope);
  BiquadCascade* const inputs[4] = {&a.lo_lp, &a.lo_hp, &b.lo_lp, &b.lo_hp};
  double lo_hi[4] = {xa, xa, xb, xb};
  BiquadCascade* const high_passes[2] = {&hp_a, &hp_b};
  double d[2] = {da, db};
  ProcessInterleaved2(inputs, lo_hi, n, high_passes, d, nd);
  BiquadCascade* const bands[8] = {&a.allpass.hp, &a.allpass.lp, &a.hi_lp, &a.hi_hp,
                                   &b.allpass.hp, &b.allpass.lp, &b.hi_lp, &b.hi_hp};
  double y[8] = {lo_hi[0], lo_hi[0], lo_hi[1], lo_hi[1], lo_hi[2], lo_hi[2], lo_hi[3], lo_hi[3]};
  BiquadCascade* const low_passes[2] = {&lp_a, &lp_b};
  ProcessInterleaved2(bands, y, n, low_passes, d, nd);
  StoreBands(a, b, y);
  da = d[0];
  db = d[1];
}

}  // namespace kolvane
