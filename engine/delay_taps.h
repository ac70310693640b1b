// A run of frames of DelayLine::Process for several lines at once. What a
// line does besides storing and reading samples (the smoothing of the
// requested delay, the taps' delays and their cross-fade gains) never depends
// on the audio, so lines in the same control state (the look-ahead lines all
// are, as they start and run together) share one plan: the tap delays and
// gains of every frame, worked out once. Each line then writes its whole run
// into the ring and reads its taps as two streams, which vectorises.
// Bit-identical to calling Process frame by frame on each line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/delay_line.h"

namespace kolvane {

// The gains of whole cross-fades, kept from plan to plan. A settled line
// takes the same delay again at the end of every fade and so repeats the
// same two fades (one towards each tap) for as long as it runs: after the
// first of each, a plan copies their gains instead of summing them again
// frame by frame. Entries are only ever the sums themselves, and are used
// where the fade stands at one of them with the same steps, so the result
// is the same bits either way.
class FadeCache {
 public:
  static constexpr int kMaxFrames = 8192;  // fade frames kept; longer fades are summed

  // Prepare time: allocates. Until then (or when that fails) plans sum
  // every fade.
  void Allocate() noexcept;

  // One fade's steps and the fade frames whose gains are kept.
  struct Fade {
    double step_a = 0.0, step_b = 0.0;
    int from = 0, to = 0;
  };

  // A settled line's whole cycle of both fades, kept for periods up to
  // this: a plan on it reads its gains here in place, one unbroken stretch.
  static constexpr int kMaxCyclePeriod = 4096;
  // Frames kept of a cycle: two periods, then the first plan's worth of
  // them again, so that a plan starting anywhere in the cycle reads on
  // without a wrap (and one more for the gains after the plan's last frame).
  static constexpr int kCycleFrames = 2 * kMaxCyclePeriod + 512 + 1;

 private:
  friend class DelayTaps;
  Fade fade_[2];                     // fading towards tap A, towards tap B
  std::unique_ptr<double[]> gains_;  // [fade][tap][kMaxFrames]
  // The cycle of a line whose delay is `period` and fade `fade_len` frames:
  // frame k of the fade towards tap B, then frame k of the fade towards A
  // at period + k; `cycle_ok` where those gains repeat, else the cycle is
  // not sought again for the same period and fade.
  int cycle_period = 0, cycle_fade_len = 0;
  bool cycle_ok = false;
  std::unique_ptr<double[]> cycle_;  // [tap][kCycleFrames]
};

class DelayTaps {
 public:
  static constexpr int kMaxFrames = 512;  // the engine's run
  // A plan can also be applied in parts that start at multiples of this.
  static constexpr int kStride = 64;

  // Audio thread: plans n frames (at most kMaxFrames) from the state of
  // `lead`, which it does not change. False when the run cannot take the
  // block form (the line is not started, a tap reads less than one frame back
  // or so far back that the run's own writes would reach it, or n is out of
  // range): the caller then runs Process frame by frame.
  // `fades`, when given, holds the fades' gains across plans (one cache per
  // run of plans on the audio thread). The plan may then read its gains in
  // the cache: it holds until the next plan made with the same cache.
  bool Plan(const DelayLine& lead, int n, FadeCache* fades = nullptr) noexcept;

  // Whether `line` is in the control state the plan has at frame `from`
  // (0 or a multiple of kStride below Frames()): same length, target,
  // smoothing, taps, gains and counters, so Apply gives it the frames
  // Process would. A line this plan or the lead's last one left in place
  // (its stamp) is known to be, without comparing.
  bool Fits(const DelayLine& line, int from = 0) const noexcept;

  // Audio thread: frames from .. from + count - 1 of the plan on a line that
  // Fits at `from`; from + count is Frames() or a multiple of kStride (the
  // default: the whole plan). y[i] is what the i-th Process(x[i]) returns.
  // y may be null when the caller only needs the line to move on (its state
  // and ring end exactly as after the Process calls). x and y must not
  // overlap the line's storage; y may be x. A null x is silence (+0).
  void Apply(DelayLine& line, const double* x, double* y, int from = 0,
             int count = -1) const noexcept;

