#pragma once

#include <cstdint>

#include "platform/iplug/state_chunk.h"

namespace iplug {

// One preset record: the framework's host preset slots and the plug-in's own
// preset lists use it alike.
struct PresetSlot {
  static constexpr int kMaxNameLen = 255;

  PresetSlot() { SetName("empty"); }

  // Bounded copy; names can come from files and host chunks.
  void SetName(const char* text) {
    int n = 0;
    if (text)
      for (; n < kMaxNameLen && text[n] != '\0'; ++n) name[n] = text[n];
    name[n] = '\0';
  }
  const char* Name() const { return name; }

  uint8_t initialized = 0;
  char name[kMaxNameLen + 1] = {};
  StateChunk state{4096};
};

}  // namespace iplug
