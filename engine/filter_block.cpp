// Skewed section pipelines for the band split and the detector filter. The
// kernels are written once over four-lane vectors and built twice: for
// plain x86-64 (two instructions of two lanes per vector step) and for AVX2,
// chosen at run time. Only separate multiplies and adds, no fused
// multiply-add (the AVX2 build does not enable FMA), and every lane keeps the
// order of Biquad::Process, so both builds give its bits.
#include "engine/filter_block.h"

#include <algorithm>
#include <atomic>

#include "engine/cpu_features.h"
#include "engine/filter_block_avx512.h"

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

constexpr V4 kBiquadOffset = {Biquad::kOffset, Biquad::kOffset, Biquad::kOffset,
                               Biquad::kOffset};

// Biquad::Process on four lanes (KWeightFilter::Process with its own
// offset): the same operations in the same order.
[[gnu::always_inline]] inline V4 Step(Lanes& l, V4 in, V4 off = kBiquadOffset) noexcept {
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
[[gnu::always_inline]] inline V4 StepMasked(Lanes& l, V4 in, M4 mask,
                                            V4 off = kBiquadOffset) noexcept {
  const Lanes before = l;
  const V4 y = Step(l, in, off);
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
// Sized for S sections per cascade: it lives on the audio thread's stack.
template <int S>
struct SplitState {
  Lanes in[S];      // a.lo_lp, a.lo_hp, b.lo_lp, b.lo_hp
  Lanes band_a[S];  // a.allpass.hp, a.allpass.lp, a.hi_lp, a.hi_hp
  Lanes band_b[S];
  V4 out_in[S];  // each level's output of the last step
  V4 out_a[S];
  V4 out_b[S];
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
template <int S>
[[gnu::always_inline]] inline void SplitStep(SplitState<S>& st, const SplitIo& io, int t, int lo,
                                             int hi) noexcept {
  constexpr int sections = S;
  constexpr int levels = 2 * S;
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

// Steps t0 .. t1 - 1 with every level busy, for S sections per cascade:
// the same as SplitStep, unrolled, without its bounds.
template <int S>
[[gnu::always_inline]] inline void SplitBusy(SplitState<S>& st, const SplitIo& io, int t0,
                                             int t1) noexcept {
  constexpr int kLast = 2 * S - 1;
  // Each level's output of the step before, in locals the compiler keeps
  // in registers where it can.
  V4 out_in[S], out_a[S], out_b[S];
  for (int j = 0; j < S; ++j) {
    out_in[j] = st.out_in[j];
    out_a[j] = st.out_a[j];
    out_b[j] = st.out_b[j];
  }
  for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
    for (int q = S - 1; q >= 0; --q) {
      V4 ia, ib;
      if (q == 0) {
        const V4 u = out_in[S - 1];
        ia = V4{u[0], u[0], u[1], u[1]};
        ib = V4{u[2], u[2], u[3], u[3]};
      } else {
        ia = out_a[q - 1];
        ib = out_b[q - 1];
      }
      out_a[q] = Step(st.band_a[q], ia);
      out_b[q] = Step(st.band_b[q], ib);
    }
    const int f = t - kLast;
    const V4 ya = out_a[S - 1], yb = out_b[S - 1];
    io.mid_a[f] = ya[2];
    io.bypass_a[f] = (ya[0] + ya[1]) + ya[3];
    io.mid_b[f] = yb[2];
    io.bypass_b[f] = (yb[0] + yb[1]) + yb[3];
#pragma GCC unroll 16
    for (int j = S - 1; j >= 0; --j) {
      const V4 in = j == 0 ? V4{io.xa[t], io.xa[t], io.xb[t], io.xb[t]} : out_in[j - 1];
      out_in[j] = Step(st.in[j], in);
    }
  }
  for (int j = 0; j < S; ++j) {
    st.out_in[j] = out_in[j];
    st.out_a[j] = out_a[j];
    st.out_b[j] = out_b[j];
  }
}

template <int S>
[[gnu::always_inline]] inline void SplitKernelFor(CrossoverBank& a, CrossoverBank& b,
                                                  const SplitIo& io, int n) noexcept {
  constexpr int sections = S;
  constexpr int levels = 2 * S;
  SplitState<S> st;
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
  for (; t < steps && t < levels - 1; ++t) SplitStep(st, io, t, std::max(0, t - n + 1), t);
  // Every level busy; unrolled for the shallow slopes only, where it pays
  // (for the steep ones it would mostly grow the stack frame).
  if constexpr (S <= 4) {
    if (t < n) {
      SplitBusy<S>(st, io, t, n);
      t = n;
    }
  }
  for (; t < n; ++t) SplitStep(st, io, t, 0, levels - 1);
  // Draining: level j ends at step n - 1 + j.
  for (; t < steps; ++t) SplitStep(st, io, t, t - n + 1, levels - 1);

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

struct BandState {
  Lanes sec[kMaxSections];
  V4 out[kMaxSections];
  V4 ring[kBandRing];
};

struct BandPlan {
  int sections, late, lp_skew, last;  // S, D, E, the skew of the outputs
  explicit BandPlan(int s) noexcept
      : sections(s), late(s + 1), lp_skew(2 * s), last(3 * s - 1) {}
};

template <bool kMasked>
[[gnu::always_inline]] inline void BandStep(BandState& st, const BandPlan& plan, double* xa,
                                            double* xb, int n, int t) noexcept {
  const int sections = plan.sections;
  for (int j = sections - 1; j >= 0; --j) {
    V4 in;
    if (j == 0) {
      const V4 u = st.ring[(t - plan.late) & (kBandRing - 1)];
      const bool fresh = !kMasked || t < n;
      in = V4{fresh ? xa[t] : 0.0, fresh ? xb[t] : 0.0, u[0], u[1]};
    } else {
      in = st.out[j - 1];
    }
    if (kMasked) {
      const int f_hp = t - j;
      const int f_lp = t - plan.lp_skew - j;
      const long long on_hp = f_hp >= 0 && f_hp < n ? -1 : 0;
      const long long on_lp = f_lp >= 0 && f_lp < n ? -1 : 0;
      st.out[j] = StepMasked(st.sec[j], in, M4{on_hp, on_hp, on_lp, on_lp});
    } else {
      st.out[j] = Step(st.sec[j], in);
    }
  }
  st.ring[t & (kBandRing - 1)] = st.out[sections - 1];
  const int f = t - plan.last;
  if (!kMasked || (f >= 0 && f < n)) {
    xa[f] = st.out[sections - 1][2];
    xb[f] = st.out[sections - 1][3];
  }
}

[[gnu::always_inline]] inline void BandKernel(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                              BiquadCascade& hp_b, BiquadCascade& lp_b, int slope,
                                              double* xa, double* xb, int n) noexcept {
  const BandPlan plan(SectionsFor(slope));
  static_assert(kMaxSections + 1 < kBandRing, "the ring holds the late outputs");
  BandState st;
  for (int j = 0; j < plan.sections; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Load(st.sec[j], s);
    st.out[j] = V4{0.0, 0.0, 0.0, 0.0};
  }
  for (V4& v : st.ring) v = V4{0.0, 0.0, 0.0, 0.0};
  const int steps = n + plan.last;
  // Every lane busy from step `last` to step n - 1; masks before and after.
  int t = 0;
  for (; t < steps && (t < plan.last || t >= n); ++t) BandStep<true>(st, plan, xa, xb, n, t);
  for (; t < n; ++t) BandStep<false>(st, plan, xa, xb, n, t);
  for (; t < steps; ++t) BandStep<true>(st, plan, xa, xb, n, t);
  for (int j = 0; j < plan.sections; ++j) {
    Biquad* const s[4] = {&hp_a.sections[j], &hp_b.sections[j], &lp_a.sections[j],
                          &lp_b.sections[j]};
    Store(st.sec[j], s);
  }
}

// ---- K-weighting of a detector's pair, in one vector: lanes 0, 1 the
// shelves of channels a and b at frame t, lanes 2, 3 their high-passes at
// frame t - kKLate, fed the shelves' output of kKLate steps before. With
// the high-passes one step behind instead, every step would wait on a whole
// section's latency (the shelves' output feeding the same vector).
constexpr int kKLate = 2;  // the kernel keeps the last two outputs

inline void LoadK(Lanes& l, KWeightFilter* const (&f)[4]) noexcept {
  for (int k = 0; k < 4; ++k) {
    l.nb0[k] = f[k]->b0;
    l.nb1[k] = f[k]->b1;
    l.nb2[k] = f[k]->b2;
    l.na1[k] = f[k]->a1;
    l.na2[k] = f[k]->a2;
    l.x1[k] = f[k]->x1;
    l.x2[k] = f[k]->x2;
    l.y1[k] = f[k]->y1;
    l.y2[k] = f[k]->y2;
  }
}

inline void StoreK(const Lanes& l, KWeightFilter* const (&f)[4]) noexcept {
  for (int k = 0; k < 4; ++k) {
    f[k]->x1 = f[k]->x0 = l.x1[k];
    f[k]->x2 = l.x2[k];
    f[k]->y1 = f[k]->y0 = l.y1[k];
    f[k]->y2 = l.y2[k];
  }
}

constexpr V4 kKOffset = {1e-25, 1e-25, 1e-25, 1e-25};  // KWeightFilter::Process's

// Step t of the K-weighting; `late` is the output of step t - kKLate.
template <bool kMasked>
[[gnu::always_inline]] inline V4 KStep(Lanes& l, V4 late, double* xa, double* xb, int n,
                                       int t) noexcept {
  const bool fresh = !kMasked || t < n;
  const V4 in = {fresh ? xa[t] : 0.0, fresh ? xb[t] : 0.0, late[0], late[1]};
  V4 y;
  if (kMasked) {
    const int f = t - kKLate;
    const long long on_shelf = t < n ? -1 : 0;
    const long long on_hp = f >= 0 && f < n ? -1 : 0;
    y = StepMasked(l, in, M4{on_shelf, on_shelf, on_hp, on_hp}, kKOffset);
  } else {
    y = Step(l, in, kKOffset);
  }
  const int f = t - kKLate;
  if (!kMasked || (f >= 0 && f < n)) {
    xa[f] = y[2];
    xb[f] = y[3];
  }
  return y;
}

[[gnu::always_inline]] inline void KWeightKernel(RmsDetector& d, double* xa, double* xb,
                                                 int n) noexcept {
  KWeightFilter* const f[4] = {&d.shelf_a, &d.shelf_b, &d.hp_a, &d.hp_b};
  Lanes l;
  LoadK(l, f);
  V4 o1 = {}, o2 = {};  // the outputs of the last two steps
  const int steps = n + kKLate;
  const int busy_from = n > kKLate ? kKLate : steps;
  const int busy_to = n > kKLate ? n : steps;
  int t = 0;
  for (; t < busy_from; ++t) {
    const V4 y = KStep<true>(l, o2, xa, xb, n, t);
    o2 = o1;
    o1 = y;
  }
  for (; t < busy_to; ++t) {
    const V4 y = KStep<false>(l, o2, xa, xb, n, t);
    o2 = o1;
    o1 = y;
  }
  for (; t < steps; ++t) {
    const V4 y = KStep<true>(l, o2, xa, xb, n, t);
    o2 = o1;
    o1 = y;
  }
  StoreK(l, f);
}

void KWeightPlain(RmsDetector& d, double* xa, double* xb, int n) noexcept {
  KWeightKernel(d, xa, xb, n);
}

void BandPlain(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b, BiquadCascade& lp_b,
               int slope, double* xa, double* xb, int n) noexcept {
  BandKernel(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void KWeightAvx2(RmsDetector& d, double* xa, double* xb,
                                         int n) noexcept {
  KWeightKernel(d, xa, xb, n);
}

[[gnu::target("avx2")]] void BandAvx2(BiquadCascade& hp_a, BiquadCascade& lp_a,
                                      BiquadCascade& hp_b, BiquadCascade& lp_b, int slope,
                                      double* xa, double* xb, int n) noexcept {
  BandKernel(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}
#endif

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
                        BiquadCascade& hp_b, BiquadCascade& lp_b, int slope, double* xa,
                        double* xb, int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (kernel == FilterKernel::kAvx512) {
    BandLimitAvx512(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
    return;
  }
  if (kernel == FilterKernel::kAvx2) {
    BandAvx2(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
    return;
  }
#endif
  BandPlain(hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}

void SplitBlock(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                const double* xb, double* mid_a, double* mid_b, double* bypass_a,
                double* bypass_b, int n) noexcept {
  SplitBlockWith(BestFilterKernel(), bank_a, bank_b, slope, xa, xb, mid_a, mid_b, bypass_a,
                 bypass_b, n);
}

void BandLimitBlock(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                    BiquadCascade& lp_b, int slope, double* xa, double* xb, int n) noexcept {
  BandLimitBlockWith(BestFilterKernel(), hp_a, lp_a, hp_b, lp_b, slope, xa, xb, n);
}

void KWeightBlock(RmsDetector& detector, double* xa, double* xb, int n) noexcept {
  if (n <= 0) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (BestFilterKernel() != FilterKernel::kPlain) {
    KWeightAvx2(detector, xa, xb, n);
    return;
  }
#endif
  KWeightPlain(detector, xa, xb, n);
}

}  // namespace kolvane
