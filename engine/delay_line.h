// One channel of look-ahead delay, up to 3 s at the processing rate. A change
// of the requested delay is smoothed and cross-faded between two read taps,
// so it never jumps.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kolvane {

struct DelayLine {
  // calloc'd ring: zero pages are mapped lazily, so the untouched part of a
  // 3 s line at a high rate costs no resident memory.
  struct FreeDeleter {
    void operator()(double* p) const noexcept { std::free(p); }
  };

  std::unique_ptr<double[], FreeDeleter> storage;  // `length` samples, zeroed
  int length = 0;                                  // samples in the ring: int(3 * rate)
  int write_pos = 0;                               // ring index of the next write
  double last_tap = 0.0;  // last tap value read; an out-of-range tap yields it
  int max_delay = 0;      // largest delay, equal to length
  int fade_len = 0;       // cross-fade length of the fade under way
  int fade_set = 0;       // configured cross-fade length: int(0.2 * rate)
  int toggle = 1;         // tap receiving the next new delay (0 A, 1 B)
  int counter = 0;        // frames since the last new delay; 0 takes a new one
  double gain_a = 0.0, gain_b = 1.0;
  double step_a = 0.0, step_b = 0.0;
  int delay_a = 0, delay_b = 0;
  int period = 0;            // delay in force when the last new delay was taken
  int target = 0;            // requested delay in samples, written by the owner
  double smooth_coef = 0.0;  // exp(-2 pi / fade_set)
  double smooth_rest = 0.0;  // 1 - smooth_coef
  double smoothed = 0.0;     // smoothed requested delay
  // Samples written last that were +0 (all bits clear), at most length: at
  // length the ring holds nothing else, and more of them change nothing.
  int zero_run = 0;
  std::int64_t written = 0;  // samples written since Start
  // Samples, the latest, that this line holds as the line it mirrors does at
  // the same places, at most length (DelayTaps::ApplyTwins keeps it, any
  // other write clears it), and that line's `written` when it was set.
  int mirror_run = 0;
  std::int64_t mirror_mark = -1;
  // A twin that mirrors its main line need not store what it mirrors: its
  // latest `lazy_run` samples (at most length) are not in its own ring but
  // at the same places in the main line's, which has had no other write
  // since (its `written` was `lazy_mark`). DelayTaps::ApplyTwins and
  // ApplyTwinPairs leave a twin so. Where the twin then parts from its main
  // line, Part leaves those samples there, and block runs (DelayTaps::Apply)
  // read them there until the twin's own writes pass them; SettleFrom copies
  // them in before a frame-by-frame Process.
  int lazy_run = 0;
  std::int64_t lazy_mark = -1;
  // The samples, by their count in `written`, from borrow_from up to
  // borrow_to that a parted twin holds in borrow_line's ring (at the same
  // places: the two lines are written in step).
  const DelayLine* borrow_line = nullptr;
  std::int64_t borrow_from = 0, borrow_to = 0;
  // The borrowed samples are shadowed ones (see shadow_run), read as those.
  bool borrow_guarded = false;
  // A line can shadow another that is fed the same samples in step, but
  // guarded: its ring holds |x| < shadow_guard ? shadow_guard : x for each
  // x (the core's main lines for the engine's). The latest `shadow_run`
  // samples (at most length) of a shadowing line are then not in its own
  // ring but at the same places in shadow_line's, except those whose
  // guarded value is the guard itself (which tells nothing of x): this
  // line stores those, and its reads take them where the other ring holds
  // the guard (see Shadowed). DelayTaps::ApplyShadow leaves a line so, and
  // is the only run such a line takes until it parts (PartShadow: the
  // samples become borrowed ones) or settles (SettleShadow). The two lines
  // must not be written otherwise in between: the other line takes each
  // run after this one, so a shadowing line may be ahead of it by a run.
  const DelayLine* shadow_line = nullptr;
  int shadow_run = 0;
  double shadow_guard = 0.0;
  // The plan (DelayTaps) whose state the fade and tap fields (fade_len ..
  // smoothed) hold, and at which of its frames; 0 once anything else has
  // moved them.
  std::uint64_t plan_stamp = 0;
  int plan_frame = 0;

  DelayLine() = default;
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;
  DelayLine(DelayLine&&) noexcept = default;
  DelayLine& operator=(DelayLine&&) noexcept = default;

  // Prepare time only (allocates): frees earlier storage, allocates a cleared
  // ring of int(3 * rate) samples and sets every field to its start value.
  // A rate that gives no usable ring (not finite, too small, too large) or a
  // failed allocation leaves the line unstarted and returns false.
  bool Start(double rate_hz) noexcept;

  bool Started() const noexcept { return length > 0; }

  // Audio thread, once per frame: smooth the delay, read, then write x.
  // An unstarted line passes x through rather than touching missing storage.
  double Process(double x) noexcept {
    if (length <= 0) return x;
    smoothed = smooth_coef * smoothed + smooth_rest * static_cast<double>(target);
    const int i = static_cast<int>(smoothed);
    int d = (i - target > 1 || target - i > 1) ? i : target;
    if (d == 0) d = 1;
    const double y = Read(d);
    storage[write_pos] = x;
    if (++write_pos >= length) write_pos = 0;
    zero_run = IsPlusZero(x) ? (zero_run < length ? zero_run + 1 : length) : 0;
    ++written;
    mirror_run = 0;
    plan_stamp = 0;
    return y;
  }

