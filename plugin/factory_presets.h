#pragma once
// Preset records built from a name and a few (parameter, value) pairs, and
// the factory presets: "Init" (every default) and 19 settings for typical
// sources.

#include "platform/iplug/preset_slot.h"
#include "plugin/param_keys.h"

class Kolvane2;

// One named value: a choice parameter's whole number or a continuous
// parameter's double.
struct NamedParam {
  int index;
  double value;
};


// "Init" plus the 19 named presets.
constexpr int kFactoryPresetCount = 20;

// Appends a new record to the factory list and fills it as
// Kolvane2::FillPresetFromNamedParams does. Construction thread.
iplug::PresetSlot* MakePresetFromNamedParams(Kolvane2& plugin, const char* name, int count,
                                             const NamedParam* pairs);
