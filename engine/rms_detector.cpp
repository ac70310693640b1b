#include "engine/rms_detector.h"

#include <cmath>

namespace kolvane {

namespace {

// Loudness pre-filter constants; at 48 kHz they give the published
// coefficients. pi * f0 is kept as a literal so every rate uses the same value.
struct KStage {
  double f0_hz, pi_f0, q, vh, vb, w;
};
constexpr KStage kShelf = {1681.974450955532, 5284.078578647624, 0.70717523695542,
                           1.58486470113086,  1.25872093023256,  1.0};
constexpr KStage kHighPass = {
    38.13547087611304, 119.80611514558424, 0.50032703732504, 1.00499489871469, 0.0, 0.0};

void DesignStage(KWeightFilter& f, const KStage& st, double rate_hz) noexcept {
  f.rate = rate_hz;
  f.f0 = st.f0_hz;
  f.q = st.q;
  f.vh = st.vh;
  f.vb = st.vb;
  f.w = st.w;
  f.k = std::tan(st.pi_f0 / rate_hz);
  f.k2 = f.k * f.k;
  f.a0 = f.k2 + f.k / f.q + 1.0;
  f.b0 = (f.vh + f.vb * f.k / f.q + f.w * f.k2) / f.a0;
  f.b1 = 2.0 * (f.w * f.k2 - f.vh) / f.a0;
  f.b2 = (f.vh - f.vb * f.k / f.q + f.w * f.k2) / f.a0;
  f.a1 = 2.0 * (f.k2 - 1.0) / f.a0;
  f.a2 = (f.k2 - f.k / f.q + 1.0) / f.a0;
}

}  // namespace

void KWeightFilter::DesignShelf(double rate_hz) noexcept {
  DesignStage(*this, kShelf, rate_hz);
}

void KWeightFilter::DesignHighPass(double rate_hz) noexcept {
  DesignStage(*this, kHighPass, rate_hz);
}

void KWeightFilter::ClearHistory() noexcept {
  x1 = x2 = x0 = y1 = y2 = y0 = 0.0;
}

void RmsDetector::Init(int mode_in, double window_s, double rate_hz) noexcept {
  mode = mode_in;
  scale = mode == kModeKWeighted ? kKWeightedScale : 1.0;
  // A zero window gives 10^-inf = 0: the mean square of the current frame only.
  coef = std::pow(10.0, -1.0 / (window_s * rate_hz));
  shelf_a.DesignShelf(rate_hz);
  shelf_b.DesignShelf(rate_hz);
  hp_a.DesignHighPass(rate_hz);
  hp_b.DesignHighPass(rate_hz);
  shelf_a.ClearHistory();
  shelf_b.ClearHistory();
  hp_a.ClearHistory();
  hp_b.ClearHistory();
  ms = 0.0;
}

double RmsDetector::Level() const noexcept {
  return std::sqrt(ms) * scale;
}

}  // namespace kolvane
