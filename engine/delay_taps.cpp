#include "engine/delay_taps.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/cpu_features.h"

namespace kolvane {

namespace {

double Clamp01(double g) noexcept { return g < 0.0 ? 0.0 : (g > 1.0 ? 1.0 : g); }

// y[i] = a[i]·ga[i] + b[i]·gb[i], the two-tap read of DelayLine::Read; with
// kAdd, y[i] = y[i] + that read (the same sum, rounded, then the same add as
// a caller adding the read to y afterwards).
template <bool kAdd>
[[gnu::always_inline]] inline void MixTapsLoop(const double* __restrict a,
                                               const double* __restrict b,
                                               const double* __restrict ga,
                                               const double* __restrict gb, double* __restrict y,
                                               int n) noexcept {
  for (int i = 0; i < n; ++i) {
    const double v = a[i] * ga[i] + b[i] * gb[i];
    if constexpr (kAdd) {
      y[i] = y[i] + v;
    } else {
      y[i] = v;
    }
  }
}

template <bool kAdd>
void MixTapsPlain(const double* a, const double* b, const double* ga, const double* gb, double* y,
                  int n) noexcept {
  MixTapsLoop<kAdd>(a, b, ga, gb, y, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same products and sum, four frames per instruction (no FMA: the
// per-frame read rounds the products).
template <bool kAdd>
[[gnu::target("avx2")]] void MixTapsAvx2(const double* a, const double* b, const double* ga,
                                         const double* gb, double* y, int n) noexcept {
  MixTapsLoop<kAdd>(a, b, ga, gb, y, n);
}

// Eight frames per instruction.
template <bool kAdd>
[[gnu::target("avx512f")]] void MixTapsAvx512(const double* a, const double* b, const double* ga,
                                              const double* gb, double* y, int n) noexcept {
  MixTapsLoop<kAdd>(a, b, ga, gb, y, n);
}
#endif

template <bool kAdd>
inline void MixTaps(const double* a, const double* b, const double* ga, const double* gb, double* y,
                    int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2() && CpuHasAvx512()) return MixTapsAvx512<kAdd>(a, b, ga, gb, y, n);
  if (CpuHasAvx2()) return MixTapsAvx2<kAdd>(a, b, ga, gb, y, n);
#endif
  MixTapsPlain<kAdd>(a, b, ga, gb, y, n);
}

// MixTapsLoop for two lines of one plan in one pass, their gains loaded once:
// y0[i] (+)= a0[i]·ga[i] + b0[i]·gb[i], y1[i] (+)= a1[i]·ga[i] + b1[i]·gb[i].
template <bool kAdd>
[[gnu::always_inline]] inline void MixPairLoop(
    const double* __restrict a0, const double* __restrict b0, const double* __restrict a1,
    const double* __restrict b1, const double* __restrict ga, const double* __restrict gb,
    double* __restrict y0, double* __restrict y1, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    const double v0 = a0[i] * ga[i] + b0[i] * gb[i];
    const double v1 = a1[i] * ga[i] + b1[i] * gb[i];
    if constexpr (kAdd) {
      y0[i] = y0[i] + v0;
      y1[i] = y1[i] + v1;
    } else {
      y0[i] = v0;
      y1[i] = v1;
    }
  }
}

template <bool kAdd>
void MixPairPlain(const double* a0, const double* b0, const double* a1, const double* b1,
                  const double* ga, const double* gb, double* y0, double* y1, int n) noexcept {
  MixPairLoop<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kAdd>
[[gnu::target("avx2")]] void MixPairAvx2(const double* a0, const double* b0, const double* a1,
                                         const double* b1, const double* ga, const double* gb,
                                         double* y0, double* y1, int n) noexcept {
  MixPairLoop<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
}

template <bool kAdd>
[[gnu::target("avx512f")]] void MixPairAvx512(const double* a0, const double* b0, const double* a1,
                                              const double* b1, const double* ga, const double* gb,
                                              double* y0, double* y1, int n) noexcept {
  MixPairLoop<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
}
#endif

template <bool kAdd>
inline void MixPair(const double* a0, const double* b0, const double* a1, const double* b1,
                    const double* ga, const double* gb, double* y0, double* y1, int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2() && CpuHasAvx512()) return MixPairAvx512<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
  if (CpuHasAvx2()) return MixPairAvx2<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
#endif
  MixPairPlain<kAdd>(a0, b0, a1, b1, ga, gb, y0, y1, n);
}

// Frames k .. k + span - 1 of a fade: each frame's gains, then the next
// ones, Clamp01(g + step) for both taps at once. max then min gives
// Clamp01's bits for every gain a fade reaches: they are never NaN, and
// never -0 (a sum is -0 only of two -0s, and gains start at +0 and 1).
inline void FadeGainsClamped(__m128d& g, __m128d step, double* __restrict to_a,
                             double* __restrict to_b, int span) noexcept {
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
  for (int k = 0; k < span; ++k) {
    _mm_store_sd(to_a + k, g);
    _mm_storeh_pd(to_b + k, g);
    g = _mm_min_pd(_mm_max_pd(_mm_add_pd(g, step), zero), one);
  }
}

// The same gains. A gain moves one way through a fade (a rounded sum moves
// with its step), so it leaves [0, 1] at most once, at the end of its run:
// the sums go first without the clamp (a chain of additions only, a third
// of the latency per frame), and from the first one outside [0, 1] on the
// frames are taken again with it.
inline void FadeGains(double& ga, double& gb, double sa, double sb, double* __restrict to_a,
                      double* __restrict to_b, int span) noexcept {
  __m128d g = _mm_set_pd(gb, ga);
  const __m128d step = _mm_set_pd(sb, sa);
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
  auto outside = [&](__m128d v) {
    return _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(v, zero), _mm_cmpgt_pd(v, one))) != 0;
  };
  for (int k = 0; k < span; ++k) {
    _mm_store_sd(to_a + k, g);
    _mm_storeh_pd(to_b + k, g);
    g = _mm_add_pd(g, step);
  }
  if (outside(g)) {
    // The first frame whose gains came from a sum outside [0, 1].
    int k = 1;
    while (k < span && !outside(_mm_set_pd(to_b[k], to_a[k]))) ++k;
    if (k < span) {
      g = _mm_set_pd(to_b[k], to_a[k]);
      g = _mm_min_pd(_mm_max_pd(g, zero), one);
      FadeGainsClamped(g, step, to_a + k, to_b + k, span - k);
    } else {
      g = _mm_min_pd(_mm_max_pd(g, zero), one);
    }
  }
  ga = _mm_cvtsd_f64(g);
  gb = _mm_cvtsd_f64(_mm_unpackhi_pd(g, g));
}

// y[i] = a[i]·ga[i] + b[i]·gb[i] where a tap's samples are shadowed
// (DelayLine::Shadowed of the other ring's and the line's own).
template <bool kAdd>
void MixShadowedTaps(const double* a, const double* own_a, const double* b, const double* own_b,
                     const double* ga, const double* gb, double* y, int n, double guard) noexcept {
  for (int i = 0; i < n; ++i) {
    const double va = DelayLine::Shadowed(a[i], own_a[i], guard);
    const double vb = DelayLine::Shadowed(b[i], own_b[i], guard);
    const double v = va * ga[i] + vb * gb[i];
    if constexpr (kAdd) {
      y[i] = y[i] + v;
    } else {
      y[i] = v;
    }
  }
}

// Whether any sample of x is one a shadowing line keeps itself
// (DelayLine::KeepsOwn): |x| at most the guard, found on the bits (a
// magnitude at or below the guard's wraps below zero when one more than the
// guard's bits is taken from it; a NaN's does not). An integer OR of the
// whole run, which vectorises.
inline bool AnyKeptOwnLoop(const double* x, int n, std::uint64_t guard_bits) noexcept {
  std::uint64_t wrapped = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, x + i, sizeof bits);
    wrapped |= (bits & 0x7FFFFFFFFFFFFFFFull) - (guard_bits + 1);
  }
  return (wrapped >> 63) != 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] bool AnyKeptOwnAvx2(const double* x, int n,
                                            std::uint64_t guard_bits) noexcept {
  return AnyKeptOwnLoop(x, n, guard_bits);
}

