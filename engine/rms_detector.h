// Mean-square level of a stereo pair, plain or K-weighted (loudness).
#pragma once

namespace kolvane {

// One direct-form-I section of the K-weighting. Its own 1e-25 offsets keep the
// histories away from subnormals on silence (the general Biquad uses 1e-24).
struct KWeightFilter {
  double x1 = 0.0, x2 = 0.0, x0 = 0.0;  // previous input, the one before, current
  double y1 = 0.0, y2 = 0.0, y0 = 0.0;  // previous output, the one before, current
  double rate = 0.0;                    // sample rate, Hz
  double f0 = 0.0;                      // design frequency, Hz
  double vb = 0.0;                      // band gain of the K/Q term
  double w = 0.0;                       // weight of the K^2 term (1 shelf, 0 high-pass)
  double vh = 0.0;                      // high-frequency gain
  double q = 0.0;                       // quality factor
  double k = 0.0;                       // tan(pi * f0 / rate)
  double k2 = 0.0;                      // k^2
  double a0 = 0.0;                      // k2 + k/q + 1; the coefficients are divided by it
  double a1 = 0.0, a2 = 0.0;            // normalised feedback coefficients
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;  // normalised feed-forward coefficients

  // Stage 1: high shelf. Stage 2: high-pass. Coefficients at any rate; history untouched.
  void DesignShelf(double rate_hz) noexcept;
  void DesignHighPass(double rate_hz) noexcept;
  void ClearHistory() noexcept;

  // Audio thread, once per sample.
  double Process(double u) noexcept {
    x0 = u + 1e-25;
    y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 1e-25;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    return y0;
  }
};

// Running mean square of a pair; the level is sqrt(ms) * scale. Plain record,
// allocates nothing, so it can live by value inside the compressor core.
struct RmsDetector {
  static constexpr int kModePlain = 0;
  static constexpr int kModeKWeighted = 4;
  // 10^(-0.691/20): the loudness offset, applied to the level.
  static constexpr double kKWeightedScale = 0.9235278572249818;

  double ms = 0.0;    // running mean square (both channels summed, not halved)
  double coef = 0.0;  // averaging coefficient 10^(-1/(T * rate))
  KWeightFilter shelf_a;
  KWeightFilter hp_a;
  KWeightFilter shelf_b;
  KWeightFilter hp_b;
  int mode = kModePlain;  // 0 plain, 4 K-weighted
  double scale = 1.0;     // 1.0 plain, kKWeightedScale K-weighted

  // Settings change (any thread that owns the core; not concurrent with Process).
  // Designs the four sections for rate_hz and clears all state including ms.
  void Init(int mode_in, double window_s, double rate_hz) noexcept;

  // Largest sample magnitude the average takes in: +200 dBFS, far beyond any
  // audio, so ordinary signals pass untouched. Holding larger samples to it
  // keeps the filters and the sum of squares finite for every finite input
  // (one sample above about 1e154 would overflow the square, and inf - inf
  // would leave NaN in the average for good); after such a sample the
  // average falls back to the signal's own level within some twenty windows.
  static constexpr double kMaxSample = 1e10;

  // Audio thread, once per frame: updates ms.
  void Process(double a, double b) noexcept {
    a = a > kMaxSample ? kMaxSample : (a < -kMaxSample ? -kMaxSample : a);
    b = b > kMaxSample ? kMaxSample : (b < -kMaxSample ? -kMaxSample : b);
    if (mode == kModeKWeighted) {
      a = hp_a.Process(shelf_a.Process(a));
      b = hp_b.Process(shelf_b.Process(b));
    }
    const double sum = a * a + b * b;
    ms = Averaged(ms, sum, coef);
  }

  // One step of the running mean square (the block paths take it too, so
  // every path rounds alike).
  static double Averaged(double ms_before, double sum, double coef) noexcept {
    return (ms_before - sum) * coef + sum;
  }

  // Convenience: sqrt(ms) * scale.
  double Level() const noexcept;
};

}  // namespace kolvane
