// The editor's share of the idle work: values queued for the editor reach it
// only from the host's editor idle on the UI thread, never from our timer;
// values queued while it was closed are dropped when it opens; keys the host
// forwards arrive as X keysyms.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/iplug/plug_fixture.h"

using namespace testplug;

namespace {

struct Sent {
  int index;
  double value;
  std::thread::id thread;
};
struct Key {
  int keysym, modifiers;
};

std::mutex g_mutex;
std::vector<Sent> g_sent;
std::vector<Key> g_keys;
TestPlug* g_plug = nullptr;
char g_context;  // stands for the graphics context; never dereferenced

iplug::igraphics::IGraphics* Context() { return reinterpret_cast<iplug::igraphics::IGraphics*>(&g_context); }

class EditorIdle : public PlugFixture {
 protected:
  void SetUp() override {
    PlugFixture::SetUp();
    g_plug = plug;
    g_sent.clear();
    g_keys.clear();
    iplug::GraphicsWindowOps ops;
    ops.open_window = [](iplug::igraphics::IGraphics*, void*) { return true; };
    ops.destroy = [](iplug::igraphics::IGraphics*) {};
    ops.send_value = [](iplug::igraphics::IGraphics*, int index, double value, bool) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_sent.push_back({index, value, std::this_thread::get_id()});
    };
    // As the graphics context's tick does every 20 ms.
    ops.idle = [](iplug::igraphics::IGraphics*) { g_plug->EditorIdle(); };
    ops.key_down = [](iplug::igraphics::IGraphics*, int keysym, int modifiers) {
      g_keys.push_back({keysym, modifiers});
      return true;
    };
    iplug::SetGraphicsWindowOps(ops);
    plug->EditorFactory = [] { return Context(); };
  }
  void TearDown() override {
    PlugFixture::TearDown();
    iplug::SetGraphicsWindowOps(iplug::GraphicsWindowOps());
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sent.size();
  }
};

TEST_F(EditorIdle, QueuedValuesReachTheEditorOnlyFromTheHostsEditorIdle) {
  D(vst2::effOpen);
  ASSERT_EQ(D(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{1})), 1);
  effect->setParameter(effect, kGain, 0.25f);  // a host thread would do this
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // our timer ticks meanwhile
  EXPECT_GT(plug->idle_ticks_off_main.load(), 0);
  EXPECT_EQ(SentCount(), 0u);
  EXPECT_EQ(plug->editor_idle_ticks.load(), 0);

  D(vst2::effEditIdle);
  ASSERT_EQ(SentCount(), 1u);
  EXPECT_EQ(g_sent[0].index, kGain);
  EXPECT_FLOAT_EQ(static_cast<float>(g_sent[0].value), 0.25f);
  EXPECT_EQ(g_sent[0].thread, std::this_thread::get_id());
  EXPECT_EQ(plug->editor_idle_ticks.load(), 1);
  EXPECT_EQ(plug->editor_idle_ticks_off_main.load(), 0);

  D(vst2::effIdle);  // the host's general idle does not drive the editor
  EXPECT_EQ(plug->editor_idle_ticks.load(), 1);
  D(vst2::effEditClose);
}

TEST_F(EditorIdle, ValuesQueuedWhileClosedAreDroppedAtOpen) {
  D(vst2::effOpen);
  for (int i = 0; i < 1000; ++i) effect->setParameter(effect, kGain, (i % 100) / 100.0f);  // more than the queue holds
  ASSERT_EQ(D(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{1})), 1);
  D(vst2::effEditIdle);
  EXPECT_EQ(SentCount(), 0u);
  effect->setParameter(effect, kGain, 0.5f);
  D(vst2::effEditIdle);
  EXPECT_EQ(SentCount(), 1u);
  D(vst2::effEditClose);
  D(vst2::effEditIdle);  // nothing open: nothing sent, nothing ticks
  EXPECT_EQ(plug->editor_idle_ticks.load(), 2);
}

TEST_F(EditorIdle, ForwardedKeysArriveAsKeysyms) {
  EXPECT_EQ(D(vst2::effEditKeyDown, 'a', 0), 0);  // no editor
  ASSERT_EQ(D(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{1})), 1);
  const struct {
    int character, vkey, modifiers, keysym;
  } cases[] = {
      {'a', 0, 0, 'a'},
      {'7', 0, vst2::MODIFIER_SHIFT, '7'},
      {0, vst2::VKEY_RETURN, 0, 0xff0d},
      {0, vst2::VKEY_ENTER, 0, 0xff8d},
      {0, vst2::VKEY_BACK, 0, 0xff08},
      {0, vst2::VKEY_DELETE, vst2::MODIFIER_CONTROL, 0xffff},
      {0, vst2::VKEY_ESCAPE, 0, 0xff1b},
      {0, vst2::VKEY_LEFT, 0, 0xff51},
      {0, vst2::VKEY_HOME, 0, 0xff50},
      {0, vst2::VKEY_NUMPAD0 + 3, 0, '3'},
      {0, vst2::VKEY_DECIMAL, 0, '.'},
      {0, vst2::VKEY_SUBTRACT, 0, '-'},
  };
  for (const auto& c : cases) {
    g_keys.clear();
    EXPECT_EQ(D(vst2::effEditKeyDown, c.character, c.vkey, nullptr, static_cast<float>(c.modifiers)), 1);
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0].keysym, c.keysym) << c.character << "/" << c.vkey;
    EXPECT_EQ(g_keys[0].modifiers, c.modifiers);
  }
  g_keys.clear();
  EXPECT_EQ(D(vst2::effEditKeyDown, 0, vst2::VKEY_F1), 0);  // a key the editor has no use for
  EXPECT_EQ(D(vst2::effEditKeyDown, 0x7f, 0), 0);
  EXPECT_EQ(D(vst2::effEditKeyUp, 'a', 0), 0);  // no key-up hook
  EXPECT_TRUE(g_keys.empty());
  D(vst2::effEditClose);
}

}  // namespace
