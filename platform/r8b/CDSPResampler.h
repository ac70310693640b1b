// Our integer-ratio resampler: up or down by 2, 4, 8 ... 256 through a cascade
// of linear-phase half-band stages (a steep first stage at the low rate's
// double, short stages after it).
#pragma once

#include <memory>
#include <vector>

#include "platform/r8b/fir_kernel.h"

namespace r8b {

namespace detail {
class UpStage;
class DownStage;
}  // namespace detail

class CDSPResampler24_44k {
 public:
  // Prepare time only (the signal-path rebuild): designs the filters and
  // allocates everything; nothing is allocated afterwards.
  //  - src_rate, dst_rate: their ratio must be a power of two from 2 to 256
  //    either way; any other pair (equal, non-finite, not a power of two)
  //    gives a pass-through that returns its input unchanged.
  //  - max_in_len: the longest block ResampleBlock accepts (at least 1).
  //  - transition_band_pct: width of the band between pass band and stop
  //    band in percent of the low rate's Nyquist frequency, centred on it;
  //    held within 1 to 50.
  //  - stop_atten_db: held within 40 to 200 dB.
  //  - linear_phase: only linear phase is built; the flag is accepted for
  //    the callers' sake.
  CDSPResampler24_44k(double src_rate, double dst_rate, int max_in_len, double transition_band_pct,
                      double stop_atten_db, bool linear_phase);
  ~CDSPResampler24_44k();
  CDSPResampler24_44k(const CDSPResampler24_44k&) = delete;
  CDSPResampler24_44k& operator=(const CDSPResampler24_44k&) = delete;

  // Audio thread (or the rebuild): forgets all history, as just built.
  void ClearHistory() noexcept;
  // Audio thread: forgets the signal as if only silence had come in, and
  // takes the hold-back still left from `running`, a resampler of the same
  // design that ran on. Unlike ClearHistory this keeps a resumed upsampler
  // aligned with the ones that ran on. (A downsampler keeps its own pair
  // phase.)
  void SilenceHistory(const CDSPResampler24_44k& running) noexcept;

  // Audio thread. Resamples len input samples (in is only read). Points out
  // at the resampler's own block, valid until the next call, and returns its
  // length. While the filter delay fills, the leading outputs are held back
  // (0 is returned until the first real one); after that every call returns
  // exactly len * factor (up) and an up/down pair returns exactly len.
  // len <= 0, len > max_in_len or a null input returns 0 and changes nothing.
  int ResampleBlock(double* in, int len, double*& out) noexcept;

  // Outputs a downsampler by 8 holds back fewer than its filter delay: the
  // plug-in measures each factor's latency as single zeros in until the
  // first output, over factor / 2, and adds 2 at 8x (one for the factor,
  // one for the "8x" mode). One output held back less makes the reading two
  // samples less, so reading plus 2 is the pair's real delay again; the
  // delay itself does not change.
  static constexpr int kHoldBackShortAt8x = 1;

  // 1 for a pass-through, else the ratio.
  int factor() const { return factor_; }
  bool upsampling() const { return up_; }

 private:
  int ProcessDown(const double* in, int len) noexcept;

  // Low-rate samples per pass through the cascade: long blocks go through in
  // pieces so the stages' buffers stay in the first-level cache (a single
  // stage has little to keep and gains from longer runs).
  int chunk_ = 128;

  int factor_ = 1;
  bool up_ = true;
  int max_in_ = 1;
  int skip_total_ = 0;  // leading outputs held back after a clear
  int skip_left_ = 0;
  int pad_zeros_ = 0;  // zeros a cleared downsampler starts with
  std::vector<std::unique_ptr<detail::UpStage>> up_stages_;
  std::vector<std::unique_ptr<detail::DownStage>> down_stages_;
  std::vector<detail::AlignedArray> stage_out_;  // downsampling: output of every stage but the last
  detail::AlignedArray block_;                   // the block ResampleBlock returns
};

}  // namespace r8b
