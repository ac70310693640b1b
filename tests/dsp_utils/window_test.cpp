/*
 * Tests MakeAnalysisWindow shapes, normalisation and edge cases, and the BesselI0 and Sinc
 * helpers, against closed forms and std::cyl_bessel_i. The Window helper copies the first n values
 * of the array the factory returns; with normalise set to 1 the values are scaled to sum to one.
 * The tests treat type ids 0 to 13 as shapes, and any other id gives Hamming.
 */
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dsp_utils/analysis_window.h"
#include "engine/dsp_utils/sinc.h"

namespace kolvane::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// normalise defaults to 0, which means raw, unscaled values.
std::vector<double> Window(int n, int type, int normalise = 0) {
  std::unique_ptr<double[]> w = MakeAnalysisWindow(n, type, normalise);
  EXPECT_NE(w, nullptr);
  return std::vector<double>(w.get(), w.get() + n);
}

// End and centre values of a 9-point window, and whether it is symmetric.
struct WindowCase {
  const char* name;
  int type;
  // w[0] for a 9-point window; centre_value is w[4].
  double end_value;
  double centre_value;
  bool symmetric;
};

// End values are each shape's cosine sum at the ends, where the terms alternate in sign; for
// Hamming that is 0.53836 - 0.46164 = 0.07672. The flat top's peak is 4.636.
const WindowCase kWindowCases[] = {
    {"Hamming", kWindowHamming, 0.53836 - 0.46164, 1.0, true},
    {"Blackman", kWindowBlackman, 0.0, 1.0, true},
    {"Rectangular", kWindowRectangular, 1.0, 1.0, true},
    {"Hann", kWindowHann, 0.0, 1.0, true},
    {"Triangular", kWindowTriangular, 0.0, 1.0, true},
    {"BlackmanHarris4", kWindowBlackmanHarris4,
     0.358750287312166 - 0.4882901074726 + 0.141279712970519 - 0.011679892244715, 1.0, true},
    // The flat top is left unscaled: its peak is the sum of its coefficients.
    {"FlatTop", kWindowFlatTop, 0.0, 1.0 + 1.93 + 1.29 + 0.388 + 0.028, true},
    {"HannSquared", kWindowHannSquared, 0.0, 1.0, true},
    {"BlackmanHarris7", kWindowBlackmanHarris7,
     0.2712203605850388 - 0.4334446123274422 + 0.2180041228929303 - 0.06578534329560609 +
         0.01076186730534183 - 0.0007700127105808265 + 1.368088305992921e-5,
     1.0, true},
    // The Bessel windows only reach r = +-0.5 at the ends, well above zero.
    {"Bessel4", kWindowBessel4,
     std::cyl_bessel_i(0.0, 4.0 * std::sqrt(0.75)) / std::cyl_bessel_i(0.0, 4.0), 1.0, true},
    {"Bessel8", kWindowBessel8,
     std::cyl_bessel_i(0.0, 8.0 * std::sqrt(0.75)) / std::cyl_bessel_i(0.0, 8.0), 1.0, true},
};

// With n = 9 the centre index 4 is exact, and symmetry is checked pairwise from both ends.
TEST(AnalysisWindow, ShapesHaveTheirEndAndCentreValues) {
  const int n = 9;
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> w = Window(n, c.type);
    EXPECT_NEAR(w.front(), c.end_value, 1e-9);
    EXPECT_NEAR(w[n / 2], c.centre_value, 1e-12);
    if (c.symmetric) {
      for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], w[n - 1 - i], 1e-12) << "i=" << i;
    }
  }
}

// An even length, so no sample sits exactly at the centre.
TEST(AnalysisWindow, HannSquaredIsTheSquareOfHann) {
  const std::vector<double> hann = Window(12, kWindowHann);
  const std::vector<double> squared = Window(12, kWindowHannSquared);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(squared[i], hann[i] * hann[i], 1e-15);
}

