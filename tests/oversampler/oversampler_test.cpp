// The oversampler as block processing drives it: the latency it reports is
// the delay an impulse really takes, it reuses or rebuilds as told, and it
// never hands out stale or missing buffers.
#include "engine/oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kolvane::test {
namespace {

int Log2(int f) {
  int k = 0;
  while ((1 << k) < f) ++k;
  return k;
}

// What the plug-in reports with no look-ahead: the table entry, plus 1 at 8x
// and 1 more for the "8x" mode.
int ReportedLatency(const Oversampler& os) {
  const int f = os.factor;
  return os.latency_by_factor[Log2(f)] + (f == 8 ? 2 : 0);
}

// One host block through the oversampler with a pass-through engine on the
// first channel, as block processing runs it.
void RunBlock(Oversampler& os, const double* in, double* out, int n_frames, int n_in = 1) {
  std::vector<double> zeros(size_t(n_frames), 0.0);
  double* inputs[4] = {const_cast<double*>(in), zeros.data(), zeros.data(), zeros.data()};
  std::vector<double> right(size_t(n_frames), 0.0);
  double* outputs[2] = {out, right.data()};
  const int n = os.Upsample(inputs, n_frames, n_in);
  for (int i = 0; i < n; ++i) os.proc_out[0][i] = os.up_out[0][i];
  os.Downsample(outputs, n, n_frames, 1, 2);
}

std::vector<double> RunSignal(Oversampler& os, const std::vector<double>& x, int block) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t pos = 0; pos + size_t(block) <= x.size(); pos += size_t(block))
    RunBlock(os, x.data() + pos, y.data() + pos, block);
  return y;
}

// Runs `x` in 64-frame blocks through an oversampler and through a twin
// built alike; `touch` acts on the first alone before block `at`. What it
// does must leave the output as the twin's, block for block.
template <typename Touch>
void ExpectTouchLeavesOutputAlone(int factor, double rate, const std::vector<double>& x,
                                  size_t at, Touch touch) {
  Oversampler os, twin;
  os.Init(factor, 8, 64, 4, 2, rate);
  twin.Init(factor, 8, 64, 4, 2, rate);
  std::vector<double> a(64), b(64);
  for (size_t blk = 0; 64 * (blk + 1) <= x.size(); ++blk) {
    if (blk == at) touch(os);
    RunBlock(os, x.data() + 64 * blk, a.data(), 64);
    RunBlock(twin, x.data() + 64 * blk, b.data(), 64);
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(double) * 64)) << blk;
  }
}

TEST(Oversampler, ImpulseArrivesExactlyAtTheReportedLatency) {
  for (int factor : {2, 4, 8}) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      for (int block : {1, 37, 512}) {
        SCOPED_TRACE(testing::Message() << factor << "x, " << rate << " Hz, block " << block);
        Oversampler os;
        ASSERT_TRUE(os.Init(factor, 8, block, 4, 2, rate));
        ASSERT_EQ(os.factor, factor);
        const int latency = ReportedLatency(os);
        const size_t at = 1850;  // well after the filters have filled
        std::vector<double> x(size_t(block) * (2600 / size_t(block) + 1), 0.0);
        x[at] = 1.0;
        const std::vector<double> y = RunSignal(os, x, block);
        size_t peak = 0;
        for (size_t i = 0; i < y.size(); ++i)
          if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
        EXPECT_EQ(int(peak - at), latency);
        EXPECT_GT(y[peak], 0.9);
        // Linear phase around a whole-sample delay: the neighbours match.
        EXPECT_NEAR(y[peak - 1], y[peak + 1], 1e-9);
      }
    }
  }
}

TEST(Oversampler, TransitionBandFollowsTheHostRate) {
  EXPECT_EQ(Oversampler::TransitionBandPct(44100.0), 3.0);
  EXPECT_EQ(Oversampler::TransitionBandPct(22050.0), 3.0);
  EXPECT_EQ(Oversampler::TransitionBandPct(44100.5), 8.0);
  EXPECT_EQ(Oversampler::TransitionBandPct(48000.0), 8.0);
  // The narrower band needs longer filters: more latency at 44100 Hz.
  Oversampler narrow, wide;
  narrow.Init(2, 8, 64, 4, 2, 44100.0);
  wide.Init(2, 8, 64, 4, 2, 44100.5);
  EXPECT_GT(narrow.latency_by_factor[1], wide.latency_by_factor[1]);
}

TEST(Oversampler, TableCoversTheBuiltFactorsOnly) {
  Oversampler os;
  os.Init(1, 8, 64, 4, 2, 48000.0);
  EXPECT_EQ(os.factor, 1);
  EXPECT_EQ(os.up_set, nullptr);
  EXPECT_EQ(os.latency_by_factor[0], 0);
  for (int k = 1; k <= 3; ++k) EXPECT_GT(os.latency_by_factor[k], 0) << k;
  for (int k = 4; k <= 8; ++k) EXPECT_EQ(os.latency_by_factor[k], 0) << k;
  EXPECT_EQ(os.raised_block, 8 * 64);
}

TEST(Oversampler, SameBlockAndWholeRateKeepsTheRunningResamplers) {
  std::vector<double> x(64 * 40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1 * double(i));
  ExpectTouchLeavesOutputAlone(4, 48000.0, x, 20, [](Oversampler& os) {
    Oversampler::Resampler* before = os.up_sets[1][0];
    EXPECT_TRUE(os.Init(4, 8, 64, 4, 2, 48000.7));
    EXPECT_EQ(os.up_sets[1][0], before);
  });
}

