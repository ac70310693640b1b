// LevelHistogram::AddPeaks against Add frame by frame: the same bins and
// peak for levels across the whole range, at the gate, at every bin edge,
// beyond +20 dB, and for NaN and infinity; and its finite check.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/level_histogram.h"

namespace {

// What the frame loop did per frame before it counted in runs.
void AddFrameByFrame(LevelHistogram& h, const std::vector<double>& a, const std::vector<double>& b)
{
  for (size_t i = 0; i < a.size(); ++i) {
    const double x = std::fabs(a[i]), y = std::fabs(b[i]);
    const double level = (x > y || y != y) ? x : y;
    if (level > 7e-8) h.Add(level);
  }
}

TEST(HistogramBlock, AddPeaksCountsLikeAddFrameByFrame)
{
  std::vector<double> a, b;
  // Levels from -160 dB to +40 dB, both channels, both signs.
  for (int k = 0; k <= 20000; ++k) {
    const double level = std::pow(10.0, (-160.0 + 200.0 * k / 20000.0) / 20.0);
    a.push_back(k % 2 ? level : -level);
    b.push_back(0.7 * level * (k % 3 ? 1.0 : -1.0));
  }
  // And back down, so runs of one bin also end in the bin below and in
  // levels under the gate.
  for (int k = 20000; k >= 0; --k) {
    a.push_back(a[static_cast<size_t>(k)]);
    b.push_back(b[static_cast<size_t>(k)]);
  }
  // Around the gate and every bin edge, one step either side.
  std::vector<double> edges = {7e-8};
  for (int k = 1; k < LevelHistogram::kBinCount; ++k) {
    double lo = 1e-4, hi = 20.0;  // bisect for the smallest level of bin k
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (LevelHistogram::BinOf(mid) >= k ? hi : lo) = mid;
    }
    edges.push_back(hi);
  }
  for (double e : edges) {
    for (double x : {std::nextafter(e, 0.0), e, std::nextafter(e, 1e9)}) {
      a.push_back(x);
      b.push_back(-0.5 * x);
      a.push_back(0.25 * x);
      b.push_back(x);
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double odd[][2] = {{nan, 0.5}, {0.5, nan}, {nan, nan}, {inf, 0.1}, {-inf, nan},
                           {0.0, -0.0}, {1e300, 1e-300}, {1e-20, 6e-8}};
  for (const auto& pair : odd) {
    a.push_back(pair[0]);
    b.push_back(pair[1]);
  }

  LevelHistogram by_frame;
  AddFrameByFrame(by_frame, a, b);
  EXPECT_GT(by_frame.Bin(0), 0.0);
  EXPECT_GT(by_frame.Bin(LevelHistogram::kBinCount - 1), 0.0);
  // Every build of the passes this CPU has: plain, AVX2, AVX-512, each
  // counting at the host rate and at a raised one.
  for (int kernel : {0, 1, 2}) {
    for (bool raised_rate : {false, true}) {
      LevelHistogram::LimitKernels(kernel);
      LevelHistogram by_run;
      // Runs of several lengths, so pieces and leftovers are exercised.
      const int lengths[] = {1, 3, 64, 65, 256, 257, 200, 1000, 7};
      for (size_t at = 0, k = 0; at < a.size(); ++k) {
        const int n = static_cast<int>(std::min<size_t>(lengths[k % 9], a.size() - at));
        bool finite = true;
        for (int i = 0; i < n; ++i) finite = finite && std::isfinite(a[at + i]) && std::isfinite(b[at + i]);
        ASSERT_EQ(by_run.AddPeaks(a.data() + at, b.data() + at, n, raised_rate), finite)
            << "kernel " << kernel << ", raised " << raised_rate << ", frames from " << at;
        at += n;
      }
      for (int k = 0; k < LevelHistogram::kBinCount; ++k)
        ASSERT_EQ(by_run.Bin(k), by_frame.Bin(k))
            << "kernel " << kernel << ", raised " << raised_rate << ", bin " << k;
      EXPECT_EQ(by_run.Peak(), by_frame.Peak()) << "kernel " << kernel << ", raised " << raised_rate;
    }
  }
  LevelHistogram::LimitKernels(2);
}

// Every call publishes what it counted, on top of what Add and earlier calls
// published and from zero after Clear: after each step the bins and peak
// are those of the same levels added frame by frame.
TEST(HistogramBlock, EveryAddPeaksCallPublishesOnTopOfAddAndClear)
{
  std::vector<double> a, b;
  for (int k = 0; k < 3000; ++k) {
    // Runs in few bins, now and then across the whole range.
    const double db = k % 97 < 90 ? -20.0 + 6.0 * std::sin(k * 0.01) : -70.0 + 0.9 * (k % 97);
    a.push_back(std::pow(10.0, db / 20.0) * (k % 2 ? 1.0 : -1.0));
    b.push_back(0.5 * a.back());
  }
  for (int kernel : {0, 1, 2}) {
    LevelHistogram::LimitKernels(kernel);
    LevelHistogram h, by_frame;
    auto expect_same = [&](const char* step, size_t at) {
      for (int k = 0; k < LevelHistogram::kBinCount; ++k)
        ASSERT_EQ(h.Bin(k), by_frame.Bin(k))
            << "kernel " << kernel << ", " << step << " at " << at << ", bin " << k;
      ASSERT_EQ(h.Peak(), by_frame.Peak()) << "kernel " << kernel << ", " << step << " at " << at;
    };
    const int lengths[] = {512, 7, 64, 300, 1, 1000};
    for (size_t at = 0, k = 0; at < a.size(); ++k) {
      const size_t n = std::min<size_t>(lengths[k % 6], a.size() - at);
      const std::vector<double> pa(a.begin() + at, a.begin() + at + n);
      const std::vector<double> pb(b.begin() + at, b.begin() + at + n);
      h.AddPeaks(pa.data(), pb.data(), static_cast<int>(n));
      AddFrameByFrame(by_frame, pa, pb);
      expect_same("AddPeaks", at);
      if (k % 3 == 1) {
        h.Add(a[at]);
        by_frame.Add(a[at]);
        expect_same("Add", at);
      }
      if (k == 5) {
        h.Clear();
        by_frame.Clear();
      }
      at += n;
    }
  }
  LevelHistogram::LimitKernels(2);
}

// The finite check sees one bad sample in either channel, anywhere in a
// piece or its leftover, on every build of the passes.
TEST(HistogramBlock, AddPeaksFindsEveryNonFiniteSample)
{
  const double bad_values[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
  for (int kernel : {0, 1, 2}) {
    LevelHistogram::LimitKernels(kernel);
    LevelHistogram h;
    for (int n : {9, 70})
      for (int channel : {0, 1})
        for (double bad : bad_values)
          for (int at : {0, n / 2, n - 1}) {
            std::vector<double> x(n, 0.25), y(n, -1e300);
            (channel == 0 ? x : y)[at] = bad;
            ASSERT_FALSE(h.AddPeaks(x.data(), y.data(), n))
                << "kernel " << kernel << ", channel " << channel << ", frame " << at << " of " << n;
            (channel == 0 ? x : y)[at] = std::numeric_limits<double>::max();
            ASSERT_TRUE(h.AddPeaks(x.data(), y.data(), n)) << "kernel " << kernel;
          }
  }
  LevelHistogram::LimitKernels(2);
}

}  // namespace
