#pragma once
// Preset files by name: the preset name a saved file gets from its path, and
// the candidate user preset files of a folder.

#include <string>
#include <vector>

// Longest preset name derived from a path (the rest is cut).
constexpr std::size_t kMaxDerivedPresetName = 1023;

// The last path component (after the last '/', or the whole path) without
// its extension: cut at the last '.' unless that dot starts the component
// (".qzs" stays ".qzs"). At most kMaxDerivedPresetName bytes.
std::string PresetNameFromPath(const char* path);

// Paths (folder + "/" + name) of the regular files in folder whose name has
// at least 4 characters and contains ".qzs" anywhere, in byte order of the
// names (strcmp: the same order whatever the host's locale). Empty when the
// folder cannot be listed or lists fewer than two entries.
std::vector<std::string> ListUserPresetFiles(const std::string& folder);
