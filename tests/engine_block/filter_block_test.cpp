// SplitBlock and BandLimitBlock against the per-frame crossover and cascades,
// on every kernel the CPU has: every slope, runs shorter and longer than the
// section pipeline, in place, a redesign between runs (the histories carry
// over), and sections whose nb2 differs from nb0.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filter_block.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

constexpr double kRate = 48000.0;

void ExpectSameSections(const BiquadCascade& f, const BiquadCascade& b, const std::string& where) {
  for (int j = 0; j < BiquadCascade::kSections; ++j) {
    const Biquad& x = f.sections[j];
    const Biquad& y = b.sections[j];
    ASSERT_TRUE(SameBits(x.x0, y.x0) && SameBits(x.x1, y.x1) && SameBits(x.x2, y.x2) &&
                SameBits(x.y0, y.y0) && SameBits(x.y1, y.y1) && SameBits(x.y2, y.y2))
        << where << " section " << j;
  }
}

constexpr FilterKernel kKernels[] = {FilterKernel::kPlain, FilterKernel::kAvx2,
                                     FilterKernel::kAvx512};

// Designs give every section nb2 == nb0, which the kernels may rely on; with
// `uneven` one section's nb2 is a step away, which they must not.
void DesignBanks(CrossoverBank* const (&banks)[4], int slope, double lo_hz, double hi_hz,
                 bool uneven) {
  for (CrossoverBank* bank : banks) {
    bank->Design(slope, lo_hz, hi_hz, kRate);
    if (uneven) {
      Biquad& q = bank->hi_hp.sections[1];
      q.nb2 = std::nextafter(q.nb0, 1.0);
    }
  }
}

TEST(FilterBlock, SplitMatchesTheFramePath) {
  const BlockSignal s = MakeBlockSignal(6000, kRate, false);
  for (FilterKernel kernel : kKernels) {
    if (!FilterKernelSupported(kernel)) continue;
    for (int slope : {-1, 0, 1, 3, 5, 7, 9}) {
      for (bool uneven : {false, true}) {
        CrossoverBank fa, fb, ba, bb;
        CrossoverBank* const banks[4] = {&fa, &fb, &ba, &bb};
        DesignBanks(banks, slope, 250.0, 3000.0, uneven);
        std::vector<double> mid_a(s.l), mid_b(s.r), by_a(s.l.size()), by_b(s.l.size());
        int at = 0, run = 0;
        for (int n : RunLengths(static_cast<int>(s.l.size()))) {
          if (run == 4) DesignBanks(banks, slope, 400.0, 2000.0, uneven);
          // In place on the main pair for the middle band.
          SplitBlockWith(kernel, ba, bb, slope, mid_a.data() + at, mid_b.data() + at,
                         mid_a.data() + at, mid_b.data() + at, by_a.data() + at, by_b.data() + at,
                         n);
          for (int i = at; i < at + n; ++i) {
            fa.Split(slope, s.l[i]);
            fb.Split(slope, s.r[i]);
            const std::string where = "kernel " + std::to_string(static_cast<int>(kernel)) +
                                      " slope " + std::to_string(slope) +
                                      (uneven ? " uneven" : "") + " frame " + std::to_string(i);
            ASSERT_TRUE(SameBits(fa.band_mid, mid_a[i]) && SameBits(fb.band_mid, mid_b[i]))
                << where;
            ASSERT_TRUE(SameBits(fa.band_low + fa.band_high, by_a[i]) &&
                        SameBits(fb.band_low + fb.band_high, by_b[i]))
                << where;
          }
          ASSERT_TRUE(SameBits(fa.band_low, ba.band_low) && SameBits(fb.band_high, bb.band_high))
              << "kernel " << static_cast<int>(kernel) << " slope " << slope << " run " << run;
          at += n;
          ++run;
        }
        ExpectSameSections(fa.lo_lp, ba.lo_lp, "lo_lp");
        ExpectSameSections(fb.allpass.hp, bb.allpass.hp, "allpass.hp");
        ExpectSameSections(fb.hi_hp, bb.hi_hp, "hi_hp");
      }
    }
  }
}

TEST(FilterBlock, BandLimitMatchesTheFramePath) {
  const BlockSignal s = MakeBlockSignal(6000, kRate, false);
  for (FilterKernel kernel : kKernels) {
    if (!FilterKernelSupported(kernel)) continue;
    for (int slope : {-2, 0, 1, 2, 4, 7, 8}) {
      BiquadCascade f[4], b[4];  // hp a, lp a, hp b, lp b
      for (int k = 0; k < 4; ++k) {
        const int type = k % 2 == 0 ? Biquad::kHighPass : Biquad::kLowPass;
        f[k].DesignLR(type, slope, k % 2 == 0 ? 150.0 : 5000.0, kRate);
        b[k].DesignLR(type, slope, k % 2 == 0 ? 150.0 : 5000.0, kRate);
      }
      std::vector<double> xa(s.sl), xb(s.sr), other_a(xa.size()), other_b(xb.size());
      int at = 0, run = 0;
      for (int n : RunLengths(static_cast<int>(s.l.size()))) {
        // In place on even runs, into other arrays on odd ones.
        double* const oa = run % 2 ? other_a.data() : xa.data();
        double* const ob = run % 2 ? other_b.data() : xb.data();
        BandLimitBlockWith(kernel, b[0], b[1], b[2], b[3], slope, xa.data() + at, xb.data() + at,
                           oa + at, ob + at, n);
        for (int i = at; i < at + n; ++i) {
          const double ya = f[1].ProcessLR(slope, f[0].ProcessLR(slope, s.sl[i]));
          const double yb = f[3].ProcessLR(slope, f[2].ProcessLR(slope, s.sr[i]));
          ASSERT_TRUE(SameBits(ya, oa[i]) && SameBits(yb, ob[i]))
              << "kernel " << static_cast<int>(kernel) << " slope " << slope << " frame " << i
              << ": " << ya << " vs " << oa[i];
        }
        at += n;
        ++run;
      }
      for (int k = 0; k < 4; ++k) ExpectSameSections(f[k], b[k], "cascade " + std::to_string(k));
    }
  }
}

}  // namespace
}  // namespace kolvane::test
