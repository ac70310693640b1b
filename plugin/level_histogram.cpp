#include "plugin/level_histogram.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
           edges_->at_from_first};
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

// The level pass of AddPeaks: a counted level held at most at top (bin 79
// from there), any other (at or below the gate, NaN) as the uncounted
// stand-in; each kept as its bits less `start` (the first bucket's), so the
// count pass indexes the buckets with one shift. Positive doubles are
// ordered like their bits, and every held level is at least the stand-in,
// the first bucket's. No state, so it vectorises.
[[gnu::always_inline]] inline void HeldBits(const double* a, const double* b, int m, double top, double gate,
                     double uncounted, uint64_t start, uint64_t* held) noexcept
{
  for (int i = 0; i < m; ++i) {
    const double level = PeakOfPair(a[i], b[i]);
    const double capped = level < top ? level : top;
    const double kept = level > gate ? capped : uncounted;
    uint64_t bits;
    std::memcpy(&bits, &kept, sizeof bits);
    held[i] = bits - start;
  }
}

// The count pass: the bucket's bin, one more when the bucket's edge is
// passed; alternate frames to two rows, so that runs of one bin do not wait
// on each other's increments.
[[gnu::always_inline]] inline void CountHeld(const LevelHistogram::EdgeTableView& e, const uint64_t* held, int m,
                      uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  int i = 0;
  for (; i + 2 <= m; i += 2) {
    for (int r = 0; r < 2; ++r) {
      const uint64_t x = held[i + r];
      size_t k = e.bin_of_bucket[x >> LevelHistogram::kBucketShift];
      k += x >= e.at_from_first[k + 1] ? 1 : 0;
      ++counts[r][k];
    }
  }
  for (; i < m; ++i) {
    const uint64_t x = held[i];
    size_t k = e.bin_of_bucket[x >> LevelHistogram::kBucketShift];
    k += x >= e.at_from_first[k + 1] ? 1 : 0;
    ++counts[0][k];
  }
}

// Frames per piece of AddPeaks (the held levels' scratch).
constexpr int kPieceFrames = 64;

[[gnu::always_inline]] inline void CountPiece(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                       int m, double top, double gate, double uncounted, uint64_t start,
                       uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  uint64_t held[kPieceFrames];
  HeldBits(a, b, m, top, gate, uncounted, start, held);
  CountHeld(e, held, m, counts);
}

// The same passes built for AVX2 and BMI2 (a shift without a copy), chosen
// at run time (the .so runs on any x86-64). Only exact operations, so the
// same counts.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2,bmi2")]] void CountPieceAvx2(
    const LevelHistogram::EdgeTableView& e, const double* a, const double* b, int m, double top,
    double gate, double uncounted, uint64_t start,
    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}

const bool kHasAvx2Bmi2 = [] {
  __builtin_cpu_init();
  return kolvane::CpuHasAvx2() && __builtin_cpu_supports("bmi2") != 0;
}();
#else
void CountPieceAvx2(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                    int m, double top, double gate, double uncounted, uint64_t start,
                    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}
const bool kHasAvx2Bmi2 = false;
#endif

} // namespace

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

void LevelHistogram::AddPeaks(const double* a, const double* b, int n) noexcept
{
  // Counted locally first, alternate frames to two rows so that runs of one
  // bin do not wait on each other's increments; then published in one pass.
  // Counts only ever grow between clears, so the peak is the largest bin.
  uint32_t(&counts)[kRows][kCountWidth] = scratch_;
  constexpr int kPiece = kPieceFrames;
  static_assert(kRows == 2, "the count pass alternates two rows");
  const EdgeTableView view = view_;
  const double gate = EdgeTable::kGate;
  const double top = view.at[kBinCount - 1];  // every level from here is in bin 79
  const double uncounted = EdgeTable::kUncounted;
  const uint64_t first = static_cast<uint64_t>(view.first_bucket) << kBucketShift;
  for (int start = 0; start < n; start += kPiece) {
    const int m = n - start < kPiece ? n - start : kPiece;
    // The stand-in's bucket gives the extra bin 80.
    if (kHasAvx2Bmi2)
      CountPieceAvx2(view, a + start, b + start, m, top, gate, uncounted, first, counts);
    else
      CountPiece(view, a + start, b + start, m, top, gate, uncounted, first, counts);
  }
  // A run's levels fall in few bins: groups of eight untouched bins are
  // passed over with one test, and the counts of a touched group are
  // published and zeroed for the next run without a test per bin (a bin
  // with nothing added keeps its value; which bins those are is a coin toss).
  double peak = peak_.load(std::memory_order_relaxed);
  for (int group = 0; group < kBinCount; group += 8) {
    uint32_t any = 0;
    for (int k = group; k < group + 8; ++k) any |= counts[0][k] | counts[1][k];
    if (any == 0) continue;
    for (int k = group; k < group + 8; ++k) {
      const uint32_t added = counts[0][k] + counts[1][k];
      counts[0][k] = counts[1][k] = 0;
      const double count = bins_[k].load(std::memory_order_relaxed) + added;
      bins_[k].store(count, std::memory_order_relaxed);
      peak = count > peak ? count : peak;
    }
  }
  counts[0][kBinCount] = counts[1][kBinCount] = 0;
  peak_.store(peak, std::memory_order_relaxed);
}

void LevelHistogram::Clear() noexcept
{
  for (int k = 0; k < kBinCount; ++k) bins_[k].store(0.0, std::memory_order_relaxed);
  peak_.store(0.0, std::memory_order_relaxed);
}
