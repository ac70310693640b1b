/*
 * Tests CrossoverBank's three-band split at 250 Hz and 3 kHz. The low band runs lo_lp and then the
 * all-pass pair. The mid band runs lo_hp and then hi_lp, and the high band runs lo_hp and then
 * hi_hp. The tests check that the complex sum of the three bands has unit magnitude, both from the
 * coefficients and by running sines through Split. They also check that ClearBands zeroes only the
 * outputs, while Reset keeps the outputs and restarts the filters so that a redesign matches a
 * fresh bank.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/biquad_cascade.h"
#include "tests/engine_filters/filter_response.h"

namespace kolvane::test {
namespace {

using filter_test::LrHighPass;
using filter_test::LrLowPass;
using filter_test::SectionResponse;

constexpr double kLoHz = 250.0;
constexpr double kHiHz = 3000.0;

// Keeps the complex response, since the bands are summed with their phase.
std::complex<double> Response(const BiquadCascade& c, int slope, double f, double fs) {
  std::complex<double> h = 1.0;
  for (int i = 0; i < 2 * (slope + 1); ++i) h *= SectionResponse(c.sections[i], f, fs);
  return h;
}

TEST(CrossoverBank, ThreeBandsSumToAnAllPass) {
  for (double fs : {44100.0, 48000.0, 384000.0}) {
    for (int slope = 0; slope <= 7; ++slope) {
      CrossoverBank bank;
      bank.Design(slope, kLoHz, kHiHz, fs);
      for (double f : {20.0, 150.0, 250.0, 600.0, 3000.0, 5000.0, 18000.0}) {
        // The low band is its low-pass times the sum of the all-pass pair's two branches; the
        // three bands must add to magnitude 1 within 1e-9.
        const auto low =
            Response(bank.lo_lp, slope, f, fs) *
            (Response(bank.allpass.hp, slope, f, fs) + Response(bank.allpass.lp, slope, f, fs));
        // The shared lo_hp factor feeds both the mid and high paths.
        const auto h = Response(bank.lo_hp, slope, f, fs);
        const auto mid = h * Response(bank.hi_lp, slope, f, fs);
        const auto high = h * Response(bank.hi_hp, slope, f, fs);
        EXPECT_NEAR(std::abs(low + mid + high), 1.0, 1e-9)
            << "slope " << slope << " f " << f << " fs " << fs;
      }
    }
  }
}

// Runs a unit sine through Split and measures each band and their sum.
struct BandGains {
  double low, mid, high, sum;
};
BandGains MeasureBands(CrossoverBank& bank, int slope, double f_hz, int fs) {
  const double w = 2.0 * filter_test::kPi * f_hz / fs;
  std::complex<double> low = 0.0, mid = 0.0, high = 0.0, sum = 0.0;
  // Two seconds in total, with the first second skipped.
  for (int n = 0; n < 2 * fs; ++n) {
    bank.Split(slope, std::sin(w * n));
    if (n < fs) continue;  // settle for one second
    // Projection onto e^(−jwn); for an integer-hertz sine, one second holds whole cycles, so other
    // terms cancel.
    const std::complex<double> e = std::polar(1.0, -w * n);
    low += bank.band_low * e;
    mid += bank.band_mid * e;
    high += bank.band_high * e;
    sum += (bank.band_low + bank.band_mid + bank.band_high) * e;
  }
  // Multiplying by 2/fs turns the projection into the sine's amplitude.
  const double k = 2.0 / fs;
  return {k * std::abs(low), k * std::abs(mid), k * std::abs(high), k * std::abs(sum)};
}

TEST(CrossoverBank, SplitRoutesEachRegionToItsBand) {
  const int fs = 48000;
  for (int slope : {0, 3, 7}) {
    for (double f : {100.0, 250.0, 900.0, 3000.0, 8000.0}) {
      CrossoverBank bank;
      bank.Design(slope, kLoHz, kHiHz, fs);
      const BandGains g = MeasureBands(bank, slope, f, fs);
      // Low band: LP(f_lo) then an all-pass; mid: HP(f_lo) LP(f_hi); high: HP(f_lo) HP(f_hi).
      const double lo_lp = LrLowPass(slope, f, kLoHz, fs), lo_hp = LrHighPass(slope, f, kLoHz, fs);
      const double hi_lp = LrLowPass(slope, f, kHiHz, fs), hi_hp = LrHighPass(slope, f, kHiHz, fs);
      EXPECT_NEAR(g.low, lo_lp, 1e-7) << "slope " << slope << " f " << f;
      EXPECT_NEAR(g.mid, lo_hp * hi_lp, 1e-7) << "slope " << slope << " f " << f;
      EXPECT_NEAR(g.high, lo_hp * hi_hp, 1e-7) << "slope " << slope << " f " << f;
      // The summed output is measured directly, so its phase alignment is checked as well as each
      // band's size.
      EXPECT_NEAR(g.sum, 1.0, 1e-7) << "slope " << slope << " f " << f;
    }
  }
}

TEST(CrossoverBank, ClearBandsZeroesOutputsAndKeepsHistories) {
  CrossoverBank split_always, with_pause;
  split_always.Design(2, kLoHz, kHiHz, 44100.0);
  with_pause.Design(2, kLoHz, kHiHz, 44100.0);
  for (int n = 0; n < 500; ++n) {
    const double x = std::sin(0.07 * n);
    split_always.Split(2, x);
    with_pause.Split(2, x);
  }
  // ClearBands zeroes only the three outputs.
  with_pause.ClearBands();
  EXPECT_EQ(with_pause.band_low, 0.0);
  EXPECT_EQ(with_pause.band_mid, 0.0);
  EXPECT_EQ(with_pause.band_high, 0.0);

  split_always.Split(2, 0.4);
  with_pause.Split(2, 0.4);
  // The next Split matches the uninterrupted bank bit for bit, so the filter histories were left
  // intact.
  EXPECT_EQ(with_pause.band_low, split_always.band_low);
  EXPECT_EQ(with_pause.band_mid, split_always.band_mid);
  EXPECT_EQ(with_pause.band_high, split_always.band_high);
}

TEST(CrossoverBank, ResetKeepsBandOutputsButRestartsTheFilters) {
  CrossoverBank bank, fresh;
  bank.Design(1, kLoHz, kHiHz, 48000.0);
  for (int n = 0; n < 300; ++n) bank.Split(1, std::cos(0.2 * n));
  const double mid_before = bank.band_mid;
  // Reset leaves the last band outputs in place.
  bank.Reset();
  EXPECT_EQ(bank.band_mid, mid_before);

  // After Reset and a redesign, matching a freshly designed bank shows that the histories were
  // cleared.
  bank.Design(1, kLoHz, kHiHz, 48000.0);
  fresh.Design(1, kLoHz, kHiHz, 48000.0);
  bank.Split(1, 0.6);
  fresh.Split(1, 0.6);
  EXPECT_EQ(bank.band_low, fresh.band_low);
  EXPECT_EQ(bank.band_high, fresh.band_high);
}

}  // namespace
}  // namespace kolvane::test