[[gnu::target("avx512f")]] bool AnyKeptOwnAvx512(const double* x, int n,
                                                 std::uint64_t guard_bits) noexcept {
  return AnyKeptOwnLoop(x, n, guard_bits);
}
#endif

// Integer operations only: the same answer in every build.
inline bool AnyKeptOwn(const double* x, int n, std::uint64_t guard_bits) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2() && CpuHasAvx512()) return AnyKeptOwnAvx512(x, n, guard_bits);
  if (CpuHasAvx2()) return AnyKeptOwnAvx2(x, n, guard_bits);
#endif
  return AnyKeptOwnLoop(x, n, guard_bits);
}

// The samples of x[0 .. n) a shadowing line keeps, into its ring at `to`.
// Such samples are rare outside silence, so the run is searched first.
inline void KeepOwn(const double* x, double* to, int n, double guard) noexcept {
  std::uint64_t guard_bits;
  std::memcpy(&guard_bits, &guard, sizeof guard_bits);
  if (!AnyKeptOwn(x, n, guard_bits)) return;
  for (int i = 0; i < n; ++i)
    if (DelayLine::KeepsOwn(x[i], guard)) to[i] = x[i];
}

// Whether every sample of x is +0.
inline bool AllPlusZero(const double* x, int n) noexcept {
  std::uint64_t any = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, x + i, sizeof bits);
    any |= bits;
  }
  return any == 0;
}

}  // namespace

[[gnu::always_inline]] inline DelayTaps::Control DelayTaps::ControlOf(
    const DelayLine& l) noexcept {
  return Control{l.fade_len, l.toggle, l.counter, l.delay_a, l.delay_b, l.period,
                 l.gain_a,   l.gain_b, l.step_a,  l.step_b,  l.smoothed};
}

