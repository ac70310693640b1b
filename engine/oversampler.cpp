#include "engine/oversampler.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace kolvane {

namespace {

constexpr double kStopAttenDb = 136.32;

// new double[] 64 bytes longer than the data; the first 64-byte boundary
// inside it is the buffer.
double* AlignedIn(double* raw) {
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(raw);
  return reinterpret_cast<double*>((p + 63u) & ~std::uintptr_t(63u));
}

int IndexOfFactor(int factor) {
  for (int k = 0; k < 8; ++k)
    if (kOversampleFactors[k] == factor) return k;
  return -1;
}

}  // namespace

int OversampleFactorOfMode(int os_mode) noexcept {
  return os_mode >= 1 && os_mode <= 8 ? kOversampleFactors[os_mode - 1] : 1;
}

double** AllocateChannelBuffers(int n_frames, int n_chans) {
  if (n_chans < 1) return new double*[0];
  double** set = new double*[size_t(n_chans)];
  for (int c = 0; c < n_chans; ++c) set[c] = new double[size_t(n_frames > 0 ? n_frames : 0)];
  return set;
}

void FreeChannelBuffers(double** set, int n_chans) {
  if (set == nullptr) return;
  for (int c = 0; c < n_chans; ++c) delete[] set[c];
  delete[] set;
}

void CopyChannelBuffers(double** src, double** dst, int n_frames, int n_chans,
                        int offset) noexcept {
  if (src == nullptr || dst == nullptr) return;
  for (int c = 0; c < n_chans; ++c) CopyChannelBlock(src[c], dst[c], n_frames, offset);
}

void CopyChannelBlock(const double* src, double* dst, int n_frames, int offset) noexcept {
  if (src == nullptr || dst == nullptr || n_frames <= 0) return;
  std::memmove(dst + offset, src + offset, sizeof(double) * size_t(n_frames));
}

void ClearChannelBuffers(double** set, int n_frames, int n_chans) noexcept {
  if (set == nullptr || n_frames <= 0) return;
  for (int c = 0; c < n_chans; ++c)
    if (set[c] != nullptr) std::memset(set[c], 0, sizeof(double) * size_t(n_frames));
}

Oversampler::~Oversampler() {
  Free();
}

double Oversampler::TransitionBandPct(double rate) noexcept {
  return rate <= 44100.0 ? 3.0 : 8.0;
}

bool Oversampler::Init(int factor_in, int max_factor_in, int block_size_in, int n_in_in,
                       int n_out_in, double rate_in) noexcept {
  // Refused outright: factors beyond the table, and blocks so long that the
  // raised block would not fit an int.
  if (max_factor_in > 256 || block_size_in > kMaxBlockFrames) return false;
  // Safe values for nonsense sizes: at least one frame and one channel each.
  if (block_size_in < 1) block_size_in = 1;
  if (n_in_in < 1) n_in_in = 1;
  if (n_out_in < 1) n_out_in = 1;
  if (up_out == nullptr || block_size_in != block_size || std::trunc(rate_in) != std::trunc(rate)) {
    Oversampler fresh;
    try {
      fresh.Build(max_factor_in, block_size_in, n_in_in, n_out_in, rate_in);
    } catch (const std::exception&) {
      return false;  // out of memory: fresh frees what it got, this one is untouched
    }
    fresh.factor = factor;
    Swap(fresh);  // the old sets leave with fresh
    factor = -1;
  }
  SetFactor(factor_in);
  // A factor that cannot be selected leaves oversampling off rather than
  // half-selected.
  if (factor == -1) SetFactor(1);
  return true;
}

void Oversampler::Swap(Oversampler& other) noexcept {
  std::swap(factor, other.factor);
  std::swap(max_factor, other.max_factor);
  std::swap(rate, other.rate);
  std::swap(block_size, other.block_size);
  std::swap(n_in, other.n_in);
  std::swap(n_out, other.n_out);
  std::swap(raised_block, other.raised_block);
  std::swap(up_out, other.up_out);
  std::swap(down_out, other.down_out);
  std::swap(in_bufs, other.in_bufs);
  std::swap(out_bufs, other.out_bufs);
  std::swap(proc_out, other.proc_out);
  std::swap(up_set, other.up_set);
  std::swap(down_set, other.down_set);
  std::swap(up_sets, other.up_sets);
  std::swap(down_sets, other.down_sets);
  std::swap(latency_by_factor, other.latency_by_factor);
  std::swap(in_allocs_, other.in_allocs_);
  std::swap(out_allocs_, other.out_allocs_);
  std::swap(zero_block_, other.zero_block_);
  std::swap(built_sets_, other.built_sets_);
  std::swap(live_inputs_, other.live_inputs_);
}

