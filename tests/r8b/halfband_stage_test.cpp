// A cascade's stages hand their outputs on in the same pass that makes them:
// that must give the next stage exactly the inputs the outputs themselves
// would, odd counts and held-over samples included, on every kernel.
#include "platform/r8b/halfband_stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/r8b/halfband_design.h"

namespace {

using r8b::detail::DownStage;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(HalfbandStage, HandOffGivesTheNextStageTheOutputsBitForBit) {
  const std::vector<double> widths = r8b::detail::StageWidths(2, 8.0);
  const r8b::detail::HalfbandFilter outer = r8b::detail::DesignHalfband(widths[1], 136.32);
  const r8b::detail::HalfbandFilter inner = r8b::detail::DesignHalfband(widths[0], 136.32);
  constexpr int kMaxIn = 301;
  const int best = r8b::detail::BestSimdWidth();
  for (int simd : {1, 4, 8}) {
    if (simd > best) continue;
    r8b::detail::LimitSimdWidth(simd);  // the plumbing's kernel too
    // Reference: each stage's outputs collected, then fed to the next.
    DownStage first_a(outer, kMaxIn, simd), second_a(inner, kMaxIn / 2 + 1, simd);
    DownStage first_b(outer, kMaxIn, simd), second_b(inner, kMaxIn / 2 + 1, simd);
    std::vector<double> scratch(size_t(first_b.max_out()));
    std::vector<double> mid(size_t(first_a.max_out())), ref(size_t(second_a.max_out()));
    std::vector<double> got(size_t(second_b.max_out()));
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(1, kMaxIn);  // odd ones leave a sample over
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> in(kMaxIn);
    for (int call = 0; call < 400; ++call) {
      const int n = call % 50 == 7 ? 1 : length(rng);
      for (int i = 0; i < n; ++i) in[size_t(i)] = noise(rng);
      const int k = first_a.Process(in.data(), n, mid.data());
      const int want = second_a.Process(mid.data(), k, ref.data());
      const int due = first_b.EmitInto(first_b.Take(in.data(), n), second_b, scratch.data());
      const int have = second_b.Emit(due, got.data());
      ASSERT_EQ(have, want) << "simd " << simd << ", call " << call;
      for (int i = 0; i < want; ++i)
        ASSERT_TRUE(SameBits(got[size_t(i)], ref[size_t(i)]))
            << "simd " << simd << ", call " << call << ", output " << i;
    }
  }
  r8b::detail::LimitSimdWidth(8);
}

}  // namespace
