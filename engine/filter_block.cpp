// Skewed section pipelines for the band split and the detector filter. The
// kernels are written once over four-lane vectors and built twice: for
// plain x86-64 (two instructions of two lanes per vector step) and for AVX2,
// chosen at run time (the eight-lane kernels for AVX-512 are in
// filter_block_avx512.cpp). Only separate multiplies and adds, no fused
// multiply-add (the AVX2 build does not enable FMA), and every lane keeps the
// order of Biquad::Process, so both builds give its bits.
#include "engine/filter_block.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "engine/cpu_features.h"
#include "engine/filter_block_avx512.h"
#include "engine/filter_lanes.h"
#include "engine/rms_hold.h"

// The four-lane helpers below are always inlined into the two builds, so
// the calling convention of 32-byte vectors (which differs with and without
// AVX) never applies to them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolvane {

namespace {

using filter_lanes::Lanes;
using filter_lanes::M4;
using filter_lanes::Pick;
using filter_lanes::Step;
using filter_lanes::StepMasked;
using filter_lanes::V4;
using filter_lanes::kBiquadOffset;

constexpr int kMaxSections = BiquadCascade::kSections;

inline int SectionsFor(int slope) noexcept {
  const int s = slope < 0 ? 0 : (slope > kMaxSlope ? kMaxSlope : slope);
  return 2 * (s + 1);
}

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

// The history of four sections, apart from their coefficients: held in
// locals in the passes below, so the compiler keeps it in registers and
// reads the coefficients from memory.
struct Hist4 {
  V4 x1, x2, y1, y2;
};

inline Hist4 HistOf(const Lanes& l) noexcept { return {l.x1, l.x2, l.y1, l.y2}; }

inline void SetHist(Lanes& l, const Hist4& h) noexcept {
  l.x1 = h.x1;
  l.x2 = h.x2;
  l.y1 = h.y1;
  l.y2 = h.y2;
}

// Step with the coefficients of `c` on the history `h`.
[[gnu::always_inline]] inline V4 StepH(const Lanes& c, Hist4& h, V4 in) noexcept {
  const V4 xo = in + kBiquadOffset;
  V4 y = (((c.nb0 * xo + c.nb1 * h.x1) + c.nb2 * h.x2) - c.na1 * h.y1) - c.na2 * h.y2;
  y = y + kBiquadOffset;
  h.x2 = h.x1;
  h.x1 = xo;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

// StepH with nb2 * x2 taken from nb0 * x0 of two steps before, where every
// lane's nb2 equals its nb0 (the same product of the same numbers); p1 and p2
// hold nb0 * x0 of the last two steps.
[[gnu::always_inline]] inline V4 StepHReusing(const Lanes& c, Hist4& h, V4& p1, V4& p2,
                                              V4 in) noexcept {
  const V4 xo = in + kBiquadOffset;
  const V4 p0 = c.nb0 * xo;
  V4 y = (((p0 + c.nb1 * h.x1) + p2) - c.na1 * h.y1) - c.na2 * h.y2;
  y = y + kBiquadOffset;
  h.x2 = h.x1;
  h.x1 = xo;
  h.y2 = h.y1;
  h.y1 = y;
  p2 = p1;
  p1 = p0;
  return y;
}

// Whether nb2 equals nb0 on every lane, bit for bit.
inline bool SameEnds(const Lanes& l) noexcept {
  return std::memcmp(&l.nb0, &l.nb2, sizeof l.nb0) == 0;
}

struct SplitIo {
  const double* xa;
  const double* xb;
  double* mid_a;
  double* mid_b;
  double* bypass_a;
  double* bypass_b;
};

// ---- Band split: three chains of S vectors, vector k of a chain running
// section k of four cascades: chain 0 a.lo_lp, a.lo_hp, b.lo_lp, b.lo_hp
// at frame t - k in step t; chains 1 and 2 (channels a and b) allpass.hp,
// allpass.lp, hi_lp, hi_hp at frame t - S - k, fed by chain 0's last
// vector of the step before. Every vector takes the output its feeder made
// a step earlier, so no step waits on another section's latency. The
// chains run in passes of kGroup vectors over segments of kSeg steps (each
// pass's history fits in registers); buffers hand a pass's last outputs on,
// buf[k] the output of step t0 - 1 + k. Sized for S sections per cascade:
// it lives on the audio thread's stack.
template <int S>
struct SplitChains {
  static constexpr int kSeg = 32;
  static constexpr int kGroup = 3;
  static constexpr int kLast = 2 * S - 1;  // skew of the outputs
  static constexpr int kGroups = (S + kGroup - 1) / kGroup;

  Lanes lanes[3][S];
  V4 out[3][S];  // each vector's output of its last step
  SplitIo io;
  int n;
  bool same_ends;  // SameEnds of every vector: the busy steps may reuse products

  template <int C, int K0, bool kMasked>
  [[gnu::always_inline]] inline void Pass(int t0, int t1, const V4* from, V4* to) noexcept {
    if (!kMasked && same_ends)
      PassWith<C, K0, false, true>(t0, t1, from, to);
    else
      PassWith<C, K0, kMasked, false>(t0, t1, from, to);
  }

  template <int C, int K0, bool kMasked, bool kReuse>
  [[gnu::always_inline]] inline void PassWith(int t0, int t1, const V4* from, V4* to) noexcept {
    constexpr int K1 = K0 + kGroup < S ? K0 + kGroup : S;
    constexpr int G = K1 - K0;
    constexpr int kSkew = C == 0 ? K0 : S + K0;
    Hist4 h[G];
    V4 o[G], p1[G], p2[G];
    for (int g = 0; g < G; ++g) {
      h[g] = HistOf(lanes[C][K0 + g]), o[g] = out[C][K0 + g];
      // The products of the two steps before, as those steps made them.
      if (kReuse) p1[g] = lanes[C][K0 + g].nb0 * h[g].x1, p2[g] = lanes[C][K0 + g].nb0 * h[g].x2;
    }
#pragma GCC unroll 2
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int g = G - 1; g >= 0; --g) {
        // All four lanes of a vector are at one frame: it steps or waits.
        const int f = t - kSkew - g;
        if (kMasked && (f < 0 || f >= n)) continue;
        V4 x;
        if (g > 0) {
          x = o[g - 1];
        } else if (K0 > 0) {
          x = from[t - t0];
        } else if (C == 0) {
          x = V4{io.xa[t], io.xa[t], io.xb[t], io.xb[t]};
        } else {
          const V4 u = from[t - t0];  // low and high of each channel
          x = C == 1 ? V4{u[0], u[0], u[1], u[1]} : V4{u[2], u[2], u[3], u[3]};
        }
        o[g] = kReuse ? StepHReusing(lanes[C][K0 + g], h[g], p1[g], p2[g], x)
                      : StepH(lanes[C][K0 + g], h[g], x);
      }
      if (C > 0 && K1 == S) {
        const int f = t - kLast;
        if (!kMasked || (f >= 0 && f < n)) {
          const V4 y = o[G - 1];
          (C == 1 ? io.mid_a : io.mid_b)[f] = y[2];
          (C == 1 ? io.bypass_a : io.bypass_b)[f] = (y[0] + y[1]) + y[3];
        }
      } else {
        to[t - t0 + 1] = o[G - 1];
      }
    }
    for (int g = 0; g < G; ++g) SetHist(lanes[C][K0 + g], h[g]), out[C][K0 + g] = o[g];
  }

