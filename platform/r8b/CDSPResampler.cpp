#include "platform/r8b/CDSPResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/r8b/halfband_design.h"
#include "platform/r8b/halfband_stage.h"

namespace r8b {
namespace {

// log2 of a ratio that is exactly 2, 4, ... 256, else 0.
int StagesOf(double ratio) {
  for (int s = 1; s <= 8; ++s)
    if (ratio == double(1 << s)) return s;
  return 0;
}

}  // namespace

CDSPResampler24_44k::CDSPResampler24_44k(double src_rate, double dst_rate, int max_in_len,
                                         double transition_band_pct, double stop_atten_db,
                                         bool /*linear_phase*/) {
  max_in_ = std::max(1, max_in_len);
  int stages = 0;
  if (std::isfinite(src_rate) && std::isfinite(dst_rate) && src_rate != 0.0 && dst_rate != 0.0) {
    if (std::fabs(dst_rate) > std::fabs(src_rate)) {
      stages = StagesOf(dst_rate / src_rate);
      up_ = true;
    } else {
      stages = StagesOf(src_rate / dst_rate);
      up_ = false;
    }
  }
  if (stages == 0) {
    factor_ = 1;
    block_.Assign(size_t(max_in_));
    return;
  }
  factor_ = 1 << stages;
  const double tb_pct =
      std::isnan(transition_band_pct) ? 8.0 : std::clamp(transition_band_pct, 1.0, 50.0);
  const double atten_db =
      std::isnan(stop_atten_db) ? 136.0 : std::clamp(stop_atten_db, 40.0, 200.0);
  const std::vector<double> widths = detail::StageWidths(stages, tb_pct);
  std::vector<detail::HalfbandFilter> filters;
  for (double w : widths) filters.push_back(detail::DesignHalfband(w, atten_db));

  // Delay of the cascade in samples of the high rate: stage s (0 = the low
  // rate's double) delays by m_s samples of its own output rate.
  int delay_high = 0;
  for (int s = 0; s < stages; ++s) delay_high += filters[size_t(s)].m * (factor_ >> (s + 1));

  chunk_ = stages == 1 ? 256 : 128;
  const int width = detail::BestSimdWidth();
  if (up_) {
    int n = std::min(max_in_, chunk_);
    for (int s = 0; s < stages; ++s) {
      up_stages_.push_back(std::make_unique<detail::UpStage>(filters[size_t(s)], n, width));
      n *= 2;
    }
    block_.Assign(size_t(max_in_) * size_t(factor_));
    // The upsampler's whole delay is held back, so its first output is the
    // first input's instant.
    skip_total_ = delay_high;
  } else {
    int n = std::min(max_in_, chunk_ * factor_);
    for (int s = stages - 1; s >= 0; --s) {
      down_stages_.push_back(std::make_unique<detail::DownStage>(filters[size_t(s)], n, width));
      n = down_stages_.back()->max_out();
      if (s > 0) stage_out_.emplace_back().Assign(size_t(n));
    }
    // Room for a pending sample and the start-up zeros' share.
    block_.Assign(size_t(max_in_ / factor_ + 2));
    // A few leading zeros align the output grid so that an up/down pair
    // delays by a whole number of low-rate samples, 2 * (delay / factor) or
    // one more. The downsampler holds back delay / factor outputs: the
    // latency probe (single samples until the first output, divided by
    // factor / 2) then reads exactly the pair's delay.
    pad_zeros_ = factor_ - 1 - delay_high % factor_;
    skip_total_ = delay_high / factor_;
    // At 8x one output less (see kHoldBackShortAt8x).
    if (factor_ == 8) skip_total_ -= kHoldBackShortAt8x;
  }
  ClearHistory();
}

CDSPResampler24_44k::~CDSPResampler24_44k() = default;

void CDSPResampler24_44k::ClearHistory() noexcept {
  for (auto& s : up_stages_) s->Clear();
  for (auto& s : down_stages_) s->Clear();
  skip_left_ = 0;
  if (!down_stages_.empty() && pad_zeros_ > 0) {
    static const double kZeros[256] = {};
    // Fewer than factor zeros: they never complete an output.
    ProcessDown(kZeros, pad_zeros_);
  }
  skip_left_ = skip_total_;
}

void CDSPResampler24_44k::SilenceHistory(const CDSPResampler24_44k& running) noexcept {
  for (auto& s : up_stages_) s->Clear();
  for (auto& s : down_stages_) s->Silence();
  skip_left_ = running.skip_left_;
}

int CDSPResampler24_44k::ProcessDown(const double* in, int len) noexcept {
  const int chunk = std::min(max_in_, chunk_ * factor_);
  const size_t last = down_stages_.size() - 1;
  int produced = 0;
  for (int pos = 0; pos < len; pos += chunk) {
    // Each stage but the last makes its outputs straight into the next
    // one's pair buffers.
    int due = down_stages_[0]->Take(in + pos, std::min(chunk, len - pos));
    for (size_t s = 0; s < last; ++s)
      due = down_stages_[s]->EmitInto(due, *down_stages_[s + 1], stage_out_[s].data());
    produced += down_stages_[last]->Emit(due, block_.data() + produced);
  }
  return produced;
}

int CDSPResampler24_44k::ResampleBlock(double* in, int len, double*& out) noexcept {
  out = block_.data();
  if (in == nullptr || len <= 0 || len > max_in_) return 0;
  int n = len;
  if (factor_ == 1) {
    std::memcpy(block_.data(), in, sizeof(double) * size_t(len));
  } else if (up_) {
    const size_t last = up_stages_.size() - 1;
    for (int pos = 0; pos < len; pos += chunk_) {
      const double* src = in + pos;
      int m = std::min(chunk_, len - pos);
      // Each stage but the last writes straight into the next one's inputs.
      for (size_t s = 0; s <= last; ++s) {
        double* dst = s == last ? block_.data() + size_t(pos) * size_t(factor_)
                                : up_stages_[s + 1]->input();
        up_stages_[s]->Process(src, m, dst);
        src = dst;
        m *= 2;
      }
    }
    n = len * factor_;
  } else {
    n = ProcessDown(in, len);
  }
  const int skip = std::min(skip_left_, n);
  skip_left_ -= skip;
  out = block_.data() + skip;
  return n - skip;
}

}  // namespace r8b
