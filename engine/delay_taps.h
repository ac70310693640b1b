// A run of frames of DelayLine::Process for several lines at once. What a
// line does besides storing and reading samples (the smoothing of the
// requested delay, the taps' delays and their cross-fade gains) never depends
// on the audio, so lines in the same control state (the look-ahead lines all
// are, as they start and run together) share one plan: the tap delays and
// gains of every frame, worked out once. Each line then writes its whole run
// into the ring and reads its taps as two streams, which vectorises.
// Bit-identical to calling Process frame by frame on each line.
#pragma once

#include "engine/delay_line.h"

namespace kolvane {

class DelayTaps {
 public:
  static constexpr int kMaxFrames = 256;

  // Audio thread: plans n frames (at most kMaxFrames) from the state of
  // `lead`, which it does not change. False when the run cannot take the
  // block form (the line is not started, a tap reads less than one frame back
  // or so far back that the run's own writes would reach it, or n is out of
  // range): the caller then runs Process frame by frame.
  bool Plan(const DelayLine& lead, int n) noexcept;

  // Whether `line` is in the control state the plan started from (same
  // length, target, smoothing, taps, gains and counters), so Apply gives it
  // the frames Process would.
  bool Fits(const DelayLine& line) const noexcept;

  // Audio thread: the planned frames on a line that Fits: y[i] is what the
  // i-th Process(x[i]) returns. y may be null when the caller only needs the
  // line to move on (its state and ring end exactly as after the Process
  // calls). x and y must not overlap the line's storage.
  void Apply(DelayLine& line, const double* x, double* y) const noexcept;

  int Frames() const noexcept { return n_; }

 private:
  // The fields that Process changes, apart from the ring, write_pos and
  // last_tap; and the ones it only reads.
  struct Control {
    int fade_len, toggle, counter, delay_a, delay_b, period;
    double gain_a, gain_b, step_a, step_b, smoothed;
  };
  static Control ControlOf(const DelayLine& line) noexcept;

  // A stretch of frames over which both taps keep their delays.
  struct Segment {
    int end, delay_a, delay_b;
  };

  int n_ = 0;
  int segments_ = 0;
  Control start_{}, end_{};
  // The lead's constants, which a fitting line must share.
  int length_ = 0, fade_set_ = 0, target_ = 0;
  double smooth_coef_ = 0.0, smooth_rest_ = 0.0;
  Segment segment_[kMaxFrames];
  double gain_a_[kMaxFrames];
  double gain_b_[kMaxFrames];
};

}  // namespace kolvane
