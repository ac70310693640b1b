// Skewed section pipelines for the band split and the detector filter. The
// kernels are written once over four-lane vectors and built twice: for
// plain x86-64 (two instructions of two lanes per vector step) and for AVX2,
// chosen at run time. Only separate multiplies and adds, no fused
// multiply-add (the AVX2 build does not enable FMA), and every lane keeps the
// order of Biquad::Process, so both builds give its bits.
#include "engine/filter_block.h"

#include <algorithm>

#include "engine/cpu_features.h"

// The four-lane helpers below are always inlined into the two builds, so
// the calling convention of 32-byte vectors (which differs with and without
// AVX) never applies to them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolvane {

namespace {

typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));

constexpr int kMaxSections = BiquadCascade::kSections;

inline int SectionsFor(int slope) noexcept {
  const int s = slope < 0 ? 0 : (slope > kMaxSlope ? kMaxSlope : slope);
  return 2 * (s + 1);
}

// Four sections side by side: coefficients and history, lane k from
// section k of a group.
struct Lanes {
  V4 nb0, nb1, nb2, na1, na2;
  V4 x1, x2, y1, y2;
};

// Gathers four sections (a null one is a silent lane that no output reads).
inline void Load(Lanes& l, Biquad* const (&s)[4]) noexcept {
  for (int k = 0; k < 4; ++k) {
    const Biquad z{};
    const Biquad& q = s[k] ? *s[k] : z;
    l.nb0[k] = q.nb0;
    l.nb1[k] = q.nb1;
    l.nb2[k] = q.nb2;
    l.na1[k] = q.na1;
    l.na2[k] = q.na2;
    l.x1[k] = q.x1;
    l.x2[k] = q.x2;
    l.y1[k] = q.y1;
    l.y2[k] = q.y2;
  }
}

// Writes the history back; after a section's last step x0 equals x1 and y0
// equals y1. `mask` picks the lanes to write.
inline void Store(const Lanes& l, Biquad* const (&s)[4]) noexcept {
  for (int k = 0; k < 4; ++k) {
    if (!s[k]) continue;
    Biquad& q = *s[k];
    q.x1 = q.x0 = l.x1[k];
    q.x2 = l.x2[k];
    q.y1 = q.y0 = l.y1[k];
    q.y2 = l.y2[k];
  }
}

// Biquad::Process on four lanes: the same operations in the same order.
[[gnu::always_inline]] inline V4 Step(Lanes& l, V4 in) noexcept {
  const V4 off = {Biquad::kOffset, Biquad::kOffset, Biquad::kOffset, Biquad::kOffset};
  const V4 xo = in + off;
  V4 y = (((l.nb0 * xo + l.nb1 * l.x1) + l.nb2 * l.x2) - l.na1 * l.y1) - l.na2 * l.y2;
  y = y + off;
  l.x2 = l.x1;
  l.x1 = xo;
  l.y2 = l.y1;
  l.y1 = y;
  return y;
}

[[gnu::always_inline]] inline V4 Pick(M4 mask, V4 yes, V4 no) noexcept {
  return reinterpret_cast<V4>((reinterpret_cast<M4>(yes) & mask) |
                              (reinterpret_cast<M4>(no) & ~mask));
}

// Step on the lanes that `mask` selects; the others keep their history.
[[gnu::always_inline]] inline V4 StepMasked(Lanes& l, V4 in, M4 mask) noexcept {
  const Lanes before = l;
  const V4 y = Step(l, in);
  l.x1 = Pick(mask, l.x1, before.x1);
  l.x2 = Pick(mask, l.x2, before.x2);
  l.y1 = Pick(mask, l.y1, before.y1);
  l.y2 = Pick(mask, l.y2, before.y2);
  return y;
}

// ---- Band split: level j < S runs section j of the four input cascades
// (low-pass and high-pass at the lower split, per channel), level S + q
// section q of the four band cascades of each channel. Level j takes frame
// t - j in step t.
struct SplitState {
  Lanes in[kMaxSections];    // a.lo_lp, a.lo_hp, b.lo_lp, b.lo_hp
  Lanes band_a[kMaxSections];  // a.allpass.hp, a.allpass.lp, a.hi_lp, a.hi_hp
  Lanes band_b[kMaxSections];
  V4 out_in[kMaxSections];  // each level's output of the last step
  V4 out_a[kMaxSections];
  V4 out_b[kMaxSections];
};