  // The passes of chain C from vector K0 on: from -> to, then to -> alt, ...
  template <int C, int K0, bool kMasked>
  [[gnu::always_inline]] inline void Passes(int t0, int t1, const V4* from, V4* to,
                                            V4* alt) noexcept {
    if constexpr (K0 < S) {
      constexpr int K1 = K0 + kGroup < S ? K0 + kGroup : S;
      to[0] = out[C][K1 - 1];  // before the pass moves it on
      Pass<C, K0, kMasked>(t0, t1, from, to);
      Passes<C, K1, kMasked>(t0, t1, to, alt, to);
    }
  }

  // Steps t0 .. t1 - 1 (at most kSeg): chain 0, then each channel's bands.
  // (In place, the outputs of a segment are frames its chain 0 has read.)
  template <bool kMasked>
  [[gnu::always_inline]] inline void Segment(int t0, int t1) noexcept {
    V4 buf[4][kSeg + 1];
    Passes<0, 0, kMasked>(t0, t1, nullptr, buf[0], buf[1]);
    const V4* in_last = buf[kGroups % 2 ? 0 : 1];
    Passes<1, 0, kMasked>(t0, t1, in_last, buf[2], buf[3]);
    Passes<2, 0, kMasked>(t0, t1, in_last, buf[2], buf[3]);
  }
};

