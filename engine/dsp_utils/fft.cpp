#include "engine/dsp_utils/fft.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace kolvane {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

bool IsPowerOfTwo(int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

// Twiddle factor advanced by a fixed angle through w <- w + w * (cos t - 1) +
// i * w * sin t, with cos t - 1 written as -2 sin^2(t/2): one multiply-add per
// step instead of a sin/cos pair, and no cancellation for small angles.
struct Twiddle {
  double re = 1.0;
  double im = 0.0;
  double step_re;  // cos t - 1
  double step_im;  // sin t

  explicit Twiddle(double angle) noexcept {
    const double half_sin = std::sin(0.5 * angle);
    step_re = -2.0 * half_sin * half_sin;
    step_im = std::sin(angle);
  }

  void Advance() noexcept {
    const double old_re = re;
    re = re + (re * step_re - im * step_im);
    im = im + (im * step_re + old_re * step_im);
  }
};

// Shared by both directions of RealFFT: converts between the spectrum of the
// n/2 packed pairs z[j] = x[2j] + i x[2j+1] and the first half of the spectrum
// of the n reals, for every bin pair (k, n/2 - k) except the end bins and the
// middle one, which the callers or the identity handle.
void SplitStep(double* data, std::size_t n, int sign) noexcept {
  const std::size_t pairs = n / 2;
  const double s = sign;
  Twiddle w(s * kTwoPi / static_cast<double>(n));
  w.Advance();
  for (std::size_t k = 1; k < n / 4; ++k) {
    const std::size_t a = 2 * k;
    const std::size_t b = 2 * (pairs - k);
    // Even part h1 and (before twiddling) the odd part g of bins k and n/2-k.
    const double h1_re = 0.5 * (data[a] + data[b]);
    const double h1_im = 0.5 * (data[a + 1] - data[b + 1]);
    const double g_re = 0.5 * (data[a] - data[b]);
    const double g_im = 0.5 * (data[a + 1] + data[b + 1]);
    const double u_re = w.re * g_re - w.im * g_im;
    const double u_im = w.re * g_im + w.im * g_re;
    data[a] = h1_re + s * u_im;
    data[a + 1] = h1_im - s * u_re;
    data[b] = h1_re - s * u_im;
    data[b + 1] = -h1_im - s * u_re;
    w.Advance();
  }
}

}  // namespace

void ComplexFFT(double* data, int n, int sign) noexcept {
  if (data == nullptr || !IsPowerOfTwo(n) || (sign != 1 && sign != -1)) return;
  const std::size_t size = static_cast<std::size_t>(n);

  // Bit-reversal permutation of the pairs; j counts in reversed bit order.
  for (std::size_t i = 0, j = 0; i < size; ++i) {
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    std::size_t bit = size >> 1;
    while ((j & bit) != 0) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }

  // Butterflies over spans of 2, 4, ... n pairs.
  for (std::size_t half = 1; half < size; half *= 2) {
    const std::size_t span = 2 * half;
    Twiddle w(sign * kTwoPi / static_cast<double>(span));
    for (std::size_t m = 0; m < half; ++m) {
      for (std::size_t i = m; i < size; i += span) {
        const std::size_t p = 2 * i;
        const std::size_t q = 2 * (i + half);
        const double t_re = w.re * data[q] - w.im * data[q + 1];
        const double t_im = w.re * data[q + 1] + w.im * data[q];
        data[q] = data[p] - t_re;
        data[q + 1] = data[p + 1] - t_im;
        data[p] += t_re;
        data[p + 1] += t_im;
      }
      w.Advance();
    }
  }

  if (sign == -1) {
    const double scale = 1.0 / static_cast<double>(size);
    for (std::size_t i = 0; i < 2 * size; ++i) data[i] *= scale;
  }
}

void RealFFT(double* data, int n, int sign) noexcept {
  if (data == nullptr || n < 2 || !IsPowerOfTwo(n) || (sign != 1 && sign != -1)) return;
  const std::size_t size = static_cast<std::size_t>(n);
  if (sign == 1) {
    ComplexFFT(data, n / 2, 1);
    SplitStep(data, size, 1);
    // Bin 0 of the packed transform holds the sum of the even and of the odd
    // samples; bins 0 and n/2 of the real transform are their sum and difference.
    const double even_sum = data[0];
    const double odd_sum = data[1];
    data[0] = even_sum + odd_sum;
    data[1] = 0.0;
    data[size] = even_sum - odd_sum;
    data[size + 1] = 0.0;
  } else {
    const double dc = data[0];
    const double nyquist = data[size];
    data[0] = (dc + nyquist) * 0.5;
    data[1] = (dc - nyquist) * 0.5;
    data[size] = 0.0;
    data[size + 1] = 0.0;
    SplitStep(data, size, -1);
    ComplexFFT(data, n / 2, -1);
  }
}

}  // namespace kolvane