[[gnu::always_inline]] inline bool DelayTaps::Same(const Control& c,
                                                   const Control& s) noexcept {
  return c.fade_len == s.fade_len && c.toggle == s.toggle && c.counter == s.counter &&
         c.delay_a == s.delay_a && c.delay_b == s.delay_b && c.period == s.period &&
         c.gain_a == s.gain_a && c.gain_b == s.gain_b && c.step_a == s.step_a &&
         c.step_b == s.step_b && c.smoothed == s.smoothed;
}

void FadeCache::Allocate() noexcept {
  gains_.reset(new (std::nothrow) double[4 * static_cast<size_t>(kMaxFrames)]);
  fade_[0] = fade_[1] = Fade{};
  cycle_.reset(new (std::nothrow) double[2 * static_cast<size_t>(kCycleFrames)]);
  cycle_period = cycle_fade_len = 0;
  cycle_ok = false;
}

namespace {

// Whether gains (ga, gb) are the step after entry k of the tables.
bool Follows(const double* table_a, const double* table_b, int k, double sa, double sb,
             double ga, double gb) noexcept {
  double a = table_a[k], b = table_b[k], unused_a, unused_b;
  FadeGains(a, b, sa, sb, &unused_a, &unused_b, 1);
  return a == ga && b == gb;
}

// FadeGains through the cache: frames from fade frame j on, the gains now
// at (ga, gb).
void CachedFadeGains(FadeCache::Fade& f, double* table_a, double* table_b, int j, double& ga,
                     double& gb, double sa, double sb, double* __restrict to_a,
                     double* __restrict to_b, int span) noexcept {
  constexpr int kMax = FadeCache::kMaxFrames;
  const bool same_steps = f.step_a == sa && f.step_b == sb;
  int done = 0;
  if (same_steps && j >= f.from && j < f.to && table_a[j] == ga && table_b[j] == gb) {
    // Where the fade stands at a known entry, the rest follows from it.
    done = f.to - j < span ? f.to - j : span;
    std::memcpy(to_a, table_a + j, sizeof(double) * static_cast<size_t>(done));
    std::memcpy(to_b, table_b + j, sizeof(double) * static_cast<size_t>(done));
    if (j + done < f.to) {
      ga = table_a[j + done];
      gb = table_b[j + done];
      return;
    }
    // The gains after the last known entry.
    ga = table_a[f.to - 1];
    gb = table_b[f.to - 1];
    double unused_a, unused_b;
    FadeGains(ga, gb, sa, sb, &unused_a, &unused_b, 1);
  } else if (!same_steps || j != f.to || f.to <= f.from || !Follows(table_a, table_b, f.to - 1, sa, sb, ga, gb)) {
    // A fade not met before (or met elsewhere): keep it from here. (Where
    // the gains now follow the last entry, the fade goes on from there.)
    f.step_a = sa;
    f.step_b = sb;
    f.from = f.to = j < kMax ? j : kMax;
  }
  const int rest = span - done;
  if (rest <= 0) return;
  FadeGains(ga, gb, sa, sb, to_a + done, to_b + done, rest);
  const int at = j + done;  // == f.to when the table reaches here
  if (at == f.to && at < kMax) {
    const int keep = kMax - at < rest ? kMax - at : rest;
    std::memcpy(table_a + at, to_a + done, sizeof(double) * static_cast<size_t>(keep));
    std::memcpy(table_b + at, to_b + done, sizeof(double) * static_cast<size_t>(keep));
    f.to = at + keep;
  }
}

}  // namespace