void Oversampler::Build(int max_factor_in, int block_size_in, int n_in_in, int n_out_in,
                        double rate_in) {
  max_factor = max_factor_in;
  rate = rate_in;
  block_size = block_size_in;
  n_in = n_in_in;
  n_out = n_out_in;
  raised_block = (max_factor > 1 ? max_factor : 1) * block_size;

  // Pointer arrays start out null so a partial build frees cleanly.
  up_out = new double*[size_t(n_in)]();
  down_out = new double*[size_t(n_out)]();
  proc_out = new double*[size_t(n_out)]();
  in_bufs = new double*[size_t(n_in)]();
  in_allocs_ = new double*[size_t(n_in)]();
  out_bufs = new double*[size_t(n_out)]();
  out_allocs_ = new double*[size_t(n_out)]();
  zero_block_ = new double[size_t(raised_block)]();

  int sets = 0;
  while (sets < 8 && kOversampleFactors[sets] <= max_factor) ++sets;
  for (int k = 0; k < sets; ++k) {
    up_sets[k] = new Resampler*[size_t(n_in)]();
    down_sets[k] = new Resampler*[size_t(n_out)]();
    built_sets_ = k + 1;
  }

  const double tb_pct = TransitionBandPct(rate);
  for (int i = 0; i < n_in; ++i) {
    in_allocs_[i] = new double[size_t(block_size) + 8];
    in_bufs[i] = AlignedIn(in_allocs_[i]);
    up_out[i] = zero_block_;
    for (int k = 0; k < sets; ++k) {
      const double f = kOversampleFactors[k];
      up_sets[k][i] = new Resampler(rate, f * rate, block_size, tb_pct, kStopAttenDb, true);
      up_sets[k][i]->ClearHistory();
    }
  }
  for (int j = 0; j < n_out; ++j) {
    out_allocs_[j] = new double[size_t(raised_block) + 8];
    out_bufs[j] = AlignedIn(out_allocs_[j]);
    proc_out[j] = out_bufs[j];
    down_out[j] = out_bufs[j];
    for (int k = 0; k < sets; ++k) {
      const double f = kOversampleFactors[k];
      down_sets[k][j] = new Resampler(f * rate, rate, raised_block, tb_pct, kStopAttenDb, true);
      down_sets[k][j]->ClearHistory();
    }
  }

  latency_by_factor[0] = 0;
  for (int k = 0; k < 8; ++k)
    latency_by_factor[k + 1] = k < sets ? ProbeLatency(down_sets[k][0], kOversampleFactors[k]) : 0;
}

int Oversampler::ProbeLatency(Resampler* down, int factor_of_set) noexcept {
  double zero = 0.0;
  double* out = nullptr;
  int silent_calls = 0;
  while (down->ResampleBlock(&zero, 1, out) <= 0) {
    if (++silent_calls >= kMaxProbeCalls) {
      down->ClearHistory();
      return 0;
    }
  }
  down->ClearHistory();
  return silent_calls / (factor_of_set / 2);
}

void Oversampler::SetFactor(int factor_in) noexcept {
  if (factor_in == factor) return;
  const int k = IndexOfFactor(factor_in);
  if (factor_in != 1 && (k < 0 || factor_in > max_factor || k >= built_sets_)) return;
  factor = factor_in;
  up_set = factor_in == 1 ? nullptr : up_sets[k];
  down_set = factor_in == 1 ? nullptr : down_sets[k];
  for (int s = 0; s < built_sets_; ++s)
    for (int i = 0; i < n_in; ++i) up_sets[s][i]->ClearHistory();
  for (int s = 0; s < built_sets_; ++s)
    for (int j = 0; j < n_out; ++j) down_sets[s][j]->ClearHistory();
  live_inputs_ = n_in;  // all cleared: none needs silencing
}

