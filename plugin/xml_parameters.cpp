/*
 * Stores the parameter document in a state chunk as a four-byte little-endian length followed by
 * the printed text, and reads it back. Both write paths gather one value per parameter, build and
 * print the document, then append length and text, cutting the chunk back to its old size on any
 * failure. The read path bounds-checks the length, parses and checks the whole document, and only
 * then sets the parameters, renames slot 0 and announces them.
 */
#include "plugin/xml_parameters.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/state_chunk.h"
#include "plugin/xml_document.h"

namespace {

bool AppendDocument(iplug::IPlugAPIBase& plugin, const double* values,
                    const char* presetName, iplug::StateChunk& chunk) {
  // Remembered so that a partial append or a thrown exception can shrink the chunk back to exactly
  // its earlier size.
  const int start = chunk.ByteCount();
  try {
    TiXmlDocument doc;
    BuildParamsDocument(doc, plugin, OwnDocumentHeader(plugin), presetName,
                        values);
    const std::string text = PrintStateDocument(doc);
    // The limit keeps the text plus its four-byte length within int32; a 100-byte text appends 104
    // bytes.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX - 4)) {
      return false;
    }
    if (!chunk.PutInt32LE(static_cast<int32_t>(text.size())) ||
        !chunk.AppendBytes(text.data(), static_cast<int>(text.size()))) {
      chunk.Resize(start);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    chunk.Resize(start);
    return false;
  }
}

}  // namespace

bool IXMLParameters::WriteParamsXML(iplug::IPlugAPIBase& plugin,
                                    iplug::StateChunk& chunk) {
  std::vector<double> values;
  try {
    values.resize(static_cast<std::size_t>(plugin.ParameterCount()));
  } catch (const std::exception&) {
    return false;
  }
  // Each parameter's current value is read once here, so the document is built from this array
  // alone.
  for (int i = 0; i < plugin.ParameterCount(); ++i) {
    values[static_cast<std::size_t>(i)] = plugin.ParameterAt(i)->CurrentValue();
  }
  return AppendDocument(plugin, values.data(), plugin.PresetSlotName(0), chunk);
}

bool IXMLParameters::WriteValuesXML(iplug::IPlugAPIBase& plugin,
                                    const double* values,
                                    iplug::StateChunk& chunk,
                                    const char* presetName) {
  if (values == nullptr) return false;
  return AppendDocument(plugin, values, presetName ? presetName : "", chunk);
}

int IXMLParameters::ReadParamsXML(iplug::IPlugAPIBase& plugin,
                                  const iplug::StateChunk& chunk, int pos,
                                  bool restrict, const ParamKey* keys) {
  // Positions and lengths in 64 bits: a hostile L must not wrap around.
  const int64_t size = chunk.ByteCount();
  if (pos < 0 || int64_t{pos} + 4 > size) return 0;
  int32_t length = 0;
  if (chunk.GetInt32LE(&length, pos) < 0) return 0;
  // Worked in 64 bits: pos 10 and L 100 give end 114, which is returned as the next read position.
  const int64_t end = int64_t{pos} + 4 + length;
  if (length <= 0 || end > size) return 0;

  try {
    // The text ends at the first zero byte among the L bytes; TinyXML gets
    // a zero-terminated copy and never reads past it.
    const char* bytes = reinterpret_cast<const char*>(chunk.Bytes() + pos + 4);
    std::size_t text_length = 0;
    while (text_length < static_cast<std::size_t>(length) &&
           bytes[text_length] != '\0') {
      ++text_length;
    }
    const std::string text(bytes, text_length);

    TiXmlDocument doc;
    if (!ParseBoundedDocument(doc, text.c_str(), text.size(),
                              TIXML_DEFAULT_ENCODING)) {
      return 0;
    }
    DocumentContent content;
    // Default rules accept only the instance's own plug-in name and ask for no data.
    if (!CheckParamsDocument(doc, plugin, DocumentRules{}, content)) return 0;

    // Reached only after every check has passed, so a refused document leaves the parameters
    // untouched.
    ApplyAssignments(plugin, content.assignments, restrict, keys);
    plugin.RenamePresetSlot(0, content.preset_name.c_str());
  } catch (const std::exception&) {
    return 0;  // memory ran out before anything was applied
  }
  // Outside the try, so it runs only after the values were applied and slot 0 was renamed.
  plugin.AnnounceAllParameters(iplug::kSourcePreset);
  return static_cast<int>(end);
}
