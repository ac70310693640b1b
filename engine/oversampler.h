// Runs the engine at 2, 4 or 8 times the host rate: per factor one upsampler
// per input channel and one downsampler per output channel, with the buffers
// that carry a block across, and the latency each factor adds.
#pragma once

#include "platform/r8b/CDSPResampler.h"

namespace kolvane {

// Oversampling factors an OS Mode m = 1..8 selects (entry m - 1).
constexpr int kOversampleFactors[8] = {2, 4, 8, 16, 32, 64, 128, 256};

// Factor of an OS Mode: entry m - 1 of the table for m = 1..8, else 1.
int OversampleFactorOfMode(int os_mode) noexcept;

// Channel sets: arrays of per-channel pointers to doubles.
// Prepare time: a new array of n_chans pointers, each to a new uninitialised
// array of n_frames doubles (an empty array for n_chans below 1).
double** AllocateChannelBuffers(int n_frames, int n_chans);
void FreeChannelBuffers(double** set, int n_chans);
// Audio thread. Copies n_frames doubles per channel where both pointers exist,
// starting at index offset.
void CopyChannelBuffers(double** src, double** dst, int n_frames, int n_chans, int offset) noexcept;
void CopyChannelBlock(const double* src, double* dst, int n_frames, int offset) noexcept;
void ClearChannelBuffers(double** set, int n_frames, int n_chans) noexcept;

class Oversampler {
 public:
  using Resampler = r8b::CDSPResampler24_44k;

  Oversampler() = default;
  ~Oversampler();
  Oversampler(const Oversampler&) = delete;
  Oversampler& operator=(const Oversampler&) = delete;

  // Transition band of every resampler at a host rate: 3 % up to 44100 Hz,
  // 8 % above.
  static double TransitionBandPct(double rate) noexcept;

  // Signal-path rebuild, under the DSP lock (or in the constructor). Builds
  // every resampler and buffer for a host rate and block size, measures the
  // latency table, then selects factor. With the same block size and the same
  // whole part of the rate it keeps everything and only selects factor.
  // All allocation of the oversampler happens here. The new sets are built
  // before the old ones are freed: when memory runs out (or max_factor is
  // above 256, or block_size above kMaxBlockFrames) nothing changes and the
  // result is false. Never throws. n_in, n_out and block_size below 1 count
  // as 1.
  bool Init(int factor, int max_factor, int block_size, int n_in, int n_out, double rate) noexcept;

  // Exchanges everything with other (a spare built off to the side).
  void Swap(Oversampler& other) noexcept;

  // Under the DSP lock. Selects the sets of factor (1 = off) and clears every
  // resampler; ignores the current factor and anything but 1 or a table
  // factor up to max_factor.
  void SetFactor(int factor) noexcept;

  // Deletes every resampler, buffer and pointer array. Keeps the latency
  // table and factor; block size and rate go back to unset so the next Init
  // rebuilds.
  void Free() noexcept;

  // Audio thread, under the DSP lock; the block steps for factor != 1.
  // Upsample copies the first min(n_connected, n_used) host inputs into
  // in_bufs and upsamples them; the other inputs' up_out get a zero block.
  // An input skipped in the previous call resumes from silence (its history
  // is silenced, its output grid kept), so no stale audio is replayed.
  // Returns the raised frame count (that of the last upsampled input, 0 for
  // none).
  int Upsample(double** inputs, int n_frames, int n_connected, int n_used = 1 << 30) noexcept;
  // Downsamples out_bufs (n_raised frames) of the n_connected first outputs
  // into the host outputs. While the resamplers still fill, the block starts
  // with zeros and ends with the outputs they gave. Silences the host's
  // n_host_outs outputs when no output is connected or nothing can come out.
  void Downsample(double** outputs, int n_raised, int n_frames, int n_connected,
                  int n_host_outs) noexcept;

  int factor = -1;
  int max_factor = -1;
  double rate = -1.0;
  int block_size = -1;
  int n_in = -1;
  int n_out = -1;
  int raised_block = -1;
  double** up_out = nullptr;       // n_in blocks returned by the active upsamplers
  double** down_out = nullptr;     // n_out blocks returned by the active downsamplers
  double** in_bufs = nullptr;      // n_in host-rate buffers, 64-byte aligned
  double** out_bufs = nullptr;     // n_out raised-rate buffers, 64-byte aligned
  double** proc_out = nullptr;     // out_bufs' data, the per-frame loop's outputs
  Resampler** up_set = nullptr;    // n_in upsamplers of the current factor
  Resampler** down_set = nullptr;  // n_out downsamplers of the current factor
  Resampler** up_sets[8] = {};     // per table factor up to max_factor
  Resampler** down_sets[8] = {};
  int latency_by_factor[9] = {};  // entry k for factor 2^k; entry 0 is 0

  // Longest host block Init accepts.
  static constexpr int kMaxBlockFrames = 1 << 20;
  // Upper bound of latency-probe calls; a resampler that stays silent
  // longer records 0.
  static constexpr int kMaxProbeCalls = 1 << 20;

 private:
  // Allocates and builds into this (empty) oversampler; may throw bad_alloc,
  // leaving a partial build that Free releases.
  void Build(int max_factor, int block_size, int n_in, int n_out, double rate);
  int ProbeLatency(Resampler* down, int factor_of_set) noexcept;

  double** in_allocs_ = nullptr;   // allocations behind in_bufs
  double** out_allocs_ = nullptr;  // allocations behind out_bufs
  double* zero_block_ = nullptr;   // raised_block zeros for unconnected inputs
  int live_inputs_ = 0;            // inputs up_set upsampled in the last call
  int built_sets_ = 0;             // table entries built
};

}  // namespace kolvane
