// Four biquad sections side by side in one vector of four doubles, and a
// loudness detector's K-weighting as one such vector, one frame per step.
// Inline only: the files that include this build it for several
// instruction sets (filter_block.cpp for plain x86-64 and AVX2, the core's
// passes for those and AVX-512), and every build gives the same bits (only
// separate multiplies and adds, each lane in Biquad::Process's order).
#pragma once

#include <immintrin.h>

#include "engine/biquad.h"
#include "engine/rms_detector.h"

// Four-lane vectors are only passed to always-inlined helpers, so the
// calling convention of 32-byte vectors (which differs with and without
// AVX) never applies to them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolvane::filter_lanes {

typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));

// Four sections side by side: coefficients and history, lane k from
// section k of a group.
struct Lanes {
  V4 nb0, nb1, nb2, na1, na2;
  V4 x1, x2, y1, y2;
};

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

// ---- K-weighting of a detector's pair, in one vector: lanes 0, 1 the
// shelves of channels a and b at frame t, lanes 2, 3 their high-passes at
// frame t - kKLate, fed the shelves' output of kKLate steps before. With
// the high-passes one step behind instead, every step would wait on a whole
// section's latency (the shelves' output feeding the same vector).
constexpr int kKLate = 2;  // the kernels keep the last two outputs

constexpr V4 kKOffset = {1e-25, 1e-25, 1e-25, 1e-25};  // KWeightFilter::Process's

