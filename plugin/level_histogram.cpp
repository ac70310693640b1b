#include "plugin/level_histogram.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/cpu_features.h"
#include "engine/silence_level.h"

namespace {

// Positive doubles are ordered like their bit patterns, so bisecting the bits
// finds the exact smallest magnitude of each bin.
double Bits(uint64_t bits)
{
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

} // namespace

// Bin edges and a lookup by the float's top bits: a bucket of 2^44 bit
// patterns spans 1/256 of an octave (0.024 dB), far less than a bin (1.01 dB),
// so a bucket holds at most one edge and one comparison settles the bin.
struct LevelHistogram::EdgeTable {
  static constexpr int kMaxBuckets = 10240;
  static constexpr double kGate = 7e-8;  // levels at or below it are not counted
  // Stands in for an uncounted level in AddPeaks: its bucket gives the
  // extra bin 80, which is never published.
  static constexpr double kUncounted = 0x1p-32;

  // at[k]: smallest magnitude of bin k (k >= 1); at[80] and at[81] are NaN,
  // so no magnitude, infinity included, passes bin 79 or bin 80.
  double at[LevelHistogram::kBinCount + 2] = {};
  uint64_t at_from_first[LevelHistogram::kBinCount + 2] = {};
  uint64_t run_from[LevelHistogram::kBinCount + 1] = {};
  uint64_t run_below[LevelHistogram::kBinCount + 1] = {};
  uint8_t bin_of_bucket[kMaxBuckets] = {};
  uint64_t first_bucket = 0;
  uint64_t bucket_count = 0;

  EdgeTable()
  {
    for (int k = 1; k < LevelHistogram::kBinCount; ++k) {
      uint64_t lo = 0;                       // +0.0: bin 0
      uint64_t hi = 0x7FF0000000000000ull;   // +inf: bin 79
      while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (LevelHistogram::BinOf(Bits(mid)) >= k) hi = mid; else lo = mid;
      }
      at[k] = Bits(hi);
    }
    at[LevelHistogram::kBinCount] = at[LevelHistogram::kBinCount + 1] = std::nan("");
    uint64_t low_bits, high_bits;
    std::memcpy(&high_bits, &at[LevelHistogram::kBinCount - 1], sizeof high_bits);
    // From the uncounted stand-in up, so a level held between the gate and
    // at[79], or the stand-in, needs no range check.
    const double uncounted = kUncounted;
    std::memcpy(&low_bits, &uncounted, sizeof low_bits);
    first_bucket = low_bits >> kBucketShift;
    bucket_count = (high_bits >> kBucketShift) - first_bucket + 1;
    if (bucket_count > kMaxBuckets) bucket_count = 0;  // never: the range is 36 octaves
    for (uint64_t b = 0; b < bucket_count; ++b)
      bin_of_bucket[b] = static_cast<uint8_t>(
          LevelHistogram::BinOf(Bits((first_bucket + b) << kBucketShift)));
    if (bucket_count > 0) bin_of_bucket[0] = LevelHistogram::kBinCount;
    const uint64_t start = first_bucket << kBucketShift;
    for (int k = 0; k <= LevelHistogram::kBinCount + 1; ++k) {
      uint64_t bits;
      std::memcpy(&bits, &at[k], sizeof bits);
      at_from_first[k] = at[k] == at[k] && bits >= start ? bits - start : ~uint64_t{0};
    }
    // The stand-in is held as 0 and every counted level above it (the gate
    // is far above the stand-in's bucket); bin 79 holds everything from its
    // edge up (levels are capped there).
    for (int k = 0; k < LevelHistogram::kBinCount; ++k) {
      run_from[k] = k == 0 ? 1 : at_from_first[k];
      run_below[k] = k + 1 < LevelHistogram::kBinCount ? at_from_first[k + 1] : ~uint64_t{0};
    }
    run_from[LevelHistogram::kBinCount] = 0;
    run_below[LevelHistogram::kBinCount] = 1;
  }
};

const LevelHistogram::EdgeTable& LevelHistogram::Edges()
{
  static const EdgeTable edges;  // once per process, on the first rebuild's thread
  return edges;
}