struct SplitIo {
  const double* xa;
  const double* xb;
  double* mid_a;
  double* mid_b;
  double* bypass_a;
  double* bypass_b;
};

// Step t over levels hi down to lo (downwards, so each level reads what the
// level below it produced in the step before).
[[gnu::always_inline]] inline void SplitStep(SplitState& st, const SplitIo& io, int sections,
                                             int t, int lo, int hi) noexcept {
  const int levels = 2 * sections;
  int j = hi;
  for (; j >= sections && j >= lo; --j) {
    const int q = j - sections;
    V4 ia, ib;
    if (q == 0) {
      const V4 u = st.out_in[sections - 1];  // low and high of each channel
      ia = V4{u[0], u[0], u[1], u[1]};
      ib = V4{u[2], u[2], u[3], u[3]};
    } else {
      ia = st.out_a[q - 1];
      ib = st.out_b[q - 1];
    }
    const V4 ya = Step(st.band_a[q], ia);
    const V4 yb = Step(st.band_b[q], ib);
    st.out_a[q] = ya;
    st.out_b[q] = yb;
    if (j == levels - 1) {
      const int f = t - (levels - 1);
      io.mid_a[f] = ya[2];
      io.bypass_a[f] = (ya[0] + ya[1]) + ya[3];
      io.mid_b[f] = yb[2];
      io.bypass_b[f] = (yb[0] + yb[1]) + yb[3];
    }
  }
  for (; j >= lo; --j) {
    const V4 in = j == 0 ? V4{io.xa[t], io.xa[t], io.xb[t], io.xb[t]} : st.out_in[j - 1];
    st.out_in[j] = Step(st.in[j], in);
  }
}

[[gnu::always_inline]] inline void SplitKernel(CrossoverBank& a, CrossoverBank& b, int slope,
                                               const SplitIo& io, int n) noexcept {
  const int sections = SectionsFor(slope);
  const int levels = 2 * sections;
  SplitState st;
  for (int j = 0; j < sections; ++j) {
    Biquad* const in[4] = {&a.lo_lp.sections[j], &a.lo_hp.sections[j], &b.lo_lp.sections[j],
                           &b.lo_hp.sections[j]};
    Biquad* const ba[4] = {&a.allpass.hp.sections[j], &a.allpass.lp.sections[j],
                           &a.hi_lp.sections[j], &a.hi_hp.sections[j]};
    Biquad* const bb[4] = {&b.allpass.hp.sections[j], &b.allpass.lp.sections[j],
                           &b.hi_lp.sections[j], &b.hi_hp.sections[j]};
    Load(st.in[j], in);
    Load(st.band_a[j], ba);
    Load(st.band_b[j], bb);
  }
  const int steps = n + levels - 1;
  // Filling: level j starts at step j.
  int t = 0;
  for (; t < steps && t < levels - 1; ++t) SplitStep(st, io, sections, t, std::max(0, t - n + 1), t);
  // Every level busy.
  for (; t < n; ++t) SplitStep(st, io, sections, t, 0, levels - 1);
  // Draining: level j ends at step n - 1 + j.
  for (; t < steps; ++t) SplitStep(st, io, sections, t, t - n + 1, levels - 1);

  for (int j = 0; j < sections; ++j) {
    Biquad* const in[4] = {&a.lo_lp.sections[j], &a.lo_hp.sections[j], &b.lo_lp.sections[j],
                           &b.lo_hp.sections[j]};
    Biquad* const ba[4] = {&a.allpass.hp.sections[j], &a.allpass.lp.sections[j],
                           &a.hi_lp.sections[j], &a.hi_hp.sections[j]};
    Biquad* const bb[4] = {&b.allpass.hp.sections[j], &b.allpass.lp.sections[j],
                           &b.hi_lp.sections[j], &b.hi_hp.sections[j]};
    Store(st.in[j], in);
    Store(st.band_a[j], ba);
    Store(st.band_b[j], bb);
  }
  const V4 ya = st.out_a[sections - 1];
  const V4 yb = st.out_b[sections - 1];
  a.band_low = ya[0] + ya[1];
  a.band_mid = ya[2];
  a.band_high = ya[3];
  b.band_low = yb[0] + yb[1];
  b.band_mid = yb[2];
  b.band_high = yb[3];
}

