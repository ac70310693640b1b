#pragma once

#include "platform/vst2/vst2_abi.h"

namespace iplug {

// The host callback handed to the plug-in's constructor.
using HostCallbackInfo = vst2::audioMasterCallback;

// What the plug-in hands the framework at construction; fixes what the host
// sees. Texts are copied.
struct PluginConfig {
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "";  // e.g. "1.1-1 2.2-2": main.sidechain-outputs per set
  const char* pluginName = "";
  const char* productName = "";
  const char* makerName = "";
  int vendorVersion = 0;          // major * 65536 + minor * 256 + bugfix
  int uniqueID = 0;
  int makerID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = 0;               // 0 effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
};

}  // namespace iplug
