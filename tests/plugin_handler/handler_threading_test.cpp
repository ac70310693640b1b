// Host automation keeps arriving on a host thread while the UI thread opens,
// serves and closes the editor: the handler must leave editor objects to the
// UI thread (run under TSan by CI).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/plugin_handler/fake_editor.h"

namespace kolvane_test {
namespace {

class HandlerThreadingTest : public PluginTest {};

TEST_F(HandlerThreadingTest, AutomationOnAHostThreadNeverReachesTheEditor)
{
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread host([&] {
    double threshold_db = -30.0;
    while (!stop.load()) {
      threshold_db = threshold_db == -30.0 ? -20.0 : -30.0;
      plugin->Change(kThreshold_db, threshold_db, iplug::kSourceHost);
      plugin->Change(kAttack_ms, -threshold_db, iplug::kSourceHost);  // both graphs
      plugin->Change(kin_cfg, threshold_db == -30.0 ? 1 : 0, iplug::kSourceHost);
      changes.fetch_add(1);
    }
  });

  while (changes.load() < 1) std::this_thread::yield();
  int served = 0;
  for (int round = 0; round < 50; ++round) {
    FakeGraphics ui;
    ASSERT_TRUE(OpenEditor(*plugin, ui));
    for (int tick = 0; tick < 5; ++tick) {
      plugin->EditorIdleTick();
      std::this_thread::yield();
    }
    served += ui.transfer.recomputes;
    CloseEditor(*plugin);  // the context goes away while automation goes on
  }
  while (changes.load() < 100) std::this_thread::yield();
  stop.store(true);
  host.join();

  EXPECT_GT(served, 0);
  EXPECT_FALSE(plugin->controls_built);
}

} // namespace
} // namespace kolvane_test
