#pragma once
// Loads the real Kolvane2.so through the stand-in host, with a private data
// folder so tests never touch the user's files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tools/host_lib.h"

class TempDataHome {
public:
  TempDataHome()
  {
    char pattern[] = "/tmp/kolvane_data_XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~TempDataHome()
  {
    unsetenv("XDG_DATA_HOME");
    if (std::system(("rm -rf '" + root_ + "'").c_str()) != 0) {
    }
  }
  const std::string& root() const { return root_; }
  std::string DataFolder() const { return root_ + "/Kolvane2"; }

private:
  std::string root_;
};

inline std::unique_ptr<khost::PluginHost> LoadPlugin(const std::string& product = "kolvane-host")
{
  khost::HostIdentity identity;
  identity.product = product;
  std::string error;
  auto host = khost::PluginHost::Load(KOLVANE_PLUGIN_SO, identity, &error);
  EXPECT_TRUE(host) << error;
  return host;
}