// ---- Detector filter: vector j holds section j of the two high-passes
// (lanes 0, 1, frame t - j in step t) and section j of the two low-passes
// (lanes 2, 3, frame t - (S - 1) - j). The low-passes' first section takes
// the high-passes' last output of the same step: levels run downwards, so
// section S - 1 has already made it.
struct BandState {
  Lanes sec[kMaxSections];
  V4 out[kMaxSections];
};

template <bool kMasked>
[[gnu::always_inline]] inline void BandStep(BandState& st, double* xa, double* xb, int sections,
                                            int n, int t) noexcept {
  for (int j = sections - 1; j >= 0; --j) {
    V4 in;
    if (j == 0) {
      const V4 u = st.out[sections - 1];
      const bool fresh = t < n;
      in = V4{fresh ? xa[t] : 0.0, fresh ? xb[t] : 0.0, u[0], u[1]};
    } else {
      in = st.out[j - 1];
    }
    if (kMasked) {
      const int f_hp = t - j;
      const int f_lp = t - (sections - 1) - j;
      const long long on_hp = f_hp >= 0 && f_hp < n ? -1 : 0;
      const long long on_lp = f_lp >= 0 && f_lp < n ? -1 : 0;
      st.out[j] = StepMasked(st.sec[j], in, M4{on_hp, on_hp, on_lp, on_lp});
    } else {
      st.out[j] = Step(st.sec[j], in);
    }
  }
  const int f = t - (2 * sections - 2);
  if (f >= 0 && f < n) {
    xa[f] = st.out[sections - 1][2];
    xb[f] = st.out[sections - 1][3];
  }
}

[[gnu::always_inline]] inline void BandKernel(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                              BiquadCascade& hp_b, BiquadCascade& lp_b, int slope,
                                              double* xa, double* xb, int n) noexcept {
  const int sections = SectionsFor(slope);
  BandState st;
  for (int j = 0; j < sections; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Load(st.sec[j], s);
    st.out[j] = V4{0.0, 0.0, 0.0, 0.0};
  }
  const int steps = n + 2 * sections - 2;
  // Every lane busy from step 2S - 2 to step n - 1; masks before and after.
  int t = 0;
  for (; t < steps && (t < 2 * sections - 2 || t >= n); ++t) BandStep<true>(st, xa, xb, sections, n, t);
  for (; t < n; ++t) BandStep<false>(st, xa, xb, sections, n, t);
  for (; t < steps; ++t) BandStep<true>(st, xa, xb, sections, n, t);
  for (int j = 0; j < sections; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Store(st.sec[j], s);
  }
}

void SplitPlain(CrossoverBank& a, CrossoverBank& b, int slope, const SplitIo& io, int n) noexcept {
  SplitKernel(a, b, slope, io, n);
}

void BandPlain(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b, BiquadCascade& lp_b,
               int slope, double* xa, double* xb, int n) noexcept {
  BandKernel(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void SplitAvx2(CrossoverBank& a, CrossoverBank& b, int slope,
                                       const SplitIo& io, int n) noexcept {
  SplitKernel(a, b, slope, io, n);
}

[[gnu::target("avx2")]] void BandAvx2(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                      BiquadCascade& hp_b, BiquadCascade& lp_b, int slope,
                                      double* xa, double* xb, int n) noexcept {
  BandKernel(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}
#endif

}  // namespace

void SplitBlock(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                const double* xb, double* mid_a, double* mid_b, double* bypass_a,
                double* bypass_b, int n) noexcept {
  if (n <= 0) return;
  const SplitIo io{xa, xb, mid_a, mid_b, bypass_a, bypass_b};
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) {
    SplitAvx2(bank_a, bank_b, slope, io, n);
    return;
  }
#endif
  SplitPlain(bank_a, bank_b, slope, io, n);
}

void BandLimitBlock(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                    BiquadCascade& lp_b, int slope, double* xa, double* xb, int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) {
    BandAvx2(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
    return;
  }
#endif
  BandPlain(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}

}  // namespace kolvane