  // Audio thread: Apply with its output added to `to`: to[i] = to[i] + y[i],
  // in one pass with the reads (to must not be null).
  void ApplyAdding(DelayLine& line, const double* x, double* to, int from = 0,
                   int count = -1) const noexcept;

  // Audio thread: Apply of x0 to line0 and x1 to line1 (both fitting at
  // `from`), in one pass where both rings take the run at the same place
  // without a wrap and read only themselves (else one Apply after the
  // other). y0 and y1 must not be null; y0 may be x0, y1 x1.
  void ApplyPair(DelayLine& line0, DelayLine& line1, const double* x0, const double* x1, double* y0,
                 double* y1, int from = 0, int count = -1) const noexcept;
  // The same with ApplyAdding.
  void ApplyPairAdding(DelayLine& line0, DelayLine& line1, const double* x0, const double* x1,
                       double* to0, double* to1, int from = 0, int count = -1) const noexcept;

  // Audio thread: Apply of x to `line` (which fits at `from`) with no
  // output, leaving it shadowing `other` (see DelayLine::shadow_run): only
  // the samples whose guarded value may be `guard` go into its ring. The
  // caller vouches that `other` takes the same frames right after, guarded
  // with `guard`. False, with nothing done, unless both lines share ring
  // length, position and count and the line shadows nothing else (Apply
  // then, which parts it).
  bool ApplyShadow(DelayLine& line, const DelayLine& other, double guard, const double* x,
                   int from = 0, int count = -1) const noexcept;

  // Whether lines x and y, both fitting at `from` and about to be fed the
  // same frames, read the same samples in frames from .. from + count - 1:
  // every sample the plan's taps reach that was written before the run has
  // the same bits in both rings (those of the run itself are the same
  // frames). Apply then gives both lines the same output. x may be a lazy
  // twin of y.
  bool SameReads(const DelayLine& x, const DelayLine& y, int from = 0,
                 int count = -1) const noexcept;

  // Audio thread: Apply of x to two lines that both fit at `from` (x may be
  // y). The twin's output goes to twin_y unless it is main's, which is the
  // case when the twin reads what main reads (the lines have had the same
  // frames for longer than the longest delay, or SameReads): then it is not
  // computed and the result is true, and where the two share ring positions
  // the twin does not store the run either (it is left lazy: see
  // DelayLine::lazy_run). A lazy twin and its main line go only through
  // ApplyTwins and ApplyTwinPairs until the twin parts (DelayLine::Part,
  // before an Apply of its own) or settles (DelayLine::SettleFrom, before
  // Process); ApplyTwins parts it itself where it must.
  bool ApplyTwins(DelayLine& main, DelayLine& twin, const double* x, double* y, double* twin_y,
                  int from, int count) const noexcept;

  // Audio thread: ApplyTwins for a stereo pair at once: x0 into main0 and
  // twin0, x1 into main1 and twin1, y0 and y1 what the main lines give (y0
  // may be x0, y1 x1; the twins' output is main's, and the twins are left
  // lazy: only the main rings take the run's writes). Taken only where all
  // four lines fit at `from`, share one ring position and length, all four
  // rings would take the run's writes, the twins are known to hold what
  // their main lines hold as far back as the plan reads, and no write or
  // read of the run crosses the rings' end; else false, with nothing done
  // (ApplyTwins then).
  // after(i, y0[i], y1[i]) runs for each frame in the same loop as the
  // reads (for what the caller derives from the delayed frames); it must not
  // touch the lines. Inline, so its loops take the caller's build.
  template <class After>
  [[gnu::always_inline]] inline bool ApplyTwinPairs(DelayLine& main0, DelayLine& main1,
                                                    DelayLine& twin0, DelayLine& twin1,
                                                    const double* x0, const double* x1,
                                                    double* y0, double* y1, int from, int count,
                                                    After&& after) const noexcept;
  bool ApplyTwinPairs(DelayLine& main0, DelayLine& main1, DelayLine& twin0, DelayLine& twin1,
                      const double* x0, const double* x1, double* y0, double* y1, int from,
                      int count) const noexcept {
    return ApplyTwinPairs(main0, main1, twin0, twin1, x0, x1, y0, y1, from, count,
                          [](int, double, double) {});
  }

