#pragma once
// The base of the small plug-ins that test and fuzz the state code on the
// framework alone: the identity the documents carry and the state block as
// the whole state, as in the real instance.

#include <vector>

#include "platform/iplug/iplug_api_base.h"
#include "plugin/instance_config.h"
#include "plugin/state_container.h"

namespace kolvane_test {

class StatePlugin : public iplug::IPlugAPIBase {
 public:
  static iplug::PluginConfig Config(int param_count) {
    iplug::PluginConfig c;
    c.nParams = param_count;
    c.nPresets = 1;
    c.pluginName = kolvane_config::kPluginName;
    c.productName = kolvane_config::kProductName;
    c.makerName = kolvane_config::kMakerName;
    c.vendorVersion = kolvane_config::kVersion;
    c.plugDoesChunks = true;
    return c;
  }

  explicit StatePlugin(int param_count) : iplug::IPlugAPIBase(Config(param_count)) {}

  bool WriteState(iplug::StateChunk& chunk) override {
    return WriteStateContainer(*this, chunk);
  }

  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < ParameterCount(); ++i) v.push_back(ParameterAt(i)->CurrentValue());
    return v;
  }
};

}  // namespace kolvane_test