bool DelayTaps::Plan(const DelayLine& lead, int n, FadeCache* fades) noexcept {
  n_ = 0;
  cycle_ = nullptr;
  if (n <= 0 || n > kMaxFrames || lead.length <= 0 || !lead.storage) return false;
  length_ = lead.length;
  fade_set_ = lead.fade_set;
  target_ = lead.target;
  smooth_coef_ = lead.smooth_coef;
  smooth_rest_ = lead.smooth_rest;
  // Reads may not reach back past what the run itself is about to write,
  // nor forward into the frame's own write: 1 <= delay <= length - n.
  const int limit = length_ - n;
  const int target = target_;
  const double rest_target = smooth_rest_ * static_cast<double>(target);
  Control c = ControlOf(lead);
  auto fits = [limit](int d) { return d >= 1 && d <= limit; };
  if (!fits(c.delay_a) || !fits(c.delay_b)) {
    // A tap may still be at its start (delay 0): fine if a new delay
    // replaces it in the first frame.
    if (c.counter != 0) return false;
  }
  at_[0] = c;
  // The smoothed delay reaches a fixed point, after which it never moves
  // (a settled line is usually there before the plan starts).
  bool settled = smooth_coef_ * c.smoothed + rest_target == c.smoothed;
  if (settled && fades && fades->cycle_ && PlanOnCycle(*fades, c, n)) {
    Seal(lead, n);
    return true;
  }
  segments_ = 0;
  Segment seg{0, c.delay_a, c.delay_b};
  int i = 0;
  while (i < n) {
    if (c.counter == 0) {
      // A frame that takes a new delay, as DelayLine::Process and Read take
      // it (the requested delay only matters in these).
      if (!settled) {
        const double s = smooth_coef_ * c.smoothed + rest_target;
        settled = s == c.smoothed;
        c.smoothed = s;
      }
      c.fade_len = fade_set_;
      {
        const int whole = static_cast<int>(c.smoothed);
        int d = (whole - target > 1 || target - whole > 1) ? whole : target;
        if (d == 0) d = 1;
        c.toggle ^= 1;
        c.period = d;
        c.fade_len = d < fade_set_ ? d : fade_set_;
        if (c.fade_len < 1) c.fade_len = 1;
        const double step = 1.0 / static_cast<double>(c.fade_len);
        if (c.toggle == 1) {
          c.delay_b = d;
          c.step_b = step;
          c.step_a = -step;
        } else {
          c.delay_a = d;
          c.step_a = step;
          c.step_b = -step;
        }
        if (!fits(c.delay_a) || !fits(c.delay_b)) return false;
        if (c.delay_a != seg.delay_a || c.delay_b != seg.delay_b) {
          if (i > 0) {
            seg.end = i;
            segment_[segments_++] = seg;
          }
          seg.delay_a = c.delay_a;
          seg.delay_b = c.delay_b;
        }
      }
      if (++c.counter >= c.period) c.counter = 0;
      gain_a_[i] = c.gain_a;
      gain_b_[i] = c.gain_b;
      c.gain_a = Clamp01(c.gain_a + c.step_a);
      c.gain_b = Clamp01(c.gain_b + c.step_b);
      if (++i % kStride == 0) at_[i / kStride] = c;
      continue;
    }

    // Up to the next new delay (or the end) only the counter, the gains
    // and the smoothed delay move. Once the smoothed delay has settled, the
    // snapshots inside the span follow from the gains (below), so the gains
    // go in one stretch; before, a span also ends at the next snapshot.
    int span = c.period - c.counter;  // the counter wraps to 0 in its last frame
    const int next_stop = (i / kStride + 1) * kStride;
    if (span > n - i) span = n - i;
    const bool whole = settled;
    if (!whole && span > next_stop - i) span = next_stop - i;
    const Control start = c;
    if (!settled && span > 0) {
      double s = c.smoothed, before = s;
      for (int k = 0; k < span; ++k) {
        before = s;
        s = smooth_coef_ * s + rest_target;
      }
      settled = s == before;  // a fixed point: it never moves again
      c.smoothed = s;
    }
    double ga = c.gain_a, gb = c.gain_b;
    const double sa = c.step_a, sb = c.step_b;
    if (Clamp01(ga + sa) == ga && Clamp01(gb + sb) == gb) {
      for (int k = i; k < i + span; ++k) gain_a_[k] = ga;
      for (int k = i; k < i + span; ++k) gain_b_[k] = gb;
    } else if (fades && fades->gains_) {
      const int which = sa > 0.0 ? 0 : 1;
      double* const table = fades->gains_.get() + 2 * which * FadeCache::kMaxFrames;
      CachedFadeGains(fades->fade_[which], table, table + FadeCache::kMaxFrames, c.counter, ga,
                      gb, sa, sb, gain_a_ + i, gain_b_ + i, span);
      c.gain_a = ga;
      c.gain_b = gb;
    } else {
      FadeGains(ga, gb, sa, sb, gain_a_ + i, gain_b_ + i, span);
      c.gain_a = ga;
      c.gain_b = gb;
    }
    c.counter += span;
    if (c.counter >= c.period) c.counter = 0;
    c.fade_len = fade_set_;
    // The snapshots the span passes: its frames so far taken (counter, the
    // gains stored for the frame, the cross-fade length of a frame that
    // takes no new delay).
    for (int b = next_stop; whole && b < i + span; b += kStride) {
      Control& at = at_[b / kStride];
      at = start;
      at.counter = start.counter + (b - i);
      at.gain_a = gain_a_[b];
      at.gain_b = gain_b_[b];
      at.fade_len = fade_set_;
    }
    i += span;
    if (i % kStride == 0) at_[i / kStride] = c;
  }
  seg.end = n;
  segment_[segments_++] = seg;
  at_[(n + kStride - 1) / kStride] = c;
  Seal(lead, n);
  return true;
}

void DelayTaps::Seal(const DelayLine& lead, int n) noexcept {
  reach_ = 0;
  for (int k = 0; k < segments_; ++k) {
    if (segment_[k].delay_a > reach_) reach_ = segment_[k].delay_a;
    if (segment_[k].delay_b > reach_) reach_ = segment_[k].delay_b;
  }
  n_ = n;
  static std::atomic<std::uint64_t> stamps{0};
  stamp_ = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
  lead_stamp_ = lead.plan_stamp;
  lead_frame_ = lead.plan_frame;
}