  // Where frame i of an ApplyTwinPairs run goes and what it reads: its
  // samples into write0[i] and write1[i], its taps at a0[i], b0[i] (main
  // line 0) and a1[i], b1[i] (main line 1) with gains gain_a[i], gain_b[i].
  struct TwinRun {
    double* write0;
    double* write1;
    const double *a0, *b0, *a1, *b1, *gain_a, *gain_b;
  };
  // Audio thread: ApplyTwinPairs where the caller makes the run's samples
  // in the loop of the reads: loop(run) writes each frame's samples before
  // it reads the taps of any later frame (a tap may reach the run's own
  // earlier frames), and touches the lines no other way. zeros0 and zeros1:
  // the +0 samples the run of each main line ends with. The same
  // conditions and result as ApplyTwinPairs; loop does not run where it
  // gives false.
  template <class Loop>
  [[gnu::always_inline]] inline bool ApplyTwinPairsThrough(DelayLine& main0, DelayLine& main1,
                                                           DelayLine& twin0, DelayLine& twin1,
                                                           int zeros0, int zeros1, int from,
                                                           int count, Loop&& loop) const noexcept;

  int Frames() const noexcept { return n_; }

 private:
  static_assert(FadeCache::kCycleFrames >= 2 * FadeCache::kMaxCyclePeriod + kMaxFrames + 1,
                "a plan on a cycle reads on without a wrap");
  // The gains of every frame of the plan: its own, or a stretch of the
  // cache's cycle.
  const double* GainsA() const noexcept { return cycle_ ? cycle_ : gain_a_; }
  const double* GainsB() const noexcept {
    return cycle_ ? cycle_ + FadeCache::kCycleFrames : gain_b_;
  }
  // Apply, its reads stored (kAdd false) or added to y.
  template <bool kAdd>
  void ApplyWith(DelayLine& line, const double* x, double* y, int from, int count) const noexcept;
  // ApplyPair's pass; false, with nothing done, where it does not apply.
  template <bool kAdd>
  bool PairWith(DelayLine& line0, DelayLine& line1, const double* x0, const double* x1, double* y0,
                double* y1, int from, int count) const noexcept;
  // Where a run of ApplyTwinPairs writes and reads in the rings.
  struct Straight {
    int write, tap_a, tap_b, delay_b;
  };
  // Whether ApplyTwinPairs can take the lines (zeros0, zeros1: the inputs'
  // trailing +0 samples), and where.
  bool StraightRun(const DelayLine& main0, const DelayLine& main1, const DelayLine& twin0,
                   const DelayLine& twin1, int zeros0, int zeros1, int from, int count,
                   Straight& at) const noexcept;
  // Apply's bookkeeping of a line once the run's samples are in its ring
  // (ring position, counts, stamp, last tap, control state); delay_b is tap
  // B's delay in the run's last frame. `ring` holds the line's samples: its
  // own storage, or its main line's for a lazy twin.
  [[gnu::always_inline]] void FinishRun(DelayLine& line, int count, int to, int delay_b,
                                        const double* ring) const noexcept {
    // Tap B is always in range here, so it is the last tap read.
    int pos = line.write_pos + count - 1 - delay_b;
    if (pos < 0) pos += line.length;
    if (pos >= line.length) pos -= line.length;
    FinishRunWith(line, count, to, ring[pos]);
  }
  // The same with the last tap's value given (a line whose ring need not
  // hold it).
  [[gnu::always_inline]] void FinishRunWith(DelayLine& line, int count, int to,
                                            double last_tap) const noexcept {
    const int length = line.length;
    const int wp = line.write_pos + count;
    line.written += count;
    line.mirror_run = 0;
    line.plan_stamp = stamp_;
    line.plan_frame = to;
    line.last_tap = last_tap;
    line.write_pos = wp >= length ? wp - length : wp;
    const Control& c = at_[(to + kStride - 1) / kStride];
    line.fade_len = c.fade_len;
    line.toggle = c.toggle;
    line.counter = c.counter;
    line.delay_a = c.delay_a;
    line.delay_b = c.delay_b;
    line.period = c.period;
    line.gain_a = c.gain_a;
    line.gain_b = c.gain_b;
    line.step_a = c.step_a;
    line.step_b = c.step_b;
    line.smoothed = c.smoothed;
  }
  // A twin's bookkeeping for a run it left to its main line (already run):
  // as FinishRun, and the run is added to its lazy samples.
  void FollowRun(DelayLine& twin, const DelayLine& main, int zeros, int count, int to,
                 int delay_b) const noexcept {
    CountZeros(twin, zeros, count);
    FinishRun(twin, count, to, delay_b, main.storage.get());
    const int length = twin.length;
    twin.lazy_run = twin.lazy_run < length - count ? twin.lazy_run + count : length;
    twin.lazy_mark = main.written;
  }
  // Tap B's delay in frame to - 1 of the plan.
  int DelayBAt(int to) const noexcept {
    int s = 0;
    while (s < segments_ - 1 && segment_[s].end < to) ++s;
    return segment_[s].delay_b;
  }
  static int TrailingZeros(const double* x, int count) noexcept {
    int zeros = 0;
    while (zeros < count && DelayLine::IsPlusZero(x[count - 1 - zeros])) ++zeros;
    return zeros;
  }
  // A line's run of +0 samples after a run of `count` with `zeros` at its end.
  static void CountZeros(DelayLine& line, int zeros, int count) noexcept {
    const int length = line.length;
    if (zeros == count) zeros = line.zero_run < length - count ? line.zero_run + count : length;
    line.zero_run = zeros;
  }

