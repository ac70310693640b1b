// The vector kernels (and the fast two-parallel form of the long filters)
// compute the same filter as the portable one, however a stream is cut into
// calls.
#include "platform/r8b/fir_kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/r8b/halfband_design.h"

namespace {

using r8b::detail::FirBranch;

// Runs x through a branch in calls of `chunk` outputs over a linear buffer.
std::vector<double> RunInChunks(const FirBranch& fir, const std::vector<double>& x, int chunk) {
  const int lead = FirBranch::kLead + fir.history();
  std::vector<double> buf(size_t(lead) + x.size(), 0.0);
  std::memcpy(buf.data() + lead, x.data(), sizeof(double) * x.size());
  std::vector<double> y(x.size());
  for (size_t p = 0; p < x.size(); p += size_t(chunk)) {
    const int n = int(std::min(x.size() - p, size_t(chunk)));
    fir.Run(buf.data() + lead + p, y.data() + p, n);
  }
  return y;
}

TEST(FirKernel, VectorKernelsMatchThePortableOneWhereverCallsBegin) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(3000);
  for (double& v : x) v = noise(rng);
  for (double width : {0.015, 0.04, 0.2425}) {
    const r8b::detail::HalfbandFilter f = r8b::detail::DesignHalfband(width, 136.32);
    FirBranch plain;
    plain.Prepare(f.phase, 2.0, 3000, 1);
    const std::vector<double> reference = RunInChunks(plain, x, 3000);
    for (int simd : {4, 8}) {
      if (simd > r8b::detail::BestSimdWidth()) continue;
      FirBranch vec;
      vec.Prepare(f.phase, 2.0, 3000, simd);
      for (int chunk : {3000, 1, 7, 37, 64, 100}) {
        const std::vector<double> cut = RunInChunks(vec, x, chunk);
        for (size_t i = 0; i < x.size(); ++i)
          ASSERT_NEAR(cut[i], reference[i], 1e-13)
              << "simd " << simd << ", chunk " << chunk << ", output " << i;
      }
    }
  }
}

// An upsampling stage takes its outputs interleaved with the centre-tap
// phase straight from the kernel: the same bits as Run, then Interleave.
TEST(FirKernel, InterleavedRunGivesRunsOutputsBitForBit) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(600);
  for (double& v : x) v = noise(rng);
  for (double width : {0.015, 0.04, 0.2425, 0.365}) {
    const r8b::detail::HalfbandFilter f = r8b::detail::DesignHalfband(width, 136.32);
    for (int simd : {1, 4, 8}) {
      if (simd > r8b::detail::BestSimdWidth()) continue;
      FirBranch fir;
      fir.Prepare(f.phase, 2.0, 300, simd);
      const int lead = FirBranch::kLead + fir.history();
      std::vector<double> buf(size_t(lead) + x.size(), 0.0);
      std::memcpy(buf.data() + lead, x.data(), sizeof(double) * x.size());
      const double* in = buf.data() + lead;
      const double* other = x.data() + 300;
      for (int count : {1, 63, 64, 65, 128, 200, 300}) {
        const size_t n = static_cast<size_t>(count);
        std::vector<double> y(n), expected(2 * n), got(2 * n), scratch(n);
        fir.Run(in + 7, y.data(), count);
        r8b::detail::Interleave(y.data(), other, expected.data(), count);
        fir.RunInterleaved(in + 7, other, got.data(), count, scratch.data());
        ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(double) * expected.size()))
            << "width " << width << ", simd " << simd << ", count " << count;
      }
    }
  }
}

}  // namespace
