// CLCore::ProcessBlock: picks the envelope style's build of the block passes
// (cl_core_block_passes.h; each style's is built in a file of its own).
#include "engine/cl_core.h"
#include "engine/cl_core_block_passes.h"

namespace kolvane {

using block_passes::Front;
using block_passes::kChunk;
using block_passes::passes_at_most_avx2;
using block_passes::RunStyle;
using block_passes::Style;

void CLCore::LimitBlockPassesToAvx2(bool at_most_avx2) noexcept {
  passes_at_most_avx2.store(at_most_avx2, std::memory_order_relaxed);
}

void CLCore::ProcessBlock(const double* a, const double* b, const double* det_a,
                          const double* det_b, double dry_wet_percent, double* out_a_buf,
                          double* out_b_buf, int n, const DelayTaps* taps,
                          int taps_frames) noexcept {
  if (n <= 0) return;
  const bool peak = det_mode == kDetPeak;
  const bool knee = knee_on != 0;
  // The automatic release (a logarithm and an exponential of the detector
  // level per frame) takes ProcessSample's own steps; everything else the
  // block passes.
  const bool fast = !auto_release;
  const bool hold_peaks = peak && env_mode != kEnvPassThrough && peak_window > 0.0;
  const bool plans = taps_frames > 0 ? taps_frames % kChunk == 0 : taps && taps->Frames() == n;
  const Front front{*this,         a,          b,    det_a,
                    det_b,         det_a == a && det_b == b,
                    noise_on != 0, la_active_, peak, plans ? taps : nullptr,
                    taps_frames > 0 ? taps_frames : n};
  Style style = Style::kAny;
  if (env_mode == kEnvClassic) style = hold_samples < 1.0 ? Style::kClassicNoHold : Style::kClassic;
  if (env_mode == kEnvClean) style = Style::kClean;
  switch (style) {
    case Style::kClassicNoHold:
      RunStyle<Style::kClassicNoHold>(*this, fast, hold_peaks, knee, front, out_a_buf, out_b_buf,
                                      dry_wet_percent, n);
      break;
    case Style::kClassic:
      RunStyle<Style::kClassic>(*this, fast, hold_peaks, knee, front, out_a_buf, out_b_buf,
                                dry_wet_percent, n);
      break;
    case Style::kClean:
      RunStyle<Style::kClean>(*this, fast, hold_peaks, knee, front, out_a_buf, out_b_buf,
                              dry_wet_percent, n);
      break;
    default:
      RunStyle<Style::kAny>(*this, fast, hold_peaks, knee, front, out_a_buf, out_b_buf,
                            dry_wet_percent, n);
      break;
  }
}

}  // namespace kolvane
