// Processing on one thread while others change the block size and the sample
// rate, automate parameters and query the gain reduction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/iplug/plug_fixture.h"

using namespace testplug;

TEST_F(PlugFixture, ProcessingSurvivesConcurrentHostCalls) {
  D(vst2::effOpen);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<std::vector<float>> in(4, std::vector<float>(1024, 0.25f)), out(2, std::vector<float>(1024));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(c.data());
    for (auto& c : out) op.push_back(c.data());
    int n = 1;
    while (!stop.load()) {
      // The audio thread keeps calling the float entry until stop is set, while the other threads
      // change the settings underneath it.
      effect->processReplacing(effect, ip.data(), op.data(), n);
      n = n % 900 + 97;  // 97 .. 996 frames, inside the buffers
    }
  });
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) {
      // Block sizes run from 16 to 915 while processing continues, with the sample rate switched
      // every tenth step.
      D(vst2::effSetBlockSize, 0, 16 + (i * 37) % 900);
      if (i % 10 == 0) D(vst2::effSetSampleRate, 0, 0, nullptr, i % 20 == 0 ? 48000.0f : 44100.0f);
    }
  });
  std::thread automation([&] {
    for (int i = 0; i < 2000; ++i) {
      effect->setParameter(effect, kGain, (i % 100) / 100.0f);
      float gr = 0;
      D(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, vst2::kGainReductionQueryValue, &gr);
      // Bypass toggles every 100 iterations, so processing switches between the delay line and the
      // bypass path mid-run.
      if (i % 100 == 0) D(vst2::effSetBypass, 0, (i / 100) % 2);
    }
  });
  control.join();
  automation.join();
  // Set only after both control threads have finished, so the audio thread runs through all of
  // their calls.
  stop = true;
  audio.join();
  EXPECT_LE(plug->largest_render.load(), 900);
}
