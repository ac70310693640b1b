// The exported entry points of the plug-in module; everything else is hidden.

#include "platform/iplug/vst2_entry.h"
#include "plugin/kolvane2.h"
#ifdef KOLVANE_X11_WINDOW
#include "platform/igraphics/x11/x11_window_ops.h"
#endif

// Thread: the host's (any). Returns the effect record, or null when the
// instance could not be made; no exception leaves this function.
extern "C" IPLUG_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host)
{
#ifdef KOLVANE_X11_WINDOW
  // The editor's windows are X11 children of the host's (once per process).
  static const bool installed = [] {
    iplug::igraphics::InstallX11WindowOps();
    return true;
  }();
  (void)installed;
#endif
  return iplug::MakeEffectForHost(host, [&] { return CreatePluginInstance(host); });
}

IPLUG_VST2_MAIN_ALIAS();
