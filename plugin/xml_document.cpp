/*
 * Builds, prints and checks the parameter XML document and turns its values into parameter
 * changes. BuildParamsDocument writes a PresetXMLTree root holding vendor, name, version, optional
 * Data and one Preset with a Param per parameter. CheckParamsDocument tests that tree against this
 * plug-in and collects index/value assignments. ResolveAssignments merges them into a value array,
 * where the later assignment for an index wins. ApplyAssignments stores only the assigned values,
 * each clamped by ConstrainDocumentValue.
 */
#include "plugin/xml_document.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/iplug/iparam.h"
#include "platform/iplug/iplugin_base.h"
#include "platform/iplug/wdl_string.h"
#include "plugin/xml_bounds.h"
#include "plugin/xml_number.h"

// Fills vendor, name and version from the plugin; with_data and data stay as a default-constructed
// DocumentHeader holds them.
DocumentHeader OwnDocumentHeader(const iplug::IPluginBase& plugin) {
  DocumentHeader header;
  header.vendor = plugin.MakerNameText();
  header.plugin_name = plugin.PluginNameText();
  WDL_String version;
  plugin.FormatPluginVersion(version, true);
  header.version = version.Get();
  return header;
}

namespace {

TiXmlElement* AppendTextElement(TiXmlNode& parent, const char* name,
                                const std::string& text) {
  // LinkEndChild hands the element to parent, and TinyXML frees it together with the document.
  auto* element = new TiXmlElement(name);
  parent.LinkEndChild(element);
  element->LinkEndChild(new TiXmlText(text.c_str()));
  return element;
}

// The element child `name` of parent, when the first child of that name is
// an element.
const TiXmlElement* ChildElement(const TiXmlNode* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  const TiXmlNode* node = parent->FirstChild(name);
  return node ? node->ToElement() : nullptr;
}

// Linear search where the first match wins: two parameters with the same name both resolve to the
// lower index.
int FindParamByName(const iplug::IPluginBase& plugin, const char* name) {
  for (int i = 0; i < plugin.ParameterCount(); ++i) {
    if (std::strcmp(plugin.ParameterAt(i)->NameText(), name) == 0) return i;
  }
  return -1;
}

// alternatives is a list ended by a null entry and may itself be null; the plug-in's own name is
// always accepted.
bool NameAccepted(const char* text, const iplug::IPluginBase& plugin,
                  const char* const* alternatives) {
  if (std::strcmp(text, plugin.PluginNameText()) == 0) return true;
  for (const char* const* a = alternatives; a && *a; ++a) {
    if (std::strcmp(text, *a) == 0) return true;
  }
  return false;
}

}  // namespace

void BuildParamsDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const DocumentHeader& header, const char* presetName,
                         const double* values) {
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement("PresetXMLTree");
  doc.LinkEndChild(root);
  root->SetAttribute("version", "1");
  AppendTextElement(*root, "PluginVendor", header.vendor);
  AppendTextElement(*root, "PluginName", header.plugin_name);
  AppendTextElement(*root, "PluginVersion", header.version);
  if (header.with_data) AppendTextElement(*root, "Data", header.data);

  auto* preset = new TiXmlElement("Preset");
  root->LinkEndChild(preset);
  preset->SetAttribute("name", presetName ? presetName : "");
  auto* parameters = new TiXmlElement("Parameter");
  preset->LinkEndChild(parameters);
  // values must hold ParameterCount entries; each one is formatted as text into this buffer of
  // kValueTextSize bytes.
  char value_text[kValueTextSize];
  for (int i = 0; i < plugin.ParameterCount(); ++i) {
    auto* param = new TiXmlElement("Param");
    parameters->LinkEndChild(param);
    param->SetAttribute("name", plugin.ParameterAt(i)->NameText());
    FormatValueText(values[i], value_text);
    param->SetAttribute("val", value_text);
  }
}

