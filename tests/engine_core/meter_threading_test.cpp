// The UI thread and the host's gain-reduction query read the meters while the
// audio thread writes them; each value must arrive whole (TSan checks it).
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace kolvane::test {
namespace {

TEST(MeterReads, AreWholeWhileFramesAreProcessed) {
  CoreSettings s;
  s.threshold_db = -12.0;
  auto core = MakeCore(s);
  std::atomic<bool> done{false};
  std::atomic<long> bad_reads{0};

  std::thread ui([&] {
    while (!done.load(std::memory_order_acquire)) {
      for (const PeakMeter* m : {&core->in_meter, &core->det_meter, &core->gain_meter,
                                 &core->out_meter}) {
        const double hold = m->Hold(), bar = m->Bar();
        if (!(hold >= 0.0 && hold <= 2.0 && bar >= 0.0 && bar <= 2.0)) ++bad_reads;
      }
    }
  });
  for (int i = 0; i < 200000; ++i) {
    const double x = std::sin(0.01 * i);
    core->ProcessSample(x, x, x, x, 100.0);
  }
  done.store(true, std::memory_order_release);
  ui.join();
  EXPECT_EQ(bad_reads.load(), 0);
}

}  // namespace
}  // namespace kolvane::test
