#include "plugin/level_histogram.h"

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
    bytes_ok = MakeByteTables();
  }

  // The byte lookup (see EdgeTableView): entries of 2^48 bit patterns, at
  // most 0.53 dB wide, so each holds at most one edge. Entries from the
  // octave of at[1] (bin 0) up to the first entry start at or above at[79]
  // (bin 79), 214 of them; the uncounted stand-in sixteen entries below the
  // first, so the bytes of all of them differ. False when the edges do not
  // fit that plan (never, for these bins).
  alignas(64) uint8_t bin_of_byte[256] = {};
  alignas(64) uint8_t edge_of_byte[256] = {};
  double byte_low = 0.0, byte_high = 0.0, byte_uncounted = 0.0;
  bool bytes_ok = false;

  bool MakeByteTables()
  {
    constexpr int kShift = 48;
    constexpr uint64_t kEntry = uint64_t{1} << kShift;
    constexpr uint64_t kUncountedEntry = 240;  // 16 entries below the first, modulo 256
    uint64_t at1, at79;
    std::memcpy(&at1, &at[1], sizeof at1);
    std::memcpy(&at79, &at[LevelHistogram::kBinCount - 1], sizeof at79);
    const uint64_t low = at1 >> 52 << 52;  // the octave's start
    const uint64_t high = (at79 + kEntry - 1) >> kShift << kShift;
    const uint64_t first = low >> kShift;
    const uint64_t last = (high >> kShift) - first;
    if (LevelHistogram::BinOf(Bits(low)) != 0 || last >= kUncountedEntry || first < 16)
      return false;
    std::memset(bin_of_byte, LevelHistogram::kBinCount, sizeof bin_of_byte);
    std::memset(edge_of_byte, 0xFF, sizeof edge_of_byte);
    for (uint64_t entry = 0; entry <= last; ++entry) {
      const uint64_t begin = (first + entry) << kShift, end = begin + kEntry;
      const int k = LevelHistogram::BinOf(Bits(begin));
      int edges = 0;
      uint64_t edge = 0;
      for (int j = 1; j < LevelHistogram::kBinCount; ++j) {
        uint64_t bits;
        std::memcpy(&bits, &at[j], sizeof bits);
        if (bits <= begin || bits >= end) continue;
        if (j != k + 1 || ++edges > 1) return false;
        edge = bits;
      }
      if (LevelHistogram::BinOf(Bits(end - 1)) != k + edges) return false;
      const size_t i = (first + entry) & 0xFF;
      bin_of_byte[i] = static_cast<uint8_t>(k | (edges ? 0x80 : 0));
      edge_of_byte[i] = edges ? static_cast<uint8_t>(edge >> 40) : 0xFF;
    }
    byte_low = Bits(low);
    byte_high = Bits(high);
    byte_uncounted = Bits((first - 16) << kShift);
    return true;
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
           edges_->at_from_first,
           edges_->bytes_ok ? edges_->bin_of_byte : nullptr,
           edges_->bytes_ok ? edges_->edge_of_byte : nullptr,
           edges_->byte_low, edges_->byte_high, edges_->byte_uncounted};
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

// The count of a piece on CPUs with AVX-512 BW and VBMI (byte permutes), all
// 64 frames as vectors: the held levels as in HeldBits, but each level's bits
// 40..55 kept (eight frames to a conversion), the bins from the byte lookup
// (two 128-entry permutes per table), then the frames of each bin from the
// piece's lowest to its highest counted together (a comparison and a
// population count). The edge test on bits 40..47 settles all but the levels
// that share them with their entry's edge, which take the exact lookup.
// A piece's levels span about ten bins where the frames number 64, and no
// count waits on another.
typedef double Doubles8 __attribute__((vector_size(64)));
typedef long long Bits8 __attribute__((vector_size(64)));
typedef unsigned long long Unsigned8 __attribute__((vector_size(64)));
typedef short Words8 __attribute__((vector_size(16)));
typedef short Words16 __attribute__((vector_size(32)));
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef unsigned char Bytes64 __attribute__((vector_size(64)));

#define KOLVANE_VBMI_TARGET "avx2,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi"