  // The fields that Process changes, apart from the ring, write_pos and
  // last_tap.
  struct Control {
    int fade_len, toggle, counter, delay_a, delay_b, period;
    double gain_a, gain_b, step_a, step_b, smoothed;
  };
  static Control ControlOf(const DelayLine& line) noexcept;
  static bool Same(const Control& x, const Control& y) noexcept;
  // Plan's way for a settled line on the cache's cycle (from the lead's
  // state c, whose smoothed delay is at its fixed point); false, with the
  // plan not made, where the line is not there.
  bool PlanOnCycle(FadeCache& fades, const Control& c, int n) noexcept;
  // What every plan sets last: its length, reach and stamps.
  void Seal(const DelayLine& lead, int n) noexcept;

  // A stretch of frames over which both taps keep their delays.
  struct Segment {
    int end, delay_a, delay_b;
  };

  int n_ = 0;
  // This plan's stamp, and the lead's plan and frame when it was made:
  // lines stamped the same hold the same state (see Fits).
  std::uint64_t stamp_ = 0, lead_stamp_ = 0;
  int lead_frame_ = 0;
  int segments_ = 0;
  int reach_ = 0;  // the longest delay of any segment
  // The control state before frame k·kStride, and at the end (entry n_/kStride
  // rounded up).
  Control at_[kMaxFrames / kStride + 1]{};
  // The lead's constants, which a fitting line must share.
  int length_ = 0, fade_set_ = 0, target_ = 0;
  double smooth_coef_ = 0.0, smooth_rest_ = 0.0;
  Segment segment_[kMaxFrames];
  double gain_a_[kMaxFrames];
  double gain_b_[kMaxFrames];
  // Tap A's gain of frame 0 in the cache's cycle (tap B's a cycle table
  // further on), or null where the plan holds its own.
  const double* cycle_ = nullptr;
};

namespace delay_taps_detail {

// The main pair's ring writes of a run and the two lines' two-tap reads, as
// loops the compiler vectorises (no FMA: the per-frame read rounds the
// products). The writes go four frames at a time as whole vectors, in one
// loop: an index the compiler cannot follow keeps it from splitting the loop
// into library copies per run, whose calls cost more than the copying.
[[gnu::always_inline]] inline void WritePairs(const double* __restrict x0,
                                              const double* __restrict x1,
                                              double* __restrict main0,
                                              double* __restrict main1, int n) noexcept {
  typedef double Four __attribute__((vector_size(32)));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    asm("" : "+r"(i));
    Four u, v;
    __builtin_memcpy(&u, x0 + i, sizeof u);
    __builtin_memcpy(&v, x1 + i, sizeof v);
    __builtin_memcpy(main0 + i, &u, sizeof u);
    __builtin_memcpy(main1 + i, &v, sizeof v);
  }
  for (; i < n; ++i) {
    main0[i] = x0[i];
    main1[i] = x1[i];
  }
}

template <class After>
[[gnu::always_inline]] inline void ReadPairs(const double* __restrict a0,
                                             const double* __restrict b0,
                                             const double* __restrict a1,
                                             const double* __restrict b1,
                                             const double* __restrict ga,
                                             const double* __restrict gb, double* __restrict y0,
                                             double* __restrict y1, int n, After& after) noexcept {
  for (int i = 0; i < n; ++i) {
    const double v0 = a0[i] * ga[i] + b0[i] * gb[i];
    const double v1 = a1[i] * ga[i] + b1[i] * gb[i];
    y0[i] = v0;
    y1[i] = v1;
    after(i, v0, v1);
  }
}

}  // namespace delay_taps_detail

