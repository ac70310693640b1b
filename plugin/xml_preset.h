#pragma once
// Preset files: the parameter XML document saved one per file (".qzs").
// Thread: the UI thread (editor commands); the default preset is read on the
// thread that creates the instance. No lock: values are stored atomically and
// reach the engine through the parameter handler.

#include <string>

#include "platform/iplug/wdl_string.h"
#include "plugin/param_keys.h"

struct DocumentContent;

namespace iplug {
class IPlugAPIBase;
struct PresetSlot;
}  // namespace iplug

class IXMLPreset {
 public:
  // When not empty, written instead of the plug-in name / version.
  WDL_String name_override;
  WDL_String version_override;
  // The key table: a restricted read touches only these parameters.
  const ParamKey* keys = kParamKeys;
  // Allows key restriction and makes file loads start from the key-table
  // parameters' defaults.
  bool restrict_enabled = true;
  // Other plug-in names a preset file may carry; null-ended.
  const char* const* accepted_names = kOwnNames;
  bool accept_alternatives = true;

  static constexpr const char* kOwnNames[] = {"Kolvane2", nullptr};

  // Writes the live values to path: a new file beside it, renamed over it
  // only once complete, so a failed save (false) leaves the old file as it
  // was. An existing path that is not a regular file we may write is refused.
  // With withData a "Data" element holds data.
  bool SavePresetXML(iplug::IPlugAPIBase& plugin, const WDL_String& path,
                     const WDL_String& presetName, bool withData = false,
                     const char* data = nullptr) const;

  // Reads a preset file into the live parameters. Test only: checks the file
  // and changes nothing. Default load: key-table defaults, then every named
  // parameter, then the current slot stores the state under the preset's
  // name; nothing is announced. Normal: the same (restrict limits the named
  // values to the key table), then the slot is restored, which announces
  // every parameter, stored again, and the host told. A refused file
  // changes nothing. dataOut receives "Data" with wantData when present.
  bool LoadPresetXML(iplug::IPlugAPIBase& plugin, const WDL_String& path,
                     WDL_String& nameOut, bool defaultLoad, bool testOnly,
                     bool restrict, bool wantData = false,
                     WDL_String* dataOut = nullptr) const;

  // Reads a preset file into values[0..count-1] and nameOut without touching
  // the parameters: key-table entries first take their defaults, then the
  // named entries the file's values as written (restricted: key table only).
  bool ReadPresetValues(iplug::IPlugAPIBase& plugin, const WDL_String& path,
                        double* values, WDL_String& nameOut,
                        bool restrict) const;

  // The preset file reader after the file is read: bounds, parse (legacy
  // encoding: bytes are not decoded), then the document check with the
  // accepted plug-in names. Changes nothing.
  bool CheckPresetText(const iplug::IPlugAPIBase& plugin,
                       const std::string& text, bool wantData,
                       DocumentContent& content) const;

  // "default.qzs" in folder: loaded in default-load mode / saved under the
  // preset name "Init". An empty folder (no home) means no file at all.
  bool LoadDefaultPreset(iplug::IPlugAPIBase& plugin, const WDL_String& folder,
                         bool restrict = false, bool wantData = false,
                         WDL_String* dataOut = nullptr) const;
  bool SaveDefaultPreset(iplug::IPlugAPIBase& plugin,
                         const WDL_String& folder) const;

  // Fills a preset record from a file: initialized, the file's preset name
  // and one state block of the file's values as written (parameters the file
  // does not name at their defaults). False, record untouched, when the
  // file cannot be read or is refused.
  bool FillPresetRecordFromFile(iplug::IPlugAPIBase& plugin,
                                iplug::PresetSlot* record,
                                const WDL_String& path, bool restrict) const;
};

// Reads a whole preset file: only a regular file of at most 1 MiB is read
// (opened without blocking, so a FIFO cannot hang the caller). Line ends are
// normalised to "\n" as TinyXML's own file loader does. False on failure.
bool ReadPresetFileText(const char* path, std::string& text);