// table[entry] for 64 bytes: two 128-entry permutes, picked by the entry's top bit.
[[gnu::target(KOLVANE_VBMI_TARGET), gnu::always_inline]] inline __m512i LookUp(
    const uint8_t* table, __m512i entry, __mmask64 upper_entries) noexcept
{
  const __m512i lower =
      _mm512_permutex2var_epi8(_mm512_load_si512(table), entry, _mm512_load_si512(table + 64));
  const __m512i upper = _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), entry,
                                                 _mm512_load_si512(table + 192));
  return _mm512_mask_blend_epi8(upper_entries, lower, upper);
}

// The smallest of 64 bytes, the last step by SSE4.1's minimum search.
[[gnu::target(KOLVANE_VBMI_TARGET), gnu::always_inline]] inline int SmallestByte(__m512i v) noexcept
{
  const Bytes64 all = reinterpret_cast<Bytes64>(v);
  const Bytes32 lower = __builtin_shufflevector(all, all, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                26, 27, 28, 29, 30, 31);
  const Bytes32 upper = __builtin_shufflevector(all, all, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                                42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                                                55, 56, 57, 58, 59, 60, 61, 62, 63);
  const Bytes32 half = lower < upper ? lower : upper;
  const Bytes16 low16 = __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                12, 13, 14, 15);
  const Bytes16 high16 = __builtin_shufflevector(half, half, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                 25, 26, 27, 28, 29, 30, 31);
  __m128i w = reinterpret_cast<__m128i>(low16 < high16 ? low16 : high16);
  w = _mm_min_epu8(w, _mm_srli_epi16(w, 8));
  return _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(w, _mm_set1_epi16(0xFF)))) & 0xFF;
}

