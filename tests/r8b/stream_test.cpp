// Block behaviour of the resampler: exact counts, whole-sample round-trip
// delay, reproducible restarts, safe refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/r8b/CDSPResampler.h"
#include "platform/r8b/fir_kernel.h"

namespace {

using Resampler = r8b::CDSPResampler24_44k;
// Stop-band attenuation in dB given to every resampler built here; the response tests use the same
// value.
constexpr double kAttenDb = 136.32;
// Largest host block: the upsampler takes up to this many samples a call, and the downsampler up
// to factor times as many, because it receives the upsampler's whole output.
constexpr int kMaxBlock = 512;

struct Pair {
  // The upsampler goes from rate to rate * factor and the downsampler back again, so a host block
  // of len samples should return as len samples once both are filled.
  Pair(int factor, double rate, double tb_pct)
      : factor(factor),
        up(rate, rate * factor, kMaxBlock, tb_pct, kAttenDb, true),
        down(rate * factor, rate, kMaxBlock * factor, tb_pct, kAttenDb, true) {}
  // One host block through up and down; returns the downsampled count.
  int Run(double* in, int len, double*& out) {
    // Down reads this buffer before up is called again. While up is still filling, n can be 0, and
    // down then gets a zero-length block, which returns 0.
    double* raised = nullptr;
    const int n = up.ResampleBlock(in, len, raised);
    return down.ResampleBlock(raised, n, out);
  }
  int factor;
  Resampler up;
  Resampler down;
};

// The latency an oversampling host reports for this pair: single zeros into a
// fresh downsampler until it answers, divided by factor / 2, plus the two
// samples the report adds at 8x.
int ReportedRoundTrip(int factor, double rate, double tb_pct) {
  Resampler probe(rate * factor, rate, kMaxBlock * factor, tb_pct, kAttenDb, true);
  double zero = 0.0;
  double* out = nullptr;
  int silent = 0;
  while (probe.ResampleBlock(&zero, 1, out) <= 0) ++silent;
  // Integer division. For example, 40 silent calls at 4x give 40 / 2 = 20, and 100 at 8x give 100
  // / 4 + 2 = 27.
  return silent / (factor / 2) + (factor == 8 ? 2 : 0);
}

// Lengths from 1 to kMaxBlock until their sum reaches total. The last block can overshoot, so the
// sum is at least total.
std::vector<int> RandomBlocks(std::mt19937& rng, int total) {
  std::uniform_int_distribution<int> len(1, kMaxBlock);
  std::vector<int> blocks;
  for (int sum = 0; sum < total;) {
    blocks.push_back(len(rng));
    sum += blocks.back();
  }
  return blocks;
}

TEST(ResamplerStream, CountsAreExactOnceFilledForRandomBlockLengths) {
  std::mt19937 rng(7);
  for (int factor : {2, 4, 8}) {
    Pair pair(factor, 44100.0, 3.0);
    std::vector<double> in(kMaxBlock, 0.25);
    bool up_running = false, pair_running = false;
    for (int len : RandomBlocks(rng, 40000)) {
      double* raised = nullptr;
      // Until up has produced something, n may be 0 or short. After that, each block must give
      // exactly len * factor.
      const int n = pair.up.ResampleBlock(in.data(), len, raised);
      if (up_running) {
        ASSERT_EQ(n, len * factor);
      }
      up_running = up_running || n > 0;
      double* out = nullptr;
      const int m = pair.down.ResampleBlock(raised, n, out);
      if (pair_running) {
        ASSERT_EQ(m, len) << factor << "x";
      }
      // A pair still filling may return fewer samples, but never more than it was given.
      ASSERT_LE(m, len);
      pair_running = pair_running || m > 0;
    }
    // 40000 samples must be enough to fill the pair at each factor.
    EXPECT_TRUE(pair_running);
  }
}

// Largest difference between a band-limited signal sent through a pair in
// blocks of `block` and the same signal delay samples late.
double RoundTripError(int factor, double tb_pct, int block, int delay) {
  Pair pair(factor, 44100.0, tb_pct);
  const int total = 6000;
  std::vector<double> x(total), y(total, 0.0);
  for (int i = 0; i < total; ++i)
    x[size_t(i)] = 0.3 * std::sin(0.05 * 2 * M_PI * i) + 0.3 * std::sin(0.21 * 2 * M_PI * i + 1) +
                   0.3 * std::sin(0.43 * 2 * M_PI * i + 2);
  // Only whole blocks are run; a short tail at the end is skipped.
  for (int pos = 0; pos + block <= total; pos += block) {
    double* out = nullptr;
    const int m = pair.Run(x.data() + pos, block, out);
    // Start-up blocks that return fewer than block samples leave zeros in y. The comparison below
    // starts late enough to skip them.
    if (m == block) std::memcpy(y.data() + pos, out, sizeof(double) * size_t(block));
  }
  double worst = 0.0;
  // The comparison stops block samples short of the end, inside the filled part. At block 512, 11
  // blocks fill 5632 samples and the loop stops at 5488.
  for (int i = 3000; i < total - block; ++i)
    worst = std::max(worst, std::fabs(y[size_t(i)] - x[size_t(i - delay)]));
  return worst;
}

TEST(ResamplerStream, RoundTripIsTheReportedWholeSampleDelay) {
  // A band-limited signal comes back unchanged, exactly the reported number
  // of host samples late, whatever the block length and the kernel.
  for (int simd : {8, 4, 1}) {
    if (simd > r8b::detail::BestSimdWidth()) continue;
    // The limit applies to every stage of both resamplers built after it.
    r8b::detail::LimitSimdWidth(simd);
    for (int factor : {2, 4, 8}) {
      for (double tb_pct : {3.0, 8.0}) {
        // The delay is found once per factor and transition. Each of the three block lengths must
        // then show the same delay.
        const int delay = ReportedRoundTrip(factor, 44100.0, tb_pct);
        for (int block : {1, 37, 512}) {
          EXPECT_LT(RoundTripError(factor, tb_pct, block, delay), 1e-5)
              << "simd " << simd << ", " << factor << "x, " << tb_pct << " %, block " << block;
        }
      }
    }
  }
  // Set the limit back to 8, the value the other tests also restore.
  r8b::detail::LimitSimdWidth(8);
}

TEST(ResamplerStream, ClearHistoryReproducesTheFirstRunBitForBit) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int factor : {2, 4, 8}) {
    Pair pair(factor, 48000.0, 8.0);
    const std::vector<int> blocks = RandomBlocks(rng, 8000);
    std::vector<double> in(kMaxBlock);
    std::vector<std::vector<double>> inputs, first;
    for (int len : blocks) {
      for (int i = 0; i < len; ++i) in[size_t(i)] = noise(rng);
      inputs.emplace_back(in.begin(), in.begin() + len);
      double* out = nullptr;
      const int m = pair.Run(inputs.back().data(), len, out);
      // Copied, because out points into the downsampler's own buffer, which the next call
      // overwrites.
      first.emplace_back(out, out + m);
    }
    // Both must be cleared; history left in either one would change the second run.
    pair.up.ClearHistory();
    pair.down.ClearHistory();
    for (size_t b = 0; b < blocks.size(); ++b) {
      double* out = nullptr;
      const int m = pair.Run(inputs[b].data(), blocks[b], out);
      ASSERT_EQ(size_t(m), first[b].size());
      if (m > 0) {
        ASSERT_EQ(0, std::memcmp(out, first[b].data(), sizeof(double) * size_t(m))) << b;
      }
    }
  }
}