template <class After>
inline bool DelayTaps::ApplyTwinPairs(DelayLine& main0, DelayLine& main1, DelayLine& twin0,
                                      DelayLine& twin1, const double* x0, const double* x1,
                                      double* y0, double* y1, int from, int count,
                                      After&& after) const noexcept {
  // Every write first: the plan keeps each read clear of the frames written
  // after it. y may be x, so the reads follow the writes.
  return ApplyTwinPairsThrough(
      main0, main1, twin0, twin1, TrailingZeros(x0, count), TrailingZeros(x1, count), from, count,
      [&](const TwinRun& run) __attribute__((always_inline)) {
        delay_taps_detail::WritePairs(x0, x1, run.write0, run.write1, count);
        delay_taps_detail::ReadPairs(run.a0, run.b0, run.a1, run.b1, run.gain_a, run.gain_b, y0,
                                     y1, count, after);
      });
}

template <class Loop>
inline bool DelayTaps::ApplyTwinPairsThrough(DelayLine& main0, DelayLine& main1, DelayLine& twin0,
                                             DelayLine& twin1, int zeros0, int zeros1, int from,
                                             int count, Loop&& loop) const noexcept {
  Straight at;
  if (!StraightRun(main0, main1, twin0, twin1, zeros0, zeros1, from, count, at)) return false;
  double* const r0 = main0.storage.get();
  double* const r1 = main1.storage.get();
  // The rings are far larger than the caches: fetch the lines the next run
  // writes now, so its writes do not wait on them.
  const int ahead = at.write + 2 * count <= main0.length ? count : 0;
  for (int i = 0; i < ahead; i += 8)
    for (double* ring : {r0, r1}) __builtin_prefetch(ring + at.write + count + i, 1);
  // The twins hold what their main lines hold: they leave the run to them.
  loop(TwinRun{r0 + at.write, r1 + at.write, r0 + at.tap_a, r0 + at.tap_b, r1 + at.tap_a,
               r1 + at.tap_b, GainsA() + from, GainsB() + from});
  CountZeros(main0, zeros0, count);
  CountZeros(main1, zeros1, count);
  const int to = from + count;
  const int length = main0.length;
  const int mirrored0 = twin0.mirror_run, mirrored1 = twin1.mirror_run;
  FinishRun(main0, count, to, at.delay_b, r0);
  FinishRun(main1, count, to, at.delay_b, r1);
  FollowRun(twin0, main0, zeros0, count, to, at.delay_b);
  FollowRun(twin1, main1, zeros1, count, to, at.delay_b);
  // The twins now mirror their main lines over this run too.
  twin0.mirror_run = mirrored0 < length - count ? mirrored0 + count : length;
  twin1.mirror_run = mirrored1 < length - count ? mirrored1 + count : length;
  twin0.mirror_mark = main0.written;
  twin1.mirror_mark = main1.written;
  return true;
}

}  // namespace kolvane
