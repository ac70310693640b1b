// The K-weighted detector against an independent loudness meter.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rms_detector.h"

namespace kolvane::test {
namespace {

constexpr double kPi = 3.141592653589793;

// Stationary stereo test signal: a few tones per channel across the band,
// spaced so their beats average out within the detector window.
std::vector<double> TestSignal(int rate_hz, double seconds) {
  struct Tone {
    double hz, amp_a, amp_b;
  };
  const Tone tones[] = {{40.0, 0.20, 0.05},
                        {180.0, 0.15, 0.25},
                        {1000.0, 0.10, 0.20},
                        {4300.0, 0.12, 0.02},
                        {11000.0, 0.05, 0.10}};
  const long frames = static_cast<long>(seconds * rate_hz);
  std::vector<double> interleaved(2 * frames);
  for (long n = 0; n < frames; ++n) {
    double a = 0.0, b = 0.0;
    for (const Tone& t : tones) {
      const double ph = 2.0 * kPi * t.hz * n / rate_hz;
      a += t.amp_a * std::sin(ph);
      b += t.amp_b * std::sin(ph + 0.7);
    }
    interleaved[2 * n] = a;
    interleaved[2 * n + 1] = b;
  }
  return interleaved;
}

TEST(KWeightedDetector, AgreesWithAReferenceLoudnessMeter) {
  const int rate = 48000;
  const std::vector<double> x = TestSignal(rate, 20.0);
  const long frames = static_cast<long>(x.size() / 2);

  ebur128_state* meter = ebur128_init(2, rate, EBUR128_MODE_I);
  ASSERT_NE(meter, nullptr);
  ASSERT_EQ(ebur128_add_frames_double(meter, x.data(), frames), EBUR128_SUCCESS);
  double reference_lufs = 0.0;
  ASSERT_EQ(ebur128_loudness_global(meter, &reference_lufs), EBUR128_SUCCESS);
  ebur128_destroy(&meter);

  RmsDetector det;
  det.Init(RmsDetector::kModeKWeighted, 3.0, rate);
  // Average the reading over the last half, well after the window has settled.
  double sum_ms = 0.0;
  long counted = 0;
  for (long n = 0; n < frames; ++n) {
    det.Process(x[2 * n], x[2 * n + 1]);
    if (n >= frames / 2) {
      sum_ms += det.ms;
      ++counted;
    }
  }
  const double detector_lufs = 20.0 * std::log10(std::sqrt(sum_ms / counted) * det.scale);
  std::printf("detector %.5f LUFS, reference %.5f LUFS, difference %.5f dB\n", detector_lufs,
              reference_lufs, detector_lufs - reference_lufs);
  EXPECT_NEAR(detector_lufs, reference_lufs, 0.02);
}

}  // namespace
}  // namespace kolvane::test
