#include "plugin/plug_paths.h"

#include "plugin/data_folder.h"
#include "plugin/ini_file.h"

IMPlugPaths::IMPlugPaths(Kolvane2* owner_instance) : owner(owner_instance)
{
  data_folder = UserDataFolder();
  if (data_folder.empty()) return;
  vst2_folder = data_folder + "/VST2";
  // A folder that cannot be made is not reported: later file operations on it
  // simply fail.
  MakeFolders(vst2_folder);
}

int IMPlugPaths::ReadIniInt(const char* /*section*/, const char* key, int default_value) const
{
  if (data_folder.empty()) return default_value;
  return ReadIniIntFile((data_folder + "/plugin.ini").c_str(), key, default_value);
}
