#pragma once
// The state block: the plug-in's unit of saved state, a RIFF-style container
// around the parameter XML document. All words are 32-bit little-endian.
//
//   0 "RIFF"   4 A (bytes after this word, pads included)   8 version 1
//  12 "QZCM"  16 "QZCS"  20 B (bytes after this word, pad excluded)
//  24 version 1   28 L   32 the L bytes of XML   then a pad byte when B is odd
//
// Threads: whichever thread the framework stores or restores state on (the
// host's chunk calls, the UI thread for preset slots). No lock of its own.

#include <cstdint>

#include "plugin/param_keys.h"

namespace iplug {
class IPlugAPIBase;
class StateChunk;
}  // namespace iplug

// Appends one state block of the live state. True when the XML document was
// written (a block without it is still appended, 28 bytes long).
bool WriteStateContainer(iplug::IPlugAPIBase& plugin, iplug::StateChunk& chunk);

// Appends one state block whose document holds values[i] for parameter i
// under presetName (preset records).
bool WriteValuesStateBlock(iplug::IPlugAPIBase& plugin, const double* values,
                           iplug::StateChunk& chunk, const char* presetName);

// Where the state block at pos ends, without touching anything: exactly what
// ReadStateContainer returns. Below 0 for a block cut short or one whose
// sizes run past the data; pos, pos + 12, pos + 16 or pos + 28 for a missing
// or foreign block, which is skipped.
int CheckStateContainer(const iplug::StateChunk& chunk, int pos);

// Reads the state block at pos. A refused block (result below 0) changes
// nothing; a foreign block or a rejected document also changes nothing but
// counts as read. With restrict only the key table's parameters are set.
int ReadStateContainer(iplug::IPlugAPIBase& plugin,
                       const iplug::StateChunk& chunk, int pos, bool restrict,
                       const ParamKey* keys);
