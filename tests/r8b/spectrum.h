// Test helpers: a radix-2 FFT and the equivalent raised-rate filter of a
// resampler, measured from impulses.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "platform/r8b/CDSPResampler.h"

namespace r8b_test {

// Magnitudes of the n-point DFT (n a power of two) of x, zero-padded.
inline std::vector<double> MagnitudeSpectrum(const std::vector<double>& x, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < x.size() && i < n; ++i) a[i] = x[i];
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  const double pi = 3.14159265358979323846;
  for (size_t len = 2; len <= n; len <<= 1) {
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, -2.0 * pi * double(k) / double(len));
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> mag(n / 2 + 1);
  for (size_t i = 0; i <= n / 2; ++i) mag[i] = std::abs(a[i]);
  return mag;
}

// Runs in through r in blocks of block samples and returns every output.
inline std::vector<double> Stream(r8b::CDSPResampler24_44k& r, std::vector<double> in, int block) {
  std::vector<double> out;
  for (size_t pos = 0; pos < in.size(); pos += size_t(block)) {
    const int len = int(std::min(in.size() - pos, size_t(block)));
    double* o = nullptr;
    const int n = r.ResampleBlock(in.data() + pos, len, o);
    out.insert(out.end(), o, o + (n > 0 ? n : 0));
  }
  return out;
}

// Raised-rate impulse response of an upsampler by factor (gain normalised to
// 1 at DC): one impulse well after the start, so nothing of it is held back.
inline std::vector<double> UpImpulseResponse(int factor, double rate, double tb_pct,
                                             double atten_db, int host_len) {
  r8b::CDSPResampler24_44k up(rate, rate * factor, 64, tb_pct, atten_db, true);
  std::vector<double> in(size_t(host_len), 0.0);
  in[size_t(host_len / 2)] = 1.0;
  std::vector<double> h = Stream(up, in, 64);
  for (double& v : h) v /= factor;
  return h;
}

// Raised-rate impulse response of a downsampler by factor: one impulse per
// input phase, each through a fresh downsampler, interleaved.
inline std::vector<double> DownImpulseResponse(int factor, double rate, double tb_pct,
                                               double atten_db, int host_len) {
  std::vector<double> h;
  for (int phase = 0; phase < factor; ++phase) {
    r8b::CDSPResampler24_44k down(rate * factor, rate, 64 * factor, tb_pct, atten_db, true);
    std::vector<double> in(size_t(host_len * factor), 0.0);
    in[size_t(host_len / 2 * factor + phase)] = 1.0;
    const std::vector<double> y = Stream(down, in, 64 * factor);
    if (h.empty()) h.assign(y.size() * size_t(factor), 0.0);
    for (size_t m = 0; m < y.size() && m * factor < h.size(); ++m)
      h[m * size_t(factor) + size_t(factor - 1 - phase)] = y[m];
  }
  return h;
}

}  // namespace r8b_test