std::string PrintStateDocument(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  // A fixed indent and line break make the printed bytes independent of TinyXML's defaults.
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

bool CheckParamsDocument(const TiXmlDocument& doc,
                         const iplug::IPluginBase& plugin,
                         const DocumentRules& rules, DocumentContent& out) {
  // On a false return, out may already be partly filled (data or preset_name), so callers must not
  // rely on it.
  const TiXmlElement* root = doc.FirstChildElement("PresetXMLTree");
  if (root == nullptr) return false;

  const TiXmlElement* vendor = ChildElement(root, "PluginVendor");
  if (!vendor || !vendor->GetText() ||
      std::strcmp(vendor->GetText(), plugin.MakerNameText()) != 0) {
    return false;
  }
  const TiXmlElement* name = ChildElement(root, "PluginName");
  if (!name || !name->GetText() ||
      !NameAccepted(name->GetText(), plugin, rules.accepted_names)) {
    return false;
  }
  // PluginVersion must be present, but its text is never compared.
  if (ChildElement(root, "PluginVersion") == nullptr) return false;

  out.has_data = false;
  out.data.clear();
  if (rules.want_data) {
    if (const TiXmlElement* data = ChildElement(root, "Data")) {
      out.has_data = true;
      out.data = data->GetText() ? data->GetText() : "";
    }
  }

  const TiXmlElement* preset = ChildElement(root, "Preset");
  if (preset == nullptr) return false;
  const TiXmlAttribute* first = preset->FirstAttribute();
  // The preset name must be the very first attribute; a name attribute in any other position
  // refuses the document.
  if (first == nullptr || std::strcmp(first->Name(), "name") != 0) return false;
  out.preset_name = first->Value();

  const TiXmlElement* parameter = ChildElement(preset, "Parameter");
  if (parameter == nullptr || parameter->FirstChild() == nullptr ||
      parameter->FirstChild()->ToElement() == nullptr) {
    return false;
  }
  out.assignments.clear();
  // The first child must be an element; after that only element siblings are visited, so comments
  // between Params are passed over, while any element other than Param refuses the whole document.
  for (const TiXmlElement* param = parameter->FirstChild()->ToElement();
       param != nullptr; param = param->NextSiblingElement()) {
    if (std::strcmp(param->Value(), "Param") != 0) return false;
    const char* param_name = param->Attribute("name");
    // Params that are unnamed or name no parameter of this plug-in are skipped rather than
    // refused, so the rest of such a document still loads.
    if (param_name == nullptr || param_name[0] == '\0') continue;
    const int index = FindParamByName(plugin, param_name);
    if (index < 0) continue;
    out.assignments.push_back(
        {index, ReadDocumentValue(param->Attribute("val"))});
  }
  return true;
}

bool IsKeyTableIndex(const ParamKey* keys, int index) {
  // The key table ends at its first entry with a negative index; a null table matches no index.
  for (const ParamKey* k = keys; k && k->index >= 0; ++k) {
    if (k->index == index) return true;
  }
  return false;
}

double ConstrainDocumentValue(const iplug::IParam& param, double value) {
  const double step = param.StepSize();
  if ((param.FlagBits() & iplug::IParam::kFlagStepped) && step > 0.0 &&
      std::isfinite(value)) {
    // Example: with step 0.5, the value 1.25 gives 2.5, which rounds to 3, so the result is 1.5.
    value = std::round(value / step) * step;  // std::round: halves away from 0
  }
  if (std::isnan(value)) value = 0.0;  // a NaN never reaches a parameter
  // Infinities skip the rounding above and clamp to the range ends here.
  if (value < param.Minimum()) value = param.Minimum();
  if (value > param.Maximum()) value = param.Maximum();
  return value;
}

void StoreDocumentValue(iplug::IParam& param, double value) {
  param.ExchangeCurrentValue(ConstrainDocumentValue(param, value));
}

void ResolveAssignments(const iplug::IPluginBase& plugin,
                        const std::vector<ParamAssignment>& assignments,
                        bool key_defaults, bool restrict, const ParamKey* keys,
                        double* values, char* assigned) {
  const int count = plugin.ParameterCount();
  // With key_defaults, every key-table parameter first gets its default, so a document that omits
  // one resets it instead of leaving the old entry in values. This happens whatever restrict is.
  if (key_defaults) {
    for (int i = 0; i < count; ++i) {
      if (!IsKeyTableIndex(keys, i)) continue;
      values[i] = plugin.ParameterAt(i)->DefaultValue();
      if (assigned) assigned[i] = 1;
    }
  }
  for (const ParamAssignment& a : assignments) {  // the later one wins
    if (a.index < 0 || a.index >= count) continue;
    // With restrict, assignments outside the key table are dropped.
    if (restrict && !IsKeyTableIndex(keys, a.index)) continue;
    values[a.index] = a.value;
    if (assigned) assigned[a.index] = 1;
  }
}

void ApplyAssignments(const iplug::IPluginBase& plugin,
                      const std::vector<ParamAssignment>& assignments,
                      bool restrict, const ParamKey* keys) {
  const std::size_t count = static_cast<std::size_t>(plugin.ParameterCount());
  // Both arrays are local, so parameters the document does not mention keep their current values.
  std::vector<double> values(count, 0.0);
  std::vector<char> assigned(count, 0);
  ResolveAssignments(plugin, assignments, false, restrict, keys, values.data(),
                     assigned.data());
  for (std::size_t i = 0; i < count; ++i) {
    // Values are stored in index order after all merging, so a parameter named twice is stored
    // once, with the later value.
    if (assigned[i]) StoreDocumentValue(*plugin.ParameterAt(static_cast<int>(i)), values[i]);
  }
}
