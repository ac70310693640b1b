/*
 * Derives preset names from file paths and lists the user preset files of a folder.
 * PresetNameFromPath takes the last path component and cuts it at its extension.
 * ListUserPresetFiles reads the folder with scandir in strcmp order through an RAII holder. It
 * keeps the names that pass a cheap name test, then confirms each one is a regular file with stat.
 */
#include "plugin/preset_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

std::string PresetNameFromPath(const char* path)
{
  if (!path) return std::string();
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  // Example: "/a/b/song.v1.qzs" gives the component "song.v1.qzs", whose last dot leaves length 7,
  // so the name is "song.v1". In ".qzs" the dot equals name, so the whole length of 4 is kept.
  const std::size_t length = (dot && dot > name) ? static_cast<std::size_t>(dot - name)
                                                 : std::strlen(name);
  return std::string(name, length < kMaxDerivedPresetName ? length : kMaxDerivedPresetName);
}

namespace {

int ByteOrder(const struct dirent** a, const struct dirent** b)
{
  return std::strcmp((*a)->d_name, (*b)->d_name);
}

// Frees a scandir listing however the caller leaves (a throwing allocation
// included).
class Listing {
public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing()
  {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
  }

  struct dirent** entries = nullptr;
  int count = 0;
};

bool IsUserPresetName(const char* name)
{
  return std::strlen(name) >= 4 && std::strstr(name, ".qzs") != nullptr;
}

bool IsRegularFile(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::vector<std::string> ListUserPresetFiles(const std::string& folder)
{
  std::vector<std::string> paths;
  Listing listing;
  // On failure scandir returns -1 and leaves entries null, so the destructor's loop runs zero
  // times and frees only a null pointer.
  listing.count = scandir(folder.c_str(), &listing.entries, nullptr, ByteOrder);
  if (listing.count < 2) return paths;  // failed (-1), or not even "." and ".."

  for (int i = 0; i < listing.count; ++i) {
    const char* name = listing.entries[i]->d_name;
    if (!IsUserPresetName(name)) continue;
    std::string path = folder + "/" + name;
    if (IsRegularFile(path)) paths.push_back(std::move(path));
  }
  return paths;
}
