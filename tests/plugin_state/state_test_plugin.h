#pragma once
// A small plug-in on the real framework with four parameters, whose state is
// the state block: enough to test the document and the block without the
// whole instance.

#include <vector>

#include "plugin/param_keys.h"
#include "plugin/state_container.h"
#include "tests/common/state_plugin.h"

class TestPlugin : public kolvane_test::StatePlugin {
 public:
  enum { kScale, kMode, kThreshold, kRatio, kCount };

  // The key table of this plug-in: everything but "GUI Scale".
  static constexpr ParamKey kKeys[] = {{"kmode", kMode, 3, "%d"},
                                       {"kthr", kThreshold, 4, "%.1lf"},
                                       {"kratio", kRatio, 4, "%.1lf"},
                                       {nullptr, -1, 0, nullptr}};

  TestPlugin() : StatePlugin(kCount) {
    ParameterAt(kScale)->InitDouble("GUI Scale", 1.0, 0.5, 3.0, 0.01);
    ParameterAt(kMode)->InitEnum("OS Mode", 0, 4);
    ParameterAt(kThreshold)->InitDouble("Threshold", 0.0, -60.0, 12.0, 0.1, "dB");
    ParameterAt(kRatio)->InitDouble("Ratio", 2.0, 0.1, 50.0, 0.1);
    PresetSlotAt(0)->SetName("Init");
  }

  int ReadState(const iplug::StateChunk& chunk, int pos) override {
    return ReadStateContainer(*this, chunk, pos, restrict_to_keys, kKeys);
  }
  void HandleParamOrCommand(int index, iplug::ChangeSource source, int) override {
    announced.push_back({index, source});
  }

  void SetValues(const std::vector<double>& v) {
    for (int i = 0; i < ParameterCount(); ++i) ParameterAt(i)->SetCurrentValue(v[i]);
  }

  struct Announcement {
    int index;
    iplug::ChangeSource source;
  };
  std::vector<Announcement> announced;
  bool restrict_to_keys = false;
};