template <int S>
[[gnu::always_inline]] inline void SplitKernelFor(CrossoverBank& a, CrossoverBank& b,
                                                  const SplitIo& io, int n) noexcept {
  using Run = SplitChains<S>;
  Run r;
  r.io = io;
  r.n = n;
  auto sections = [&](int j, Biquad* (&in)[4], Biquad* (&ba)[4], Biquad* (&bb)[4]) {
    in[0] = &a.lo_lp.sections[j];
    in[1] = &a.lo_hp.sections[j];
    in[2] = &b.lo_lp.sections[j];
    in[3] = &b.lo_hp.sections[j];
    ba[0] = &a.allpass.hp.sections[j];
    ba[1] = &a.allpass.lp.sections[j];
    ba[2] = &a.hi_lp.sections[j];
    ba[3] = &a.hi_hp.sections[j];
    bb[0] = &b.allpass.hp.sections[j];
    bb[1] = &b.allpass.lp.sections[j];
    bb[2] = &b.hi_lp.sections[j];
    bb[3] = &b.hi_hp.sections[j];
  };
  for (int j = 0; j < S; ++j) {
    Biquad *in[4], *ba[4], *bb[4];
    sections(j, in, ba, bb);
    Load(r.lanes[0][j], in);
    Load(r.lanes[1][j], ba);
    Load(r.lanes[2][j], bb);
    for (int c = 0; c < 3; ++c) r.out[c][j] = V4{0.0, 0.0, 0.0, 0.0};
  }
  r.same_ends = true;
  for (int j = 0; j < S; ++j)
    for (int c = 0; c < 3; ++c) r.same_ends = r.same_ends && SameEnds(r.lanes[c][j]);
  // Every vector busy from step kLast to step n - 1.
  const int steps = n + Run::kLast;
  const int busy_from = n > Run::kLast ? Run::kLast : steps;
  const int busy_to = n > Run::kLast ? n : steps;
  for (int t = 0; t < steps; t += Run::kSeg) {
    const int t1 = steps - t < Run::kSeg ? steps : t + Run::kSeg;
    if (t >= busy_from && t1 <= busy_to)
      r.template Segment<false>(t, t1);
    else
      r.template Segment<true>(t, t1);
  }
  for (int j = 0; j < S; ++j) {
    Biquad *in[4], *ba[4], *bb[4];
    sections(j, in, ba, bb);
    Store(r.lanes[0][j], in);
    Store(r.lanes[1][j], ba);
    Store(r.lanes[2][j], bb);
  }
  const V4 ya = r.out[1][S - 1];
  const V4 yb = r.out[2][S - 1];
  a.band_low = ya[0] + ya[1];
  a.band_mid = ya[2];
  a.band_high = ya[3];
  b.band_low = yb[0] + yb[1];
  b.band_mid = yb[2];
  b.band_high = yb[3];
}

