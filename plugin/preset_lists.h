#pragma once
// The instance's own preset lists: the factory records, the user records found
// in the data folder and the stand-alone "Init" record.

#include <atomic>

#include "platform/iplug/preset_slot.h"
#include "platform/iplug/wdl_ptrlist.h"
#include "plugin/param_keys.h"

struct PresetLists {
  PresetLists() = default;
  PresetLists(const PresetLists&) = delete;
  PresetLists& operator=(const PresetLists&) = delete;
  ~PresetLists()
  {
    factory.Empty(true);
    user.Empty(true);
  }

  WDL_PtrList<iplug::PresetSlot> factory;  // owned records
  WDL_PtrList<iplug::PresetSlot> user;     // owned records, rebuilt by each scan
  iplug::PresetSlot init;                  // "Init": every default
  bool use_own_lists = false;
  // Set only while the preset menu applies a record (UI thread): a state
  // restore then touches only the parameters of the key table. Atomic, as a
  // host thread may restore state meanwhile and read it.
  std::atomic<bool> restrict_to_keys{false};
  const ParamKey* keys = nullptr;
};
