// One audio thread processes while other threads automate parameters, change
// the block size and the OS Mode, and ask for the gain reduction. Run under
// ThreadSanitizer in CI: nothing may be reported, and the audio stays finite.

#include <atomic>
#include <cmath>
#include <thread>

#include "signal_helpers.h"

namespace {

TEST(Threading, ProcessingWhileOtherThreadsChangeEverything)
{
  TempDataHome data;
  auto host = LoadPlugin("Ardour");  // latency reported from the idle thread
  ASSERT_TRUE(host);
  host->Start(48000.0, 256, 4, 2);
  vst2::AEffect* effect = host->Effect();

  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    constexpr int kBlock = 128;  // within every block size the control thread sets
    PinBuffers pins(kBlock);
    double phase = 0.0;
    while (!stop.load()) {
      for (int i = 0; i < kBlock; ++i, phase += 0.05)
        for (int k = 0; k < 4; ++k)
          pins.SetInput(k, i, 0.8 * std::sin(phase * (k + 1)));
      const bool use_double = (blocks.load() & 1) == 0;
      if (use_double)
        effect->processDoubleReplacing(effect, pins.in_ptr.data(), pins.out_ptr.data(), kBlock);
      else
        effect->processReplacing(effect, pins.in_f_ptr.data(), pins.out_f_ptr.data(), kBlock);
      for (int i = 0; i < kBlock; ++i)
        if (!std::isfinite(use_double ? pins.out[0][i] : pins.out_f[0][i])) finite = false;
      ++blocks;
    }
  });

  std::thread automation([&] {
    const int indices[] = {3, 4, 9, 10, 18, 20, 22, 23, 25, 27, 29};
    for (int step = 0; !stop.load(); ++step) {
      const int index = indices[step % 11];
      effect->setParameter(effect, index, static_cast<float>((step * 37) % 101) / 100.0f);
      effect->getParameter(effect, index);
    }
  });

  std::thread control([&] {
    for (int step = 0; step < 12; ++step) {
      host->Dispatch(vst2::effSetBlockSize, 0, step % 2 ? 256 : 512);
      effect->setParameter(effect, 2, step % 3 == 0 ? 0.0f : 1.0f / 3.0f);  // 1x / 2x
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  std::thread query([&] {
    float db = 0.0f;
    while (!stop.load()) {
      host->Dispatch(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex,
                     vst2::kGainReductionQueryValue, &db);
      if (!std::isfinite(db)) finite = false;
      host->Latency();
    }
  });

  control.join();
  while (blocks.load() < 200) std::this_thread::yield();
  stop = true;
  audio.join();
  automation.join();
  query.join();
  EXPECT_TRUE(finite.load());
}

} // namespace
