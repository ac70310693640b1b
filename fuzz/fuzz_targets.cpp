/*
 * Runs two fuzz targets against the plug-in's state and preset readers, each on a fresh FuzzPlugin
 * built from the real parameter table. FuzzHostChunk restores a host chunk and then saves it
 * again. FuzzPresetDocument feeds the same bytes to the depth counter (checked against TinyXML),
 * the preset checker, the state-buffer XML reader and the XML tree wrapper. Every check goes
 * through Require, and two invariants recur: each parameter ends inside its range, and a rejected
 * input leaves the values as they were.
 */
#include "fuzz/fuzz_targets.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/param_keys.h"
#include "plugin/param_specs.h"
#include "plugin/state_container.h"
#include "plugin/xml_bounds.h"
#include "plugin/xml_document.h"
#include "plugin/xml_parameters.h"
#include "plugin/xml_preset.h"
#include "plugin/xml_tree.h"
#include "tests/common/state_plugin.h"
#include "tests/common/xml_tree_depth.h"

namespace {

// std::abort rather than assert, so the check also holds in builds with NDEBUG defined.
void Require(bool condition) {
  if (!condition) std::abort();
}

// The framework with the plug-in's 32 parameters and its state block.
class FuzzPlugin : public kolvane_test::StatePlugin {
 public:
  // Choice parameters start at index 0 and the others at their minimum, so a fresh instance always
  // holds the same known values to compare against.
  FuzzPlugin() : StatePlugin(kNumParams) {
    for (int i = 0; i < kNumParams; ++i) {
      const ParamSpec& s = kParamSpecs[i];
      if (s.kind == ParamSpec::kChoice) {
        ParameterAt(i)->InitEnum(s.name, 0, s.ChoiceCount(), "", 0, s.group, s.texts);
      } else {
        ParameterAt(i)->InitDouble(s.name, s.min_value, s.min_value, s.max_value,
                                   s.step, s.unit_label, 0, s.group,
                                   iplug::IParam::ShapePowCurve(s.shape_exponent));
      }
    }
    // A known slot name, so a rejected chunk can be shown to leave it unchanged.
    PresetSlotAt(0)->SetName("Init");
  }

  int ReadState(const iplug::StateChunk& chunk, int pos) override {
    // The checker, run on the same bytes, must report the same end position as the reader, so
    // validation and reading never disagree about what is accepted.
    const int result = ReadStateContainer(*this, chunk, pos, false, kParamKeys);
    Require(result == CheckStateContainer(chunk, pos));
    return result;
  }
  void HandleParamOrCommand(int, iplug::ChangeSource, int) override {}

  // Each parameter's current value must be a number within [Minimum, Maximum].
  void RequireValuesInRange() const {
    for (int i = 0; i < ParameterCount(); ++i) {
      const iplug::IParam& p = *ParameterAt(i);
      const double v = p.CurrentValue();
      Require(!std::isnan(v) && v >= p.Minimum() && v <= p.Maximum());
    }
  }
};

using kolvane_test::TreeDepth;

}  // namespace

int FuzzHostChunk(const uint8_t* data, std::size_t size) {
  // Byte 0 is the form selector, so an empty input has nothing to restore.
  if (size < 1) return 0;
  const bool bank = (data[0] & 1) != 0;
  FuzzPlugin plugin;
  const std::vector<double> before = plugin.Values();
  const std::string name_before = plugin.PresetSlotName(0);
  const bool accepted =
      plugin.RestoreHostChunk(data + 1, static_cast<int64_t>(size - 1), bank);
  plugin.RequireValuesInRange();
  // A rejected chunk must change nothing: neither the values nor the slot name.
  if (!accepted) {
    Require(plugin.Values() == before);
    Require(name_before == plugin.PresetSlotName(0));
  }
  // Whatever was restored can be saved again.
  iplug::StateChunk out;
  // Serialising must succeed whether or not the restore was accepted.
  Require(plugin.SerializeHostChunk(out, bank));
  return 0;
}

int FuzzPresetDocument(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Never fewer levels counted than TinyXML builds.
  const int depth = MeasureElementDepth(text.c_str(), text.size());
  // TinyXML runs only on text that is inside the depth and byte limits.
  if (depth >= 0 && depth <= kMaxDocumentDepth && size <= kMaxDocumentBytes) {
    // Constructing from c_str stops at the first NUL; the sixteen NULs appended give the parser
    // zero bytes past the end.
    std::string padded(text.c_str());  // as ParseBoundedDocument parses it
    padded.append(16, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (!doc.Error()) Require(TreeDepth(&doc) <= depth);
  }

  FuzzPlugin plugin;
  const std::vector<double> before = plugin.Values();
  IXMLPreset preset;
  DocumentContent content;
  // Accepted text is applied and must keep every value in range; rejected text must leave the
  // values untouched.
  if (preset.CheckPresetText(plugin, text, true, content)) {
    ApplyAssignments(plugin, content.assignments, false, preset.keys);
    plugin.RequireValuesInRange();
  } else {
    Require(plugin.Values() == before);
  }

  FuzzPlugin state_reader;
  iplug::StateChunk chunk;
  // The state-buffer form is a 32-bit little-endian length followed by the document bytes.
  chunk.PutInt32LE(static_cast<int32_t>(size));
  chunk.AppendBytes(data, static_cast<int>(size));
  const int end = IXMLParameters::ReadParamsXML(state_reader, chunk, 0, false, kParamKeys);
  // The reader returns either 0 (rejected) or the end of the whole chunk, never a position in
  // between.
  Require(end == 0 || end == chunk.ByteCount());
  state_reader.RequireValuesInRange();
  if (end == 0) Require(state_reader.Values() == before);

  // Walks the top-level nodes, duplicating each name attribute and freeing it again.
  if (XmlTree* tree = XmlTreeParse(text.c_str(), text.size(), "fuzz")) {
    for (const XmlTreeNode* n = XmlTreeRoot(tree); n; n = n->next) {
      if (char* v = XmlTreeDupAttributeValue(n, "name")) XmlTreeFreeString(v);
    }
    XmlTreeFree(tree);
  }
  return 0;
}