// One function per section count and build, each with a stack frame of
// its own size (inlined into one, every count's state would share a frame).
template <int S>
[[gnu::noinline]] void SplitPlainFor(CrossoverBank& a, CrossoverBank& b, const SplitIo& io,
                                     int n) noexcept {
  SplitKernelFor<S>(a, b, io, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int S>
[[gnu::target("avx2"), gnu::noinline]] void SplitAvx2For(CrossoverBank& a, CrossoverBank& b,
                                                         const SplitIo& io, int n) noexcept {
  SplitKernelFor<S>(a, b, io, n);
}
#endif

using SplitFn = void (*)(CrossoverBank&, CrossoverBank&, const SplitIo&, int) noexcept;

inline SplitFn SplitFor(bool avx2, int slope) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  static constexpr SplitFn kAvx2[8] = {SplitAvx2For<2>,  SplitAvx2For<4>,  SplitAvx2For<6>,
                                       SplitAvx2For<8>,  SplitAvx2For<10>, SplitAvx2For<12>,
                                       SplitAvx2For<14>, SplitAvx2For<16>};
  if (avx2) return kAvx2[SectionsFor(slope) / 2 - 1];
#else
  (void)avx2;
#endif
  static constexpr SplitFn kPlain[8] = {SplitPlainFor<2>,  SplitPlainFor<4>,  SplitPlainFor<6>,
                                        SplitPlainFor<8>,  SplitPlainFor<10>, SplitPlainFor<12>,
                                        SplitPlainFor<14>, SplitPlainFor<16>};
  return kPlain[SectionsFor(slope) / 2 - 1];
}

// ---- Detector filter: vector j holds section j of the two high-passes
// (lanes 0, 1, frame t - j in step t) and section j of the two low-passes
// (lanes 2, 3, frame t - j - E). The low-passes' first section takes the
// high-passes' last output D steps late (E = S - 1 + D): each vector's
// lanes feed the next vector, the last one's the first, and with the output
// of the same step that loop made every step wait on all S sections'
// latency; D > S spreads it over more steps than sections.
constexpr int kBandRing = 32;  // steps of the last vector's output kept

// Sized for S sections per cascade: it lives on the audio thread's stack.
template <int S>
struct BandRun {
  static constexpr int kLate = S + 1;        // D
  static constexpr int kLpSkew = 2 * S;      // E
  static constexpr int kLast = 3 * S - 1;    // the skew of the outputs
  static_assert(kLate < kBandRing, "the ring holds the late outputs");

  Lanes sec[S];
  V4 out[S];
  V4 ring[kBandRing];
  const double* xa;
  const double* xb;
  double* ya;  // may be xa (and yb xb): frame f is written after step f read it
  double* yb;
  int n;

  // Steps t0 .. t1 - 1; the history in locals meanwhile.
  template <bool kMasked>
  [[gnu::always_inline]] inline void Steps(int t0, int t1) noexcept {
    Hist4 h[S];
    V4 o[S];
    for (int j = 0; j < S; ++j) h[j] = HistOf(sec[j]), o[j] = out[j];
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int j = S - 1; j >= 0; --j) {
        V4 in;
        if (j == 0) {
          const V4 u = ring[(t - kLate) & (kBandRing - 1)];
          const bool fresh = !kMasked || t < n;
          in = V4{fresh ? xa[t] : 0.0, fresh ? xb[t] : 0.0, u[0], u[1]};
        } else {
          in = o[j - 1];
        }
        if (kMasked) {
          const int f_hp = t - j;
          const int f_lp = t - kLpSkew - j;
          const long long on_hp = f_hp >= 0 && f_hp < n ? -1 : 0;
          const long long on_lp = f_lp >= 0 && f_lp < n ? -1 : 0;
          const M4 mask = {on_hp, on_hp, on_lp, on_lp};
          const Hist4 before = h[j];
          o[j] = StepH(sec[j], h[j], in);
          h[j].x1 = Pick(mask, h[j].x1, before.x1);
          h[j].x2 = Pick(mask, h[j].x2, before.x2);
          h[j].y1 = Pick(mask, h[j].y1, before.y1);
          h[j].y2 = Pick(mask, h[j].y2, before.y2);
        } else {
          o[j] = StepH(sec[j], h[j], in);
        }
      }
      ring[t & (kBandRing - 1)] = o[S - 1];
      const int f = t - kLast;
      if (!kMasked || (f >= 0 && f < n)) {
        ya[f] = o[S - 1][2];
        yb[f] = o[S - 1][3];
      }
    }
    for (int j = 0; j < S; ++j) SetHist(sec[j], h[j]), out[j] = o[j];
  }

  // Steps<false> of the two-section filter (the usual slope), with the late
  // outputs in registers instead of the ring: a step reads the output of
  // three steps before and leaves its own in the same variable, so six
  // steps a round bring every variable (late outputs and histories) back
  // to its place without a move. Steps t0 .. t1 - 1 in whole rounds;
  // returns the step it stopped at.
  [[gnu::always_inline]] inline int BusyRounds(int t0, int t1) noexcept {
    static_assert(S == 2 && kLate == 3, "three late outputs");
    constexpr int kMask = kBandRing - 1;
    Hist4 h0 = HistOf(sec[0]), h1 = HistOf(sec[1]);
    V4 o0 = out[0], o1 = out[1];
    V4 late3 = ring[(t0 - 3) & kMask], late2 = ring[(t0 - 2) & kMask],
       late1 = ring[(t0 - 1) & kMask];
    double* const late_a = ya - kLast;
    double* const late_b = yb - kLast;
    auto step = [&](int t, V4& late) {
      o1 = StepH(sec[1], h1, o0);
      o0 = StepH(sec[0], h0, V4{xa[t], xb[t], late[0], late[1]});
      late = o1;
      late_a[t] = o1[2];
      late_b[t] = o1[3];
    };
    int t = t0;
    for (; t + 6 <= t1; t += 6) {
      step(t, late3);
      step(t + 1, late2);
      step(t + 2, late1);
      step(t + 3, late3);
      step(t + 4, late2);
      step(t + 5, late1);
    }
    SetHist(sec[0], h0);
    SetHist(sec[1], h1);
    out[0] = o0;
    out[1] = o1;
    ring[(t - 3) & kMask] = late3;
    ring[(t - 2) & kMask] = late2;
    ring[(t - 1) & kMask] = late1;
    return t;
  }
};

