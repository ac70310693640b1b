// One 2:1 step of a cascade, up or down, in polyphase form: of a half-band
// filter only the branch of non-zero taps is computed; the other branch is
// the centre tap, a plain delay.
#pragma once

#include <vector>

#include "platform/r8b/fir_kernel.h"
#include "platform/r8b/halfband_design.h"

namespace r8b {
namespace detail {

// Doubles the rate: every input gives two outputs. Delay: m samples of the
// output rate.
class UpStage {
 public:
  // Prepare time only: allocates for calls of up to max_in inputs.
  UpStage(const HalfbandFilter& f, int max_in, int simd_width);
  void Clear() noexcept;
  // Where Process keeps its inputs (max_in of them): an earlier stage may
  // write its outputs here, and they are then not copied again.
  double* input() noexcept { return buf_.data() + start_; }
  // Writes 2 * n samples to out; n <= max_in. in may be input().
  void Process(const double* in, int n, double* out) noexcept;

 private:
  FirBranch fir_;
  int centre_delay_;  // (m - 1) / 2 input samples
  int history_;
  int start_;         // where new inputs go: aligned, after lead and history
  AlignedArray buf_;  // lead, history, new inputs
  AlignedArray fir_out_;
};

// Halves the rate: output k is the filtered input at the second sample of
// each input pair. Delay: m - 1 samples of the input rate. An odd sample left
// over waits for its partner in the next call.
class DownStage {
 public:
  // Prepare time only: allocates for calls of up to max_in inputs.
  DownStage(const HalfbandFilter& f, int max_in, int simd_width);
  void Clear() noexcept;
  // Zeros the history but keeps the pair phase, so the output grid stays.
  void Silence() noexcept;
  // Returns the number of outputs written (at most (n + 1) / 2).
  int Process(const double* in, int n, double* out) noexcept;
  // Process in two steps, for a cascade: Take the inputs (returns the
  // outputs now due), then Emit them to out, or EmitInto the stage after
  // this one, `next`: the outputs become next's inputs in the same pass
  // that makes them, with `scratch` (max_out() doubles) for the filter's
  // share; that returns the outputs next then has due.
  int Take(const double* in, int n) noexcept { return Take(in, nullptr, n); }
  int Emit(int k, double* out) noexcept;
  int EmitInto(int k, DownStage& next, double* scratch) noexcept;
  int max_out() const { return max_out_; }

 private:
  FirBranch fir_;
  int centre_delay_;  // (m - 1) / 2 output samples
  int history_;
  int max_out_;
  int odd_start_;      // aligned, after lead and history
  int even_start_;     // aligned, after the centre-tap delay
  AlignedArray odd_;   // lead, history, second samples of the pairs
  AlignedArray even_;  // centre-tap delay, first samples of the pairs
  double pending_ = 0.0;
  bool has_pending_ = false;

  // Takes n inputs into the pair buffers (input i is s[i] + 0.5 * c[i] when
  // c is given, else s[i]); returns the pairs ready, that is the outputs
  // the next Emit makes.
  int Take(const double* s, const double* c, int n) noexcept;
  // Moves both histories on past k outputs.
  void MoveOn(int k) noexcept;
};

}  // namespace detail
}  // namespace r8b
