// The frame loop at the processing rate: channel routing, level histograms,
// the engine and the meter-refresh count. The per-frame caches are reloaded
// only when the handler's settings count moved; that count is polled every
// kPollFrames frames, and frames over which it holds go to the engine as one
// run, so the core can work in blocks. A change comes from another thread at
// no particular frame, so seeing it a few frames later is the same as its
// arriving a few frames later (under a millisecond at 44.1 kHz). Nothing here
// allocates: the one scratch buffer is a fixed piece on the stack.

#include <atomic>
#include <cstdint>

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
};

constexpr int kPollFrames = 32;

// The end of the run from frame `from`: the first poll point before `limit`
// at which the settings count is no longer `gen`, else `limit`.
int RunEnd(const std::atomic<uint32_t>& count, uint32_t gen, int from, int limit) noexcept
{
  int end = from;
  while (end < limit && count.load(std::memory_order_acquire) == gen) end += kPollFrames;
  return end < limit ? end : limit;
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
  // Oversampled levels come in runs of one bin; the histograms count them so.
  const bool raised_rate = oversampler.factor > 1;
  // A run is as long as the settings hold: the engine and the histograms
  // take any length, and fewer, longer calls cost less (an 8x block is
  // 4096 frames at block 512). Only one output caps it, at the piece of
  // stack that takes the left channel: 8 KB.
  constexpr int kPiece = 1024;
  double left[kPiece];
  // Count first (acquire), caches after: settings loaded under a count hold
  // at least the writes that count announced.
  uint32_t gen = frame_settings_gen.load(std::memory_order_acquire);
  FrameSettings s = FrameSettings::Load(*this);
  for (int i = 0; i < nFrames;) {
    const uint32_t now = frame_settings_gen.load(std::memory_order_acquire);
    if (now != gen) {
      gen = now;
      s = FrameSettings::Load(*this);
    }
    const int limit = !one_output || nFrames - i <= kPiece ? nFrames : i + kPiece;
    const int end = RunEnd(frame_settings_gen, gen, i + kPollFrames, limit);
    const int n = end - i;

    // Input levels first: the engine may write over the inputs (in place).
    // The same reading tells the engine whether the main pair is finite.
    const bool main_finite = hist_in->AddPeaks(main_l + i, main_r + i, n, raised_rate);
    double* const left_out = one_output ? left : out_l + i;
    e.ProcessBlock(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, main_l + i, main_r + i,
                   sc_l + i, sc_r + i, s.dry_wet, s.det_flt_on, s.det_slope, s.monitor, left_out,
                   out_r + i, n, main_finite);
    hist_out->AddPeaks(left_out, out_r + i, n, raised_rate);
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
