// The exported entry points of the plug-in module; everything else is hidden.

#include "platform/iplug/vst2_entry.h"
#include "plugin/kolvane2.h"

// Thread: the host's (any). Returns the effect record, or null when the
// instance could not be made; no exception leaves this function.
extern "C" IPLUG_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host)
{
  return iplug::MakeEffectForHost(host, [&] { return CreatePluginInstance(host); });
}

IPLUG_VST2_MAIN_ALIAS();
