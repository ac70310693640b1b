#pragma once
// Where the plug-in keeps its settings file and preset files on Linux.

#include <string>

// The data folder's path from the environment: $XDG_DATA_HOME/Kolvane2 when that
// variable is an absolute path, else <home>/.local/share/Kolvane2 with home taken
// from $HOME (when absolute) or else from the password database. Empty when no
// home is known: the plug-in then makes no folder and touches no file.
// Null arguments count as unset.
std::string DataFolderFor(const char* xdg_data_home, const char* home_env,
                          const char* passwd_home);

// DataFolderFor with this process's environment and password-database entry.
std::string UserDataFolder();

// Creates every missing folder of an absolute path with mode 0700 (private to
// the user, so no one else can plant the settings or presets every instance
// loads). Leaves existing folders and the process umask alone. Returns true
// when the folder exists afterwards.
bool MakeFolders(const std::string& absolute_path);
