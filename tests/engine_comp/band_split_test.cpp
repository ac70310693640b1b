// The three-band split: with no gain reduction the bands add up to the two
// crossover all-passes, checked against the analytic Butterworth response.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine_test_util.h"

namespace kolvane::test {
namespace {

using cplx = std::complex<double>;

// A Linkwitz-Riley low-pass plus high-pass of order 2N (N = 2(slope+1)) is
// the all-pass D(-s)/D(s), D the monic Butterworth polynomial of order N
// built from its poles. The bilinear transform maps frequency f to
// s = j tan(pi f/fs) / tan(pi f0/fs).
cplx LinkwitzRileyAllPass(int slope, double f0, double f, double fs) {
  const int n = 2 * (slope + 1);
  const double omega = std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs);
  const cplx s(0.0, omega);
  cplx num(1.0, 0.0), den(1.0, 0.0);
  for (int k = 1; k <= n; ++k) {
    const cplx pole = std::polar(1.0, kPi * (2.0 * k + n - 1.0) / (2.0 * n));
    num *= (-s - pole);
    den *= (s - pole);
  }
  return num / den;
}

cplx Dtft(const std::vector<double>& h, double f, double fs) {
  cplx sum(0.0, 0.0);
  const double w = 2.0 * kPi * f / fs;
  for (std::size_t k = 0; k < h.size(); ++k)
    sum += h[k] * std::polar(1.0, -w * static_cast<double>(k));
  return sum;
}

TEST(EngineBandSplit, BandsAddUpToTheTwoAllPassesAtEveryFrequency) {
  constexpr double kFs = 48000.0;
  constexpr double kImpulse = 0.5;
  constexpr int kLength = 16384;  // the slowest filter has decayed far below 1e-15 by then
  const double f_lo = 250.0, f_hi = 4000.0;

  for (int slope : {0, 3, 7}) {
    EngineParams p = NoReductionParams();
    p.mb_sl = slope;
    p.mb_hp = f_lo;
    p.mb_lp = f_hi;
    auto e = MakeEngine(kFs, p);
    Selectors s;
    s.mb_on = 1;
    s.mb_slope = slope;

    std::vector<double> left(kLength), right(kLength);
    for (int k = 0; k < kLength; ++k) {
      const double x = k == 0 ? kImpulse : 0.0;
      Step(*e, s, x, -x, 0.0, 0.0);
      left[k] = e->out_l / kImpulse;
      right[k] = -e->out_r / kImpulse;
    }

    for (double f = 20.0; f < 20000.0; f *= 1.25) {
      const cplx want =
          LinkwitzRileyAllPass(slope, f_lo, f, kFs) * LinkwitzRileyAllPass(slope, f_hi, f, kFs);
      ASSERT_NEAR(std::abs(want), 1.0, 1e-12);
      const cplx got_l = Dtft(left, f, kFs);
      const cplx got_r = Dtft(right, f, kFs);
      EXPECT_LT(std::abs(got_l - want), 1e-9) << "slope " << slope << " at " << f << " Hz";
      EXPECT_LT(std::abs(got_r - want), 1e-9) << "slope " << slope << " at " << f << " Hz";
    }
  }
}

TEST(EngineBandSplit, CoreMonitorHearsOnlyTheMiddleBand) {
  // A 60 Hz tone sits in the low band: the normal output keeps it, the
  // monitor of the core's output ("Main + MB + CL") holds almost nothing of it.
  constexpr double kFs = 48000.0;
  EngineParams p = NoReductionParams();
  p.mb_sl = 3;
  auto out = MakeEngine(kFs, p);
  auto core_only = MakeEngine(kFs, p);
  Selectors s;
  s.mb_on = 1;
  s.mb_slope = 3;
  Selectors s_core = s;
  s_core.monitor = kMonitorMainMBCL;
  double out_energy = 0.0, core_energy = 0.0;
  for (int k = 0; k < 48000; ++k) {
    const double x = 0.5 * std::sin(2.0 * kPi * 60.0 * k / kFs);
    Step(*out, s, x, x, 0.0, 0.0);
    Step(*core_only, s_core, x, x, 0.0, 0.0);
    if (k < 24000) continue;
    out_energy += out->out_l * out->out_l;
    core_energy += core_only->out_l * core_only->out_l;
  }
  EXPECT_GT(out_energy, 0.99 * 0.125 * 24000);
  EXPECT_LT(core_energy, 1e-6 * out_energy);
}

// The engine runs its cascades interleaved for speed; every value must still
// be exactly what the crossover bank and the cascades give step by step.
TEST(EngineBandSplit, FiltersMatchTheBankAndCascadesExactly) {
  constexpr double kFs = 48000.0;
  constexpr int kMbSlope = 3, kDetSlope = 5;
  EngineParams p = NoReductionParams();
  p.mb_sl = kMbSlope;
  p.df_sl = kDetSlope;
  p.mb_hp = 300.0;
  p.mb_lp = 3000.0;
  p.df_hp = 100.0;
  p.df_lp = 5000.0;
  auto guarded = [](double x) { return std::fabs(x) < 1e-15 ? 1e-15 : x; };

  struct Switches {
    int mb_on, det_flt_on;
  };
  for (const Switches sw : {Switches{1, 1}, Switches{1, 0}, Switches{0, 1}}) {
    SCOPED_TRACE(testing::Message()
                 << "split " << sw.mb_on << ", detector filter " << sw.det_flt_on);
    CrossoverBank ref_a, ref_b;
    BiquadCascade hp_a, lp_a, hp_b, lp_b;
    for (CrossoverBank* bank : {&ref_a, &ref_b}) {
      bank->Reset();
      bank->Design(kMbSlope, p.mb_hp, p.mb_lp, kFs);
    }
    for (BiquadCascade* c : {&hp_a, &hp_b}) {
      c->Reset();
      c->DesignLROrder(Biquad::kHighPass, 2 * kDetSlope + 1, p.df_hp, kFs);
    }
    for (BiquadCascade* c : {&lp_a, &lp_b}) {
      c->Reset();
      c->DesignLROrder(Biquad::kLowPass, 2 * kDetSlope + 1, p.df_lp, kFs);
    }

    const int monitors[] = {kMonitorMainMB, kMonitorDetFlt, kMonitorOut};
    std::unique_ptr<CompEngine> engines[3];
    for (auto& e : engines) e = MakeEngine(kFs, p);
    Selectors s;
    s.sc_on = 1;
    s.mb_on = sw.mb_on;
    s.mb_slope = kMbSlope;
    s.det_flt_on = sw.det_flt_on;
    s.det_slope = kDetSlope;

    Noise nl(21), nr(22), nsl(23), nsr(24);
    for (int k = 0; k < 3000; ++k) {
      const double l = nl.Next(), r = nr.Next(), sl = nsl.Next(), sr = nsr.Next();
      for (int m = 0; m < 3; ++m) {
        s.monitor = monitors[m];
        Step(*engines[m], s, l, r, sl, sr);
      }
      double mid_a = l, mid_b = r, rest_a = 0.0, rest_b = 0.0;
      if (sw.mb_on) {
        ref_a.Split(kMbSlope, l);
        ref_b.Split(kMbSlope, r);
        mid_a = ref_a.band_mid;
        mid_b = ref_b.band_mid;
        rest_a = ref_a.band_low + ref_a.band_high;
        rest_b = ref_b.band_low + ref_b.band_high;
      }
      double det_a = sl, det_b = sr;
      if (sw.det_flt_on) {
        det_a = lp_a.ProcessLR(kDetSlope, hp_a.ProcessLR(kDetSlope, sl));
        det_b = lp_b.ProcessLR(kDetSlope, hp_b.ProcessLR(kDetSlope, sr));
      }
      ASSERT_EQ(engines[0]->out_l, mid_a) << "frame " << k;
      ASSERT_EQ(engines[0]->out_r, mid_b) << "frame " << k;
      ASSERT_EQ(engines[1]->out_l, det_a) << "frame " << k;
      ASSERT_EQ(engines[1]->out_r, det_b) << "frame " << k;
      const double out_a = sw.mb_on ? guarded(mid_a) + rest_a : guarded(mid_a);
      const double out_b = sw.mb_on ? guarded(mid_b) + rest_b : guarded(mid_b);
      ASSERT_EQ(engines[2]->out_l, out_a) << "frame " << k;
      ASSERT_EQ(engines[2]->out_r, out_b) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace kolvane::test
