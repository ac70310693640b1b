#pragma once
// A Kolvane2 instance for tests: its own data folder, a host that answers
// nothing but counts what it is told, and a settable host code.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/kolvane2.h"
#include "tests/common/temp_dir.h"

namespace kolvane_test {

struct HostLog {
  int io_changed = 0;
  int automate_index = -1;
  float automate_value = -1.0f;
};

inline HostLog& Log()
{
  static HostLog log;
  return log;
}

inline intptr_t FakeHost(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterIOChanged) ++Log().io_changed;
  if (opcode == vst2::audioMasterAutomate) {
    Log().automate_index = index;
    Log().automate_value = opt;
  }
  return 0;
}

class TestPlugin : public Kolvane2 {
public:
  TestPlugin() : Kolvane2(&FakeHost) {}
  using iplug::IPluginBase::SetHostCode;

  // What the framework does for a change: store the value, then the handler.
  void Change(int index, double value, iplug::ChangeSource source = iplug::kSourceEditor)
  {
    ParameterAt(index)->SetCurrentValue(value);
    HandleParamOrCommand(index, source, -1);
  }
  void Command(int id) { HandleParamOrCommand(id, iplug::kSourceEditor, -1); }
};

// Every test gets a fresh, empty data folder (no default preset, editor on).
class PluginTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Log() = HostLog();
    plugin = std::make_unique<TestPlugin>();
  }
  void TearDown() override
  {
    plugin.reset();
    ASSERT_TRUE(data.Remove());
  }

  TempDataHome data{"kolvane_handler"};
  const std::string data_home = data.root();
  std::unique_ptr<TestPlugin> plugin;
};

} // namespace kolvane_test