inline void LoadK(Lanes& l, const KWeightFilter* const (&f)[4]) noexcept {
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

// Writes the history back; after a section's last step x0 equals x1 and y0
// equals y1. The lanes are read from whole copies: a lane picked straight
// out of a member by a variable index keeps the compiler from holding the
// member's owner in registers (the core's passes keep their Lanes in a
// local copy of the measure, whose fields then all live in memory).
inline void StoreK(const Lanes& l, KWeightFilter* const (&f)[4]) noexcept {
  const V4 x1 = l.x1, x2 = l.x2, y1 = l.y1, y2 = l.y2;
  for (int k = 0; k < 4; ++k) {
    f[k]->x1 = f[k]->x0 = x1[k];
    f[k]->x2 = x2[k];
    f[k]->y1 = f[k]->y0 = y1[k];
    f[k]->y2 = y2[k];
  }
}

// Step t of a run of n frames: (a, b), frame t's samples after the
// detector's hold, enter the shelves and `late` (the output of step
// t - kKLate) the high-passes; kMasked: only the sections whose frame is in
// the run move on. Frame t - kKLate leaves the high-passes (lanes 2, 3).
template <bool kMasked>
[[gnu::always_inline]] inline V4 KStepOf(Lanes& l, const V4& late, double a, double b, int n,
                                         int t) noexcept {
  const V4 in = {a, b, late[0], late[1]};
  if (!kMasked) return Step(l, in, kKOffset);
  const int f = t - kKLate;
  const long long on_shelf = t < n ? -1 : 0;
  const long long on_hp = f >= 0 && f < n ? -1 : 0;
  return StepMasked(l, in, M4{on_shelf, on_shelf, on_hp, on_hp}, kKOffset);
}

// ---- A loudness core's two K-weightings over a block of n frames, the
// input detector's and the output detector's, each in one vector of four:
// lanes shelf a, high-pass a, shelf b, high-pass b. Each runs as a stream of
// steps: step s takes frame s + kKLate into the shelves and frame s out of
// the high-passes (its sum of squares to a sink), fed the shelves' output
// of step s - kKLate. Steps -kKLate and -kKLate + 1 (Fill) only feed the
// shelves; steps past the block's end only drain the high-passes. The
// sections and the outputs of the last two steps carry from step to step,
// so a stream's steps may run in any slices, each after the one before,
// and the two streams' steps may interleave as they like.
struct KPipe {
  Lanes l;
  V4 o1, o2;  // the outputs of the last two steps

  void Load(const RmsDetector& d) noexcept {
    const KWeightFilter* const f[4] = {&d.shelf_a, &d.hp_a, &d.shelf_b, &d.hp_b};
    LoadK(l, f);
    o1 = o2 = V4{};
  }
  void Store(RmsDetector& d) const noexcept {
    KWeightFilter* const f[4] = {&d.shelf_a, &d.hp_a, &d.shelf_b, &d.hp_b};
    StoreK(l, f);
  }

  // A step's input: the shelves take the samples of `src` at lanes j and
  // 2 + j, the high-passes the shelves' output of two steps before (one
  // in-lane shuffle).
  template <int j>
  [[gnu::always_inline]] V4 In(const V4& src) const noexcept {
    return __builtin_shuffle(src, o2, M4{j, 4, 2 + j, 6});
  }

  // One step; kMasked: only on the lanes of `busy`.
  template <bool kMasked>
  [[gnu::always_inline]] V4 Step(const V4& in, const M4& busy) noexcept {
    V4 y;
    if constexpr (kMasked)
      y = StepMasked(l, in, busy, kKOffset);
    else
      y = filter_lanes::Step(l, in, kKOffset);
    o2 = o1;
    o1 = y;
    return y;
  }

  // The guard (|x| < guard ? guard : x; none for guard 0) and
  // RmsDetector's hold on huge samples (the same picks as HoldSamples2: a
  // NaN passes).
  [[gnu::always_inline]] static V4 Held(V4 x, double guard) noexcept {
    constexpr long long kMagnitude = 0x7fffffffffffffffll;
    if (guard > 0.0) {
      const V4 g = {guard, guard, guard, guard};
      const V4 abs_x = reinterpret_cast<V4>(reinterpret_cast<M4>(x) & kMagnitude);
      x = abs_x < g ? g : x;
    }
    constexpr double kMax = RmsDetector::kMaxSample;
    const V4 high = {kMax, kMax, kMax, kMax}, low = -high;
    const V4 up = low > x ? low : x;
    return high < up ? high : up;
  }

  // Steps s .. s + 3 of a pair (xa, xb), all busy: 0 <= s and
  // s + 3 + kKLate < n. The sums of squares of the frames leaving go to
  // sink.Four(s, sums).
  template <class Sink>
  [[gnu::always_inline]] void Steps4(const double* xa, const double* xb, int s, double guard,
                                     Sink& sink) noexcept {
    V4 a, b;
    __builtin_memcpy(&a, xa + s + kKLate, sizeof a);
    __builtin_memcpy(&b, xb + s + kKLate, sizeof b);
    // Frames 0, 1 in lo (a0 a1 b0 b1), 2, 3 in hi.
    const V4 lo = Held(__builtin_shuffle(a, b, M4{0, 1, 4, 5}), guard);
    const V4 hi = Held(__builtin_shuffle(a, b, M4{2, 3, 6, 7}), guard);
    const V4 y0 = Step<false>(In<0>(lo), M4{});
    const V4 y1 = Step<false>(In<1>(lo), M4{});
    const V4 y2 = Step<false>(In<0>(hi), M4{});
    const V4 y3 = Step<false>(In<1>(hi), M4{});
    // The high-passes' lanes of the four steps, frame by frame.
    const V4 p = __builtin_shuffle(y0, y1, M4{1, 5, 3, 7});
    const V4 q = __builtin_shuffle(y2, y3, M4{1, 5, 3, 7});
    const V4 ha = __builtin_shuffle(p, q, M4{0, 1, 4, 5});
    const V4 hb = __builtin_shuffle(p, q, M4{2, 3, 6, 7});
    sink.Four(s, ha * ha + hb * hb);
  }

  // Step s over a block of n frames of (xa, xb), on the sections whose
  // frame is in the block.
  template <class Sink>
  [[gnu::always_inline]] void StepAt(const double* xa, const double* xb, int n, int s,
                                     double guard, Sink& sink) noexcept {
    const int f = s + kKLate;
    V4 x = {};
    if (f < n) {
      x[0] = xa[f];
      x[2] = xb[f];
    }
    x = Held(x, guard);
    const long long shelf = f < n ? -1 : 0, hp = s >= 0 && s < n ? -1 : 0;
    const V4 y = Step<true>(In<0>(x), M4{shelf, hp, shelf, hp});
    if (s >= 0) sink(s, y[1] * y[1] + y[3] * y[3]);
  }

  // Steps -kKLate .. -1: the block's first frames into the shelves.
  template <class Sink>
  [[gnu::always_inline]] void Fill(const double* xa, const double* xb, int n, double guard,
                                   Sink& sink) noexcept {
    for (int s = -kKLate; s < 0; ++s) StepAt(xa, xb, n, s, guard, sink);
  }

  // Steps s .. to - 1, four at once where all four are busy.
  template <class Sink>
  [[gnu::always_inline]] void Run(const double* xa, const double* xb, int n, int s, int to,
                                  double guard, Sink& sink) noexcept {
    for (; s + 4 <= to && s + 4 + kKLate <= n; s += 4) Steps4(xa, xb, s, guard, sink);
    for (; s < to; ++s) StepAt(xa, xb, n, s, guard, sink);
  }
};

// Sinks of frames from `at` on: keep the sums, or take the average on
// (RmsDetector::Process's).
struct KeepSums4 {
  double* sums;
  int at;
  [[gnu::always_inline]] void operator()(int f, double sum) const noexcept { sums[f - at] = sum; }
  [[gnu::always_inline]] void Four(int f, const V4& s) const noexcept {
    __builtin_memcpy(sums + (f - at), &s, sizeof s);
  }
};
struct Average4 {
  double& ms;
  const double coef;
  double* out;
  int at;
  [[gnu::always_inline]] void operator()(int f, double sum) const noexcept {
    ms = RmsDetector::Averaged(ms, sum, coef);
    out[f - at] = ms;
  }
  [[gnu::always_inline]] void Four(int f, const V4& s) const noexcept {
    double* const to = out + (f - at);  // one address for the four
    for (int j = 0; j < 4; ++j) {
      ms = RmsDetector::Averaged(ms, s[j], coef);
      to[j] = ms;
    }
  }
};

}  // namespace kolvane::filter_lanes

#pragma GCC diagnostic pop