template <int S>
[[gnu::always_inline]] inline void BandKernelFor(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                                 BiquadCascade& hp_b, BiquadCascade& lp_b,
                                                 const double* xa, const double* xb, double* ya,
                                                 double* yb, int n) noexcept {
  using Run = BandRun<S>;
  Run r;
  r.xa = xa;
  r.xb = xb;
  r.ya = ya;
  r.yb = yb;
  r.n = n;
  for (int j = 0; j < S; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Load(r.sec[j], s);
    r.out[j] = V4{0.0, 0.0, 0.0, 0.0};
  }
  for (V4& v : r.ring) v = V4{0.0, 0.0, 0.0, 0.0};
  // Every lane busy from step kLast to step n - 1; masks before and after.
  const int steps = n + Run::kLast;
  const int busy_from = n > Run::kLast ? Run::kLast : steps;
  const int busy_to = n > Run::kLast ? n : steps;
  r.template Steps<true>(0, busy_from);
  int t = busy_from;
  if constexpr (S == 2) t = r.BusyRounds(busy_from, busy_to);
  r.template Steps<false>(t, busy_to);
  r.template Steps<true>(busy_to, steps);
  for (int j = 0; j < S; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Store(r.sec[j], s);
  }
}

// ---- K-weighting of a detector's pair (filter_lanes.h).
using filter_lanes::KStepOf;
using filter_lanes::LoadK;
using filter_lanes::StoreK;
using filter_lanes::kKLate;

// Step t of RmsDetector::Process over a run (its hold on huge samples and
// the K-weighting); `late` is the output of step t - kKLate. Frame
// t - kKLate, if in the run, leaves the high-passes: its sum of squares goes
// to `sink`.
template <bool kMasked, class Sink>
[[gnu::always_inline]] inline V4 KStep(Lanes& l, V4 late, const double* xa, const double* xb,
                                       int n, int t, Sink& sink) noexcept {
  const bool fresh = !kMasked || t < n;
  const __m128d held = HoldSamples2(_mm_set_pd(fresh ? xb[t] : 0.0, fresh ? xa[t] : 0.0));
  const V4 y = KStepOf<kMasked>(l, late, held[0], held[1], n, t);
  const int f = t - kKLate;
  if (!kMasked || (f >= 0 && f < n)) sink(f, y[2] * y[2] + y[3] * y[3]);
  return y;
}