  // Audio thread: a lazy twin parts from `main`, the line it mirrors: its
  // lazy samples become borrowed ones, which stay in main's ring. (Samples
  // it still borrows from an earlier parting, older ones, are copied in.)
  void Part(const DelayLine& main) noexcept {
    if (lazy_run <= 0) return;
    if (Borrows()) {
      const int lazy = lazy_run;
      lazy_run = 0;
      Settle(main);
      lazy_run = lazy;
    }
    borrow_line = &main;
    borrow_from = written - lazy_run;
    borrow_to = written;
    borrow_guarded = false;
    lazy_run = 0;
  }

  // Whether some sample that a tap can still reach is borrowed.
  bool Borrows() const noexcept { return borrow_to > borrow_from && borrow_to > written - length; }

  // Sample s (its count in `written`: one a tap can reach, and one the line
  // has taken unless it shadows nothing) wherever the line holds it: its own
  // ring, a borrowed stretch or a shadowed one.
  double SampleAt(std::int64_t s) const noexcept {
    // s is negative where a tap reaches before the first sample written: the
    // ring's place for it still holds the silence it was started with.
    const std::int64_t m = s % length;
    const int pos = static_cast<int>(m < 0 ? m + length : m);
    if (shadow_run > 0 && s >= written - shadow_run)
      return Shadowed(shadow_line->storage[pos], storage[pos], shadow_guard);
    if (s >= borrow_from && s < borrow_to) {
      const double held = borrow_line->storage[pos];
      return borrow_guarded ? Shadowed(held, storage[pos], shadow_guard) : held;
    }
    return storage[pos];
  }

  // What a shadowing line reads at a place: the other ring's value unless
  // that is the guard, else its own.
  static double Shadowed(double other, double own, double guard) noexcept {
    return other == guard ? own : other;
  }
  // Whether a shadowing line stores sample x itself: wherever its guarded
  // value may be the guard (|x| below it, or the guard itself).
  static bool KeepsOwn(double x, double guard) noexcept { return std::fabs(x) <= guard; }

  // Audio thread: a shadowing line stops shadowing: its shadowed samples
  // become borrowed ones, read in the other line's ring until its own
  // writes pass them. (Samples it still borrows from an earlier parting,
  // older ones, are copied in.) The other line must have taken every run
  // this one has.
  void PartShadow() noexcept {
    if (shadow_run <= 0) return;
    if (Borrows()) {
      const int shadowed = shadow_run;
      shadow_run = 0;
      Settle(*this);
      shadow_run = shadowed;
    }
    borrow_line = shadow_line;
    borrow_from = written - shadow_run;
    borrow_to = written;
    borrow_guarded = true;
    shadow_run = 0;
  }

  // Audio thread: a line that shadows or borrows shadowed samples takes
  // them into its own ring (a full ring at most, once), as Process needs
  // them there. The other line must have taken every run this one has and
  // no frame more.
  void SettleShadow() noexcept {
    if (shadow_run > 0 || (borrow_guarded && borrow_to > borrow_from)) Settle(*this);
  }

  // Audio thread: the twin's lazy and borrowed samples into its own ring from
  // `main`, the line it mirrors (a full ring at most, once, where a twin
  // that the block path left so runs frame by frame).
  void SettleFrom(const DelayLine& main) noexcept {
    if (lazy_run > 0 || borrow_to > borrow_from) Settle(main);
  }

  static bool IsPlusZero(double x) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0;
  }

  // Audio thread: the reading half of Process, with the delay in samples.
  double Read(int d) noexcept {
    if (length <= 0) return 0.0;  // unstarted: no ring to read
    fade_len = fade_set;
    if (counter == 0) {
      toggle ^= 1;
      period = d;
      fade_len = d < fade_set ? d : fade_set;
      if (fade_len < 1) fade_len = 1;
      const double step = 1.0 / static_cast<double>(fade_len);
      if (toggle == 1) {
        delay_b = d;
        step_b = step;
        step_a = -step;
      } else {
        delay_a = d;
        step_a = step;
        step_b = -step;
      }
    }
    // ">=" rather than "==": a period below 1 must not let the counter run away.
    if (++counter >= period) counter = 0;

    if (delay_a >= 0 && delay_a <= length) last_tap = storage[TapIndex(delay_a)];
    const double value_a = last_tap;
    double value_b = value_a;
    if (delay_b >= 0 && delay_b <= length) {
      value_b = storage[TapIndex(delay_b)];
      last_tap = value_b;
    }
    const double y = value_a * gain_a + value_b * gain_b;
    gain_a = Clamp01(gain_a + step_a);
    gain_b = Clamp01(gain_b + step_b);
    return y;
  }

 private:
  void Settle(const DelayLine& main) noexcept;
  int TapIndex(int delay) const noexcept {
    int idx = write_pos - delay;
    if (idx < 0) idx += length;
    return idx;
  }
  static double Clamp01(double g) noexcept { return g < 0.0 ? 0.0 : (g > 1.0 ? 1.0 : g); }
};

}  // namespace kolvane
