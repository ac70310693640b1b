#pragma once
// The parameter XML document shared by the state block and preset files:
// building it, checking a parsed one, and the rule that turns a document
// value into a parameter value. Every parameter is named by its display name
// and holds its plain value as "%f" text.

#include <tinyxml.h>  // defines TIXML_USE_STL itself: one layout everywhere

#include <cstddef>
#include <string>
#include <vector>

#include "plugin/param_keys.h"
#include "plugin/xml_bounds.h"

namespace iplug {
class IParam;
class IPluginBase;
}  // namespace iplug

// The identification elements; data only with with_data.
struct DocumentHeader {
  std::string vendor;
  std::string plugin_name;
  std::string version;
  bool with_data = false;
  std::string data;
};

// Maker, plug-in name and "v%d.%d.%d" of the instance.
DocumentHeader OwnDocumentHeader(const iplug::IPluginBase& plugin);

// Fills an empty document: declaration, root, header, then one "Param" per
// host parameter with values[i] for parameter i. Throws std::bad_alloc.
void BuildParamsDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const DocumentHeader& header, const char* presetName,
                         const double* values);

// The printed form a state buffer holds: four-space indent, "\n" breaks.
std::string PrintStateDocument(const TiXmlDocument& doc);

struct DocumentRules {
  // Other plug-in names accepted besides the instance's own; null-ended.
  const char* const* accepted_names = nullptr;
  bool want_data = false;
};

struct ParamAssignment {
  int index;
  double value;  // as read: NaN became 0.0, infinities stay
};

struct DocumentContent {
  std::string preset_name;
  bool has_data = false;
  std::string data;
  std::vector<ParamAssignment> assignments;  // document order; later wins
};

// Runs every check of the document (root, vendor, name, version, "Preset"
// whose first attribute is "name", "Parameter" holding only "Param"
// elements) and collects the values. Changes nothing; false on any failure.
bool CheckParamsDocument(const TiXmlDocument& doc,
                         const iplug::IPluginBase& plugin,
                         const DocumentRules& rules, DocumentContent& out);

// True when index is listed in the key table (null: no table, no index).
bool IsKeyTableIndex(const ParamKey* keys, int index);

// Stepped parameters round to the step (halves away from zero), then every
// value is clamped to the range; an infinity clamps to the nearer end.
double ConstrainDocumentValue(const iplug::IParam& param, double value);

// Constrains and stores with an atomic exchange; nobody is notified.
void StoreDocumentValue(iplug::IParam& param, double value);

// What a document sets, worked out without touching the parameters: with
// key_defaults every key-table parameter first takes its default, then the
// assignments in document order (with restrict only those of the key table;
// a later one wins), as written. values and assigned (may be null) have one
// entry per parameter; assigned[i] becomes 1 for each value set here, the
// others are left alone.
void ResolveAssignments(const iplug::IPluginBase& plugin,
                        const std::vector<ParamAssignment>& assignments,
                        bool key_defaults, bool restrict, const ParamKey* keys,
                        double* values, char* assigned);

// Applies the assignments (with restrict: only key-table parameters), the
// last one per parameter winning, each parameter stored once.
void ApplyAssignments(const iplug::IPluginBase& plugin,
                      const std::vector<ParamAssignment>& assignments,
                      bool restrict, const ParamKey* keys);
