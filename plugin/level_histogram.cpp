#include "plugin/level_histogram.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
  static constexpr int kBucketShift = 44;
  static constexpr int kMaxBuckets = 4096;

  double at[LevelHistogram::kBinCount] = {};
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
    uint64_t low_bits, high_bits;
    std::memcpy(&low_bits, &at[1], sizeof low_bits);
    std::memcpy(&high_bits, &at[LevelHistogram::kBinCount - 1], sizeof high_bits);
    first_bucket = low_bits >> kBucketShift;
    bucket_count = (high_bits >> kBucketShift) - first_bucket + 1;
    if (bucket_count > kMaxBuckets) bucket_count = 0;  // never: the range is 14 octaves
    for (uint64_t b = 0; b < bucket_count; ++b)
      bin_of_bucket[b] = static_cast<uint8_t>(
          LevelHistogram::BinOf(Bits((first_bucket + b) << kBucketShift)));
  }
};

const LevelHistogram::EdgeTable& LevelHistogram::Edges()
{
  static const EdgeTable edges;  // once per process, on the first rebuild's thread
  return edges;
}

LevelHistogram::LevelHistogram() : edges_(&Edges()), bins_(new std::atomic<double>[kBinCount])
{
  Clear();
}

int LevelHistogram::BinByEdges(double magnitude) const noexcept
{
  const EdgeTable& e = *edges_;
  if (!(magnitude >= e.at[1])) return 0;  // also NaN and silence
  if (magnitude >= e.at[kBinCount - 1]) return kBinCount - 1;
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const uint64_t bucket = (bits >> EdgeTable::kBucketShift) - e.first_bucket;
  if (bucket >= e.bucket_count) return BinOf(magnitude);
  int k = e.bin_of_bucket[bucket];
  if (magnitude >= e.at[k + 1]) ++k;
  return k;
}

int LevelHistogram::BinOf(double magnitude) noexcept
{
  const double level_db = magnitude > 6.309e-8 ? 20.0 * std::log10(magnitude) : -144.0;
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

void LevelHistogram::Clear() noexcept
{
  for (int k = 0; k < kBinCount; ++k) bins_[k].store(0.0, std::memory_order_relaxed);
  peak_.store(0.0, std::memory_order_relaxed);
}