TEST(Oversampler, LargerBlockRebuildsAndStartsFromSilence) {
  Oversampler os;
  os.Init(2, 8, 64, 4, 2, 48000.0);
  std::vector<double> x(1024, 0.5), y(1024, 7.0);
  for (int blk = 0; blk < 10; ++blk) RunBlock(os, x.data(), y.data(), 64);
  const int latency = os.latency_by_factor[1];
  EXPECT_TRUE(os.Init(2, 8, 1024, 4, 2, 48000.0));
  EXPECT_EQ(os.block_size, 1024);
  EXPECT_EQ(os.raised_block, 8 * 1024);
  EXPECT_EQ(os.latency_by_factor[1], latency);
  // Fresh resamplers: silence for the latency, then the signal comes in.
  std::fill(y.begin(), y.end(), 7.0);
  RunBlock(os, x.data(), y.data(), 1024);
  for (int i = 0; i < latency; ++i) ASSERT_EQ(y[size_t(i)], 0.0) << i;
  EXPECT_NEAR(y[1023], 0.5, 1e-6);
}

TEST(Oversampler, SetFactorTakesOnlyBuiltTableFactors) {
  Oversampler os;
  os.Init(2, 8, 64, 4, 2, 44100.0);
  Oversampler::Resampler** set2 = os.up_set;
  os.SetFactor(16);  // above max_factor
  EXPECT_EQ(os.factor, 2);
  os.SetFactor(3);  // not a table factor
  EXPECT_EQ(os.factor, 2);
  EXPECT_EQ(os.up_set, set2);
  os.SetFactor(8);
  EXPECT_EQ(os.factor, 8);
  EXPECT_EQ(os.up_set, os.up_sets[2]);
  os.SetFactor(1);
  EXPECT_EQ(os.factor, 1);
  EXPECT_EQ(os.up_set, nullptr);
  EXPECT_EQ(os.down_set, nullptr);
}

TEST(Oversampler, SetFactorWithTheCurrentFactorClearsNothing) {
  std::vector<double> x(64 * 30);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.07 * double(i));
  ExpectTouchLeavesOutputAlone(2, 44100.0, x, 15, [](Oversampler& os) { os.SetFactor(2); });
}

// Blocks shorter than the latency: the first comes out silent, the next
// ends with what the filters gave, and the stream has no gap or overlap.
TEST(Oversampler, FillingBlocksCarryTheResamplersOwnStart) {
  for (int factor : {2, 4, 8}) {
    Oversampler os;
    os.Init(factor, 8, 64, 4, 2, 44100.0);
    const int latency = ReportedLatency(os);
    ASSERT_GT(latency, 64);
    ASSERT_LT(latency, 64 * 6);
    std::vector<double> x(64 * 8), y(x.size(), 9.0);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05 * double(i));
    y = RunSignal(os, x, 64);
    // Before the latency only the filters' pre-ringing of the start.
    for (int i = 0; i < latency; ++i) ASSERT_NEAR(y[size_t(i)], 0.0, 2e-3) << factor << "x, " << i;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(y[size_t(i)], 0.0) << factor << "x, " << i;
    for (size_t i = size_t(latency) + 40; i < y.size(); ++i)
      ASSERT_NEAR(y[i], x[i - size_t(latency)], 1e-4) << factor << "x, " << i;
  }
}

TEST(Oversampler, UnconnectedInputsReadZeros) {
  Oversampler os;
  os.Init(4, 8, 32, 4, 2, 48000.0);
  std::vector<double> in(32, 1.0);
  double* inputs[4] = {in.data(), nullptr, nullptr, nullptr};
  const int n = os.Upsample(inputs, 32, 1);
  EXPECT_EQ(n, 0);  // still filling
  for (int i = 1; i < 4; ++i) {
    ASSERT_NE(os.up_out[i], nullptr);
    for (int s = 0; s < os.raised_block; ++s) ASSERT_EQ(os.up_out[i][s], 0.0);
  }
}

TEST(Oversampler, FreeForgetsSizeAndRateSoTheNextInitRebuilds) {
  Oversampler os;
  os.Init(2, 8, 64, 4, 2, 48000.0);
  os.Free();
  EXPECT_EQ(os.block_size, -1);
  EXPECT_EQ(os.rate, -1.0);
  EXPECT_EQ(os.up_sets[0], nullptr);
  os.Free();  // a second Free does nothing
  EXPECT_TRUE(os.Init(2, 8, 64, 4, 2, 48000.0));
  ASSERT_NE(os.up_set, nullptr);
  std::vector<double> x(64, 0.1), y(64);
  RunBlock(os, x.data(), y.data(), 64);
}

TEST(Oversampler, RefusedInitChangesNothing) {
  Oversampler os;
  os.Init(2, 8, 64, 4, 2, 48000.0);
  Oversampler::Resampler** set = os.up_set;
  EXPECT_FALSE(os.Init(4, 512, 128, 4, 2, 96000.0));
  EXPECT_FALSE(os.Init(4, 8, Oversampler::kMaxBlockFrames + 1, 4, 2, 96000.0));
  EXPECT_EQ(os.factor, 2);
  EXPECT_EQ(os.block_size, 64);
  EXPECT_EQ(os.up_set, set);
}

TEST(Oversampler, BadRatesBuildWithoutHangingAndRunSafely) {
  for (double rate : {0.0, -1.0, double(NAN), double(INFINITY), 1e308, 1e-300}) {
    SCOPED_TRACE(rate);
    Oversampler os;
    EXPECT_TRUE(os.Init(8, 8, 16, 4, 2, rate));
    for (int k = 0; k <= 8; ++k) EXPECT_GE(os.latency_by_factor[k], 0);
    std::vector<double> x(16, 0.5), y(16);
    for (int blk = 0; blk < 4; ++blk) RunBlock(os, x.data(), y.data(), 16);
  }
}

}  // namespace
}  // namespace kolvane::test
