#pragma once
// What the instance tells the framework, and so the host, about itself.

#include "platform/iplug/plugin_config.h"
#include "platform/vst2/vst2_abi.h"

namespace kolvane_config {

constexpr int kParamCount = 32;
constexpr int kPresetSlots = 1;
// One main input plus one side-chain input to one output, or two plus two to two.
constexpr const char* kChannelIO = "1.1-1 2.2-2";
constexpr const char* kPluginName = "Kolvane2";
constexpr const char* kProductName = "Kolvane2";
constexpr const char* kMakerName = "Vexmoor";
constexpr const char* kVersionText = "2.0.16";
constexpr int kVersion = 0x00020010;  // major * 65536 + minor * 256 + bugfix
constexpr int kUniqueId = vst2::FourCC('Q', 'Z', '6', '1');
constexpr int kMakerId = vst2::FourCC('Q', 'Z', 'V', 'M');
constexpr int kEditorWidth = 664;
constexpr int kEditorHeight = 462;
constexpr const char* kBundleId = "com.Vexmoor.vst.Kolvane2";

iplug::PluginConfig MakePluginConfig();

}  // namespace kolvane_config
