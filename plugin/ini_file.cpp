#include "plugin/ini_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr off_t kMaxIniBytes = 1 << 20;

// The number of a counting line, or false. strtol instead of sscanf("%d"):
// a value outside int's range must not count (sscanf's overflow is undefined).
bool ParseLine(const char* line, const char* key, size_t key_length, int* value)
{
  if (strncmp(line, key, key_length) != 0 || line[key_length] != '=') return false;
  const char* text = line + key_length + 1;
  while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
  char* end = nullptr;
  errno = 0;
  const long number = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  return true;
}

} // namespace

int ReadIniIntFrom(FILE* file, const char* key, int default_value)
{
  int result = default_value;
  if (!file || !key || !*key) return result;
  const size_t key_length = strlen(key);
  char line[2048];
  while (fgets(line, sizeof line, file)) {
    int value = 0;
    if (ParseLine(line, key, key_length, &value)) result = value;
  }
  return result;
}

int ReadIniIntFile(const char* path, const char* key, int default_value)
{
  if (!path || !*path) return default_value;
  // Only a regular file of sane size is read: a FIFO or device named
  // "plugin.ini" must not block or flood the host's construction of an instance.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIniBytes)
    return default_value;
  FILE* file = fopen(path, "rb");
  if (!file) return default_value;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return default_value;
  }
  const int result = ReadIniIntFrom(file, key, default_value);
  fclose(file);
  return result;
}
