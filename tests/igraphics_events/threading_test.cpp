// The one call other threads may make: marking an unbound, action-less
// control dirty while the UI thread redraws. Run under TSan in CI.
#include <atomic>
#include <thread>

#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

class Meter : public IControl {
 public:
  explicit Meter(const IRECT& r) : IControl(r) {}
  void Paint(IGraphics&) override { paints.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> paints{0};
};

TEST(Threads, AnotherThreadMayMarkAnUnboundControlDirtyDuringRedraws) {
  Editor e;
  auto* meter = static_cast<Meter*>(e.g.AddControl(new Meter(IRECT(433, 214, 469, 442))));
  e.g.Tick();
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop.load(std::memory_order_acquire)) {
      meter->MarkDirty(true);  // unbound, no action: only the flag
      std::this_thread::yield();
    }
  });
  int frames = 0;
  for (int i = 0; i < 2000000 && frames < 200; ++i) frames += e.g.Tick(17) ? 1 : 0;
  stop.store(true, std::memory_order_release);
  feeder.join();
  e.g.Tick(17);
  EXPECT_FALSE(e.g.Tick(17));  // every flag set was drawn, then nothing is left
  EXPECT_GT(frames, 0);
  EXPECT_GE(meter->paints.load(), frames);
}

}  // namespace
}  // namespace eventstest