// K detectors' K-weighting side by side in one loop, so their recursions
// overlap; detector k reads n[k] frames of (xa[k], xb[k]) and hands the sum
// of frame f to sink(k, f, sum).
template <int K, class Sink>
[[gnu::always_inline]] inline void KWeightKernel(RmsDetector* const (&d)[K],
                                                 const double* const (&xa)[K],
                                                 const double* const (&xb)[K],
                                                 const int (&n)[K], Sink& sink) noexcept {
  Lanes l[K];
  V4 o1[K], o2[K];  // the outputs of the last two steps
  int most = 0, least = n[0];
  for (int k = 0; k < K; ++k) {
    const KWeightFilter* const f[4] = {&d[k]->shelf_a, &d[k]->shelf_b, &d[k]->hp_a, &d[k]->hp_b};
    LoadK(l[k], f);
    o1[k] = o2[k] = V4{};
    most = n[k] > most ? n[k] : most;
    least = n[k] < least ? n[k] : least;
  }
  const int steps = most + kKLate;
  const int busy_from = least > kKLate ? kKLate : steps;
  const int busy_to = least > kKLate ? least : steps;
  auto step = [&](auto masked, int t) {
    for (int k = 0; k < K; ++k) {
      auto to = [&sink, k](int f, double sum) { sink(k, f, sum); };
      const V4 y = KStep<decltype(masked)::value>(l[k], o2[k], xa[k], xb[k], n[k], t, to);
      o2[k] = o1[k];
      o1[k] = y;
    }
  };
  int t = 0;
  for (; t < busy_from; ++t) step(std::true_type{}, t);
  for (; t < busy_to; ++t) step(std::false_type{}, t);
  for (; t < steps; ++t) step(std::true_type{}, t);
  for (int k = 0; k < K; ++k) {
    KWeightFilter* const f[4] = {&d[k]->shelf_a, &d[k]->shelf_b, &d[k]->hp_a, &d[k]->hp_b};
    StoreK(l[k], f);
  }
}

// What the kernel does with a detector's sums: keep them, or take the
// average on (in the same loop, so the average's recursion overlaps the
// filters').
struct KeepSums {
  double* sums;
  [[gnu::always_inline]] void operator()(int f, double sum) noexcept { sums[f] = sum; }
};
struct Average {
  double ms;
  const double coef;
  double* out;
  [[gnu::always_inline]] void operator()(int f, double sum) noexcept {
    ms = RmsDetector::Averaged(ms, sum, coef);
    out[f] = ms;
  }
};

// Sinks by detector: the first's, then the second's.
template <class First, class Second>
struct TwoSinks {
  First first;
  Second second;
  [[gnu::always_inline]] void operator()(int k, int f, double sum) noexcept {
    if (k == 0) {
      first(f, sum);
    } else {
      second(f, sum);
    }
  }
};

// The kernels built for plain x86-64 and for AVX2 (the same operations).
template <bool kAverage>
[[gnu::always_inline]] inline void KWeightRun(RmsDetector& d, const double* xa, const double* xb,
                                              double* out, int n) noexcept {
  RmsDetector* const dk[1] = {&d};
  const double* const xak[1] = {xa};
  const double* const xbk[1] = {xb};
  const int nk[1] = {n};
  if constexpr (kAverage) {
    TwoSinks<Average, KeepSums> sink{{d.ms, d.coef, out}, {nullptr}};
    KWeightKernel(dk, xak, xbk, nk, sink);
    d.ms = sink.first.ms;
  } else {
    TwoSinks<KeepSums, KeepSums> sink{{out}, {nullptr}};
    KWeightKernel(dk, xak, xbk, nk, sink);
  }
}

template <bool kAverage>
void KWeightPlain(RmsDetector& d, const double* xa, const double* xb, double* out,
                  int n) noexcept {
  KWeightRun<kAverage>(d, xa, xb, out, n);
}

// Two detectors: the first's sums, and the second's sums or (kAverage) its
// averages.
template <bool kAverage>
[[gnu::always_inline]] inline void KWeightTwoRun(RmsDetector& d1, const double* xa1,
                                                 const double* xb1, double* sums1, int n1,
                                                 RmsDetector& d2, const double* xa2,
                                                 const double* xb2, double* out2,
                                                 int n2) noexcept {
  RmsDetector* const dk[2] = {&d1, &d2};
  const double* const xak[2] = {xa1, xa2};
  const double* const xbk[2] = {xb1, xb2};
  const int nk[2] = {n1, n2};
  if constexpr (kAverage) {
    TwoSinks<KeepSums, Average> sink{{sums1}, {d2.ms, d2.coef, out2}};
    KWeightKernel(dk, xak, xbk, nk, sink);
    d2.ms = sink.second.ms;
  } else {
    TwoSinks<KeepSums, KeepSums> sink{{sums1}, {out2}};
    KWeightKernel(dk, xak, xbk, nk, sink);
  }
}

