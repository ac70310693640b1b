#pragma once
// Counts of peak levels in 80 equal bins from -60 dB to +20 dB, for the heat map
// of the transfer graph. Written by the audio thread, read by the UI thread
// without a lock: every count is a relaxed atomic, so a reader may see a count
// one frame old but never a torn one.

#include <atomic>
#include <cstdint>
#include <memory>

class LevelHistogram {
public:
  static constexpr int kBinCount = 80;

  // Allocates the bins; the only allocation. Bins and record never move, so
  // readers may keep pointers to them.
  LevelHistogram();

  // Audio thread. Adds one level (a linear magnitude); levels at or below
  // -60 dB land in bin 0, levels at or above +20 dB in bin 79.
  void Add(double magnitude) noexcept;

  // Audio thread. For each frame i of n, adds max(|a[i]|, |b[i]|) when it is
  // above 7e-8 (the same count as Add, frame by frame); the bins and the peak
  // are published once, at the end. a and b may be the same array. Returns
  // whether every sample of a and b is finite (the engine's input check,
  // from the same reading of the samples). raised_rate: the levels come
  // oversampled, in runs of one bin, and are counted a run at a time where
  // that pays (the same counts).
  bool AddPeaks(const double* a, const double* b, int n, bool raised_rate = false) noexcept;

  // Sets every bin and the peak count to 0.
  void Clear() noexcept;

  double Bin(int k) const noexcept { return bins_[k].load(std::memory_order_relaxed); }
  double Peak() const noexcept { return peak_.load(std::memory_order_relaxed); }
  const std::atomic<double>* Bins() const noexcept { return bins_.get(); }

  // The bin of a level: k = trunc(79 * t), t = (20 log10(m) + 60) / 80 in [0, 1].
  static int BinOf(double magnitude) noexcept;
  // The same bin from a table of bin edges instead of a logarithm (the audio
  // thread's form); equal to BinOf for every magnitude.
  int BinByEdges(double magnitude) const noexcept;

  const int bin_count = kBinCount;
  const double hi_db = 20.0;
  const double lo_db = -60.0;
  const double range_db = 80.0;

  // Rows of AddPeaks' counts: frames go to them in turn.
  static constexpr int kCountRows = 4;

  // Any thread (tests): the widest build of AddPeaks' passes to take, 0
  // plain, 1 AVX2, 2 AVX-512 (each only where the CPU has it). All give
  // the same counts.
  static void LimitKernels(int widest) noexcept;

  // What the bin lookup reads of the edge table, copied into each histogram.
  struct EdgeTableView {
    const double* at;
    const uint8_t* bin_of_bucket;
    int64_t first_bucket;
    int64_t last_bucket;
    // at[k]'s bits less those of the first bucket's start (all ones where
    // at[k] is NaN): AddPeaks compares a held level's bits, less the same,
    // with them.
    const uint64_t* at_from_first;
    // The held levels of bin k (80: the uncounted stand-in) are those from
    // run_from[k] up to below run_below[k], in the same units.
    const uint64_t* run_from;
    const uint64_t* run_below;
  };
  // Buckets of 2^44 bit patterns (1/256 octave) for the bin lookup.
  static constexpr int kBucketShift = 44;

private:
  // The process-wide edge table (smallest magnitude of each bin and a lookup
  // by the float's top bits), made once.
  struct EdgeTable;
  static const EdgeTable& Edges();
  const EdgeTable* edges_;
  EdgeTableView view_{};
  std::unique_ptr<std::atomic<double>[]> bins_;
  std::atomic<double> peak_{0.0};
  // AddPeaks' counts before they are published (audio thread only), zero
  // between calls; the extra bin takes what is not counted.
  static constexpr int kCountWidth = kBinCount + 1;
  static_assert(kBinCount % 8 == 0, "bins are published in groups of eight");
  uint32_t scratch_[kCountRows][kCountWidth] = {};
};