[[gnu::target(KOLVANE_VBMI_TARGET)]] void CountPieceVbmi(
    const LevelHistogram::EdgeTableView& e, const double* a, const double* b, int m, double top,
    double gate, uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  constexpr long long kMagnitude = 0x7fffffffffffffffll;
  const Doubles8 low = {e.byte_low, e.byte_low, e.byte_low, e.byte_low,
                        e.byte_low, e.byte_low, e.byte_low, e.byte_low};
  Words8 words[8];
  for (int g = 0; g < 8; ++g) {
    const int left = m - 8 * g;
    const __mmask8 live = left >= 8 ? 0xFF : left > 0 ? static_cast<__mmask8>((1u << left) - 1) : 0;
    // Frames past the piece read as 0: uncounted.
    Doubles8 x = reinterpret_cast<Doubles8>(_mm512_maskz_loadu_pd(live, a + 8 * g));
    Doubles8 y = reinterpret_cast<Doubles8>(_mm512_maskz_loadu_pd(live, b + 8 * g));
    x = reinterpret_cast<Doubles8>(reinterpret_cast<Bits8>(x) & kMagnitude);
    y = reinterpret_cast<Doubles8>(reinterpret_cast<Bits8>(y) & kMagnitude);
    const Doubles8 larger = x < y ? y : x;  // NaN only when x is NaN
    const Doubles8 level = larger == larger ? larger : y;
    const Doubles8 raised = level > low ? level : low;
    const Doubles8 capped = level < top ? raised : e.byte_high;
    const Doubles8 kept = level > gate ? capped : e.byte_uncounted;
    const Unsigned8 bits = reinterpret_cast<Unsigned8>(kept) >> 40;
    words[g] = reinterpret_cast<Words8>(_mm512_maskz_cvtepi64_epi16(0xFF, reinterpret_cast<__m512i>(bits)));
  }
  const Words16 quarter0 = __builtin_shufflevector(words[0], words[1], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const Words16 quarter1 = __builtin_shufflevector(words[2], words[3], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const Words16 quarter2 = __builtin_shufflevector(words[4], words[5], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const Words16 quarter3 = __builtin_shufflevector(words[6], words[7], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i first_half = reinterpret_cast<__m512i>(__builtin_shufflevector(
      quarter0, quarter1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
  const __m512i second_half = reinterpret_cast<__m512i>(__builtin_shufflevector(
      quarter2, quarter3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
  // Bits 48..55 of each frame (the entry) and bits 40..47 (against the edge).
  alignas(64) static constexpr uint8_t kOdd[64] = {
      1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43,
      45, 47, 49, 51, 53, 55, 57, 59, 61, 63, 65, 67, 69, 71, 73, 75, 77, 79, 81, 83, 85, 87,
      89, 91, 93, 95, 97, 99, 101, 103, 105, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 127};
  const __m512i odd = _mm512_load_si512(kOdd);
  const __m512i entry = _mm512_permutex2var_epi8(first_half, odd, second_half);
  const __m512i below = _mm512_permutex2var_epi8(first_half, _mm512_sub_epi8(odd, _mm512_set1_epi8(1)),
                                                 second_half);
  const __mmask64 upper_entries = _mm512_movepi8_mask(entry);
  const __m512i bin_and_flag = LookUp(e.bin_of_byte, entry, upper_entries);
  const __m512i edge = LookUp(e.edge_of_byte, entry, upper_entries);
  const __mmask64 past_edge = _mm512_cmp_epu8_mask(below, edge, _MM_CMPINT_NLE);
  const __mmask64 at_edge = _mm512_mask_cmpeq_epi8_mask(_mm512_movepi8_mask(bin_and_flag), below, edge);
  __m512i bins = _mm512_and_si512(bin_and_flag, _mm512_set1_epi8(0x7F));
  bins = _mm512_mask_add_epi8(bins, past_edge, bins, _mm512_set1_epi8(1));
  if (at_edge != 0) {
    alignas(64) uint8_t exact[64];
    _mm512_store_si512(exact, bins);
    for (uint64_t left = at_edge; left != 0; left &= left - 1) {
      const int i = __builtin_ctzll(left);
      exact[i] = static_cast<uint8_t>(BinOfPositive(e, PeakOfPair(a[i], b[i])));
    }
    bins = _mm512_load_si512(exact);
  }
  // The piece's lowest and highest counted bin (the extra bin 80 as 0 for
  // the highest, whose bytes are inverted to take the smallest).
  const __mmask64 counted = _mm512_cmpneq_epi8_mask(bins, _mm512_set1_epi8(LevelHistogram::kBinCount));
  const __m512i lows = bins;
  const __m512i highs = _mm512_xor_si512(_mm512_maskz_mov_epi8(counted, bins), _mm512_set1_epi8(-1));
  const int lowest = SmallestByte(lows);
  const int highest = 255 - SmallestByte(highs);
  for (int k = lowest; k <= highest; ++k) {
    const uint64_t hits = _mm512_cmpeq_epi8_mask(bins, _mm512_set1_epi8(static_cast<char>(k)));
    counts[0][k] += static_cast<uint32_t>(__builtin_popcountll(hits));
  }
}

const bool kHasAvx2Bmi2 = [] {
  __builtin_cpu_init();
  return kolvane::CpuHasAvx2() && __builtin_cpu_supports("bmi2") != 0;
}();

const bool kHasAvx512Vbmi = [] {
  __builtin_cpu_init();
  return kHasAvx2Bmi2 && kolvane::CpuHasAvx512() && __builtin_cpu_supports("popcnt") != 0 &&
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0;
}();
#else
void CountPieceAvx2(const LevelHistogram::EdgeTableView& e, const double* a, const double* b,
                    int m, double top, double gate, double uncounted, uint64_t start,
                    uint32_t (*counts)[LevelHistogram::kBinCount + 1]) noexcept
{
  CountPiece(e, a, b, m, top, gate, uncounted, start, counts);
}
void CountPieceVbmi(const LevelHistogram::EdgeTableView&, const double*, const double*, int,
                    double, double, uint32_t (*)[LevelHistogram::kBinCount + 1]) noexcept
{
}
const bool kHasAvx2Bmi2 = false;
const bool kHasAvx512Vbmi = false;
#endif

// Set by tests that check the AVX2 build on an AVX-512 CPU.
std::atomic<bool> at_most_avx2{false};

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
  const bool wide_bytes = kHasAvx512Vbmi && view.bin_of_byte &&
                          !at_most_avx2.load(std::memory_order_relaxed);
  for (int start = 0; start < n; start += kPiece) {
    const int m = n - start < kPiece ? n - start : kPiece;
    // The stand-in's bucket gives the extra bin 80.
    if (wide_bytes)
      CountPieceVbmi(view, a + start, b + start, m, top, gate, counts);
    else if (kHasAvx2Bmi2)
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

void LevelHistogram::LimitToAvx2(bool at_most) noexcept
{
  at_most_avx2.store(at_most, std::memory_order_relaxed);
}

void LevelHistogram::Clear() noexcept
{
  for (int k = 0; k < kBinCount; ++k) bins_[k].store(0.0, std::memory_order_relaxed);
  peak_.store(0.0, std::memory_order_relaxed);
}
