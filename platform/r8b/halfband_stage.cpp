/*
 * Runs a half-band filter's two polyphase branches for 2x interpolation and decimation. UpStage
 * filters its input with FirBranch and interleaves the result with the input delayed by
 * centre_delay_, which forms the centre-tap branch. DownStage splits its input into even and odd
 * samples (Take), filters the odd ones and adds half the delayed even ones (Emit or EmitInto),
 * then keeps each buffer's tail (MoveOn). An odd input count leaves one sample pending for the
 * next call.
 */
#include "platform/r8b/halfband_stage.h"

#include <algorithm>
#include <cstring>

namespace r8b {
namespace detail {
namespace {

int RoundUp8(int n) {
  return (n + 7) / 8 * 8;
}

}  // namespace

UpStage::UpStage(const HalfbandFilter& f, int max_in, int simd_width)
    : centre_delay_((f.m - 1) / 2) {
  // The zero-stuffed input carries half the energy: the branch gets gain 2.
  fir_.Prepare(f.phase, 2.0, max_in, simd_width);
  // Both reads reach back before x: the FIR by its history, the delayed copy by centre_delay_.
  history_ = std::max(fir_.history(), centre_delay_);
  // Rounded to 8 so x starts on a 64-byte boundary: kLead 16 plus history 15 gives 32.
  start_ = RoundUp8(FirBranch::kLead + history_);
  buf_.Assign(size_t(start_ + max_in));
  fir_out_.Assign(size_t(max_in));
}

void UpStage::Clear() noexcept {
  buf_.Zero();
}

void UpStage::Process(const double* in, int n, double* out) noexcept {
  double* x = input();
  if (in != x) std::memcpy(x, in, sizeof(double) * size_t(n));
  fir_.RunInterleaved(x, x - centre_delay_, out, n, fir_out_.data());
  // Keeps the last history_ inputs in front of x for the next call.
  std::memmove(x - history_, x + n - history_, sizeof(double) * size_t(history_));
}

DownStage::DownStage(const HalfbandFilter& f, int max_in, int simd_width)
    : centre_delay_((f.m - 1) / 2), max_out_(max_in / 2 + 1) {
  fir_.Prepare(f.phase, 1.0, max_in / 2 + 1, simd_width);
  history_ = fir_.history();
  odd_start_ = RoundUp8(FirBranch::kLead + history_);
  even_start_ = RoundUp8(centre_delay_);
  odd_.Assign(size_t(odd_start_ + max_out_));
  even_.Assign(size_t(even_start_ + max_out_));
}

void DownStage::Clear() noexcept {
  odd_.Zero();
  even_.Zero();
  pending_ = 0.0;
  has_pending_ = false;
}

// Unlike Clear, this keeps has_pending_, so input pairing stays in phase.
void DownStage::Silence() noexcept {
  odd_.Zero();
  even_.Zero();
  pending_ = 0.0;
}

int DownStage::Take(const double* s, const double* c, int n) noexcept {
  double* odd = odd_.data() + odd_start_;
  double* even = even_.data() + even_start_;
  auto input = [s, c](int i) { return c ? s[i] + 0.5 * c[i] : s[i]; };
  int k = 0;
  int i = 0;
  // The pending sample is the even half of a pair, and this call's first input completes it.
  if (has_pending_ && n > 0) {
    even[0] = pending_;
    odd[0] = input(0);
    has_pending_ = false;
    k = 1;
    i = 1;
  }
  const int pairs = (n - i) / 2;
  if (c)
    DeinterleaveHalfSum(s + i, c + i, even + k, odd + k, pairs);
  else
    Deinterleave(s + i, even + k, odd + k, pairs);
  i += 2 * pairs;
  k += pairs;
  if (i < n) {
    pending_ = input(i);
    has_pending_ = true;
  }
  return k;
}

void DownStage::MoveOn(int k) noexcept {
  double* odd = odd_.data() + odd_start_;
  double* even = even_.data() + even_start_;
  std::memmove(odd - history_, odd + k - history_, sizeof(double) * size_t(history_));
  std::memmove(even - centre_delay_, even + k - centre_delay_,
               sizeof(double) * size_t(centre_delay_));
}

int DownStage::Emit(int k, double* out) noexcept {
  if (k == 0) return 0;
  fir_.Run(odd_.data() + odd_start_, out, k);
  AddHalfOf(out, even_.data() + even_start_ - centre_delay_, k);
  MoveOn(k);
  return k;
}

int DownStage::EmitInto(int k, DownStage& next, double* scratch) noexcept {
  if (k == 0) return next.Take(nullptr, 0);
  fir_.Run(odd_.data() + odd_start_, scratch, k);
  // next forms scratch plus half the delayed even samples while it deinterleaves, so no separate
  // AddHalfOf pass is needed.
  const int due = next.Take(scratch, even_.data() + even_start_ - centre_delay_, k);
  MoveOn(k);
  return due;
}

int DownStage::Process(const double* in, int n, double* out) noexcept {
  return Emit(Take(in, n), out);
}

}  // namespace detail
}  // namespace r8b