template <bool kAverage>
void KWeightTwoPlain(RmsDetector& d1, const double* xa1, const double* xb1, double* sums1,
                     int n1, RmsDetector& d2, const double* xa2, const double* xb2, double* out2,
                     int n2) noexcept {
  KWeightTwoRun<kAverage>(d1, xa1, xb1, sums1, n1, d2, xa2, xb2, out2, n2);
}

template <int S>
[[gnu::noinline]] void BandPlainFor(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                    BiquadCascade& hp_b, BiquadCascade& lp_b, const double* xa,
                                    const double* xb, double* ya, double* yb, int n) noexcept {
  BandKernelFor<S>(hp_a, lp_a, hp_b, lp_b, xa, xb, ya, yb, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kAverage>
[[gnu::target("avx2")]] void KWeightAvx2(RmsDetector& d, const double* xa, const double* xb,
                                         double* out, int n) noexcept {
  KWeightRun<kAverage>(d, xa, xb, out, n);
}

template <bool kAverage>
[[gnu::target("avx2")]] void KWeightTwoAvx2(RmsDetector& d1, const double* xa1,
                                            const double* xb1, double* sums1, int n1,
                                            RmsDetector& d2, const double* xa2, const double* xb2,
                                            double* out2, int n2) noexcept {
  KWeightTwoRun<kAverage>(d1, xa1, xb1, sums1, n1, d2, xa2, xb2, out2, n2);
}

template <int S>
[[gnu::target("avx2"), gnu::noinline]] void BandAvx2For(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                                        BiquadCascade& hp_b, BiquadCascade& lp_b,
                                                        const double* xa, const double* xb,
                                                        double* ya, double* yb, int n) noexcept {
  BandKernelFor<S>(hp_a, lp_a, hp_b, lp_b, xa, xb, ya, yb, n);
}
#endif

using BandFn = void (*)(BiquadCascade&, BiquadCascade&, BiquadCascade&, BiquadCascade&,
                        const double*, const double*, double*, double*, int) noexcept;

inline BandFn BandFor(bool avx2, int slope) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  static constexpr BandFn kAvx2[8] = {BandAvx2For<2>,  BandAvx2For<4>,  BandAvx2For<6>,
                                      BandAvx2For<8>,  BandAvx2For<10>, BandAvx2For<12>,
                                      BandAvx2For<14>, BandAvx2For<16>};
  if (avx2) return kAvx2[SectionsFor(slope) / 2 - 1];
#else
  (void)avx2;
#endif
  static constexpr BandFn kPlain[8] = {BandPlainFor<2>,  BandPlainFor<4>,  BandPlainFor<6>,
                                       BandPlainFor<8>,  BandPlainFor<10>, BandPlainFor<12>,
                                       BandPlainFor<14>, BandPlainFor<16>};
  return kPlain[SectionsFor(slope) / 2 - 1];
}

std::atomic<int> widest_kernel{static_cast<int>(FilterKernel::kAvx512)};

}  // namespace

FilterKernel BestFilterKernel() noexcept {
  static const FilterKernel best = CpuHasAvx512()  ? FilterKernel::kAvx512
                                   : CpuHasAvx2() ? FilterKernel::kAvx2
                                                  : FilterKernel::kPlain;
  const int limit = widest_kernel.load(std::memory_order_relaxed);
  return static_cast<int>(best) < limit ? best : static_cast<FilterKernel>(limit);
}

bool FilterKernelSupported(FilterKernel kernel) noexcept {
  switch (kernel) {
    case FilterKernel::kAvx512:
      return CpuHasAvx512();
    case FilterKernel::kAvx2:
      return CpuHasAvx2();
    default:
      return true;
  }
}

void LimitFilterKernels(FilterKernel widest) noexcept {
  widest_kernel.store(static_cast<int>(widest), std::memory_order_relaxed);
}