namespace {

bool SameBits(double x, double y) noexcept {
  std::uint64_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return bx == by;
}

// A settled line's fade state as DelayLine::Read moves it, with every new
// delay `period` frames long and faded over `fade_len` frames.
struct CycleState {
  int toggle, counter;
  double gain_a, gain_b, step_a, step_b;
};

// One frame of Read: the frame's gains into *to_a and *to_b, then the step.
inline void CycleFrame(CycleState& s, int period, double step, double* to_a,
                       double* to_b) noexcept {
  if (s.counter == 0) {
    s.toggle ^= 1;
    s.step_a = s.toggle == 1 ? -step : step;
    s.step_b = s.toggle == 1 ? step : -step;
  }
  if (++s.counter >= period) s.counter = 0;
  *to_a = s.gain_a;
  *to_b = s.gain_b;
  s.gain_a = Clamp01(s.gain_a + s.step_a);
  s.gain_b = Clamp01(s.gain_b + s.step_b);
}

// The cycle of a settled line from state s on: frame by frame to the start
// of a fade towards tap B, then whole cycles until one ends with the gains
// it started with (from then on every cycle is that one). False where none
// does within a few.
bool FindCycle(double* table_a, double* table_b, CycleState s, int period,
               int fade_len) noexcept {
  const double step = 1.0 / static_cast<double>(fade_len);
  const int cycle = 2 * period;
  double unused_a, unused_b;
  for (int k = 0; k < cycle && !(s.counter == 0 && s.toggle == 0); ++k)
    CycleFrame(s, period, step, &unused_a, &unused_b);
  if (s.counter != 0 || s.toggle != 0) return false;
  for (int round = 0; round < 8; ++round) {
    const double start_a = s.gain_a, start_b = s.gain_b;
    for (int k = 0; k < cycle; ++k) CycleFrame(s, period, step, table_a + k, table_b + k);
    if (SameBits(s.gain_a, start_a) && SameBits(s.gain_b, start_b)) {
      for (int k = cycle; k < FadeCache::kCycleFrames; ++k) {
        table_a[k] = table_a[k - cycle];
        table_b[k] = table_b[k - cycle];
      }
      return true;
    }
  }
  return false;
}

}  // namespace

bool DelayTaps::PlanOnCycle(FadeCache& fades, const Control& c, int n) noexcept {
  // Every frame that takes a new delay takes this one (as in Plan).
  const int target = target_;
  const int whole = static_cast<int>(c.smoothed);
  int d = (whole - target > 1 || target - whole > 1) ? whole : target;
  if (d == 0) d = 1;
  if (d < 1 || d > FadeCache::kMaxCyclePeriod || d > length_ - n) return false;
  // Both taps there already, and the counter within its period.
  if (c.delay_a != d || c.delay_b != d || c.period != d || c.counter < 0 || c.counter >= d ||
      (c.toggle != 0 && c.toggle != 1))
    return false;
  int fade_len = d < fade_set_ ? d : fade_set_;
  if (fade_len < 1) fade_len = 1;
  const double step = 1.0 / static_cast<double>(fade_len);
  // The fade of the first frame: the other one where it takes a new delay
  // (which sets the steps), else the steps must be that fade's.
  const int fade = c.counter == 0 ? c.toggle ^ 1 : c.toggle;
  if (c.counter != 0 && (fade == 1 ? !(c.step_b == step && c.step_a == -step)
                                   : !(c.step_a == step && c.step_b == -step)))
    return false;
  double* const table_a = fades.cycle_.get();
  double* const table_b = table_a + FadeCache::kCycleFrames;
  if (fades.cycle_period != d || fades.cycle_fade_len != fade_len) {
    // A new cycle: sought once, from this state.
    fades.cycle_period = d;
    fades.cycle_fade_len = fade_len;
    fades.cycle_ok =
        FindCycle(table_a, table_b,
                  CycleState{c.toggle, c.counter, c.gain_a, c.gain_b, c.step_a, c.step_b}, d,
                  fade_len);
  }
  if (!fades.cycle_ok) return false;
  const int phase = (fade == 1 ? 0 : d) + c.counter;
  if (!SameBits(table_a[phase], c.gain_a) || !SameBits(table_b[phase], c.gain_b)) return false;

  // On the cycle: its frames from `phase` on are the plan's, and so are the
  // states between them (the state before cycle frame k follows from k).
  cycle_ = table_a + phase;
  segments_ = 1;
  segment_[0] = Segment{n, d, d};
  // The state before plan frame k (k >= 1), `last` the cycle frame of
  // plan frame k - 1, wrapped to the cycle.
  const int cycle = 2 * d;
  auto state_before = [&](int k, int last) {
    const int last_fade = last < d ? 1 : 0;
    const int last_counter = last < d ? last : last - d;
    Control s = c;
    s.counter = last_counter + 1 < d ? last_counter + 1 : 0;
    s.toggle = last_fade;
    s.fade_len = last_counter == 0 ? fade_len : fade_set_;
    s.step_a = last_fade == 1 ? -step : step;
    s.step_b = last_fade == 1 ? step : -step;
    s.gain_a = table_a[phase + k];
    s.gain_b = table_b[phase + k];
    return s;
  };
  // The snapshots, stepping through the cycle without dividing (but for
  // cycles shorter than a stride).
  int last = phase + kStride - 1;
  for (int k = kStride; k <= n; k += kStride, last += kStride) {
    if (last >= cycle) last = cycle > kStride ? last - cycle : last % cycle;
    at_[k / kStride] = state_before(k, last);
  }
  at_[(n + kStride - 1) / kStride] = state_before(n, (phase + n - 1) % cycle);
  return true;
}

