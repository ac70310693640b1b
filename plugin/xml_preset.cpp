#include "plugin/xml_preset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/preset_slot.h"
#include "plugin/xml_bounds.h"
#include "plugin/state_container.h"
#include "plugin/xml_document.h"

bool ReadPresetFileText(const char* path, std::string& text) {
  if (path == nullptr || path[0] == '\0') return false;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= kMaxDocumentBytes;
  if (ok) {
    try {
      text.assign(static_cast<std::size_t>(st.st_size), '\0');
      std::size_t got = 0;
      while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank: keep what was there
        got += static_cast<std::size_t>(n);
      }
      text.resize(got);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) return false;
  // "\r\n" and a lone "\r" become "\n", in place.
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size(); ++in) {
    if (text[in] == '\r') {
      text[out++] = '\n';
      if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
  return true;
}

namespace {

bool ReadPresetDocument(const IXMLPreset& self, iplug::IPlugAPIBase& plugin,
                        const char* path, bool wantData,
                        DocumentContent& content) {
  std::string text;
  return ReadPresetFileText(path, text) &&
         self.CheckPresetText(plugin, text, wantData, content);
}

// A temporary file in the target's folder, so the rename stays in one file
// system; hidden and without ".qzs" in its name, so a leftover is never
// listed as a user preset.
std::string TemporaryPathFor(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + ".kolvane2-save-XXXXXX";
}

}  // namespace

bool IXMLPreset::CheckPresetText(const iplug::IPlugAPIBase& plugin,
                                 const std::string& text, bool wantData,
                                 DocumentContent& content) const {
  TiXmlDocument doc;
  // The string's own terminator ends the text; TinyXML stops at a zero byte.
  if (!ParseBoundedDocument(doc, text.c_str(), text.size(),
                            TIXML_ENCODING_LEGACY)) {
    return false;
  }
  DocumentRules rules;
  rules.accepted_names = accept_alternatives ? accepted_names : nullptr;
  rules.want_data = wantData;
  return CheckParamsDocument(doc, plugin, rules, content);
}

bool IXMLPreset::SavePresetXML(iplug::IPlugAPIBase& plugin,
                               const WDL_String& path,
                               const WDL_String& presetName, bool withData,
                               const char* data) const {
  if (path.Empty()) return false;
  std::string tmp;
  FILE* file = nullptr;
  try {
    DocumentHeader header = OwnDocumentHeader(plugin);
    if (!name_override.Empty()) header.plugin_name = name_override.Get();
    if (!version_override.Empty()) header.version = version_override.Get();
    header.with_data = withData;
    header.data = data ? data : "";
    std::vector<double> values(static_cast<std::size_t>(plugin.ParameterCount()));
    for (int i = 0; i < plugin.ParameterCount(); ++i) {
      values[static_cast<std::size_t>(i)] = plugin.ParameterAt(i)->CurrentValue();
    }
    TiXmlDocument doc;
    BuildParamsDocument(doc, plugin, header, presetName.Get(), values.data());

    // Written beside the target and renamed over it only when complete: a
    // failed save never destroys the previous preset.
    tmp = TemporaryPathFor(path.Get());
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) return false;
    struct stat old_st;
    const mode_t mode =
        ::stat(path.Get(), &old_st) == 0 ? (old_st.st_mode & 0777) : 0644;
    ::fchmod(fd, mode);
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    bool ok = doc.SaveFile(file);
    ok = (std::fflush(file) == 0) && ok;
    ok = (::fsync(::fileno(file)) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    file = nullptr;
    if (ok) ok = std::rename(tmp.c_str(), path.Get()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
  } catch (const std::exception&) {
    if (file != nullptr) std::fclose(file);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return false;
  }
}

bool IXMLPreset::LoadPresetXML(iplug::IPlugAPIBase& plugin,
                               const WDL_String& path, WDL_String& nameOut,
                               bool defaultLoad, bool testOnly, bool restrict,
                               bool wantData, WDL_String* dataOut) const {
  DocumentContent content;
  try {
    if (!ReadPresetDocument(*this, plugin, path.Get(), wantData, content)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  nameOut.Set(content.preset_name.c_str());
  if (wantData && dataOut != nullptr && content.has_data) {
    dataOut->Set(content.data.c_str());
  }
  if (testOnly && !defaultLoad) return true;

  if (restrict_enabled) {
    for (int i = 0; i < plugin.ParameterCount(); ++i) {
      if (IsKeyTableIndex(keys, i)) {
        iplug::IParam& param = *plugin.ParameterAt(i);
        StoreDocumentValue(param, param.DefaultValue());
      }
    }
  }
  const bool key_table_only = !defaultLoad && restrict && restrict_enabled;
  try {
    ApplyAssignments(plugin, content.assignments, key_table_only, keys);
  } catch (const std::exception&) {
    return false;
  }

  plugin.StoreStateInCurrentSlot(nameOut.Get());
  if (defaultLoad) return true;
  plugin.LoadPresetSlot(plugin.ActivePresetSlotIndex());
  plugin.StoreStateInCurrentSlot(nameOut.Get());
  plugin.NotifyHostDisplayChanged();
  return true;
}

bool IXMLPreset::ReadPresetValues(iplug::IPlugAPIBase& plugin,
                                  const WDL_String& path, double* values,
                                  WDL_String& nameOut, bool restrict) const {
  if (values == nullptr) return false;
  DocumentContent content;
  try {
    std::string text;
    if (!ReadPresetFileText(path.Get(), text)) return false;
    TiXmlDocument doc;
    if (!ParseBoundedDocument(doc, text.c_str(), text.size(),
                              TIXML_ENCODING_LEGACY)) {
      return false;
    }
    if (restrict_enabled) {
      for (int i = 0; i < plugin.ParameterCount(); ++i) {
        if (IsKeyTableIndex(keys, i)) values[i] = plugin.ParameterAt(i)->DefaultValue();
      }
    }
    DocumentRules rules;
    rules.accepted_names = accept_alternatives ? accepted_names : nullptr;
    if (!CheckParamsDocument(doc, plugin, rules, content)) return false;
  } catch (const std::exception&) {
    return false;
  }
  const bool key_table_only = restrict && restrict_enabled;
  for (const ParamAssignment& a : content.assignments) {
    if (key_table_only && !IsKeyTableIndex(keys, a.index)) continue;
    values[a.index] = a.value;
  }
  nameOut.Set(content.preset_name.c_str());
  return true;
}

namespace {

WDL_String DefaultPresetPath(const WDL_String& folder) {
  WDL_String path(folder.Get());
  path.Append("/default.qzs");
  return path;
}

}  // namespace

bool IXMLPreset::LoadDefaultPreset(iplug::IPlugAPIBase& plugin,
                                   const WDL_String& folder, bool restrict,
                                   bool wantData, WDL_String* dataOut) const {
  if (folder.Empty()) return false;
  WDL_String name;
  return LoadPresetXML(plugin, DefaultPresetPath(folder), name, true, false,
                       restrict, wantData, dataOut);
}

bool IXMLPreset::SaveDefaultPreset(iplug::IPlugAPIBase& plugin,
                                   const WDL_String& folder) const {
  if (folder.Empty()) return false;
  return SavePresetXML(plugin, DefaultPresetPath(folder), WDL_String("Init"));
}

bool IXMLPreset::FillPresetRecordFromFile(iplug::IPlugAPIBase& plugin,
                                          iplug::PresetSlot* record,
                                          const WDL_String& path,
                                          bool restrict) const {
  if (record == nullptr) return false;
  // Marks the values the file does not reach; they become defaults.
  constexpr double kNotNamed = 9.999e-8;
  std::vector<double> values;
  try {
    values.assign(static_cast<std::size_t>(plugin.ParameterCount()), kNotNamed);
  } catch (const std::exception&) {
    return false;
  }
  WDL_String name;
  if (!ReadPresetValues(plugin, path, values.data(), name, restrict)) return false;
  for (int i = 0; i < plugin.ParameterCount(); ++i) {
    if (values[static_cast<std::size_t>(i)] == kNotNamed) {
      values[static_cast<std::size_t>(i)] = plugin.ParameterAt(i)->DefaultValue();
    }
  }
  iplug::StateChunk state;
  if (!WriteValuesStateBlock(plugin, values.data(), state, name.Get())) return false;
  if (!record->state.CopyFrom(state)) return false;
  record->initialized = 1;
  record->SetName(name.Get());
  return true;
}
