#include "engine/delay_taps.h"

#include <cstring>

namespace kolvane {

namespace {

double Clamp01(double g) noexcept { return g < 0.0 ? 0.0 : (g > 1.0 ? 1.0 : g); }

// y[i] = a[i]·ga[i] + b[i]·gb[i], the two-tap read of DelayLine::Read.
inline void MixTaps(const double* __restrict a, const double* __restrict b,
                    const double* __restrict ga, const double* __restrict gb,
                    double* __restrict y, int n) noexcept {
  for (int i = 0; i < n; ++i) y[i] = a[i] * ga[i] + b[i] * gb[i];
}

}  // namespace

DelayTaps::Control DelayTaps::ControlOf(const DelayLine& l) noexcept {
  return Control{l.fade_len, l.toggle, l.counter, l.delay_a, l.delay_b, l.period,
                 l.gain_a,   l.gain_b, l.step_a,  l.step_b,  l.smoothed};
}

bool DelayTaps::Plan(const DelayLine& lead, int n) noexcept {
  n_ = 0;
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
  start_ = c;
  bool settled = false;  // the smoothed delay has reached its fixed point
  int d = 0;
  segments_ = 0;
  Segment seg{0, c.delay_a, c.delay_b};
  for (int i = 0; i < n; ++i) {
    if (!settled) {
      const double s = smooth_coef_ * c.smoothed + rest_target;
      settled = s == c.smoothed;
      c.smoothed = s;
      const int whole = static_cast<int>(s);
      d = (whole - target > 1 || target - whole > 1) ? whole : target;
      if (d == 0) d = 1;
    }
    // DelayLine::Read's bookkeeping.
    c.fade_len = fade_set_;
    if (c.counter == 0) {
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
    }
    if (++c.counter >= c.period) c.counter = 0;
    if (c.delay_a < 1 || c.delay_a > limit || c.delay_b < 1 || c.delay_b > limit) return false;
    if (c.delay_a != seg.delay_a || c.delay_b != seg.delay_b) {
      if (i > 0) {
        seg.end = i;
        segment_[segments_++] = seg;
      }
      seg.delay_a = c.delay_a;
      seg.delay_b = c.delay_b;
    }
    gain_a_[i] = c.gain_a;
    gain_b_[i] = c.gain_b;
    c.gain_a = Clamp01(c.gain_a + c.step_a);
    c.gain_b = Clamp01(c.gain_b + c.step_b);
  }
  seg.end = n;
  segment_[segments_++] = seg;
  end_ = c;
  n_ = n;
  return true;
}

bool DelayTaps::Fits(const DelayLine& l) const noexcept {
  if (n_ <= 0 || !l.storage || l.length != length_ || l.fade_set != fade_set_ ||
      l.target != target_ || l.smooth_coef != smooth_coef_ || l.smooth_rest != smooth_rest_)
    return false;
  const Control c = ControlOf(l);
  const Control& s = start_;
  return c.fade_len == s.fade_len && c.toggle == s.toggle && c.counter == s.counter &&
         c.delay_a == s.delay_a && c.delay_b == s.delay_b && c.period == s.period &&
         c.gain_a == s.gain_a && c.gain_b == s.gain_b && c.step_a == s.step_a &&
         c.step_b == s.step_b && c.smoothed == s.smoothed;
}

void DelayTaps::Apply(DelayLine& line, const double* x, double* y) const noexcept {
  const int n = n_;
  const int length = line.length;
  double* const ring = line.storage.get();
  const int wp = line.write_pos;
  // Every write first: the plan keeps each read clear of the frames written
  // after it, so the reads then see what they would have seen frame by frame.
  const int first = n < length - wp ? n : length - wp;
  std::memcpy(ring + wp, x, sizeof(double) * static_cast<size_t>(first));
  std::memcpy(ring, x + first, sizeof(double) * static_cast<size_t>(n - first));

  auto wrap = [length](int pos) { return pos < 0 ? pos + length : (pos >= length ? pos - length : pos); };
  if (y) {
    int from = 0;
    for (int s = 0; s < segments_; ++s) {
      const Segment& seg = segment_[s];
      for (int i = from; i < seg.end;) {
        const int pa = wrap(wp + i - seg.delay_a);
        const int pb = wrap(wp + i - seg.delay_b);
        int run = seg.end - i;
        if (run > length - pa) run = length - pa;
        if (run > length - pb) run = length - pb;
        MixTaps(ring + pa, ring + pb, gain_a_ + i, gain_b_ + i, y + i, run);
        i += run;
      }
      from = seg.end;
    }
  }
  // Tap B is always in range here, so it is the last tap read.
  line.last_tap = ring[wrap(wp + n - 1 - segment_[segments_ - 1].delay_b)];
  line.write_pos = wrap(wp + n);
  const Control& c = end_;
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

}  // namespace kolvane
