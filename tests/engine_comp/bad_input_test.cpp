// Non-finite audio must not latch into the filters, detectors or envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_util.h"

namespace kolvane::test {
namespace {


TEST(EngineBadInput, NonFiniteBurstActsAsSilenceAndCompressionGoesOn) {
  constexpr double kFs = 48000.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each frame takes a different non-finite value per channel: at frame 8000, 8000 % 3 = 2 gives
  // left -inf, right NaN, sidechain left inf and sidechain right -inf.
  const double bad[] = {nan, inf, -inf};

  struct Config {
    const char* name;
    int det_mode, cl_type, mb_on, det_flt_on;
  };
  const Config configs[] = {
      {"Peak, Classic, band split and detector filter", 0, 0, 1, 1},
      {"BS.1770, Clean", 2, 1, 0, 0},
      {"RMS, Classic, band split", 1, 0, 1, 0},
  };
  // Each config runs two engines with the same settings, so any output difference comes only from
  // the burst.
  for (const Config& c : configs) {
    EngineParams p = CompressingParams();
    p.ldet_mode = c.det_mode;
    p.cl_type = c.cl_type;
    p.lookahead = 1.0;
    auto hit = MakeEngine(kFs, p);    // gets the burst
    auto clean = MakeEngine(kFs, p);  // gets silence in the same frames
    Selectors s;
    s.sc_on = 1;
    s.mb_on = c.mb_on;
    s.det_flt_on = c.det_flt_on;

    double worst_diff = 0.0;
    bool all_finite = true;
    for (int k = 0; k < 24000; ++k) {
      const double x = 0.5 * std::sin(2.0 * kPi * 1000.0 * k / kFs);
      const double sc = 0.7 * std::sin(2.0 * kPi * 300.0 * k / kFs);
      // The burst covers frames 8000 to 8099 of the 24000-frame run (0.5 s at 48 kHz).
      const bool burst = k >= 8000 && k < 8100;
      if (burst) {
        hit->ProcessSample(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, bad[k % 3],
                           bad[(k + 1) % 3], bad[(k + 2) % 3], bad[k % 3], s.dry_wet, s.det_flt_on,
                           s.det_slope, s.monitor);
        // The reference engine sees zeros in the same frames, so matching it means the bad samples
        // were handled exactly like silence.
        Step(*clean, s, 0.0, 0.0, 0.0, 0.0);
      } else {
        Step(*hit, s, x, x, sc, sc);
        Step(*clean, s, x, x, sc, sc);
      }
      all_finite = all_finite && std::isfinite(hit->out_l) && std::isfinite(hit->out_r);
      worst_diff = std::fmax(worst_diff, std::fabs(hit->out_l - clean->out_l));
      worst_diff = std::fmax(worst_diff, std::fabs(hit->out_r - clean->out_r));
    }
    EXPECT_TRUE(all_finite) << c.name;
    // Exact zero, not a tolerance: both outputs must agree bit for bit in every frame, during and
    // after the burst.
    EXPECT_EQ(worst_diff, 0.0) << c.name;
    // A linear gain under 0.5 means more than 6 dB of reduction remains at the end.
    EXPECT_LT(hit->core.gain, 0.5) << c.name << ": still compressing after the burst";
  }
}

}  // namespace
}  // namespace kolvane::test
