// In-place radix-2 FFTs on interleaved (re, im) doubles.
//
// Sign convention: X[k] = sum_j x[j] * e^(i * sign * 2 pi j k / n). The sign -1
// transform also scales by 1/n, so sign 1 followed by sign -1 returns the input.
// A size that is not a power of two, a sign other than 1 or -1, or a null
// buffer leaves the data untouched: the butterflies would run out of bounds.
#pragma once

namespace kolvane {

// `data` holds n complex values, 2n doubles.
void ComplexFFT(double* data, int n, int sign) noexcept;

// `data` holds n real values and has room for n + 2 doubles; n >= 2.
// Forward (sign 1): bins 0 .. n/2 as (re, im) pairs in data[0 .. n+1]; the
// imaginary parts of bin 0 (data[1]) and bin n/2 (data[n+1]) are 0.
// Inverse (sign -1): takes that layout (ignoring both of those imaginary parts)
// and leaves the real signal in data[0 .. n-1].
void RealFFT(double* data, int n, int sign) noexcept;

}  // namespace kolvane
