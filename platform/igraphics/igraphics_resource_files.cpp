// Where the context finds its PNGs and fonts: the user's override folder
// first, then the resources built into the plug-in. UI thread.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/igraphics/embedded_resources.h"
#include "platform/igraphics/igraphics_draw_state.h"

namespace iplug {
namespace igraphics {

namespace {

// Override files larger than this are not read (the biggest PNG is far smaller).
constexpr long kMaxResourceFileBytes = 64L * 1024 * 1024;

// A plain file name: no folders, nothing hidden.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::string OverrideFolder(const std::string& folder) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    base = std::string(home) + "/.local/share";
  }
  return base + "/" + folder + "/Resources";
}

}  // namespace

bool ReadResourceFile(const std::string& path, std::vector<unsigned char>& out) {
  out.clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size <= 0 || st.st_size > kMaxResourceFileBytes) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.resize(static_cast<std::size_t>(st.st_size));
  const std::size_t got = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (got != out.size()) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

const EmbeddedResource* FindBuiltIn(const std::string& name) {
#if defined(KOLVANE_HAVE_EMBEDDED_RESOURCES)
  return FindEmbeddedResource(name.c_str());
#else
  (void)name;
  return nullptr;
#endif
}

}  // namespace

bool LoadResourceBytes(const std::string& folder, const std::string& name,
                       std::vector<unsigned char>& owned, const unsigned char*& data,
                       std::size_t& size) {
  owned.clear();
  data = nullptr;
  size = 0;
  if (!IsPlainName(name)) return false;
  if (IsPlainName(folder)) {
    const std::string dir = OverrideFolder(folder);
    if (!dir.empty() && ReadResourceFile(dir + "/" + name, owned)) {
      data = owned.data();
      size = owned.size();
      return true;
    }
  }
  if (const EmbeddedResource* res = FindBuiltIn(name)) {
    if (res->data && res->size > 0) {
      data = res->data;
      size = res->size;
      return true;
    }
  }
  return false;
}

}  // namespace igraphics
}  // namespace iplug
