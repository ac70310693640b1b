// The frame loop at the processing rate: channel routing, level histograms,
// the engine and the meter-refresh count. The per-frame caches are read for
// every frame as before; frames over which none of them changes go to the
// engine as one run, so the core can work in blocks while a change from
// another thread still takes effect at the next frame. Nothing here
// allocates: the one scratch buffer is a fixed piece on the stack.

#include <cstring>

#include "plugin/channel_routing.h"
#include "plugin/kolvane2.h"

namespace {

// The values the loop passes to the engine besides the audio.
struct FrameSettings {
  int32_t sc_on, in_mode, mb_on, mb_slope, det_mode, det_flt_on, det_slope, monitor;
  double dry_wet;

  static FrameSettings Load(const Kolvane2& p) noexcept
  {
    return {p.sc_cfg, p.in_cfg, p.in_enable_filter, p.mb_sl, p.det_cfg, p.det_enable_filter,
            p.df_sl, p.listen_mode, p.dry_wet};
  }
  // Whether the caches still hold these values, loaded one by one (no
  // struct copy: its stores and wider reloads would stall every frame).
  // dry/wet is compared by bits, so a NaN equals itself and does not cut
  // every run.
  bool Unchanged(const Kolvane2& p) const noexcept
  {
    return p.sc_cfg == sc_on && p.in_cfg == in_mode && p.in_enable_filter == mb_on &&
           p.mb_sl == mb_slope && p.det_cfg == det_mode && p.det_enable_filter == det_flt_on &&
           p.df_sl == det_slope && p.listen_mode == monitor && Bits(p.dry_wet) == Bits(dry_wet);
  }
  static uint64_t Bits(double x) noexcept
  {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  }
};

// The end of the run from frame `from`: the first frame before `limit` at
// which a cache no longer holds s. Kept out of line so its few values stay
// in registers.
[[gnu::noinline]] int RunEnd(const Kolvane2& p, const FrameSettings& s, int from,
                             int limit) noexcept
{
  const FrameSettings held = s;
  int end = from;
  while (end < limit && held.Unchanged(p)) ++end;
  return end;
}

} // namespace

// Thread: audio, DSP lock held.
void Kolvane2::ProcessFrames(double** inputs, double** outputs, int nFrames, int nIn,
                             int nOut) noexcept
{
  const ChannelRoute route = RouteFor(nIn, nOut, sc_cfg > 0);
  const double* main_l = inputs[route.main_l];
  const double* main_r = inputs[route.main_r];
  const double* sc_l = inputs[route.sc_l];
  const double* sc_r = inputs[route.sc_r];
  double* out_l = outputs[route.out_l];
  double* out_r = outputs[route.out_r];
  // One output: it holds the right channel, as if left were written first
  // and right over it; the left channel still counts in the histogram.
  const bool one_output = out_l == out_r;

  kolvane::CompEngine& e = *engine;
  constexpr int kPiece = 1024;  // a run at most; 8 KB of stack
  double left[kPiece];
  for (int i = 0; i < nFrames;) {
    const FrameSettings s = FrameSettings::Load(*this);
    const int limit = nFrames - i < kPiece ? nFrames : i + kPiece;
    const int end = RunEnd(*this, s, i + 1, limit);
    const int n = end - i;

    // Input levels first: the engine may write over the inputs (in place).
    hist_in->AddPeaks(main_l + i, main_r + i, n);
    double* const left_out = one_output ? left : out_l + i;
    e.ProcessBlock(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, main_l + i, main_r + i,
                   sc_l + i, sc_r + i, s.dry_wet, s.det_flt_on, s.det_slope, s.monitor, left_out,
                   out_r + i, n);
    hist_out->AddPeaks(left_out, out_r + i, n);
    i = end;

    // The meter refresh is due every meter_period frames, as if counted one
    // frame at a time (a period below 1 makes every frame due).
    const int32_t period = meter_period;
    const int32_t counter = meter_counter;
    const int32_t to_due = period - counter > 1 ? period - counter : 1;
    if (n < to_due) {
      meter_counter = counter + n;
    } else {
      const int32_t after = n - to_due;
      meter_counter = period > 1 ? after % period : 0;
      meters_pending = true;
    }
  }
}
