// Analysis windows for spectral measurement.
#pragma once

#include <memory>

namespace kolvane {

// Window shapes by number; any number not listed gives the Hamming window.
enum AnalysisWindowType : int {
  kWindowHamming = 0,
  kWindowBlackman = 1,
  kWindowBessel4 = 2,  // Bessel (Kaiser-type) windows, beta 4, 5, 6 and 8
  kWindowBessel5 = 3,
  kWindowBessel6 = 4,
  kWindowBessel8 = 5,
  kWindowRectangular = 6,
  kWindowHann = 7,
  kWindowTriangular = 8,
  kWindowBlackmanHarris4 = 9,
  kWindowFlatTop = 10,  // not scaled: its peak is 4.636
  kWindowHannSquared = 11,
  kWindowSinc = 12,
  kWindowBlackmanHarris7 = 13,
};

// A new window of n values (empty for n = 0). The Bessel windows span only
// r = -0.5 .. 0.5 of their argument, so they stay well above 0 at the ends.
// With `normalise` non-zero the values are scaled to sum to 1, unless their
// sum is (near) zero, where scaling would only produce NaN or huge values.
// Returns null for a negative n or when memory runs out.
// Allocates: call at preparation time, not on the audio thread.
std::unique_ptr<double[]> MakeAnalysisWindow(int n, int type, int normalise);

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double z) noexcept;

}  // namespace kolvane
