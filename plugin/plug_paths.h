#pragma once
// The instance's data folder ("Kolvane2" in the user's data folder), its "VST2"
// sub-folder for the default preset, and the settings file "plugin.ini".

#include <string>

class Kolvane2;

class IMPlugPaths {
public:
  // Runs inside the instance's constructor, before anything reads a file:
  // fixes both folders and creates the missing ones (mode 0700). With no home
  // folder both texts stay empty and no file is ever read or written.
  explicit IMPlugPaths(Kolvane2* owner_instance);

  // The value of the last line of "plugin.ini" that sets `key`, or
  // default_value (also when there is no data folder or no file). The
  // section is accepted and not read.
  int ReadIniInt(const char* section, const char* key, int default_value) const;

  // UI thread, editor open: the about text in a message titled "About".
  void ShowAboutBox();
  // UI thread: opens the version-check page for product and version (format
  // with two "%s" places) in the browser; always 0 (nothing is learnt).
  int CheckForUpdate(const char* product, const char* version, const char* format);

  Kolvane2* owner;
  std::string data_folder;  // empty: no data folder
  std::string vst2_folder;  // data_folder + "/VST2", or empty
};
