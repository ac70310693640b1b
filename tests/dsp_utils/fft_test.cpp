/*
 * Checks the in-place complex and real FFT routines against a direct long double DFT and against
 * each other. Every signal comes from a seeded Mersenne Twister, so a failing case gives the same
 * data on each run. ComplexFFT works on n interleaved (re, im) doubles. RealFFT works on n real
 * samples plus two spare slots and writes bins 0 to n/2 as interleaved pairs. The tests fix the
 * scaling: sign +1 is unscaled and sign -1 divides by n, so the two signs round-trip in either
 * order, while bad sizes, bad signs and a null buffer must leave the data as it was.
 */
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dsp_utils/fft.h"

namespace kolvane::test {
namespace {

using Complex = std::complex<long double>;
// Kept in long double so the reference sums carry more precision than the double results under
// test.
constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Direct sum X[k] = sum_j x[j] e^(i sign 2 pi j k / n), in long double.
std::vector<Complex> NaiveDft(const std::vector<Complex>& x, int sign) {
  // n = 0 gives empty vectors and an empty result, since neither loop runs.
  const std::size_t n = x.size();
  // One table of n roots serves every term, because e^(i sign 2 pi m / n) repeats with period n in
  // m.
  std::vector<Complex> roots(n);  // e^(i sign 2 pi m / n)
  for (std::size_t m = 0; m < n; ++m) {
    const long double angle = sign * kTwoPi * static_cast<long double>(m) / n;
    roots[m] = Complex(std::cos(angle), std::sin(angle));
  }
  std::vector<Complex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    Complex sum = 0;
    // The index (j * k) % n picks the root by periodicity; for n = 4, j = 3, k = 2 it gives 6 % 4
    // = 2, the root -1.
    for (std::size_t j = 0; j < n; ++j) sum += x[j] * roots[(j * k) % n];
    out[k] = sum;
  }
  return out;
}

// Gives count values uniform in [-1, 1); the same seed always gives the same vector.
std::vector<double> RandomSignal(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (double& x : v) x = dist(rng);
  return v;
}

// Rounding of the radix-2 passes grows with log n; this bound leaves room.
double Tolerance(int n) { return 1e-14 * n; }

// Powers of two only, starting at 1, where the transform of one point is the point itself.
const int kSizes[] = {1, 2, 4, 8, 16, 64, 512, 1024};

TEST(ComplexFFT, MatchesNaiveDftForBothSigns) {
  for (int n : kSizes) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", sign " << sign);
      // The seed n + sign differs between the two signs; for n = 8 it is 9 for sign +1 and 7 for
      // sign -1.
      std::vector<double> data = RandomSignal(2 * n, n + sign);
      std::vector<Complex> x(n);
      // Builds the same values as complex numbers, pairing data[2j] with data[2j+1] as ComplexFFT
      // reads them.
      for (int j = 0; j < n; ++j) x[j] = Complex(data[2 * j], data[2 * j + 1]);
      std::vector<Complex> expected = NaiveDft(x, sign);
      // The inverse direction divides by n and the forward direction does not, so only the
      // reference for sign -1 is scaled.
      if (sign == -1) {
        for (Complex& v : expected) v /= static_cast<long double>(n);
      }
      ComplexFFT(data.data(), n, sign);
      for (int k = 0; k < n; ++k) {
        // The bound grows linearly with n: 1e-14 at n = 1 and about 1e-11 at n = 1024.
        ASSERT_NEAR(data[2 * k], static_cast<double>(expected[k].real()), Tolerance(n)) << k;
        ASSERT_NEAR(data[2 * k + 1], static_cast<double>(expected[k].imag()), Tolerance(n)) << k;
      }
    }
  }
}

// Whichever sign runs first, the pair applies the 1/n scaling exactly once, so the data must come
// back unchanged.
TEST(ComplexFFT, RoundTripsInEitherOrder) {
  for (int n : kSizes) {
    for (int first : {1, -1}) {
      const std::vector<double> original = RandomSignal(2 * n, 7 * n);
      std::vector<double> data = original;
      ComplexFFT(data.data(), n, first);
      ComplexFFT(data.data(), n, -first);
      for (int i = 0; i < 2 * n; ++i) {
        // A fixed absolute bound is used here, not Tolerance(n), even at n = 1024.
        ASSERT_NEAR(data[i], original[i], 1e-13) << "n " << n << ", first " << first;
      }
    }
  }
}

// The 24-double buffer is large enough for n = 12, so a refusal of 3, 6 or 12 comes from the size
// not being a power of two, not from the buffer.
TEST(ComplexFFT, RefusesSizesAndSignsItCannotTransform) {
  const std::vector<double> original = RandomSignal(2 * 12, 3);
  for (int n : {0, -4, 3, 6, 12}) {
    std::vector<double> data = original;
    ComplexFFT(data.data(), n, 1);
    EXPECT_EQ(data, original) << "n " << n;
  }
  // Only a sign of exactly +1 or -1 is accepted; 0 and +-2 must change nothing.
  for (int sign : {0, 2, -2}) {
    std::vector<double> data = original;
    ComplexFFT(data.data(), 8, sign);
    EXPECT_EQ(data, original) << "sign " << sign;
  }
  ComplexFFT(nullptr, 8, 1);  // no crash
}

