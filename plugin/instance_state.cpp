// The instance's state for the host's chunks and the preset slots: the state
// block with the parameter XML document.

#include "plugin/kolvane2.h"
#include "plugin/state_container.h"

// Thread: the host's state request, or the UI thread for a preset slot.
bool Kolvane2::WriteState(iplug::StateChunk& chunk)
{
  return WriteStateContainer(*this, chunk);
}

// Thread: the host's state restore, or the UI thread for a preset slot.
int Kolvane2::ReadState(const iplug::StateChunk& chunk, int startPos)
{
  return ReadStateContainer(*this, chunk, startPos, presets.restrict_to_keys.load(), presets.keys);
}

// Any thread; changes nothing: the position ReadState would return.
int Kolvane2::CheckState(const iplug::StateChunk& chunk, int startPos) const
{
  return CheckStateContainer(chunk, startPos);
}
