/*
 * Builds an instance's identity, parameter list and preset slots from a config, and formats its
 * packed version number. Null config strings become empty names, and a zero or negative count
 * gives an empty list.
 */
#include "platform/iplug/iplugin_base.h"

#include <cstdio>

namespace iplug {

namespace {
const char* OrEmpty(const char* s) { return s ? s : ""; }
}  // namespace

IPluginBase::IPluginBase(const PluginConfig& config)
    : plugin_name_(OrEmpty(config.pluginName)),
      product_name_(OrEmpty(config.productName)),
      maker_name_(OrEmpty(config.makerName)),
      bundle_id_(OrEmpty(config.bundleID)),
      version_(config.vendorVersion),
      unique_id_(config.uniqueID),
      maker_id_(config.makerID),
      does_chunks_(config.plugDoesChunks),
      editor_width_(config.plugWidth),
      editor_height_(config.plugHeight) {
  // Each parameter and slot is default-constructed, and the count is fixed here; no shown member
  // adds or removes entries later.
  int nParams = config.nParams > 0 ? config.nParams : 0;
  params_.reserve(static_cast<size_t>(nParams));
  for (int i = 0; i < nParams; ++i) params_.push_back(std::make_unique<IParam>());
  int nPresets = config.nPresets > 0 ? config.nPresets : 0;
  slots_.reserve(static_cast<size_t>(nPresets));
  for (int i = 0; i < nPresets; ++i) slots_.push_back(std::make_unique<PresetSlot>());
}

IPluginBase::~IPluginBase() = default;

void IPluginBase::FormatPluginVersion(WDL_String& out, bool withPrefix) const {
  // E.g. 0x010203 unpacks to major 1, minor 2 and bugfix 3, printed as "v1.2.3".
  int major = (version_ >> 16) & 0xffff;
  int minor = (version_ >> 8) & 0xff;
  int bugfix = version_ & 0xff;
  out.SetFormatted(64, "%s%d.%d.%d", withPrefix ? "v" : "", major, minor, bugfix);
}

void IPluginBase::FormatPluginVersion(char* out, int outSize, bool withPrefix) const {
  if (!out || outSize <= 0) return;
  std::snprintf(out, static_cast<size_t>(outSize), "%s%d.%d.%d", withPrefix ? "v" : "", (version_ >> 16) & 0xffff,
                (version_ >> 8) & 0xff, version_ & 0xff);
}

const char* IPluginBase::PresetSlotName(int index) const {
  const PresetSlot* slot = PresetSlotAt(index);
  return slot ? slot->name : "";
}

}  // namespace iplug
