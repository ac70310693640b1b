/*
 * Fills the framework's PluginConfig from the constants in instance_config.h plus fixed choices:
 * no reported latency, no MIDI, state saved as chunks, and an editor the host may not resize.
 */
#include "plugin/instance_config.h"

namespace kolvane_config {

iplug::PluginConfig MakePluginConfig()
{
  iplug::PluginConfig config;
  config.nParams = kParamCount;
  config.nPresets = kPresetSlots;
  config.channelIOStr = kChannelIO;
  config.pluginName = kPluginName;
  config.productName = kProductName;
  config.makerName = kMakerName;
  config.vendorVersion = kVersion;
  config.uniqueID = kUniqueId;
  config.makerID = kMakerId;
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = true;
  config.plugType = 0;  // effect
  config.plugHasUI = true;
  config.plugWidth = kEditorWidth;
  config.plugHeight = kEditorHeight;
  // The size limits are half and double the editor's 664 by 462 size: 332 to 1328 wide, 231 to 924
  // high.
  config.plugMinWidth = 332;
  config.plugMaxWidth = 1328;
  config.plugMinHeight = 231;
  config.plugMaxHeight = 924;
  config.plugHostResize = false;
  config.bundleID = kBundleId;
  return config;
}

}  // namespace kolvane_config