bool DelayTaps::Fits(const DelayLine& l, int from) const noexcept {
  if (n_ <= 0 || from < 0 || from >= n_ || from % kStride != 0 || !l.storage) return false;
  // A line this plan left at `from`, or one left where the lead was when it
  // was planned, holds the state the plan has there; its constants were
  // compared when it was stamped and change only with Start, which clears
  // the stamp. The requested delay is the settings'.
  if (l.plan_stamp != 0 && l.target == target_ &&
      ((l.plan_stamp == stamp_ && l.plan_frame == from) ||
       (from == 0 && l.plan_stamp == lead_stamp_ && l.plan_frame == lead_frame_)))
    return true;
  if (l.length != length_ || l.fade_set != fade_set_ || l.target != target_ ||
      l.smooth_coef != smooth_coef_ || l.smooth_rest != smooth_rest_)
    return false;
  return Same(ControlOf(l), at_[from / kStride]);
}

bool DelayTaps::SameReads(const DelayLine& x, const DelayLine& y, int from,
                          int count) const noexcept {
  if (count < 0) count = n_ - from;
  const int to = from + count;
  const int length = x.length;
  if (y.length != length || !x.storage || !y.storage) return false;
  const double* const rx = x.storage.get();
  const double* const ry = y.storage.get();
  // x's lazy samples are y's (its latest lazy_run, in y's ring).
  const int lazy = x.lazy_run > 0 && x.lazy_mark == y.written ? x.lazy_run : 0;
  // Ring samples [pos, pos + len) of both lines, from their own write
  // positions, across the wrap.
  auto same = [&](int back, int len) {
    if (back <= lazy) return true;
    if (len > back - lazy) len = back - lazy;
    int px = x.write_pos - back, py = y.write_pos - back;
    if (px < 0) px += length;
    if (py < 0) py += length;
    while (len > 0) {
      int run = len;
      if (run > length - px) run = length - px;
      if (run > length - py) run = length - py;
      if (std::memcmp(rx + px, ry + py, sizeof(double) * static_cast<size_t>(run)) != 0)
        return false;
      len -= run;
      px = px + run == length ? 0 : px + run;
      py = py + run == length ? 0 : py + run;
    }
    return true;
  };
  for (int s = 0, seg_from = 0; s < segments_ && seg_from < to; seg_from = segment_[s++].end) {
    const Segment& seg = segment_[s];
    if (seg.end <= from) continue;
    // Frame from + j reads `delay` samples back from its own write: before
    // the run's writes while j < delay.
    const int j0 = (seg_from > from ? seg_from : from) - from;
    const int j1 = (seg.end < to ? seg.end : to) - from;
    for (const int delay : {seg.delay_a, seg.delay_b}) {
      const int end = j1 < delay ? j1 : delay;
      if (end > j0 && !same(delay - j0, end - j0)) return false;
      if (seg.delay_b == seg.delay_a) break;
    }
  }
  return true;
}

bool DelayTaps::ApplyTwins(DelayLine& main, DelayLine& twin, const double* x, double* y,
                           double* twin_y, int from, int count) const noexcept {
  if (count < 0) count = n_ - from;
  const int length = main.length;
  // The twin's samples that match main's: its run, while neither line has
  // been written otherwise since (any other write of the twin clears it).
  const int run = twin.mirror_mark == main.written && twin.write_pos == main.write_pos &&
                          twin.length == length
                      ? twin.mirror_run
                      : 0;
  // No read reaches back further than the plan's longest delay. (A parted
  // twin's borrowed samples are main's at the same places: where its own
  // ring differs there, SameReads only errs towards the twin reading for
  // itself.)
  const bool same = run >= reach_ || SameReads(twin, main, from, count);
  if (same && twin.write_pos == main.write_pos && twin.length == length &&
      (twin.lazy_run == 0 || twin.lazy_mark == main.written)) {
    // The twin's samples stay in main's ring, where the same places hold
    // them: main runs first, so the twin's last tap is there to read (y may
    // be x: the zeros are counted first).
    const int zeros = x ? TrailingZeros(x, count) : count;
    Apply(main, x, y, from, count);
    FollowRun(twin, main, zeros, count, from + count, DelayBAt(from + count));
  } else {
    twin.Part(main);
    Apply(twin, x, same ? nullptr : twin_y, from, count);
    Apply(main, x, y, from, count);
  }
  twin.mirror_run = run < length - count ? run + count : length;
  twin.mirror_mark = main.written;
  return same;
}