// Starts at 2 because RealFFT refuses n = 1.
const int kRealSizes[] = {2, 4, 8, 16, 64, 512, 1024};

// The packed layout takes n + 2 doubles, with bin k at [2k] and [2k+1] for k = 0 to n/2; for n = 8
// that is 10 doubles, with the Nyquist bin at [8] and [9].
TEST(RealFFT, ForwardMatchesNaiveDftInPackedLayout) {
  for (int n : kRealSizes) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::vector<double> data = RandomSignal(n, 11 * n);
    // Filling the spare slots with 99 makes a transform that leaves them untouched fail both the
    // Nyquist comparison and the zero check below.
    data.resize(n + 2, 99.0);  // the two extra slots must be overwritten
    std::vector<Complex> x(n);
    // The real samples become complex values with zero imaginary part, so the unscaled naive
    // transform with sign +1 is the expected spectrum.
    for (int j = 0; j < n; ++j) x[j] = data[j];
    const std::vector<Complex> expected = NaiveDft(x, 1);
    RealFFT(data.data(), n, 1);
    for (int k = 0; k <= n / 2; ++k) {
      ASSERT_NEAR(data[2 * k], static_cast<double>(expected[k].real()), Tolerance(n)) << k;
      ASSERT_NEAR(data[2 * k + 1], static_cast<double>(expected[k].imag()), Tolerance(n)) << k;
    }
    // DC and Nyquist are real and their imaginary slots exactly zero.
    EXPECT_EQ(data[1], 0.0);
    // data[n + 1] is the imaginary slot of bin n/2.
    EXPECT_EQ(data[n + 1], 0.0);
  }
}

// Worked case: 3 + 5 = 8 and 3 - 5 = -2. The trailing 7.0s are the spare slots and must become
// zeros. The inverse gives (8 - 2) / 2 = 3 and (8 + 2) / 2 = 5, exact in binary, so exact equality
// is checked.
TEST(RealFFT, TwoPointTransformIsSumAndDifference) {
  std::vector<double> data = {3.0, 5.0, 7.0, 7.0};
  RealFFT(data.data(), 2, 1);
  EXPECT_EQ(data, (std::vector<double>{8.0, 0.0, -2.0, 0.0}));
  RealFFT(data.data(), 2, -1);
  EXPECT_EQ(data[0], 3.0);
  EXPECT_EQ(data[1], 5.0);
}

// The input is n + 2 random doubles treated as packed bins. Bins 1 to n/2 - 1 are mirrored as
// conjugates into bins n - k, so the naive inverse of the full spectrum is real up to rounding.
TEST(RealFFT, InverseMatchesNaiveInverseOfTheHermitianSpectrum) {
  for (int n : kRealSizes) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::vector<double> data = RandomSignal(n + 2, 13 * n);
    // Bins 0 .. n/2 as given; the imaginary parts of bins 0 and n/2 are ignored.
    std::vector<Complex> spectrum(n);
    // Only data[0] is taken for the DC bin and only data[n] for the Nyquist bin, leaving data[1]
    // and data[n + 1] unread.
    spectrum[0] = data[0];
    spectrum[n / 2] = data[n];
    for (int k = 1; k < n / 2; ++k) {
      spectrum[k] = Complex(data[2 * k], data[2 * k + 1]);
      spectrum[n - k] = std::conj(spectrum[k]);
    }
    // NaiveDft does not scale, so its result is divided by n below to match RealFFT's inverse.
    const std::vector<Complex> expected = NaiveDft(spectrum, -1);
    RealFFT(data.data(), n, -1);
    for (int j = 0; j < n; ++j) {
      // Only real parts are compared, since the imaginary parts of a Hermitian spectrum's inverse
      // are rounding noise.
      ASSERT_NEAR(data[j], static_cast<double>(expected[j].real() / n), Tolerance(n)) << j;
    }
  }
}

TEST(RealFFT, ForwardThenInverseReturnsTheSignal) {
  for (int n : kRealSizes) {
    std::vector<double> data = RandomSignal(n, 17 * n);
    const std::vector<double> original = data;
    // The resize zero-fills the two spare slots that the forward transform writes into.
    data.resize(n + 2);
    RealFFT(data.data(), n, 1);
    RealFFT(data.data(), n, -1);
    for (int j = 0; j < n; ++j) ASSERT_NEAR(data[j], original[j], 1e-13) << "n " << n;
  }
}

// The 14 doubles cover n = 12 plus its two spare slots, so refusing 6 and 12 depends on the size
// rule, not the buffer.
TEST(RealFFT, RefusesSizesItCannotTransform) {
  const std::vector<double> original = RandomSignal(14, 5);
  for (int n : {-2, 0, 1, 6, 12}) {
    std::vector<double> data = original;
    RealFFT(data.data(), n, 1);
    EXPECT_EQ(data, original) << "n " << n;
  }
}

}  // namespace
}  // namespace kolvane::test
