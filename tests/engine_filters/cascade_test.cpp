/*
 * Tests BiquadCascade's Linkwitz-Riley designs. A slope index s runs 2(s+1) sections, two
 * identical sections per Butterworth pair. Magnitudes computed from the coefficients and measured
 * with sines must match the closed form for slopes 0 to 7. Each pair must carry its Butterworth Q
 * in rising order, and design by order must pick the same sets as design by slope. Further tests
 * check how Process and ProcessLR choose and clamp the sections they run, that Reset clears every
 * section, and that the steepest design stays bounded at Nyquist.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/biquad_cascade.h"
#include "tests/engine_filters/filter_response.h"

namespace kolvane::test {
namespace {

using filter_test::LrHighPass;
using filter_test::LrLowPass;
using filter_test::MeasureSineGain;
using filter_test::SectionResponse;

constexpr double kInvSqrt2 = 0.7071067811865476;

// Magnitude of the sections a slope runs, from their coefficients.
double CascadeMagnitude(const BiquadCascade& c, int slope, double f, double fs) {
  std::complex<double> h = 1.0;
  // For example, slope 3 runs 8 sections: four Butterworth biquads, each applied twice, which
  // squares an order-8 Butterworth.
  for (int i = 0; i < 2 * (slope + 1); ++i) h *= SectionResponse(c.sections[i], f, fs);
  return std::abs(h);
}

bool SameDesign(const Biquad& a, const Biquad& b) {
  // Compares only the design fields, not the histories, so sections that have processed samples
  // can still match a fresh design.
  return a.type == b.type && a.na1 == b.na1 && a.na2 == b.na2 && a.nb0 == b.nb0 && a.nb1 == b.nb1 &&
         a.nb2 == b.nb2 && a.a0 == b.a0;
}

TEST(BiquadCascade, MagnitudesMatchTheLinkwitzRileyClosedForm) {
  const double f0 = 1000.0;
  double worst = 0.0;
  for (double fs : {44100.0, 48000.0, 384000.0}) {
    for (int slope = 0; slope <= 7; ++slope) {
      BiquadCascade lp, hp;
      lp.DesignLR(Biquad::kLowPass, slope, f0, fs);
      hp.DesignLR(Biquad::kHighPass, slope, f0, fs);
      // Points near f0, where the ratio is close to 1, and far from it, where one magnitude is
      // tiny, both need a relative error below 1e-9.
      for (double f : {20.0, 200.0, 700.0, 950.0, 1000.0, 1050.0, 1500.0, 4000.0, 15000.0}) {
        const double want_lp = LrLowPass(slope, f, f0, fs);
        const double want_hp = LrHighPass(slope, f, f0, fs);
        const double err_lp = std::fabs(CascadeMagnitude(lp, slope, f, fs) / want_lp - 1.0);
        const double err_hp = std::fabs(CascadeMagnitude(hp, slope, f, fs) / want_hp - 1.0);
        EXPECT_LT(err_lp, 1e-9) << "LP slope " << slope << " f " << f << " fs " << fs;
        EXPECT_LT(err_hp, 1e-9) << "HP slope " << slope << " f " << f << " fs " << fs;
        worst = std::fmax(worst, std::fmax(err_lp, err_hp));
      }
    }
  }
  // Stores the worst error in the test's XML result as well as printing it.
  RecordProperty("worst_relative_error", std::to_string(worst));
  std::printf("worst relative error against the closed form: %.3g\n", worst);
}

TEST(BiquadCascade, RunningASineGivesTheClosedFormGain) {
  const int fs = 48000;
  const double f0 = 1000.0;
  for (int slope = 0; slope <= 7; ++slope) {
    for (double f : {1000.0, 1200.0}) {
      BiquadCascade lp, hp;
      lp.Reset();
      hp.Reset();
      lp.DesignLR(Biquad::kLowPass, slope, f0, fs);
      hp.DesignLR(Biquad::kHighPass, slope, f0, fs);
      // Each lambda holds its cascade by reference, so filter state carries from sample to sample.
      const double g_lp = MeasureSineGain([&](double x) { return lp.ProcessLR(slope, x); }, f, fs);
      const double g_hp = MeasureSineGain([&](double x) { return hp.ProcessLR(slope, x); }, f, fs);
      EXPECT_NEAR(g_lp, LrLowPass(slope, f, f0, fs), 1e-7) << "slope " << slope << " f " << f;
      EXPECT_NEAR(g_hp, LrHighPass(slope, f, f0, fs), 1e-7) << "slope " << slope << " f " << f;
    }
  }
}

TEST(BiquadCascade, PairsCarryTheButterworthQSetsInRisingOrder) {
  struct Case {
    int slope;
    std::vector<double> q;
  };
  // Q sets of a Butterworth filter of order 2(s+1), in rising order, rounded to four digits; hence
  // the 5e-5 tolerance.
  const std::vector<Case> cases = {
      {0, {0.7071}},
      {1, {0.5412, 1.3066}},
      {2, {0.5176, 0.7071, 1.9319}},
      {7, {0.5024, 0.5225, 0.5669, 0.6468, 0.7882, 1.0607, 1.7224, 5.1011}},
  };
  for (const Case& c : cases) {
    BiquadCascade cascade;
    cascade.DesignLR(Biquad::kLowPass, c.slope, 2500.0, 96000.0);
    for (int pair = 0; pair < 8; ++pair) {
      const bool in_slope = pair < static_cast<int>(c.q.size());
      const double q = ButterworthPairQ(c.slope, pair);
      if (in_slope) {
        EXPECT_NEAR(q, c.q[pair], 5e-5) << "slope " << c.slope << " pair " << pair;
      } else {
        // Pairs beyond the slope's set fall back to exactly 1/√2.
        EXPECT_EQ(q, kInvSqrt2) << "slope " << c.slope << " pair " << pair;
      }
      Biquad expected;
      expected.Design(Biquad::kLowPass, 2500.0, q, 96000.0);
      // Both sections of a pair must equal a single low-pass designed at that pair's Q.
      EXPECT_TRUE(SameDesign(cascade.sections[2 * pair], expected));
      EXPECT_TRUE(SameDesign(cascade.sections[2 * pair + 1], expected));
    }
  }
  for (int slope : {-1, 8, 100}) {
    // Slopes outside 0 to 7, whether negative or too large, give 1/√2 for every pair.
    for (int pair = 0; pair < 8; ++pair) EXPECT_EQ(ButterworthPairQ(slope, pair), kInvSqrt2);
  }
}

TEST(BiquadCascade, DesignByOrderSelectsTheSameSetsAsBySlope) {
  for (int order = -3; order <= 20; ++order) {
    // The mapping traced: order below 2 gives slope 0, 16 or more gives the all-1/√2 set, and
    // otherwise order/2; for example, orders 6 and 7 both give slope 3.
    const int slope = order < 2 ? 0 : (order >= 16 ? 8 : order / 2);  // 8: all 1/sqrt(2)
    BiquadCascade by_order, by_slope;
    by_order.DesignLROrder(Biquad::kHighPass, order, 300.0, 44100.0);
    by_slope.DesignLR(Biquad::kHighPass, slope, 300.0, 44100.0);
    for (int i = 0; i < BiquadCascade::kSections; ++i) {
      EXPECT_TRUE(SameDesign(by_order.sections[i], by_slope.sections[i]))
          << "order " << order << " section " << i;
    }
  }
  // The detector asks for order 2s+1: the set of slope s.
  for (int s = 0; s <= 7; ++s) {
    // Integer division makes (2s + 1)/2 = s, so odd orders reach exactly the slope sets.
    BiquadCascade a, b;
    a.DesignLROrder(Biquad::kLowPass, 2 * s + 1, 5000.0, 48000.0);
    b.DesignLR(Biquad::kLowPass, s, 5000.0, 48000.0);
    for (int i = 0; i < BiquadCascade::kSections; ++i)
      EXPECT_TRUE(SameDesign(a.sections[i], b.sections[i]));
  }
}

// Feeds the same signal to two copies and compares every output bit for bit.
template <typename A, typename B>
void ExpectSameOutputs(A run_a, B run_b) {
  // ASSERT stops at the first mismatching sample, so the message names where the outputs diverge.
  for (int n = 0; n < 2000; ++n) {
    const double x = std::sin(0.013 * n) + 0.3 * std::cos(0.31 * n);
    ASSERT_EQ(run_a(x), run_b(x)) << "sample " << n;
  }
}

TEST(BiquadCascade, SectionCountFollowsSlopeAndLastIndexWithClamping) {
  BiquadCascade designed;
  designed.DesignLR(Biquad::kLowPass, 3, 800.0, 48000.0);

  for (int s = 0; s <= 7; ++s) {
    // Copies start from identical designs and histories, so any difference comes from which
    // sections each call runs.
    BiquadCascade a = designed, b = designed;
    // Process takes the index of the last section it runs, so 2s + 1 is the last of the 2(s+1)
    // sections of slope s.
    ExpectSameOutputs([&](double x) { return a.ProcessLR(s, x); },
                      [&](double x) { return b.Process(2 * s + 1, x); });
  }
  {
    BiquadCascade a = designed, b = designed;
    // A negative slope clamps to slope 0.
    ExpectSameOutputs([&](double x) { return a.ProcessLR(-4, x); },
                      [&](double x) { return b.ProcessLR(0, x); });
  }
  {
    BiquadCascade a = designed, b = designed;
    // Slope 12 clamps to last index 15, so all 16 sections run.
    ExpectSameOutputs([&](double x) { return a.ProcessLR(12, x); },
                      [&](double x) { return b.Process(15, x); });
  }
  {
    BiquadCascade a = designed;
    Biquad first = designed.sections[0];
    // Index −1 still runs section 0 alone.
    ExpectSameOutputs([&](double x) { return a.Process(-1, x); },
                      [&](double x) { return first.Process(x); });
  }
  {
    BiquadCascade a = designed, b = designed;
    // An index past the end runs every section in order.
    ExpectSameOutputs([&](double x) { return a.Process(99, x); },
                      [&](double x) {
                        for (Biquad& s : b.sections) x = s.Process(x);
                        return x;
                      });
  }
}

TEST(BiquadCascade, ResetClearsEverySection) {
  BiquadCascade cascade;
  cascade.DesignLR(Biquad::kHighPass, 7, 100.0, 48000.0);
  for (int n = 0; n < 100; ++n) cascade.ProcessLR(7, 0.5);
  cascade.Reset();
  for (const Biquad& s : cascade.sections) {
    // Reset returns each section to the default design and clears all six history values.
    EXPECT_TRUE(SameDesign(s, Biquad{}));
    EXPECT_EQ(s.na0, 0.0);
    for (double h : {s.x0, s.x1, s.x2, s.y0, s.y1, s.y2}) EXPECT_EQ(h, 0.0);
  }
}

TEST(BiquadCascade, SteepestCascadeAtOrAboveNyquistStaysFinite) {
  for (int type : {Biquad::kHighPass, Biquad::kLowPass}) {
    BiquadCascade cascade;
    // The steepest set of 16 sections, designed one hertz below Nyquist, is driven with a pulse
    // train every 7 samples.
    cascade.DesignLR(type, 7, 22049.0, 22050.0);
    double peak = 0.0;
    for (int n = 0; n < 5 * 22050; ++n) {
      peak = std::fmax(peak, std::fabs(cascade.ProcessLR(7, (n % 7 == 0) ? 1.0 : -0.2)));
    }
    EXPECT_TRUE(std::isfinite(peak)) << "type " << type;
    EXPECT_LT(peak, 1e6) << "type " << type;
  }
}

}  // namespace
}  // namespace kolvane::test
