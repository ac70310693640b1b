#pragma once
// Counts of peak levels in 80 equal bins from -60 dB to +20 dB, for the heat map
// of the transfer graph. Written by the audio thread, read by the UI thread
// without a lock: every count is a relaxed atomic, so a reader may see a count
// one frame old but never a torn one.

#include <atomic>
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

private:
  // The process-wide edge table (smallest magnitude of each bin and a lookup
  // by the float's top bits), made once.
  struct EdgeTable;
  static const EdgeTable& Edges();
  const EdgeTable* edges_;
  std::unique_ptr<std::atomic<double>[]> bins_;
  std::atomic<double> peak_{0.0};
};
