// The curve's own logarithm and exponential against long double references
// and the standard functions, and the vector kernels of the curve against
// the per-frame StaticGain, bit for bit.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gain_math.h"
#include "engine/static_gain_simd.h"
#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

namespace gm = gain_math;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

double Ulp(double x) {
  const double a = std::fabs(x);
  return std::nextafter(a, kInf) - a;
}

std::uint64_t Bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Levels of every octave the curve can meet, and a dense walk through each
// sub-interval of the tables around 1.
std::vector<double> LnArguments() {
  std::vector<double> xs;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 400000; ++i) xs.push_back(std::exp2(-1022.0 * unit(rng)));
  for (int i = 0; i < 400000; ++i) xs.push_back(std::exp2(-20.0 * unit(rng)));
  for (int i = 0; i < 100000; ++i) xs.push_back(0.5 + 1.5 * unit(rng));
  for (int i = 0; i < 100000; ++i) xs.push_back(1.0 - 1e-9 * unit(rng));
  for (double x = 0x1.6p-1; x < 0x1.6p0; x += 0x1p-10) xs.push_back(x);
  xs.push_back(DBL_MIN);
  xs.push_back(DBL_MAX);
  xs.push_back(1.0);
  xs.push_back(std::nextafter(1.0, 0.0));
  return xs;
}

TEST(GainMath, LnAbsoluteErrorStaysNearHalfAnUlpOfItsResult) {
  // The curve scales and exponentiates the logarithm: its absolute error is
  // what reaches the gain.
  double worst = 0.0;
  for (double x : LnArguments()) {
    const long double exact = std::log(static_cast<long double>(x));
    const double err = static_cast<double>(std::fabs(gm::Ln(x) - exact));
    const double allowed = 0.6 * Ulp(static_cast<double>(exact)) + 0x1p-58;
    worst = std::max(worst, err / allowed);
    ASSERT_LE(err, allowed) << "x = " << x;
  }
  RecordProperty("worst_of_allowed", std::to_string(worst));
}

TEST(GainMath, ExpIsWithinHalfAnUlp) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> ys;
  for (int i = 0; i < 400000; ++i) ys.push_back(-40.0 * unit(rng));  // the usual gains
  for (int i = 0; i < 200000; ++i) ys.push_back(1415.0 * (unit(rng) - 0.5));
  for (int i = 0; i < 100000; ++i) ys.push_back(1e-12 * (unit(rng) - 0.5));
  ys.push_back(707.999);
  ys.push_back(-707.999);
  ys.push_back(DBL_TRUE_MIN);
  for (double y : ys) {
    const long double exact = std::exp(static_cast<long double>(y));
    const double err = static_cast<double>(std::fabs(gm::Exp(y) - exact));
    ASSERT_LE(err, 0.52 * Ulp(static_cast<double>(exact))) << "y = " << y;
  }
}

TEST(GainMath, ExpOfZeroIsExactlyOne) {
  EXPECT_EQ(Bits(gm::Exp(0.0)), Bits(1.0));
  EXPECT_EQ(Bits(gm::Exp(-0.0)), Bits(1.0));
  EXPECT_EQ(Bits(gm::Pow(0.25, 0.0)), Bits(1.0));  // ratio 1: slope 0
}

// The same bits as the standard function, or NaN where it gives NaN.
void ExpectStandardResult(double got, double want, const char* what, double arg) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << "(" << arg << ")";
  } else {
    EXPECT_EQ(Bits(got), Bits(want)) << what << "(" << arg << ")";
  }
}

TEST(GainMath, RareInputsGiveTheStandardResults) {
  const double ln_args[] = {0.0,  -0.0,    -1.0,         DBL_TRUE_MIN, DBL_MIN / 3.0,
                            kInf, -kInf,   kNan,         -kNan,        std::nextafter(DBL_MIN, 0.0)};
  for (double x : ln_args) ExpectStandardResult(gm::Ln(x), std::log(x), "Ln", x);
  const double exp_args[] = {708.0, 709.7, 710.0, 1e300, kInf, -708.0, -720.0,
                             -745.0, -746.0, -1e300, -kInf, kNan};
  for (double y : exp_args) ExpectStandardResult(gm::Exp(y), std::exp(y), "Exp", y);
}

// The gain as the curve used to compute it, with the standard functions.
double StdGain(const CLCore& c, bool knee, double x) {
  const double t = c.threshold_lin;
  if (knee && x > c.knee_hi) return std::exp(std::log(t / x) * c.slope);
  if (knee && x > c.knee_lo) {
    const double p =
        std::exp(std::log((x - c.knee_lo) / (c.knee_hi - c.knee_lo)) * c.knee_shape) * c.slope /
        2.0;
    return std::exp(std::log(c.knee_lo / x) * p);
  }
  if (!knee && x > t) return std::exp(std::log(t / x) * c.slope);
  return 1.0;
}

// Both sides round the exponent y = ln(base)·e to a double; one ulp of y is
// up to |y|·2^-52 of the gain, so the allowance grows with |y|.
TEST(StaticGainAccuracy, MatchesTheStandardFunctionsWithinAFewUlp) {
  double worst_ulp = 0.0;
  for (double threshold_db : {-60.0, -33.3, -20.0, -6.0, 0.0}) {
    for (double ratio : {1.0, 1.1, 1.5, 2.0, 3.0, 4.0, 8.0, 20.0, 49.99}) {
      for (double knee_db : {0.0, 1.0, 3.0, 4.5, 6.0, 9.0}) {
        CoreSettings s;
        s.threshold_db = threshold_db;
        s.ratio = ratio;
        s.knee_db = knee_db;
        auto core = MakeCore(s);
        const bool knee = knee_db > 0.0;
        for (double over_db = -12.0; over_db <= 60.0; over_db += 0.0137) {
          const double x = core->threshold_lin * std::pow(10.0, over_db / 20.0);
          const double got = core->StaticGain(knee, x);
          const double want = StdGain(*core, knee, x);
          const double y = std::fabs(std::log(want));
          const double ulps = std::fabs(got - want) / Ulp(want);
          worst_ulp = std::max(worst_ulp, ulps);
          ASSERT_LE(ulps, 2.0 + 2.0 * y)
              << "T " << threshold_db << " dB, ratio " << ratio << ", knee " << knee_db
              << " dB, " << over_db << " dB over";
        }
      }
    }
  }
  EXPECT_LE(worst_ulp, 16.0);  // at 60 dB over the threshold, |y| is about 7
}

