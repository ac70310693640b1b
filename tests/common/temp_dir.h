#pragma once
// Private folders for tests, so that no test touches the user's files or
// another test's: made with mkdtemp (unique even when tests run in
// parallel), removed with all they hold when the object goes.

#include <stdlib.h>  // mkdtemp, setenv, unsetenv

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kolvane_test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kolvane") {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / (prefix + "_XXXXXX")).string();
    // Thrown, so the test fails at once instead of working below "/".
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder from " + pattern);
    path_ = pattern;
  }
  ~TempDir() { Remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Removes the folder and everything in it now, for tests that check the
  // clean-up itself; true when nothing is left.
  bool Remove() {
    if (removed_) return true;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    removed_ = !error;
    return removed_;
  }

 private:
  std::string path_;
  bool removed_ = false;
};

// A fresh XDG_DATA_HOME for the object's life: instances made meanwhile find
// an empty data folder of their own (no default preset, no settings file).
class TempDataHome {
 public:
  explicit TempDataHome(const std::string& prefix = "kolvane_data") : dir_(prefix) {
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  ~TempDataHome() { unsetenv("XDG_DATA_HOME"); }

  const std::string& root() const { return dir_.path(); }
  // Where the plug-in keeps its files below the data home.
  std::string DataFolder() const { return root() + "/Kolvane2"; }

  bool Remove() {
    unsetenv("XDG_DATA_HOME");
    return dir_.Remove();
  }

 private:
  TempDir dir_;
};

}  // namespace kolvane_test