bool DelayTaps::StraightRun(const DelayLine& main0, const DelayLine& main1,
                            const DelayLine& twin0, const DelayLine& twin1, int zeros0,
                            int zeros1, int from, int count, Straight& at) const noexcept {
  if (n_ <= 0 || count < 1 || from < 0 || count > n_ - from) return false;
  const int length = main0.length, wp = main0.write_pos;
  for (const DelayLine* line : {&main0, &main1, &twin0, &twin1})
    if (!line->storage || line->length != length || line->write_pos != wp) return false;
  // Apply leaves a ring that holds nothing but +0 alone when fed +0.
  if (zeros0 == count && (main0.zero_run >= length || twin0.zero_run >= length)) return false;
  if (zeros1 == count && (main1.zero_run >= length || twin1.zero_run >= length)) return false;
  // As ApplyTwins: the twins' reads are main's.
  if (twin0.mirror_mark != main0.written || twin0.mirror_run < reach_ ||
      twin1.mirror_mark != main1.written || twin1.mirror_run < reach_)
    return false;
  // One segment over the run, and no wrap.
  int s = 0;
  while (s < segments_ && segment_[s].end <= from) ++s;
  if (s == segments_ || segment_[s].end < from + count) return false;
  const Segment& seg = segment_[s];
  if (wp + count > length || wp < seg.delay_a || wp < seg.delay_b) return false;
  at = Straight{wp, wp - seg.delay_a, wp - seg.delay_b, seg.delay_b};
  return true;
}

bool DelayTaps::ApplyShadow(DelayLine& line, const DelayLine& other, double guard,
                            const double* x, int from, int count) const noexcept {
  if (count < 0) count = n_ - from;
  const int length = line.length;
  if (!x || !other.storage || other.length != length || other.write_pos != line.write_pos ||
      other.written != line.written)
    return false;
  // One guard for every shadowed sample the line still reads.
  if (line.shadow_guard != guard && (line.shadow_run > 0 || line.borrow_guarded)) return false;
  if (line.shadow_run > 0 && line.shadow_line != &other) return false;
  double* const ring = line.storage.get();
  const int wp = line.write_pos;
  // A ring of nothing but +0 holds what the line keeps of more +0 already.
  if (line.zero_run < length || !AllPlusZero(x, count)) {
    const int first = count < length - wp ? count : length - wp;
    KeepOwn(x, ring + wp, first, guard);
    if (count > first) KeepOwn(x + first, ring, count - first, guard);
  }
  CountZeros(line, TrailingZeros(x, count), count);
  // The last tap read: a sample of this run, or an older one wherever the
  // line holds it (the other line has taken those).
  const int to = from + count;
  const int last_b = DelayBAt(to);
  const std::int64_t last = line.written + count - 1 - last_b;
  const double last_tap = last >= line.written ? x[last - line.written] : line.SampleAt(last);
  line.shadow_line = &other;
  line.shadow_guard = guard;
  line.shadow_run = line.shadow_run < length - count ? line.shadow_run + count : length;
  FinishRunWith(line, count, to, last_tap);
  return true;
}

void DelayTaps::Apply(DelayLine& line, const double* x, double* y, int from,
                      int count) const noexcept {
  ApplyWith<false>(line, x, y, from, count);
}

void DelayTaps::ApplyAdding(DelayLine& line, const double* x, double* to, int from,
                            int count) const noexcept {
  ApplyWith<true>(line, x, to, from, count);
}

void DelayTaps::ApplyPair(DelayLine& line0, DelayLine& line1, const double* x0, const double* x1,
                          double* y0, double* y1, int from, int count) const noexcept {
  if (PairWith<false>(line0, line1, x0, x1, y0, y1, from, count)) return;
  Apply(line0, x0, y0, from, count);
  Apply(line1, x1, y1, from, count);
}

void DelayTaps::ApplyPairAdding(DelayLine& line0, DelayLine& line1, const double* x0,
                                const double* x1, double* to0, double* to1, int from,
                                int count) const noexcept {
  if (PairWith<true>(line0, line1, x0, x1, to0, to1, from, count)) return;
  ApplyAdding(line0, x0, to0, from, count);
  ApplyAdding(line1, x1, to1, from, count);
}

template <bool kAdd>
bool DelayTaps::PairWith(DelayLine& line0, DelayLine& line1, const double* x0, const double* x1,
                         double* y0, double* y1, int from, int count) const noexcept {
  if (count < 0) count = n_ - from;
  if (n_ <= 0 || count < 1 || from < 0 || count > n_ - from) return false;
  if (!x0 || !x1 || !y0 || !y1 || y0 == y1) return false;
  const int length = line0.length, wp = line0.write_pos;
  // Lines that read only their own rings and take every write.
  for (const DelayLine* line : {&line0, &line1})
    if (!line->storage || line->length != length || line->write_pos != wp || line->shadow_run > 0 ||
        line->Borrows())
      return false;
  const int zeros0 = TrailingZeros(x0, count), zeros1 = TrailingZeros(x1, count);
  // Apply leaves a ring that holds nothing but +0 alone when fed +0.
  if (zeros0 == count && line0.zero_run >= length) return false;
  if (zeros1 == count && line1.zero_run >= length) return false;
  // One segment over the run, and no wrap.
  int s = 0;
  while (s < segments_ && segment_[s].end <= from) ++s;
  if (s == segments_ || segment_[s].end < from + count) return false;
  const Segment& seg = segment_[s];
  if (wp + count > length || wp < seg.delay_a || wp < seg.delay_b) return false;
  double* const r0 = line0.storage.get();
  double* const r1 = line1.storage.get();
  // Every write first, as Apply.
  std::memcpy(r0 + wp, x0, sizeof(double) * static_cast<size_t>(count));
  std::memcpy(r1 + wp, x1, sizeof(double) * static_cast<size_t>(count));
  if (wp + 2 * count <= length)
    for (int i = 0; i < count; i += 8)
      for (double* ring : {r0, r1}) __builtin_prefetch(ring + wp + count + i, 1);
  const int pa = wp - seg.delay_a, pb = wp - seg.delay_b;
  MixPair<kAdd>(r0 + pa, r0 + pb, r1 + pa, r1 + pb, GainsA() + from, GainsB() + from, y0, y1,
                count);
  CountZeros(line0, zeros0, count);
  CountZeros(line1, zeros1, count);
  const int to = from + count;
  FinishRun(line0, count, to, seg.delay_b, r0);
  FinishRun(line1, count, to, seg.delay_b, r1);
  return true;
}

