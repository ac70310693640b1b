#pragma once
// A real instance in-process, on a host that answers only its version, with
// an empty data folder of its own.

#include <gtest/gtest.h>

#include <memory>

#include "plugin/kolvane2.h"
#include "tests/common/temp_dir.h"

namespace kolvane_test {

inline intptr_t SilentHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

class InstanceFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    plugin_.reset(CreatePluginInstance(&SilentHost));
    ASSERT_TRUE(plugin_);
  }
  // The instance goes before its data folder does.
  void TearDown() override { plugin_.reset(); }

  TempDataHome data_home_;
  std::unique_ptr<Kolvane2> plugin_;
};

}  // namespace kolvane_test
