// Helpers for a plug-in's exported VST 2.4 entry points.
//
//   extern "C" IPLUG_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host) {
//     return iplug::MakeEffectForHost(host, [&] { return CreatePluginInstance(host); });
//   }
//   IPLUG_VST2_MAIN_ALIAS()   // exports "main" as the same entry
#pragma once

#include "platform/iplug/iplug_vst2.h"
#include "platform/vst2/vst2_abi.h"

#define IPLUG_VST2_EXPORT __attribute__((visibility("default")))

// Some hosts look for "main". A C++ function cannot be called main, so the
// symbol is an alias of VSTPluginMain under that assembler name. Use it in the
// file that defines VSTPluginMain.
#define IPLUG_VST2_MAIN_ALIAS()                                                      \
  extern "C" IPLUG_VST2_EXPORT vst2::AEffect* iplug_vst2_main_alias(                 \
      vst2::audioMasterCallback host) __asm__("main") __attribute__((alias("VSTPluginMain")))

namespace iplug {

// Creates an instance with create() (which returns an IPlugVST2*) and hands
// the host its effect record. Nothing escapes: any exception gives null.
template <class Create>
vst2::AEffect* MakeEffectForHost(vst2::audioMasterCallback host, Create create) noexcept {
  if (!host) return nullptr;
  IPlugVST2* plugin = nullptr;
  try {
    plugin = create();
    if (!plugin) return nullptr;
    return plugin->EffectForHost();
  } catch (...) {
    delete plugin;
    return nullptr;
  }
}

}  // namespace iplug
