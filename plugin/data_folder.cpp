/*
 * Finds and creates the folder for the settings and preset files. The path comes first from
 * XDG_DATA_HOME, then from HOME, then from the password database; a relative value counts as
 * unset. MakeFolders then creates each missing component.
 */
#include "plugin/data_folder.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr const char* kFolderName = "Kolvane2";

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string StripTrailingSlashes(std::string path)
{
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Join(const std::string& base, const char* leaf)
{
  std::string out = StripTrailingSlashes(base);
  // Joining onto the root gives "/leaf", not "//leaf".
  if (out != "/") out += '/';
  return out + leaf;
}

std::string PasswdHome()
{
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system gives no limit; 16384 bytes is then the starting size.
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // getpwuid_r reports ERANGE when the buffer is too small: the buffer doubles until the entry
  // fits or it reaches 1 MiB.
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !IsAbsolute(found->pw_dir)) return {};
  return found->pw_dir;
}

} // namespace

std::string DataFolderFor(const char* xdg_data_home, const char* home_env,
                          const char* passwd_home)
{
  if (IsAbsolute(xdg_data_home)) return Join(xdg_data_home, kFolderName);
  const char* home = IsAbsolute(home_env) ? home_env
                   : IsAbsolute(passwd_home) ? passwd_home : nullptr;
  if (!home) return {};
  return Join(Join(home, ".local/share"), kFolderName);
}

std::string UserDataFolder()
{
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  // The password database is read only when neither variable is an absolute path.
  if (IsAbsolute(xdg) || IsAbsolute(home)) return DataFolderFor(xdg, home, nullptr);
  const std::string passwd_home = PasswdHome();
  return DataFolderFor(nullptr, nullptr, passwd_home.empty() ? nullptr : passwd_home.c_str());
}

bool MakeFolders(const std::string& absolute_path)
{
  if (absolute_path.empty() || absolute_path[0] != '/') return false;
  // Walk the components from the root; each missing one is made private.
  for (size_t pos = 1; pos <= absolute_path.size(); ++pos) {
    if (pos != absolute_path.size() && absolute_path[pos] != '/') continue;
    const std::string prefix = absolute_path.substr(0, pos);
    struct stat info;
    if (stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    // EEXIST is accepted: another process may have made the folder since the stat.
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  // The final stat also fails when the last component exists but is not a folder.
  return stat(absolute_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