TEST(AnalysisWindow, BesselWindowsMatchTheLibraryBesselFunction) {
  // Each Bessel type id paired with the beta its shape must use.
  const struct {
    int type;
    double beta;
  } kBessel[] = {{kWindowBessel4, 4.0}, {kWindowBessel5, 5.0}, {kWindowBessel6, 6.0},
                 {kWindowBessel8, 8.0}};
  for (const auto& b : kBessel) {
    for (int n : {8, 9, 64}) {
      SCOPED_TRACE(testing::Message() << "beta " << b.beta << ", n " << n);
      const std::vector<double> w = Window(n, b.type);
      for (int i = 0; i < n; ++i) {
        // r uses the integer n / 2 and divides by n - 1. For n = 9, i = 0 gives -4/8 = -0.5. For n
        // = 8, i = 0 gives -4/7 but i = 7 gives 3/7, so even lengths are not expected to be
        // symmetric.
        const double r = static_cast<double>(i - n / 2) / (n - 1);
        const double expected = std::cyl_bessel_i(0.0, b.beta * std::sqrt(1.0 - r * r)) /
                                std::cyl_bessel_i(0.0, b.beta);
        EXPECT_NEAR(w[i], expected, 1e-14) << "i=" << i;
      }
    }
  }
  for (double z : {0.0, 0.5, 4.0, 8.0, 20.0}) {
    // A relative bound, since I0(20) is in the tens of millions.
    EXPECT_NEAR(BesselI0(z), std::cyl_bessel_i(0.0, z), 1e-14 * std::cyl_bessel_i(0.0, z));
  }
}

TEST(AnalysisWindow, SincWindowSamplesSinXOverX) {
  for (int n : {8, 9}) {
    const std::vector<double> w = Window(n, kWindowSinc);
    for (int i = 0; i < n; ++i) {
      // n / 2.0 is a double, so for n = 9 no sample lands on x = 0. For n = 8, i = 0 gives (-4 /
      // pi) * 0.25 = -1 / pi.
      const double x = ((i - n / 2.0) / kPi) * 0.25;
      const double expected = x == 0.0 ? 1.0 : std::sin(x) / x;
      EXPECT_NEAR(w[i], expected, 1e-15) << "n=" << n << " i=" << i;
    }
  }
  EXPECT_EQ(Sinc(0.0), 1.0);
  // A tiny nonzero argument must also give exactly 1.0, as zero does.
  EXPECT_EQ(Sinc(1e-15), 1.0);
  // sin(pi/2) / (pi/2) = 2/pi.
  EXPECT_NEAR(Sinc(kPi / 2), 2.0 / kPi, 1e-15);
}

TEST(AnalysisWindow, UnknownTypesGiveHamming) {
  const std::vector<double> hamming = Window(10, kWindowHamming);
  // Out-of-range ids on both sides, compared exactly with Hamming.
  for (int type : {-1, 14, 1000}) EXPECT_EQ(Window(10, type), hamming) << "type " << type;
}

TEST(AnalysisWindow, NormalisedWindowsSumToOne) {
  // Eight equal values normalised: each becomes 1/8 = 0.125, exact in binary.
  EXPECT_EQ(Window(8, kWindowRectangular, 1), std::vector<double>(8, 0.125));
  for (int type = 0; type <= 13; ++type) {
    const std::vector<double> raw = Window(33, type);
    const std::vector<double> normalised = Window(33, type, 1);
    const double raw_sum = std::accumulate(raw.begin(), raw.end(), 0.0);
    EXPECT_NEAR(std::accumulate(normalised.begin(), normalised.end(), 0.0), 1.0, 1e-12)
        << "type " << type;
    // A normalised value is the raw value divided by the raw sum; index 5 is sampled.
    EXPECT_NEAR(normalised[5], raw[5] / raw_sum, 1e-15) << "type " << type;
  }
}

TEST(AnalysisWindow, ZeroSumWindowsAreLeftUnscaledInsteadOfNaN) {
  // Two-point Hann and triangular windows are all zeros.
  for (int type : {kWindowHann, kWindowTriangular, kWindowBlackman, kWindowFlatTop}) {
    // At n = 2 these shapes are zero or within 1e-15 of zero, so their sum is about zero; the
    // normalised values must stay finite rather than become 0/0.
    for (double v : Window(2, type, 1)) {
      EXPECT_FALSE(std::isnan(v)) << "type " << type;
      EXPECT_NEAR(v, 0.0, 1e-15) << "type " << type;
    }
  }
}

TEST(AnalysisWindow, DegenerateLengths) {
  // A negative length gives null, but zero length still gives an array, even with normalisation
  // requested.
  EXPECT_EQ(MakeAnalysisWindow(-1, kWindowHann, 0), nullptr);
  EXPECT_NE(MakeAnalysisWindow(0, kWindowHann, 1), nullptr);
  // One point: the shapes that divide by n - 1 give NaN, the rectangle 1.
  EXPECT_EQ(Window(1, kWindowRectangular, 1)[0], 1.0);
  for (int type : {kWindowHamming, kWindowHann, kWindowTriangular, kWindowBessel4}) {
    // The Bessel shape is included because its r also divides by n - 1.
    EXPECT_TRUE(std::isnan(Window(1, type)[0])) << "type " << type;
  }
}

}  // namespace
}  // namespace kolvane::test
