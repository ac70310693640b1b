/*
 * Checks conversions between interleaved (x, y) pairs and (magnitude, angle) pairs: known values,
 * round trips, overlapping in-place shifts, and short counts. Each call takes a source array with
 * a start offset and a destination array with a start offset, so one buffer can be both. The count
 * is in doubles, not pairs. Angles match std::atan2, so (-1, 0) maps to pi and (0, -2) to -pi/2.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dsp_utils/polar.h"

namespace kolvane::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns 2 * pairs doubles uniform in [-10, 10), reproducible from the seed.
std::vector<double> RandomPairs(int pairs, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-10.0, 10.0);
  std::vector<double> v(2 * pairs);
  for (double& x : v) x = dist(rng);
  return v;
}

TEST(PolarConversion, KnownPairs) {
  // Four pairs: (3, 4) has magnitude 5, (-1, 0) lies on the negative axis, (0, -2) points straight
  // down, and (0, 0) must give (0, 0) rather than NaN.
  const std::vector<double> rect = {3.0, 4.0, -1.0, 0.0, 0.0, -2.0, 0.0, 0.0};
  std::vector<double> polar(rect.size());
  // The count 8 means eight doubles, that is four pairs.
  RectangularToPolar(rect.data(), 0, polar.data(), 0, 8);
  const double expected[] = {5.0, std::atan2(4.0, 3.0), 1.0, kPi, 2.0, -kPi / 2, 0.0, 0.0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(polar[i], expected[i], 1e-15) << i;
}

TEST(PolarConversion, RoundTripRestoresThePairs) {
  const std::vector<double> original = RandomPairs(64, 1);
  std::vector<double> polar(original.size());
  std::vector<double> back(original.size());
  // 128 doubles, the 64 pairs RandomPairs produced.
  RectangularToPolar(original.data(), 0, polar.data(), 0, 128);
  PolarToRectangular(polar.data(), 0, back.data(), 0, 128);
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(back[i], original[i], 1e-13) << i;
}

// Converting within one array, shifted forwards or backwards by any number of
// doubles, gives the same pairs as converting into a separate array.
TEST(PolarConversion, OverlappingInPlaceShiftsMatchSeparateBuffers) {
  const int pairs = 16;
  const std::vector<double> rect = RandomPairs(pairs, 2);
  std::vector<double> polar(2 * pairs);
  // Reference result from separate buffers, compared exactly below against each in-place shift.
  RectangularToPolar(rect.data(), 0, polar.data(), 0, 2 * pairs);

  // With the destination fixed at 4, the source starts at 4, 3, 2, 5 and 7: no shift, backwards by
  // one or two doubles, and forwards by one or three. The 40-double buffer holds the furthest
  // case, 7 + 32 = 39.
  const int margin = 4;
  for (int src_start : {margin, margin - 1, margin - 2, margin + 1, margin + 3}) {
    const int dst_start = margin;
    SCOPED_TRACE(testing::Message() << "src " << src_start << " -> dst " << dst_start);
    std::vector<double> buffer(2 * pairs + 2 * margin, 0.0);
    std::copy(rect.begin(), rect.end(), buffer.begin() + src_start);
    RectangularToPolar(buffer.data(), src_start, buffer.data(), dst_start, 2 * pairs);
    // Exact equality: every in-place result must have the same bits as the separate-buffer result,
    // which needs each pair read before its slots are overwritten.
    for (int i = 0; i < 2 * pairs; ++i) ASSERT_EQ(buffer[dst_start + i], polar[i]) << i;

    // And back, shifted the other way.
    PolarToRectangular(buffer.data(), dst_start, buffer.data(), src_start, 2 * pairs);
    // The reverse conversion moves the data from dst_start back to src_start, so each shift is
    // also checked in the opposite direction.
    for (int i = 0; i < 2 * pairs; ++i) ASSERT_NEAR(buffer[src_start + i], rect[i], 1e-13) << i;
  }
}

// Counts of -2, 0 and 1 cover less than one pair and must change nothing. A count of 5 converts
// two pairs, (3, 4) to magnitude 5 and (6, 8) to magnitude 10, and leaves the fifth double, 9, as
// it was.
TEST(PolarConversion, CountsBelowAPairChangeNothingAndAnOddDoubleIsLeftAlone) {
  std::vector<double> data = {3.0, 4.0, 6.0, 8.0, 9.0};
  const std::vector<double> original = data;
  for (int count : {-2, 0, 1}) {
    RectangularToPolar(data.data(), 0, data.data(), 0, count);
    EXPECT_EQ(data, original) << "count " << count;
  }
  RectangularToPolar(data.data(), 0, data.data(), 0, 5);
  EXPECT_DOUBLE_EQ(data[0], 5.0);
  EXPECT_DOUBLE_EQ(data[2], 10.0);
  EXPECT_EQ(data[4], 9.0);
}

}  // namespace
}  // namespace kolvane::test
