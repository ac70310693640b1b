#pragma once
// The parameter XML document inside a state buffer: a 32-bit little-endian
// byte count L and the L bytes of the printed document, no terminating zero.
//
// Threads: the host's thread that asks for or sets the state chunk, or the UI
// thread when a preset slot is stored or restored. No lock: parameter values
// are the framework's atomic values, and restored values reach the engine
// only through AnnounceAllParameters and the parameter handler.

#include "plugin/param_keys.h"

namespace iplug {
class IPlugAPIBase;
class StateChunk;
}  // namespace iplug

// A mixin without fields.
class IXMLParameters {
 public:
  // The live values and the name of preset slot 0. Appends L and the text;
  // false (chunk unchanged) when nothing could be written.
  static bool WriteParamsXML(iplug::IPlugAPIBase& plugin,
                             iplug::StateChunk& chunk);

  // values[i] for parameter i under presetName ("" for null).
  static bool WriteValuesXML(iplug::IPlugAPIBase& plugin, const double* values,
                             iplug::StateChunk& chunk, const char* presetName);

  // Reads the document at pos, checks all of it, then sets the parameters
  // (with restrict: only those of the key table), renames preset slot 0 and
  // announces every parameter with kSourcePreset. Returns pos + 4 + L, or 0
  // when the document is refused; a refused document changes nothing.
  static int ReadParamsXML(iplug::IPlugAPIBase& plugin,
                           const iplug::StateChunk& chunk, int pos,
                           bool restrict, const ParamKey* keys);
};