LevelHistogram::LevelHistogram() : edges_(&Edges()), bins_(new std::atomic<double>[kBinCount])
{
  view_ = {edges_->at, edges_->bin_of_bucket, static_cast<int64_t>(edges_->first_bucket),
           edges_->bucket_count > 0 ? static_cast<int64_t>(edges_->bucket_count) - 1 : 0,
           edges_->at_from_first, edges_->run_from, edges_->run_below};
  Clear();
}

namespace {

// The bin of a magnitude above the gate (not NaN): the bucket's bin, one
// more when the bucket's edge is passed. Magnitudes above the buckets take
// the last one, whose bin is 78 or 79, and pass at[79]. (The lower clamp
// only keeps a wrong call inside the table.)
inline int BinOfPositive(const LevelHistogram::EdgeTableView& e, double magnitude) noexcept
{
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  int64_t bucket = static_cast<int64_t>(bits >> LevelHistogram::kBucketShift) - e.first_bucket;
  bucket = bucket < 0 ? 0 : bucket;
  bucket = bucket > e.last_bucket ? e.last_bucket : bucket;
  const int k = e.bin_of_bucket[bucket];
  return k + (magnitude >= e.at[k + 1] ? 1 : 0);
}

// max(|x|, |y|) as fmax gives it: when one is NaN, the other. Written to
// compile without a branch (which of the two is larger is a coin toss).
[[gnu::always_inline]] inline double PeakOfPair(double x, double y) noexcept
{
  x = std::fabs(x);
  y = std::fabs(y);
  const double larger = x < y ? y : x;  // NaN only when x is NaN
  return larger == larger ? larger : y;
}

// The finite check of the level passes: adding one exponent step to a
// sample's exponent bits carries into the top bit only for an all-ones
// exponent (infinity, NaN); the passes return the OR of these sums.
constexpr uint64_t kExponentBits = 0x7FF0000000000000ull;
constexpr uint64_t kExponentStep = 0x0010000000000000ull;

// The level pass of AddPeaks: a counted level held at most at top (bin 79
// from there), any other (at or below the gate, NaN) as the uncounted
// stand-in; each kept as its bits less `start` (the first bucket's), so the
// count pass indexes the buckets with one shift. Positive doubles are
// ordered like their bits, and every held level is at least the stand-in,
// the first bucket's. No state, so it vectorises. Returns the finite check.
[[gnu::always_inline]] inline uint64_t HeldBits(const double* a, const double* b, int m, double top, double gate,
                     double uncounted, uint64_t start, uint64_t* held) noexcept
{
  uint64_t carry = 0;
  for (int i = 0; i < m; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    carry |= ((x & kExponentBits) + kExponentStep) | ((y & kExponentBits) + kExponentStep);
    const double level = PeakOfPair(a[i], b[i]);
    const double capped = level < top ? level : top;
    const double kept = level > gate ? capped : uncounted;
    uint64_t bits;
    std::memcpy(&bits, &kept, sizeof bits);
    held[i] = bits - start;
  }
  return carry;
}

// The same level pass on the bits alone, for CPUs with unsigned 64-bit
// minimum, maximum and comparison in vectors (AVX-512): a magnitude's bits
// are ordered like the magnitudes, and a NaN (bits above infinity's) taken
// as 0 loses every maximum and is never counted, as fmax and the gate treat
// it. Gives the same bits and finite check as HeldBits. kFinite: the
// samples are taken to be finite and no NaN is looked for, so the bits are
// right only where the finite check passes.
template <bool kFinite>
[[gnu::always_inline]] inline uint64_t HeldBitsByBits(const double* a, const double* b, int m, double top,
                                                  double gate, double uncounted, uint64_t start,
                                                  uint64_t* held) noexcept
{
  constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
  constexpr uint64_t kInfinity = kExponentBits;
  uint64_t top_bits, gate_bits, uncounted_bits;
  std::memcpy(&top_bits, &top, sizeof top_bits);
  std::memcpy(&gate_bits, &gate, sizeof gate_bits);
  std::memcpy(&uncounted_bits, &uncounted, sizeof uncounted_bits);
  uint64_t carry = 0;
  for (int i = 0; i < m; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    x &= kMagnitude;
    y &= kMagnitude;
    carry |= (x + kExponentStep) | (y + kExponentStep);
    if constexpr (!kFinite) {
      x = x <= kInfinity ? x : 0;
      y = y <= kInfinity ? y : 0;
    }
    const uint64_t level = x < y ? y : x;
    const uint64_t capped = level < top_bits ? level : top_bits;
    held[i] = (level > gate_bits ? capped : uncounted_bits) - start;
  }
  return carry;
}

// A held level's bin: the bucket's bin, one more when the bucket's edge is
// passed.
[[gnu::always_inline]] inline size_t HeldBin(const LevelHistogram::EdgeTableView& e,
                                             uint64_t x) noexcept
{
  const size_t k = e.bin_of_bucket[x >> LevelHistogram::kBucketShift];
  return k + (x >= e.at_from_first[k + 1] ? 1 : 0);
}

// The count pass: frames go to the rows in turn, so that a run of one bin is
// several chains of increments, not one (an increment waits on the store
// before it).
template <int kRows>
[[gnu::always_inline]] inline void CountHeld(const LevelHistogram::EdgeTableView& e, const uint64_t* held, int m,
                      uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  int i = 0;
  for (; i + kRows <= m; i += kRows) {
    for (int r = 0; r < kRows; ++r) ++counts[r][HeldBin(e, held[i + r])];
  }
  for (; i < m; ++i) ++counts[0][HeldBin(e, held[i])];
}

// Frames per piece of AddPeaks (the held levels' scratch, 4 KB of stack):
// fewer calls of the passes per run (a host block of 512 frames is one).
constexpr int kPieceFrames = 512;

[[gnu::always_inline]] inline uint64_t CountPiece(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                       int m, double top, double gate, double uncounted, uint64_t start,
                       uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  uint64_t held[kPieceFrames];
  const uint64_t carry = HeldBits(a, b, m, top, gate, uncounted, start, held);
  CountHeld<LevelHistogram::kCountRows>(e, held, m, counts);
  return carry;
}

// The same passes built for AVX2 and BMI2 (a shift without a copy), chosen
// at run time (the .so runs on any x86-64). Only exact operations, so the
// same counts.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2,bmi2")]] uint64_t CountPieceAvx2(
    const LevelHistogram::EdgeTableView& e, const double* a, const double* b, int m, double top,
    double gate, double uncounted, uint64_t start,
    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  return CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}

