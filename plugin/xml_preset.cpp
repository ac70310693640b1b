#include "plugin/xml_preset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// The file a save replaces: the target itself, or for a symbolic link the
// file it names, so the link survives. Empty when the target exists but is
// not a regular file we may write (read-only, a folder, a FIFO): it is
// refused, as opening it for writing would be. old_mode receives the existing
// file's permissions, or -1 for a new file.
std::string ReplacedFile(const char* path, int& old_mode) {
  old_mode = -1;
  struct stat st;
  if (::stat(path, &st) != 0) return errno == ENOENT ? std::string(path) : std::string();
  if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    return std::string();
  }
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return std::string();
  std::string target(resolved);
  std::free(resolved);
  old_mode = static_cast<int>(st.st_mode & 07777);
  return target;
}

// Creates a new temporary file in the target's folder, so the rename stays
// in one file system; hidden and without ".qzs" in its name, so a leftover is
// never listed as a user preset. Created with 0666 under the umask, as a
// plain fopen would. tmp receives its path; -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& tmp) {
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(::getpid()) << 32);
  for (int attempt = 0; attempt < 64; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL +
           counter.fetch_add(1, std::memory_order_relaxed);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx", (seed >> 16) & 0xffffffffffffULL);
    tmp = folder + ".kolvane2-save-" + suffix;
    const int fd = ::open(tmp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  tmp.clear();
  return -1;
}

// Flushes, syncs and closes; true only when every step succeeded. A file
// system that cannot sync (EINVAL) is not an error: the data is written.
bool FinishFile(FILE* file) {
  bool ok = std::fflush(file) == 0;
  if (::fsync(::fileno(file)) != 0 && errno != EINVAL) ok = false;
  return (std::fclose(file) == 0) && ok;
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
    int old_mode = -1;
    const std::string target = ReplacedFile(path.Get(), old_mode);
    if (target.empty()) return false;
    const int fd = CreateTemporaryBeside(target, tmp);
    if (fd < 0) return false;
    // A replaced preset keeps its permissions.
    if (old_mode >= 0 && ::fchmod(fd, static_cast<mode_t>(old_mode)) != 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    bool ok = doc.SaveFile(file);  // false on any write error so far
    ok = FinishFile(file) && ok;
    file = nullptr;
    if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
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

  // The new values are worked out first and stored only once nothing can
  // fail any more: a load either applies whole or changes nothing.
  const int count = plugin.ParameterCount();
  std::vector<double> values;
  std::vector<char> assigned;
  try {
    values.assign(static_cast<std::size_t>(count), 0.0);
    assigned.assign(static_cast<std::size_t>(count), 0);
  } catch (const std::exception&) {
    return false;
  }
  ResolveAssignments(plugin, content.assignments, restrict_enabled,
                     !defaultLoad && restrict && restrict_enabled, keys, values.data(),
                     assigned.data());
  for (int i = 0; i < count; ++i) {
    if (assigned[static_cast<std::size_t>(i)]) {
      StoreDocumentValue(*plugin.ParameterAt(i), values[static_cast<std::size_t>(i)]);
    }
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
    DocumentRules rules;
    rules.accepted_names = accept_alternatives ? accepted_names : nullptr;
    if (!CheckParamsDocument(doc, plugin, rules, content)) return false;
  } catch (const std::exception&) {
    return false;
  }
  ResolveAssignments(plugin, content.assignments, restrict_enabled,
                     restrict && restrict_enabled, keys, values, nullptr);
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
  std::vector<double> values;
  try {
    values.assign(static_cast<std::size_t>(plugin.ParameterCount()), kNotNamedMarker);
  } catch (const std::exception&) {
    return false;
  }
  WDL_String name;
  if (!ReadPresetValues(plugin, path, values.data(), name, restrict)) return false;
  for (int i = 0; i < plugin.ParameterCount(); ++i) {
    if (values[static_cast<std::size_t>(i)] == kNotNamedMarker) {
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
