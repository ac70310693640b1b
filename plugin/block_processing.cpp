// The audio path: one host block through the oversampler (when on), the
// per-frame loop with channel routing and level histograms, and the gain
// reduction published for the host's query. Nothing here allocates.

#include <cmath>
#include <cstring>

#include "engine/silence_level.h"
#include "plugin/channel_routing.h"
#include "plugin/kolvane2.h"

namespace {

void ClearOutputs(double** outputs, int n_out, int n_frames) noexcept
{
  for (int c = 0; c < n_out; ++c)
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(n_frames));
}

double GainDb(double gain) noexcept
{
  const double magnitude = std::fabs(gain);
  if (!(magnitude > kolvane::kSilenceMagnitude)) return kolvane::kSilenceDb;
  return std::log(magnitude) * 8.685889638065037;
}

} // namespace

// Thread: audio. Holds the DSP lock for the whole block.
void Kolvane2::RenderBlock(double** inputs, double** outputs, int nFrames)
{
  std::lock_guard<std::recursive_mutex> lock(dsp_mutex);

  if (CurrentHostCode() == iplug::kHostProTools && CurrentLatency() != pending_latency)
    ReportLatency(this, pending_latency);

  const int n_in = CountConnectedChannels(0);
  const int n_out = CountConnectedChannels(1);
  if (!engine) {
    ClearOutputs(outputs, 2, nFrames > 0 ? nFrames : 0);
    gain_reduction_bar = 1.0;
    return;
  }

  // The path was built for host_block frames; a failed rebuild can leave the
  // framework's block size larger, so longer blocks run in pieces.
  double* in_piece[4];
  double* out_piece[2];
  for (int done = 0; done < nFrames;) {
    const int n = nFrames - done < host_block ? nFrames - done : host_block;
    for (int c = 0; c < 4; ++c) in_piece[c] = inputs[c] + done;
    for (int c = 0; c < 2; ++c) out_piece[c] = outputs[c] + done;
    if (oversampler.factor != 1)
      RenderOversampled(in_piece, out_piece, n, n_in, n_out);
    else
      ProcessFrames(in_piece, out_piece, n, n_in, n_out);
    done += n;
  }

  gain_reduction_bar = engine->core.gain_meter.Bar();
}

void Kolvane2::RenderOversampled(double** inputs, double** outputs, int nFrames, int nIn,
                                 int nOut) noexcept
{
  kolvane::Oversampler& os = oversampler;
  // With the side chain off the engine reads only the main pair, so the
  // side-chain inputs are not upsampled (a switch on within the block reads
  // silence from them until the next block).
  const int n_used = sc_cfg > 0 ? 4 : 2;
  const int raised_frames = os.Upsample(inputs, nFrames, nIn, n_used);
  ProcessFrames(os.up_out, os.proc_out, raised_frames, nIn, nOut);
  os.Downsample(outputs, raised_frames, nFrames, nOut, 2);
}

// Kolvane2::ProcessFrames, the frame loop at the processing rate, is in
// frame_loop.cpp.

// Thread: audio, before the block. The route is chosen again inside the
// block, so a side chain switched on in between reads silence for this block
// (as the oversampled path does), never stale samples.
int Kolvane2::InputsToConvert() const
{
  return sc_cfg > 0 ? MaxNumChannels(0) : 2;
}

// Thread: the host's query. Never follows the engine pointer: a rebuild on
// another thread may be replacing it. The framework answers 0 while bypassed.
double Kolvane2::GainReductionForHost()
{
  return GainDb(gain_reduction_bar);
}
