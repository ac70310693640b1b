#pragma once
// Loads the real Kolvane2.so through the stand-in host. Tests wrap it in a
// TempDataHome so that they never touch the user's files.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/temp_dir.h"
#include "tools/host_lib.h"

using kolvane_test::TempDataHome;

inline std::unique_ptr<khost::PluginHost> LoadPlugin(const std::string& product = "kolvane-host")
{
  khost::HostIdentity identity;
  identity.product = product;
  std::string error;
  auto host = khost::PluginHost::Load(KOLVANE_PLUGIN_SO, identity, &error);
  EXPECT_TRUE(host) << error;
  return host;
}