TEST(ResamplerStream, RefusedBlocksReturnNothingAndChangeNothing) {
  Pair refused(4, 44100.0, 3.0), clean(4, 44100.0, 3.0);
  std::vector<double> in(kMaxBlock * 4 + 1, 0.5);
  double* out = nullptr;
  // Zero and negative lengths, a block over the maximum, a null input, and a downsampler block
  // over kMaxBlock * 4 must each return 0.
  EXPECT_EQ(refused.up.ResampleBlock(in.data(), 0, out), 0);
  EXPECT_EQ(refused.up.ResampleBlock(in.data(), -3, out), 0);
  EXPECT_EQ(refused.up.ResampleBlock(in.data(), kMaxBlock + 1, out), 0);
  EXPECT_EQ(refused.up.ResampleBlock(nullptr, 16, out), 0);
  EXPECT_EQ(refused.down.ResampleBlock(in.data(), kMaxBlock * 4 + 1, out), 0);
  // Any state left by the refused calls would show up as a difference from the untouched pair. 300
  // host samples become 1200 raised ones, within the downsampler's 2048.
  for (int b = 0; b < 20; ++b) {
    double* a = nullptr;
    double* c = nullptr;
    const int ma = refused.Run(in.data(), 300, a);
    const int mc = clean.Run(in.data(), 300, c);
    ASSERT_EQ(ma, mc);
    if (ma > 0) {
      ASSERT_EQ(0, std::memcmp(a, c, sizeof(double) * size_t(ma)));
    }
  }
}

TEST(ResamplerStream, UnsupportedRatiosPassTheInputThrough) {
  std::vector<double> in = {1.0, -2.0, 3.0};
  // Equal rates, a ratio of 1.5, zero, NaN and infinite rates all give factor 1.
  for (auto rates : {std::pair<double, double>{44100.0, 44100.0},
                     {44100.0, 66150.0},
                     {0.0, 0.0},
                     {NAN, NAN},
                     {44100.0, INFINITY}}) {
    Resampler r(rates.first, rates.second, 8, 3.0, kAttenDb, true);
    EXPECT_EQ(r.factor(), 1);
    double* out = nullptr;
    // A pass-through returns the input count, and the input values themselves.
    ASSERT_EQ(r.ResampleBlock(in.data(), 3, out), 3);
    EXPECT_EQ(out[2], 3.0);
  }
}

}  // namespace
