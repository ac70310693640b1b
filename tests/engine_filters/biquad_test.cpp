/*
 * Tests Biquad's design and run behaviour. A reset or unusable section outputs only a fixed offset
 * of 1e-24. Silence settles on a small positive constant instead of decaying into subnormals.
 * Redesign keeps the history, and the gain at the corner equals q. High- and low-pass designs
 * share poles, and designs at or above Nyquist stay bounded without disturbing exact coefficients
 * below it. Design may be called again on a running section; only Reset clears the history.
 */
#include "engine/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine_filters/filter_response.h"

namespace kolvane::test {
namespace {

using filter_test::MeasureSineGain;

TEST(Biquad, ResetSectionOutputsExactlyTheOffsetForAnyInput) {
  Biquad section;
  section.Design(Biquad::kLowPass, 1000.0, 0.7, 48000.0);
  section.Process(0.3);
  section.Reset();
  EXPECT_EQ(section.type, Biquad::kNotDesigned);
  EXPECT_EQ(section.na0, 0.0);
  // For every input, including 1e6, the output is exactly the offset, so a reset section passes
  // nothing of the input.
  for (double x : {0.0, 1.0, -3.5, 1e6, 1e-30}) EXPECT_EQ(section.Process(x), 1e-24) << x;

  // Default construction must match Reset, since the same offset-only output is expected.
  Biquad fresh;  // construction is a reset
  EXPECT_EQ(fresh.Process(0.75), 1e-24);
}

TEST(Biquad, DesignWithZeroA0LeavesNormalisedSetAtIdentityAndOutputsOffset) {
  // q = -sin(w0)/2 makes alpha exactly -1, so a0 = 1 + alpha = 0.
  const double rate = 48000.0, f = 1000.0;
  const double q = -0.5 * std::sin(6.283185307179586 * f / rate);
  Biquad section;
  section.Design(Biquad::kHighPass, f, q, rate);
  ASSERT_EQ(section.a0, 0.0);
  // With a0 = 0 the normalised set falls back to identity feedback and zero feed-forward, so only
  // the offset comes out.
  EXPECT_EQ(section.na0, 1.0);
  for (double c : {section.na1, section.na2, section.nb0, section.nb1, section.nb2}) {
    EXPECT_EQ(c, 0.0);
  }
  EXPECT_EQ(section.Process(0.9), 1e-24);
}

TEST(Biquad, SilenceSettlesOnASmallPositiveConstant) {
  for (int type : {Biquad::kHighPass, Biquad::kLowPass}) {
    Biquad section;
    section.Design(type, 200.0, 0.7071067811865476, 44100.0);
    double y = 0.0;
    for (int n = 0; n < 44100; ++n) y = section.Process(0.0);
    // The expected value traces the recurrence y = Σnb·1e-24 − (na1 + na2)·y + 1e-24, whose fixed
    // point is (Σnb + 1)·1e-24/d. The high-pass sums its nb to 0, and the low-pass to d.
    const double d = 1.0 + section.na1 + section.na2;
    const double expected = type == Biquad::kHighPass ? 1e-24 / d : 1e-24 + 1e-24 / d;
    EXPECT_NEAR(y, expected, 1e-9 * expected) << "type " << type;
    // isnormal rejects zero and subnormal values, either of which would slow or stall the state.
    EXPECT_TRUE(std::isnormal(y));
  }
}

TEST(Biquad, RedesignKeepsTheHistory) {
  Biquad section;
  section.Design(Biquad::kLowPass, 500.0, 0.9, 48000.0);
  for (int n = 0; n < 100; ++n) section.Process(std::sin(0.05 * n));
  // Copy of the state before redesign, to prove the histories survive it.
  const Biquad before = section;

  section.Design(Biquad::kHighPass, 3000.0, 2.0, 48000.0);
  EXPECT_EQ(section.x1, before.x1);
  EXPECT_EQ(section.y2, before.y2);

  const double x = 0.25;
  // The offset is added to the input before the feed-forward terms.
  const double xo = x + 1e-24;
  // The parentheses follow the section's order of additions, so EXPECT_EQ can demand a bit-exact
  // match.
  const double expected =
      (((section.nb0 * xo + section.nb1 * before.x1) + section.nb2 * before.x2) -
       section.na1 * before.y1) -
      section.na2 * before.y2 + 1e-24;
  EXPECT_EQ(section.Process(x), expected);
}

TEST(Biquad, GainAtTheCornerEqualsQForBothTypes) {
  const int rate = 48000;
  const double f0 = 1000.0;
  for (int type : {Biquad::kHighPass, Biquad::kLowPass}) {
    for (double q : {0.5, 0.7071067811865476, 2.0, 5.1}) {
      Biquad section;
      section.Design(type, f0, q, rate);
      // The lambda captures section by reference, so its state advances across the measurement.
      const double gain = MeasureSineGain([&](double x) { return section.Process(x); }, f0, rate);
      EXPECT_NEAR(gain, q, 1e-9 * q) << "type " << type << " q " << q;
    }
  }
}

TEST(Biquad, HighAndLowPassShareTheirPoles) {
  Biquad hp, lp;
  hp.Design(Biquad::kHighPass, 1234.5, 0.8, 96000.0);
  lp.Design(Biquad::kLowPass, 1234.5, 0.8, 96000.0);
  // The denominator depends only on frequency, q and rate, never on the filter type.
  EXPECT_EQ(hp.a0, lp.a0);
  EXPECT_EQ(hp.a1, lp.a1);
  EXPECT_EQ(hp.a2, lp.a2);
}

// The frequency parameters reach 22049 Hz at every host rate; at low
// processing rates that is at or above Nyquist and must not diverge.
TEST(Biquad, DesignAtOrAboveNyquistStaysFinite) {
  struct Case {
    double f_hz, rate_hz;
  };
  // Cases run from just below Nyquist (22049 at 22050) to well above it (40000 at 44100).
  for (const Case c : {Case{22049.0, 22050.0}, Case{22049.0, 32000.0}, Case{16000.0, 32000.0},
                       Case{40000.0, 44100.0}}) {
    for (int type : {Biquad::kHighPass, Biquad::kLowPass}) {
      for (double q : {0.5024, 0.7071067811865476, 5.1011}) {
        Biquad section;
        section.Design(type, c.f_hz, q, c.rate_hz);
        double peak = 0.0;
        unsigned seed = 1;
        // Five seconds of linear-congruential noise in [-1, 1) probe every frequency.
        for (int n = 0; n < 5 * static_cast<int>(c.rate_hz); ++n) {
          seed = seed * 1664525u + 1013904223u;
          const double x = (seed >> 8) * (2.0 / 16777216.0) - 1.0;
          peak = std::fmax(peak, std::fabs(section.Process(x)));
        }
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(peak, 1e3) << c.f_hz << " Hz at " << c.rate_hz << " type " << type;
      }
    }
  }
}

TEST(Biquad, NyquistGuardLeavesTheNormalRangeUntouched) {
  // 22049 Hz at 44.1 kHz is a legitimate design and keeps its exact coefficients.
  Biquad section;
  section.Design(Biquad::kLowPass, 22049.0, 0.7, 44100.0);
  // Exact equality needs w0 formed in the same order as in the design, so any guard that moved w0
  // inside the normal range would fail here.
  const double w0 = (6.283185307179586 * 22049.0) / 44100.0;
  EXPECT_EQ(section.a1, -2.0 * std::cos(w0));
  EXPECT_EQ(section.a0, 1.0 + std::sin(w0) / (2.0 * 0.7));
}

}  // namespace
}  // namespace kolvane::test
