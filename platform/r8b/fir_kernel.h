// One polyphase branch of a half-band filter: a FIR over a linear history
// buffer (long ones in two-parallel fast form), with an AVX-512 or AVX2
// kernel picked at run time, and the vectorised plumbing around it.
#pragma once

#include <cstddef>
#include <vector>

namespace r8b {
namespace detail {

// A zeroed array of doubles whose data starts on a 64-byte boundary, so
// whole-vector loads and stores at multiples of 8 never split a cache line.
class AlignedArray {
 public:
  // Prepare time only: allocates.
  void Assign(std::size_t n);
  double* data() { return data_; }
  const double* data() const { return data_; }
  std::size_t size() const { return size_; }
  void Zero() noexcept;

 private:
  std::vector<double> storage_;
  double* data_ = nullptr;
  std::size_t size_ = 0;
};

// Best vector width (doubles) this CPU runs: 8 (AVX-512), 4 (AVX2 + FMA) or 1.
int BestSimdWidth();
// Tests only: caps BestSimdWidth, so the narrower paths run on a wide CPU.
// Affects resamplers built afterwards.
void LimitSimdWidth(int width);

// Stage plumbing, vectorised where the CPU allows; all exact copies except
// AddHalfOf (y += 0.5 * c, one rounding per element on every path).
// out[2p] = a[p], out[2p + 1] = b[p].
void Interleave(const double* a, const double* b, double* out, int n) noexcept;
// even[k] = in[2k], odd[k] = in[2k + 1].
void Deinterleave(const double* in, double* even, double* odd, int pairs) noexcept;
void AddHalfOf(double* y, const double* c, int n) noexcept;
// AddHalfOf's sums y[i] = s[i] + 0.5 * c[i] for i < 2 * pairs, deinterleaved
// as they are made: even[k] = y[2k], odd[k] = y[2k + 1] (the same bits).
void DeinterleaveHalfSum(const double* s, const double* c, double* even, double* odd,
                         int pairs) noexcept;
// sum of a[i] * b[i].
double Dot(const double* a, const double* b, int n) noexcept;
// sum[p] = a[p] + b[p].
void AddInto(const double* a, const double* b, double* sum, int n) noexcept;

class FirBranch {
 public:
  // Readable slack the caller keeps before the history (the vector kernels
  // load one block past the oldest tap and multiply it by nothing).
  static constexpr int kLead = 16;

  // Prepare time only: allocates for calls of up to max_count outputs.
  // simd_width 0 picks BestSimdWidth(); 1, 4 and 8 force a kernel (tests
  // compare them).
  void Prepare(const std::vector<double>& taps, double gain, int max_count, int simd_width = 0);

  // Samples of history the caller keeps before x[0] (the taps rounded up to
  // whole vectors; the extra ones are zero).
  int history() const { return padded_ - 1; }

  // y[p] = sum_j g[j] * x[p - j] for p in [0, count), count <= max_count.
  void Run(const double* x, double* y, int count) const noexcept;
  // Run's outputs interleaved with other's samples: out[2p] = y[p],
  // out[2p + 1] = other[p] (2 * count doubles; out overlaps neither x nor
  // other). scratch holds count doubles.
  void RunInterleaved(const double* x, const double* other, double* out, int count,
                      double* scratch) const noexcept;

 private:
  void RunDirect(const double* x, const std::vector<double>& grouped, int padded, double* y,
                 int count) const noexcept;
  std::vector<double> Grouped(const std::vector<double>& natural) const;

  int taps_ = 0;
  int padded_ = 8;
  int width_ = 1;
  std::vector<double> natural_;  // g[j], j < padded_
  std::vector<double> grouped_;  // g[r + width*k] stored as [r][k] for the vector kernels

  // Long filters run as a two-parallel fast FIR: with G0, G1 the even and
  // odd taps and E, O the even and odd inputs, an output pair needs only
  // G0*E, G1*O and (G0+G1)*(E+O), three half-length filters instead of
  // four: a quarter fewer multiply-adds.
  bool fast_ = false;
  int half_padded_ = 8;
  std::vector<double> g0_, g1_, g01_;           // grouped like grouped_
  std::vector<double> g1_reversed_, reversed_;  // G1 and g in reverse, for dot products
  mutable AlignedArray even_, odd_, sum_, a_, b_, c_, y_even_, y_odd_;
};

}  // namespace detail
}  // namespace r8b