void SplitBlockWith(FilterKernel kernel, CrossoverBank& bank_a, CrossoverBank& bank_b, int slope,
                    const double* xa, const double* xb, double* mid_a, double* mid_b,
                    double* bypass_a, double* bypass_b, int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (kernel == FilterKernel::kAvx512) {
    SplitAvx512(bank_a, bank_b, slope, xa, xb, mid_a, mid_b, bypass_a, bypass_b, n);
    return;
  }
#endif
  const SplitIo io{xa, xb, mid_a, mid_b, bypass_a, bypass_b};
  SplitFor(kernel == FilterKernel::kAvx2, slope)(bank_a, bank_b, io, n);
}

void BandLimitBlockWith(FilterKernel kernel, BiquadCascade& hp_a, BiquadCascade& lp_a,
                        BiquadCascade& hp_b, BiquadCascade& lp_b, int slope, const double* xa,
                        const double* xb, double* ya, double* yb, int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  // Two sections per cascade fill one eight-lane vector, whose steps wait on
  // the 512-bit adds' longer latency: the two four-lane vectors are faster.
  if (kernel == FilterKernel::kAvx512 && SectionsFor(slope) > 2) {
    BandLimitAvx512(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, ya, yb, n);
    return;
  }
#endif
  BandFor(kernel != FilterKernel::kPlain, slope)(hp_a, lp_a, hp_b, lp_b, xa, xb, ya, yb, n);
}

void SplitBlock(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                const double* xb, double* mid_a, double* mid_b, double* bypass_a,
                double* bypass_b, int n) noexcept {
  SplitBlockWith(BestFilterKernel(), bank_a, bank_b, slope, xa, xb, mid_a, mid_b, bypass_a,
                 bypass_b, n);
}

void BandLimitBlock(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                    BiquadCascade& lp_b, int slope, const double* xa, const double* xb,
                    double* ya, double* yb, int n) noexcept {
  BandLimitBlockWith(BestFilterKernel(), hp_a, lp_a, hp_b, lp_b, slope, xa, xb, ya, yb, n);
}

namespace {

template <bool kAverage>
void KWeightWith(RmsDetector& detector, const double* xa, const double* xb, double* out,
                 int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (BestFilterKernel() != FilterKernel::kPlain) {
    KWeightAvx2<kAverage>(detector, xa, xb, out, n);
    return;
  }
#endif
  KWeightPlain<kAverage>(detector, xa, xb, out, n);
}

}  // namespace

void KWeightSums(RmsDetector& detector, const double* xa, const double* xb, double* sums,
                 int n) noexcept {
  KWeightWith<false>(detector, xa, xb, sums, n);
}

void KWeightAverages(RmsDetector& detector, const double* xa, const double* xb, double* ms,
                     int n) noexcept {
  KWeightWith<true>(detector, xa, xb, ms, n);
}

namespace {

template <bool kAverage>
void KWeightTwoWith(RmsDetector& d1, const double* xa1, const double* xb1, double* sums1, int n1,
                    RmsDetector& d2, const double* xa2, const double* xb2, double* out2,
                    int n2) noexcept {
  if (n1 <= 0 || n2 <= 0) {
    if (n1 > 0) KWeightWith<false>(d1, xa1, xb1, sums1, n1);
    if (n2 > 0) KWeightWith<kAverage>(d2, xa2, xb2, out2, n2);
    return;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (BestFilterKernel() != FilterKernel::kPlain) {
    KWeightTwoAvx2<kAverage>(d1, xa1, xb1, sums1, n1, d2, xa2, xb2, out2, n2);
    return;
  }
#endif
  KWeightTwoPlain<kAverage>(d1, xa1, xb1, sums1, n1, d2, xa2, xb2, out2, n2);
}

}  // namespace

void KWeightSumsOfTwo(RmsDetector& d1, const double* xa1, const double* xb1, double* sums1,
                      RmsDetector& d2, const double* xa2, const double* xb2, double* sums2,
                      int n) noexcept {
  KWeightTwoWith<false>(d1, xa1, xb1, sums1, n, d2, xa2, xb2, sums2, n);
}

void KWeightSumsAndAverages(RmsDetector& d1, const double* xa1, const double* xb1,
                            double* sums1, int n1, RmsDetector& d2, const double* xa2,
                            const double* xb2, double* ms2, int n2) noexcept {
  KWeightTwoWith<true>(d1, xa1, xb1, sums1, n1, d2, xa2, xb2, ms2, n2);
}

}  // namespace kolvane