void Oversampler::Free() noexcept {
  for (int k = 0; k < 8; ++k) {
    if (up_sets[k] != nullptr) {
      for (int i = 0; i < n_in; ++i) delete up_sets[k][i];
      delete[] up_sets[k];
      up_sets[k] = nullptr;
    }
    if (down_sets[k] != nullptr) {
      for (int j = 0; j < n_out; ++j) delete down_sets[k][j];
      delete[] down_sets[k];
      down_sets[k] = nullptr;
    }
  }
  built_sets_ = 0;
  up_set = nullptr;
  down_set = nullptr;
  if (in_allocs_ != nullptr)
    for (int i = 0; i < n_in; ++i) delete[] in_allocs_[i];
  if (out_allocs_ != nullptr)
    for (int j = 0; j < n_out; ++j) delete[] out_allocs_[j];
  delete[] in_allocs_;
  delete[] out_allocs_;
  delete[] in_bufs;
  delete[] out_bufs;
  delete[] up_out;
  delete[] down_out;
  delete[] proc_out;
  delete[] zero_block_;
  in_allocs_ = out_allocs_ = nullptr;
  in_bufs = out_bufs = up_out = down_out = proc_out = nullptr;
  zero_block_ = nullptr;
  // Unset, so a later Init rebuilds instead of selecting freed sets.
  block_size = -1;
  rate = -1.0;
}

int Oversampler::Upsample(double** inputs, int n_frames, int n_connected, int n_used) noexcept {
  if (up_set == nullptr || n_frames <= 0 || n_frames > block_size) return 0;
  if (n_connected > n_used) n_connected = n_used;
  if (n_connected > n_in) n_connected = n_in;
  // Resuming after a skip: the history is long out of date. The first
  // filter delay's worth then ramps in from silence, fine at a switch; the
  // output grid is input 0's, so the channels stay aligned.
  for (int i = live_inputs_ < 0 ? 0 : live_inputs_; i < n_connected; ++i)
    up_set[i]->SilenceHistory(*up_set[0]);
  live_inputs_ = n_connected < 0 ? 0 : n_connected;
  int n = 0;
  for (int i = 0; i < n_connected; ++i) {
    const double* src = inputs != nullptr ? inputs[i] : nullptr;
    if (src != nullptr) {
      CopyChannelBlock(src, in_bufs[i], n_frames, 0);
    } else {
      std::memset(in_bufs[i], 0, sizeof(double) * size_t(n_frames));
    }
    n = up_set[i]->ResampleBlock(in_bufs[i], n_frames, up_out[i]);
  }
  for (int i = n_connected < 0 ? 0 : n_connected; i < n_in; ++i) up_out[i] = zero_block_;
  return n;
}

void Oversampler::Downsample(double** outputs, int n_raised, int n_frames, int n_connected,
                             int n_host_outs) noexcept {
  if (n_connected > n_out) n_connected = n_out;
  int m = -1;
  if (down_set != nullptr)
    for (int j = 0; j < n_connected; ++j)
      m = down_set[j]->ResampleBlock(out_bufs[j], n_raised, down_out[j]);
  if (outputs == nullptr) return;
  if (n_connected <= 0 || m < 0 || m > n_frames) {
    ClearChannelBuffers(outputs, n_frames, n_host_outs);
    return;
  }
  // While the resamplers fill (after a start, a rebuild or a factor change)
  // they hold back their leading outputs: the block then ends with the m
  // they gave, after zeros for the rest. That is the stream the reported
  // latency describes (silence for the latency, then the signal rising
  // through the filters), so the first block carries audio without a jump.
  const int lead = n_frames - m;
  for (int j = 0; j < n_connected; ++j) {
    if (outputs[j] == nullptr) continue;
    if (lead > 0) std::memset(outputs[j], 0, sizeof(double) * size_t(lead));
    if (m > 0) std::memmove(outputs[j] + lead, down_out[j], sizeof(double) * size_t(m));
  }
}

}  // namespace kolvane
