#include "engine/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace kolvane::test {
namespace {

static_assert(!std::is_copy_constructible_v<DelayLine>, "one owner frees the ring");
static_assert(!std::is_copy_assignable_v<DelayLine>, "one owner frees the ring");
static_assert(std::is_nothrow_move_constructible_v<DelayLine>, "lines live in arrays");

constexpr double kRate = 44100.0;

// Reproducible noise in [-1, 1): every delayed sample is distinguishable.
struct Noise {
  unsigned state = 12345u;
  double operator()() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) * (2.0 / 16777216.0) - 1.0;
  }
};

TEST(DelayLine, StartSetsTheStartValues) {
  DelayLine line;
  ASSERT_TRUE(line.Start(kRate));
  EXPECT_EQ(line.length, 132300);
  EXPECT_EQ(line.max_delay, 132300);
  EXPECT_EQ(line.fade_set, 8820);
  EXPECT_EQ(line.fade_len, 8820);
  EXPECT_EQ(line.toggle, 1);
  EXPECT_EQ(line.gain_a, 0.0);
  EXPECT_EQ(line.gain_b, 1.0);
  EXPECT_NEAR(line.smooth_coef, std::exp(-2.0 * 3.141592653589793 / 8820.0), 1e-15);
  EXPECT_EQ(line.smooth_rest, 1.0 - line.smooth_coef);
  // The first frame reads the cleared ring (tap B at delay 0).
  line.target = 100;
  EXPECT_EQ(line.Process(1.0), 0.0);
}

TEST(DelayLine, SettledLineDelaysByExactlyTheTarget) {
  const int full = static_cast<int>(3 * kRate);
  struct Case {
    int target, expected_delay;
  };
  // A target of 0 is never used by the owners; processed anyway it delays by 1.
  for (const Case c :
       {Case{1, 1}, Case{441, 441}, Case{4410, 4410}, Case{full, full}, Case{0, 1}}) {
    DelayLine line;
    ASSERT_TRUE(line.Start(kRate));
    line.target = c.target;
    Noise noise;
    const int frames = 3 * full;  // smoothing, the last take and its fade all settle
    std::vector<double> in(frames);
    double worst = 0.0;
    for (int k = 0; k < frames; ++k) {
      in[k] = noise();
      const double y = line.Process(in[k]);
      if (k >= frames - 20000) {
        const double want = in[k - c.expected_delay];
        worst = std::fmax(worst, std::fabs(y - want) / std::fmax(std::fabs(want), 1e-6));
      }
    }
    EXPECT_LE(worst, 1e-12) << "target " << c.target;
  }
}

// Largest change between consecutive outputs when the target steps.
double LargestOutputStep(int from, int to, double input_hz, std::vector<double>* tail) {
  DelayLine line;
  EXPECT_TRUE(line.Start(kRate));
  line.target = from;
  const double w = 2.0 * 3.141592653589793 * input_hz / kRate;
  long k = 0;
  for (; k < 200000; ++k) line.Process(std::sin(w * k));  // settled at `from`
  line.target = to;
  double prev = line.Process(std::sin(w * k++));
  double largest = 0.0;
  for (long n = 0; n < 300000; ++n, ++k) {
    const double y = line.Process(std::sin(w * k));
    largest = std::fmax(largest, std::fabs(y - prev));
    prev = y;
  }
  if (tail != nullptr) {
    tail->clear();
    for (int n = 0; n < 2000; ++n, ++k)
      tail->push_back(line.Process(std::sin(w * k)) - std::sin(w * (k - to)));
  }
  return largest;
}

TEST(DelayLine, TargetStepCrossFadesInsteadOfJumping) {
  const double input_hz = 37.0;
  // The input itself moves at most this much per frame; a fade over at least
  // 441 frames (min of 8820 and the smallest delay) adds at most 2/441.
  const double input_step = 2.0 * 3.141592653589793 * input_hz / kRate;
  const double allowed = input_step + 2.0 / 441.0;
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{441, 4410}, Case{4410, 441}}) {
    std::vector<double> tail;
    const double largest = LargestOutputStep(c.from, c.to, input_hz, &tail);
    EXPECT_LE(largest, allowed) << c.from << " -> " << c.to;
    // Ends on the new delay exactly.
    for (double e : tail) ASSERT_NEAR(e, 0.0, 1e-12) << c.from << " -> " << c.to;
  }
  // Switching taps without a fade would jump by up to 2|sin(w (4410 - 441) / 2)|.
  const double hard_switch = 2.0 * std::fabs(std::sin(input_step * (4410 - 441) / 2.0));
  EXPECT_GT(hard_switch, 10 * allowed);
}

TEST(DelayLine, UnusableRatesLeaveTheLineUnstartedAndSafe) {
  for (double rate : {0.0, -44100.0, 0.2, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), 1e12}) {
    DelayLine line;
    EXPECT_FALSE(line.Start(rate)) << rate;
    EXPECT_FALSE(line.Started());
    line.target = 10;
    EXPECT_EQ(line.Process(0.5), 0.5) << rate;
  }
  // A failed restart also drops the earlier ring rather than keeping stale state.
  DelayLine line;
  ASSERT_TRUE(line.Start(kRate));
  EXPECT_FALSE(line.Start(-1.0));
  EXPECT_EQ(line.storage, nullptr);
}

TEST(DelayLine, RestartAndMoveKeepOneOwner) {
  DelayLine line;
  ASSERT_TRUE(line.Start(kRate));
  line.target = 10;
  for (int n = 0; n < 1000; ++n) line.Process(1.0);
  ASSERT_TRUE(line.Start(96000.0));  // a new rate: fresh, cleared ring
  EXPECT_EQ(line.length, 288000);
  EXPECT_EQ(line.write_pos, 0);
  EXPECT_EQ(line.target, 0);
  line.target = 10;
  EXPECT_EQ(line.Process(1.0), 0.0);

  DelayLine moved = std::move(line);
  EXPECT_EQ(moved.length, 288000);
  for (int n = 0; n < 100000; ++n) moved.Process(0.25);
  EXPECT_EQ(moved.Process(0.25), 0.25);
}

}  // namespace
}  // namespace kolvane::test