// The count pass for levels at a raised rate, which come in runs of one bin:
// eight frames that all lie in the bin of the frame before them are counted
// with one test and one add, the rows taking such groups in turn; any other
// group is counted frame by frame, frames to the rows in turn. (At the host
// rate the test's misses cost what the hits save.)
[[gnu::target("avx512f,avx512vl,avx2,bmi2"), gnu::always_inline]] inline void CountRunsAvx512(
    const LevelHistogram::EdgeTableView& e, const uint64_t* held, int m,
    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  constexpr int kRows = LevelHistogram::kCountRows;
  int i = 0;
  size_t k = m > 0 ? HeldBin(e, held[0]) : 0;
  int row = 0;
  for (; i + 8 <= m; i += 8) {
    const __m512i x = _mm512_loadu_si512(held + i);
    const __mmask8 from = _mm512_cmpge_epu64_mask(x, _mm512_set1_epi64(int64_t(e.run_from[k])));
    const __mmask8 in = _mm512_mask_cmplt_epu64_mask(from, x, _mm512_set1_epi64(int64_t(e.run_below[k])));
    if (in == 0xFF) {
      counts[row][k] += 8;
      row = (row + 1) % kRows;
      continue;
    }
    for (int r = 0; r < 8; ++r) {
      k = HeldBin(e, held[i + r]);
      ++counts[r % kRows][k];
    }
  }
  for (; i < m; ++i) ++counts[0][HeldBin(e, held[i])];
}

// On CPUs with AVX-512 (F, VL) the level pass by the bits; kRuns: counted by
// runs (above).
template <bool kRuns>
[[gnu::target("avx512f,avx512vl,avx2,bmi2")]] uint64_t CountPieceAvx512(
    const LevelHistogram::EdgeTableView& e, const double* a, const double* b, int m, double top,
    double gate, double uncounted, uint64_t start,
    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  uint64_t held[kPieceFrames];
  // Samples are finite but for rare bursts: a piece is taken for finite,
  // and taken again, NaN looked for, where its finite check fails.
  uint64_t carry = HeldBitsByBits<true>(a, b, m, top, gate, uncounted, start, held);
  if (carry >> 63) carry = HeldBitsByBits<false>(a, b, m, top, gate, uncounted, start, held);
  if constexpr (kRuns)
    CountRunsAvx512(e, held, m, counts);
  else
    CountHeld<LevelHistogram::kCountRows>(e, held, m, counts);
  return carry;
}

