#pragma once

#include <cstdint>

#include "platform/iplug/bounded_copy.h"
#include "platform/iplug/state_chunk.h"

namespace iplug {

// One preset record: the framework's host preset slots and the plug-in's own
// preset lists use it alike.
struct PresetSlot {
  static constexpr int kMaxNameLen = 255;

  PresetSlot() { SetName("empty"); }

  // Bounded copy; names can come from files and host chunks. At most
  // text_max bytes of text are read (it need not be terminated).
  void SetName(const char* text, int text_max = kMaxNameLen) {
    CopyBounded(name, kMaxNameLen + 1, text, text_max);
  }
  const char* Name() const { return name; }

  uint8_t initialized = 0;
  char name[kMaxNameLen + 1] = {};
  StateChunk state{4096};
};

}  // namespace iplug
