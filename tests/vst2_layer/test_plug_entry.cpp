// Exported entry points of the framework's test plug-in, built as a .so the
// way the real plug-in is.
#include <mutex>

#include "platform/iplug/vst2_entry.h"
#include "tests/iplug/test_plug.h"

namespace {

testplug::TestPlug* CreatePluginInstance(vst2::audioMasterCallback host) {
  static std::recursive_mutex creation;
  std::lock_guard<std::recursive_mutex> lock(creation);
  return new testplug::TestPlug(host);
}

}  // namespace

extern "C" IPLUG_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host) {
  return iplug::MakeEffectForHost(host, [&] { return CreatePluginInstance(host); });
}

IPLUG_VST2_MAIN_ALIAS();