const bool kHasAvx512 = [] {
  __builtin_cpu_init();
  return kolvane::CpuHasAvx512() && __builtin_cpu_supports("avx512vl") != 0 &&
         __builtin_cpu_supports("bmi2") != 0;
}();

const bool kHasAvx2Bmi2 = [] {
  __builtin_cpu_init();
  return kolvane::CpuHasAvx2() && __builtin_cpu_supports("bmi2") != 0;
}();
#else
uint64_t CountPieceAvx2(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                    int m, double top, double gate, double uncounted, uint64_t start,
                    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  return CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}
const bool kHasAvx2Bmi2 = false;
const bool kHasAvx512 = false;
template <bool kRuns>
uint64_t CountPieceAvx512(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                      int m, double top, double gate, double uncounted, uint64_t start,
                      uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  return CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}
#endif

// The publish pass of AddPeaks, eight bins at a time: the rows' counts of
// a group summed, zeroed for the next run, added to the group's published
// counts and stored to the bins. A run's levels fall in few bins, so a
// group with nothing counted is passed over (one writer: the bins are
// loaded and stored, not read-modify-written). Counts are whole numbers far
// below 2^53, so the sums are exact in any order; the peak is kept per
// place in a half group (max is exact too). Returns the new peak. Built
// for AVX2 as well, which AVX-512 CPUs take too (a row of eight counts is
// one 256-bit vector).
typedef uint32_t Counts8 __attribute__((vector_size(8 * sizeof(uint32_t))));
typedef int32_t Signed4 __attribute__((vector_size(4 * sizeof(int32_t))));
typedef double Published4 __attribute__((vector_size(4 * sizeof(double))));

[[gnu::always_inline]] inline double PublishGroups(
    uint32_t (*counts)[LevelHistogram::kBinCount + 1], std::atomic<double>* bins,
    double peak) noexcept
{
  constexpr int kRows = LevelHistogram::kCountRows;
  Published4 peaks_lo = {peak, peak, peak, peak}, peaks_hi = peaks_lo;
  for (int group = 0; group < LevelHistogram::kBinCount; group += 8) {
    Counts8 added = {};
    for (int r = 0; r < kRows; ++r) {
      Counts8 row;
      std::memcpy(&row, &counts[r][group], sizeof row);
      added += row;
    }
    uint64_t quarters[4];
    std::memcpy(quarters, &added, sizeof quarters);
    if ((quarters[0] | quarters[1] | quarters[2] | quarters[3]) == 0) continue;
    for (int r = 0; r < kRows; ++r) std::memset(&counts[r][group], 0, sizeof(Counts8));
    // A call counts at most n frames (an int), so a sum is a valid int32.
    Signed4 added_lo, added_hi;
    std::memcpy(&added_lo, &added, sizeof added_lo);
    std::memcpy(&added_hi, reinterpret_cast<const char*>(&added) + sizeof added_lo,
                sizeof added_hi);
    std::atomic<double>* const at = bins + group;
    const Published4 lo = __builtin_convertvector(added_lo, Published4) +
                          Published4{at[0].load(std::memory_order_relaxed),
                                     at[1].load(std::memory_order_relaxed),
                                     at[2].load(std::memory_order_relaxed),
                                     at[3].load(std::memory_order_relaxed)};
    const Published4 hi = __builtin_convertvector(added_hi, Published4) +
                          Published4{at[4].load(std::memory_order_relaxed),
                                     at[5].load(std::memory_order_relaxed),
                                     at[6].load(std::memory_order_relaxed),
                                     at[7].load(std::memory_order_relaxed)};
    peaks_lo = lo > peaks_lo ? lo : peaks_lo;
    peaks_hi = hi > peaks_hi ? hi : peaks_hi;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) at[j].store(lo[j], std::memory_order_relaxed);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) at[4 + j].store(hi[j], std::memory_order_relaxed);
  }
  for (int r = 0; r < kRows; ++r) counts[r][LevelHistogram::kBinCount] = 0;
  const Published4 peaks = peaks_lo > peaks_hi ? peaks_lo : peaks_hi;
  double result = peaks[0];
  for (int j = 1; j < 4; ++j) result = peaks[j] > result ? peaks[j] : result;
  return result;
}