TEST(StaticGainAccuracy, RatioOneIsExactlyUnityAboveTheThreshold) {
  CoreSettings s;
  s.ratio = 1.0;
  auto core = MakeCore(s);
  for (double over : {1.0000001, 2.0, 100.0, 1e6}) {
    EXPECT_EQ(core->StaticGain(false, core->threshold_lin * over), 1.0) << over;
  }
}

// ---- vector kernels ----

struct KernelSetting {
  int gainstage;
  double ratio;
  double knee_db;
};

// Levels that hit every branch: below, at and above the threshold and the
// knee bounds, deep in the upper curve, and every rare input.
std::vector<double> MixedLevels(const CLCore& c, std::mt19937_64& rng, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double specials[] = {0.0,          -0.0,      DBL_TRUE_MIN, DBL_MIN, 1e-15,
                             kNan,         kInf,      -kInf,        DBL_MAX, 1e300,
                             c.threshold_lin, c.knee_lo, c.knee_hi,
                             std::nextafter(c.knee_lo, kInf), std::nextafter(c.threshold_lin, kInf),
                             -0.5};
  std::vector<double> xs(n);
  for (double& x : xs) {
    const double pick = unit(rng);
    if (pick < 0.08) {
      x = specials[static_cast<int>(unit(rng) * (sizeof specials / sizeof specials[0]))];
    } else if (pick < 0.3) {
      x = c.knee_lo + (c.knee_hi - c.knee_lo) * unit(rng);  // in the knee
    } else {
      x = c.threshold_lin * std::pow(10.0, (unit(rng) * 80.0 - 30.0) / 20.0);
    }
  }
  return xs;
}

const CurveKernel kKernels[] = {CurveKernel::kPlain, CurveKernel::kAvx2, CurveKernel::kAvx2Groups,
                              CurveKernel::kAvx512Groups};

// Every kernel this processor runs gives StaticGain's bits on random
// chunks of mixed levels (odd lengths too).
void ExpectEveryKernelMatches(const CLCore& core, bool knee, std::mt19937_64& rng,
                              const char* what) {
  for (CurveKernel kernel : kKernels) {
    if (!CurveKernelSupported(kernel)) continue;
    for (int round = 0; round < 40; ++round) {
      const int n = 1 + static_cast<int>(rng() % (2 * CLCore::kBlockChunk));
      std::vector<double> levels = MixedLevels(core, rng, n);
      const std::vector<double> inputs = levels;
      StaticGainsWith(kernel, core, knee, levels.data(), n);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(Bits(levels[i]), Bits(core.StaticGain(knee, inputs[i])))
            << what << ": kernel " << static_cast<int>(kernel) << ", level " << inputs[i]
            << ", knee " << knee;
      }
    }
  }
}

TEST(StaticGainKernels, EveryWidthGivesTheBitsOfStaticGain) {
  const KernelSetting settings[] = {
      {CLCore::kGainModern, 4.0, 0.0},       {CLCore::kGainModern, 4.0, 6.0},
      {CLCore::kGainModern, 1.0, 3.0},       {CLCore::kGainModern, 49.99, 12.0},
      {CLCore::kGainModern, 0.1, 0.0},  // expands: exponents past 708 overflow
      {CLCore::kGainModern, 0.5, 9.0},       {CLCore::kGainModern, 50.0, 6.0},  // infinite
      {CLCore::kGainVintage, 4.0, 6.0},      {CLCore::kGainVintageClean, 2.0, 0.0},
  };
  std::mt19937_64 rng(2024);
  for (const KernelSetting& ks : settings) {
    for (double threshold_db : {-40.0, -12.0, 0.0}) {
      CoreSettings s;
      s.threshold_db = threshold_db;
      s.gainstage = ks.gainstage;
      s.ratio = ks.ratio;
      s.knee_db = ks.knee_db;
      auto core = MakeCore(s);
      ExpectEveryKernelMatches(*core, false, rng, "hard");
      if (ks.knee_db > 0.0) ExpectEveryKernelMatches(*core, true, rng, "knee");  // never asked for without
    }
  }
  EXPECT_TRUE(CurveKernelSupported(CurveKernel::kPlain));
  EXPECT_TRUE(CurveKernelSupported(BestCurveKernel()));
}

// Settings no host sends, but a knee 6000 dB wide makes the knee's inner
// power meet a subnormal base just above its lower bound.
TEST(StaticGainKernels, TheKneeRareBranchesGiveTheBitsOfStaticGain) {
  CoreSettings s;
  s.threshold_db = 2900.0;
  s.knee_db = 3000.0;
  auto core = MakeCore(s);
  ASSERT_LT((std::nextafter(core->knee_lo, kInf) - core->knee_lo) / (core->knee_hi - core->knee_lo),
            DBL_MIN);
  std::mt19937_64 rng(5);
  ExpectEveryKernelMatches(*core, true, rng, "wide knee");
}

}  // namespace
}  // namespace kolvane::test