template <bool kAdd>
void DelayTaps::ApplyWith(DelayLine& line, const double* x, double* y, int from,
                          int count) const noexcept {
  if (count < 0) count = n_ - from;
  line.PartShadow();
  const int to = from + count;
  const int length = line.length;
  double* const ring = line.storage.get();
  const int wp = line.write_pos;  // the ring position of frame `from`
  // Every write first: the plan keeps each read clear of the frames written
  // after it, so the reads then see what they would have seen frame by frame.
  // Silence into a silent ring (a line that only moves on while its feature
  // is off) changes nothing.
  const int first = count < length - wp ? count : length - wp;
  if (!x) {
    if (line.zero_run < length) {
      std::memset(ring + wp, 0, sizeof(double) * static_cast<size_t>(first));
      if (count > first) std::memset(ring, 0, sizeof(double) * static_cast<size_t>(count - first));
      line.zero_run = line.zero_run < length - count ? line.zero_run + count : length;
    }
  } else if (line.zero_run < length || !AllPlusZero(x, count)) {
    std::memcpy(ring + wp, x, sizeof(double) * static_cast<size_t>(first));
    if (count > first)
      std::memcpy(ring, x + first, sizeof(double) * static_cast<size_t>(count - first));
    CountZeros(line, TrailingZeros(x, count), count);
    // The ring is far larger than the caches: fetch the lines the next run
    // writes now, so its writes do not wait on them.
    if (wp + 2 * count <= length)
      for (int i = 0; i < count; i += 8) __builtin_prefetch(ring + wp + count + i, 1);
  }

  auto wrap = [length](int pos) {
    return pos < 0 ? pos + length : (pos >= length ? pos - length : pos);
  };
  // A parted twin reads the samples it borrows from its main line's ring.
  const bool borrows = line.Borrows();
  const std::int64_t written = line.written;  // the count of frame `from`'s sample
  auto ring_for = [&line, ring, borrows](std::int64_t sample, int& run) -> const double* {
    if (!borrows) return ring;
    if (sample < line.borrow_from) {
      if (run > line.borrow_from - sample) run = static_cast<int>(line.borrow_from - sample);
      return ring;
    }
    if (sample < line.borrow_to) {
      if (run > line.borrow_to - sample) run = static_cast<int>(line.borrow_to - sample);
      return line.borrow_line->storage.get();
    }
    return ring;
  };
  int last_b = 0;  // tap B's delay in the last frame
  const double* const gains_a = GainsA();
  const double* const gains_b = GainsB();
  for (int s = 0, seg_from = 0; s < segments_ && seg_from < to; seg_from = segment_[s++].end) {
    const Segment& seg = segment_[s];
    if (seg.end <= from) continue;
    last_b = seg.delay_b;
    if (!y) continue;
    for (int i = seg_from > from ? seg_from : from, end = seg.end < to ? seg.end : to; i < end;) {
      const int pa = wrap(wp + (i - from) - seg.delay_a);
      const int pb = wrap(wp + (i - from) - seg.delay_b);
      int run = end - i;
      if (run > length - pa) run = length - pa;
      if (run > length - pb) run = length - pb;
      const double* const ring_a = ring_for(written + (i - from) - seg.delay_a, run);
      const double* const ring_b = ring_for(written + (i - from) - seg.delay_b, run);
      if (line.borrow_guarded && (ring_a != ring || ring_b != ring)) {
        MixShadowedTaps<kAdd>(ring_a + pa, ring + pa, ring_b + pb, ring + pb, gains_a + i,
                              gains_b + i, y + (i - from), run, line.shadow_guard);
      } else {
        MixTaps<kAdd>(ring_a + pa, ring_b + pb, gains_a + i, gains_b + i, y + (i - from), run);
      }
      i += run;
    }
  }
  if (!borrows) {
    FinishRun(line, count, to, last_b, ring);
    return;
  }
  FinishRunWith(line, count, to, line.SampleAt(written + count - 1 - last_b));
  if (!line.Borrows()) {
    // Its own writes have passed every borrowed sample.
    line.borrow_line = nullptr;
    line.borrow_from = line.borrow_to = 0;
    line.borrow_guarded = false;
  }
}

}  // namespace kolvane