double Publish(uint32_t (*counts)[LevelHistogram::kBinCount + 1], std::atomic<double>* bins,
               double peak) noexcept
{
  return PublishGroups(counts, bins, peak);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] double PublishAvx2(uint32_t (*counts)[LevelHistogram::kBinCount + 1],
                                           std::atomic<double>* bins, double peak) noexcept
{
  return PublishGroups(counts, bins, peak);
}
#else
double PublishAvx2(uint32_t (*counts)[LevelHistogram::kBinCount + 1], std::atomic<double>* bins,
                   double peak) noexcept
{
  return PublishGroups(counts, bins, peak);
}
#endif

std::atomic<int> widest_kernel{2};

} // namespace

void LevelHistogram::LimitKernels(int widest) noexcept
{
  widest_kernel.store(widest, std::memory_order_relaxed);
}

int LevelHistogram::BinByEdges(double magnitude) const noexcept
{
  // Every level up to the gate is in bin 0 (also NaN and silence); above
  // it the table's buckets are those of the counted levels.
  if (!(magnitude > EdgeTable::kGate)) return 0;
  return BinOfPositive(view_, magnitude);
}

int LevelHistogram::BinOf(double magnitude) noexcept
{
  const double level_db = magnitude > kolvane::kSilenceMagnitude ? 20.0 * std::log10(magnitude)
                                                                : kolvane::kSilenceDb;
  double t = (level_db - -60.0) / 80.0;
  if (!(t >= 0.0)) t = 0.0;  // also a NaN level
  if (t > 1.0) t = 1.0;
  return static_cast<int>((kBinCount - 1) * t);
}

void LevelHistogram::Add(double magnitude) noexcept
{
  const int k = BinByEdges(magnitude);
  // One writer (the audio thread): load + store is enough, no read-modify-write.
  const double count = bins_[k].load(std::memory_order_relaxed) + 1.0;
  bins_[k].store(count, std::memory_order_relaxed);
  if (count > peak_.load(std::memory_order_relaxed))
    peak_.store(count, std::memory_order_relaxed);
}

bool LevelHistogram::AddPeaks(const double* a, const double* b, int n, bool raised_rate) noexcept
{
  // Counted locally first, frames to the rows in turn so that runs of one
  // bin do not wait on each other's increments; then published in one pass.
  // Counts only ever grow between clears, so the peak is the largest bin.
  uint32_t(&counts)[kCountRows][kCountWidth] = scratch_;
  constexpr int kPiece = kPieceFrames;
  const EdgeTableView view = view_;
  const double gate = EdgeTable::kGate;
  const double top = view.at[kBinCount - 1];  // every level from here is in bin 79
  const double uncounted = EdgeTable::kUncounted;
  const uint64_t first = static_cast<uint64_t>(view.first_bucket) << kBucketShift;
  const int widest = widest_kernel.load(std::memory_order_relaxed);
  const bool avx512 = kHasAvx512 && widest >= 2;
  const bool avx2 = kHasAvx2Bmi2 && widest >= 1;
  uint64_t carry = 0;
  for (int start = 0; start < n; start += kPiece) {
    const int m = n - start < kPiece ? n - start : kPiece;
    // The stand-in's bucket gives the extra bin 80.
    if (avx512)
      carry |= (raised_rate ? CountPieceAvx512<true> : CountPieceAvx512<false>)(
          view, a + start, b + start, m, top, gate, uncounted, first, counts);
    else if (avx2)
      carry |= CountPieceAvx2(view, a + start, b + start, m, top, gate, uncounted, first, counts);
    else
      carry |= CountPiece(view, a + start, b + start, m, top, gate, uncounted, first, counts);
  }
  const double peak = (avx2 ? PublishAvx2 : Publish)(
      counts, bins_.get(), peak_.load(std::memory_order_relaxed));
  peak_.store(peak, std::memory_order_relaxed);
  return (carry >> 63) == 0;
}

void LevelHistogram::Clear() noexcept
{
  for (int k = 0; k < kBinCount; ++k) bins_[k].store(0.0, std::memory_order_relaxed);
  peak_.store(0.0, std::memory_order_relaxed);
}
