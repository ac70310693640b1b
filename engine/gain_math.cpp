// The tables of gain_math.h, built once when the library is loaded: in long
// double (64-bit mantissa), so each double and its correction are exact to
// well below what the curve can see.
#include "engine/gain_math.h"

namespace kolvane::gain_math {
namespace {

Tables Build() noexcept {
  Tables t{};
  for (int i = 0; i < kTableSize; ++i) {
    // The sub-interval whose top bits are i, and its centre (see Ln).
    const std::uint64_t start = kLnOffset + (static_cast<std::uint64_t>(i) << kLnIndexShift);
    const double c = FromBits((start & kLnStepMask) | kLnHalfStep);
    t.inv_c[i] = 1.0 / c;
    const long double log_c = std::log(static_cast<long double>(c));
    const double hi = std::nearbyint(static_cast<double>(log_c * 0x1p42L)) * 0x1p-42;
    t.log_c_hi[i] = hi;
    t.log_c_lo[i] = static_cast<double>(log_c - hi);

    const long double p = std::exp2(static_cast<long double>(i) / kTableSize);
    const double scale = static_cast<double>(p);
    t.exp2_tail[i] = static_cast<double>((p - scale) / scale);
    t.exp2_bits[i] = BitsOf(scale) - (static_cast<std::uint64_t>(i) << (52 - kTableBits));
  }
  return t;
}

Rows BuildRows(const Tables& t) noexcept {
  Rows r{};
  for (int i = 0; i < kTableSize; ++i) {
    r.ln[i][0] = t.inv_c[i];
    r.ln[i][1] = t.log_c_hi[i];
    r.ln[i][2] = t.log_c_lo[i];
    r.exp[i][0] = FromBits(t.exp2_bits[i]);
    r.exp[i][1] = t.exp2_tail[i];
  }
  return r;
}

}  // namespace

const Tables kTables = Build();
const Rows kRows = BuildRows(kTables);  // after kTables: same file, so built after it

}  // namespace kolvane::gain_math
