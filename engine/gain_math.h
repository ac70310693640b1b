// Natural logarithm and exponential for the per-frame gain computer (the
// static gain curve and the automatic release), inline and table-based: they
// run once per frame, and a call into the maths library (with its
// error-handling wrapper) cost as much as the rest of the gain computer.
//
// Each function has a fast path for the range the curve sees and hands every
// other input (zero, negative, subnormal, infinite or NaN logarithm
// arguments; exponents beyond +-708) to the standard function, so those give
// exactly its results. On the fast path:
// - Ln has an absolute error within about 0.6 ulp of its result (plus 2^-58);
//   that is what matters here, as the logarithm is scaled and exponentiated.
// - Exp has a relative error within about 0.51 ulp, and Exp(+-0) == 1 exactly.
//
// Only separate multiplies and adds, no fused multiply-add, so the results
// do not depend on the instruction set: the vector kernels of the curve
// (static_gain_simd.cpp) repeat these steps lane by lane and give the same
// bits. Keep the two in step.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kolvane::gain_math {

constexpr int kTableBits = 7;
constexpr int kTableSize = 1 << kTableBits;

// Filled once at static initialisation (gain_math.cpp), no allocation, read
// only after that; so not for use from other static initialisers.
struct Tables {
  // Logarithm: 1/c and log(c) = log_c_hi + log_c_lo for the centre c of each
  // sub-interval of [0x1.6p-1, 0x1.6p0). log_c_hi is a multiple of 2^-42, so
  // adding k·kLn2Hi to it is exact.
  double inv_c[kTableSize];
  double log_c_hi[kTableSize];
  double log_c_lo[kTableSize];
  // Exponential: 2^(j/128) = bits(exp2_bits[j] + (j << 45)) · (1 + exp2_tail[j]).
  double exp2_tail[kTableSize];
  std::uint64_t exp2_bits[kTableSize];
};
extern const Tables kTables;

// The same tables by row, for vector code that reads one row per lane and
// shuffles the columns apart (cheaper than one gather per column). Filled
// from kTables at static initialisation.
struct Rows {
  // inv_c, log_c_hi, log_c_lo, 0
  alignas(32) double ln[kTableSize][4];
  // exp2_bits (as a double's bits), exp2_tail
  alignas(16) double exp[kTableSize][2];
};
extern const Rows kRows;

// Logarithm: x = 2^k · z with z in [0x1.6p-1, 0x1.6p0).
constexpr std::uint64_t kLnOffset = 0x3fe6000000000000ull;
constexpr int kLnIndexShift = 52 - kTableBits;
constexpr std::uint64_t kLnHalfStep = 1ull << (kLnIndexShift - 1);  // centre of a sub-interval
constexpr std::uint64_t kLnStepMask = ~((1ull << kLnIndexShift) - 1);
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;  // multiple of 2^-42: k·kLn2Hi is exact
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
// log1p(r) - r for |r| < 2^-8: Taylor terms up to r^6 (the next is below 2^-57).
constexpr double kLnC2 = -1.0 / 2.0;
constexpr double kLnC3 = 1.0 / 3.0;
constexpr double kLnC4 = -1.0 / 4.0;
constexpr double kLnC5 = 1.0 / 5.0;
constexpr double kLnC6 = -1.0 / 6.0;

// Exponential: y = (k/128)·ln 2 + r with |r| <= ln 2/256.
constexpr double kExpLimit = 708.0;  // |y| below it: no overflow, no subnormal result
constexpr double kExpInvLn2N = 0x1.71547652b82fep0 * kTableSize;
constexpr double kExpShift = 0x1.8p52;               // adding it rounds to an integer
constexpr double kExpLn2HiN = 0x1.62e42fef80000p-8;  // 34 bits: k·kExpLn2HiN is exact
constexpr double kExpLn2LoN = 0x1.1cf79abc9e3b4p-43;
// exp(r) - 1 - r: Taylor terms up to r^5 (the next is below 2^-60).
constexpr double kExpC2 = 1.0 / 2.0;
constexpr double kExpC3 = 1.0 / 6.0;
constexpr double kExpC4 = 1.0 / 24.0;
constexpr double kExpC5 = 1.0 / 120.0;

inline std::uint64_t BitsOf(double x) noexcept {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double FromBits(std::uint64_t u) noexcept {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// Whether Ln takes its fast path: x positive, normal and finite.
inline bool LnInRange(double x) noexcept {
  return BitsOf(x) - 0x0010000000000000ull < 0x7fe0000000000000ull;
}

// Whether Exp takes its fast path (false for NaN).
inline bool ExpInRange(double y) noexcept {
  return std::fabs(y) < kExpLimit;
}

inline double Ln(double x) noexcept {
  if (!LnInRange(x)) return std::log(x);
  const std::uint64_t ix = BitsOf(x);
  const std::uint64_t tmp = ix - kLnOffset;
  const int i = static_cast<int>((tmp >> kLnIndexShift) % kTableSize);
  const double kd = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & (0xfffull << 52));
  const double z = FromBits(iz);
  const double c = FromBits((iz & kLnStepMask) | kLnHalfStep);
  // z - c is exact (same binade, close together); r = z/c - 1.
  const double r = (z - c) * kTables.inv_c[i];
  const double w = kd * kLn2Hi + kTables.log_c_hi[i];  // exact
  const double hi = w + r;
  const double lo = w - hi + r + (kd * kLn2Lo + kTables.log_c_lo[i]);
  const double r2 = r * r;
  const double p = r2 * kLnC2 + r * r2 * (kLnC3 + r * kLnC4 + r2 * (kLnC5 + r * kLnC6));
  return lo + p + hi;
}

inline double Exp(double y) noexcept {
  if (!ExpInRange(y)) return std::exp(y);
  const double shifted = y * kExpInvLn2N + kExpShift;
  const std::uint64_t ki = BitsOf(shifted);
  const double kd = shifted - kExpShift;
  const double r = y - kd * kExpLn2HiN - kd * kExpLn2LoN;
  const int j = static_cast<int>(ki % kTableSize);
  const double scale = FromBits(kTables.exp2_bits[j] + (ki << (52 - kTableBits)));
  const double r2 = r * r;
  const double p =
      kTables.exp2_tail[j] + r + r2 * (kExpC2 + r * kExpC3) + r2 * r2 * (kExpC4 + r * kExpC5);
  return scale + scale * p;
}

// base^e as the curve writes it: exp(ln(base)·e).
inline double Pow(double base, double e) noexcept {
  return Exp(Ln(base) * e);
}

}  // namespace kolvane::gain_math
