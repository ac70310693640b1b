// Pass band and rejection of the resampler, measured from its impulse
// responses: the cascade acts as one filter at the raised rate, so its
// spectrum shows the pass-band ripple and every image (up) or alias (down).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/r8b/fir_kernel.h"
#include "tests/r8b/spectrum.h"

namespace {

constexpr double kAttenDb = 136.32;
constexpr size_t kFftSize = 1 << 16;

struct Band {
  double ripple_db = 0.0;     // largest deviation from 0 dB in the pass band
  double rejection_db = 1e9;  // smallest attenuation from the stop-band edge up
};

// Host Nyquist is 1 / (2 factor) cycles per raised-rate sample.
Band Measure(const std::vector<double>& h, int factor, double tb_pct) {
  const std::vector<double> mag = r8b_test::MagnitudeSpectrum(h, kFftSize);
  const double ny_bins = double(kFftSize) / (2.0 * factor);
  const size_t pass_end = size_t(std::floor(ny_bins * (1.0 - tb_pct / 100.0)));
  const size_t stop_begin = size_t(std::ceil(ny_bins * (1.0 + tb_pct / 100.0)));
  Band b;
  for (size_t i = 0; i <= pass_end; ++i)
    b.ripple_db = std::max(b.ripple_db, std::fabs(20.0 * std::log10(mag[i])));
  for (size_t i = stop_begin; i < mag.size(); ++i)
    b.rejection_db = std::min(b.rejection_db, -20.0 * std::log10(std::max(mag[i], 1e-30)));
  return b;
}

// Every kernel the CPU offers (AVX-512, AVX2, portable) builds the same filters.
class ResamplerResponse : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > r8b::detail::BestSimdWidth()) GTEST_SKIP() << "CPU lacks this width";
    r8b::detail::LimitSimdWidth(GetParam());
  }
  void TearDown() override { r8b::detail::LimitSimdWidth(8); }
};

TEST_P(ResamplerResponse, FlatPassBandAndDeepStopBandAtEveryFactorAndTransition) {
  for (int factor : {2, 4, 8}) {
    for (double tb_pct : {3.0, 8.0}) {
      for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(testing::Message()
                     << factor << "x, transition " << tb_pct << " %, " << rate << " Hz");
        const int host_len = 1200;
        const Band up = Measure(
            r8b_test::UpImpulseResponse(factor, rate, tb_pct, kAttenDb, host_len), factor, tb_pct);
        const Band down =
            Measure(r8b_test::DownImpulseResponse(factor, rate, tb_pct, kAttenDb, host_len), factor,
                    tb_pct);
        EXPECT_LE(up.ripple_db, 0.01);
        EXPECT_LE(down.ripple_db, 0.01);
        EXPECT_GE(up.rejection_db, 130.0) << "images";
        EXPECT_GE(down.rejection_db, 130.0) << "aliases";
        if (rate == 44100.0)
          std::printf(
              "simd %d, %dx TB %.0f %%: ripple %.2g / %.2g dB, rejection %.1f / %.1f dB (up / "
              "down)\n",
              GetParam(), factor, tb_pct, up.ripple_db, down.ripple_db, up.rejection_db,
              down.rejection_db);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ResamplerResponse, testing::Values(8, 4, 1));

TEST(ResamplerPhase, LinearPhase) {
  // A symmetric impulse response is linear phase.
  const std::vector<double> h = r8b_test::UpImpulseResponse(8, 48000.0, 8.0, kAttenDb, 400);
  size_t first = 0, last = h.size() - 1;
  while (first < h.size() && h[first] == 0.0) ++first;
  while (last > first && h[last] == 0.0) --last;
  ASSERT_LT(first, last);
  for (size_t i = 0; first + i < last - i; ++i) ASSERT_NEAR(h[first + i], h[last - i], 1e-15) << i;
}

}  // namespace
