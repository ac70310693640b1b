/*
 * Tests how the data folder is chosen, created and read. DataFolderFor takes the XDG data
 * variable, then HOME, then the password-database home, and uses the first that is an absolute
 * path. MakeFolders creates every missing level with mode 0700 and leaves the process umask as it
 * found it. The settings reader takes the last "HasUI=" line that parses as an int and falls back
 * to a default for missing, empty, FIFO or folder paths. IMPlugPaths puts these together: it
 * derives the data and VST2 folders from the environment, creates them, and reads plugin.ini from
 * the data folder.
 */
#include "plugin/data_folder.h"
#include "plugin/ini_file.h"
#include "plugin/plug_paths.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A null pointer stands for an unset variable; an empty expected string means no folder at all.
struct FolderCase {
  const char* xdg;
  const char* home;
  const char* passwd;
  const char* expected;
};

// Only an absolute path counts at each step, and a trailing slash is dropped before joining, so
// "/x/data/" still gives "/x/data/Kolvane2". A home of "/" is kept and gives
// "/.local/share/Kolvane2". When no candidate qualifies, the result is "" rather than a folder at
// the root.
TEST(DataFolder, FollowsXdgThenHomeThenPasswordDatabase)
{
  const FolderCase cases[] = {
    {"/x/data", "/home/u", "/home/p", "/x/data/Kolvane2"},
    {"/x/data/", "/home/u", nullptr, "/x/data/Kolvane2"},
    {"relative/data", "/home/u", nullptr, "/home/u/.local/share/Kolvane2"},
    {"", "/home/u", nullptr, "/home/u/.local/share/Kolvane2"},
    {nullptr, "/home/u/", nullptr, "/home/u/.local/share/Kolvane2"},
    {nullptr, nullptr, "/home/p", "/home/p/.local/share/Kolvane2"},
    {nullptr, "", "/home/p", "/home/p/.local/share/Kolvane2"},
    {nullptr, "relative", "/home/p", "/home/p/.local/share/Kolvane2"},
    {nullptr, "/", nullptr, "/.local/share/Kolvane2"},
    // No home at all: no folder, never one at the filesystem root.
    {nullptr, nullptr, nullptr, ""},
    {"", "", "", ""},
    {"rel", "rel", "rel", ""},
  };
  for (const FolderCase& c : cases)
    EXPECT_EQ(DataFolderFor(c.xdg, c.home, c.passwd), c.expected)
        << "xdg=" << (c.xdg ? c.xdg : "(unset)") << " home=" << (c.home ? c.home : "(unset)");
}

using kolvane_test::TempDir;

// Masks with 07777 so the setuid, setgid and sticky bits are compared too; a failed stat gives 0,
// which never equals 0700.
mode_t ModeOf(const std::string& path)
{
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(DataFolder, MakesMissingParentsPrivateAndLeavesUmaskAlone)
{
  TempDir temp;
  // With umask 022, a plain mkdir would give 0755, so getting 0700 shows MakeFolders sets the mode
  // itself; umask(previous) returning 022 shows the mask was not changed.
  const mode_t previous = umask(022);
  const std::string leaf = temp.path() + "/a/b/Kolvane2/VST2";
  EXPECT_TRUE(MakeFolders(leaf));
  EXPECT_EQ(umask(previous), 022u);  // what we set, untouched by MakeFolders
  for (const char* sub : {"/a", "/a/b", "/a/b/Kolvane2", "/a/b/Kolvane2/VST2"})
    EXPECT_EQ(ModeOf(temp.path() + sub), 0700u) << sub;
  EXPECT_TRUE(MakeFolders(leaf));  // existing folders are fine
  EXPECT_FALSE(MakeFolders("relative/path"));
  EXPECT_FALSE(MakeFolders(""));
}

TEST(DataFolder, ExistingFolderKeepsItsMode)
{
  TempDir temp;
  const std::string folder = temp.path() + "/mine";
  // The chmod repeats 0750 because the umask could have stripped bits from mkdir's mode.
  ASSERT_EQ(mkdir(folder.c_str(), 0750), 0);
  chmod(folder.c_str(), 0750);
  EXPECT_TRUE(MakeFolders(folder + "/VST2"));
  EXPECT_EQ(ModeOf(folder), 0750u);
  EXPECT_EQ(ModeOf(folder + "/VST2"), 0700u);
}

// The text goes into an anonymous temporary file, which is rewound so the parser reads it from the
// first byte.
int ReadFromText(const std::string& text, int default_value = 1)
{
  FILE* file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  const int value = ReadIniIntFrom(file, "HasUI", default_value);
  fclose(file);
  return value;
}

// The key must start the line, match case and be followed directly by '='. Leading blanks and a
// sign are accepted and trailing junk is ignored ("  7xyz" gives 7). Empty, non-numeric or
// out-of-range values leave the previous result.
TEST(SettingsFile, ReadsTheLastCountingHasUiLine)
{
  const struct {
    const char* text;
    int expected;
  } cases[] = {
    {"", 1},
    {"[GUI]\nHasUI=0\n", 0},
    {"HasUI=0\n", 0},
    {"HasUI=0", 0},  // no final newline
    {"HasUI=1\nother=5\nHasUI=0\n", 0},
    {"HasUI=0\nHasUI=1\n", 1},
    {"HasUI=  7xyz\n", 7},
    {"HasUI=\t-3\n", -3},
    {"HasUI=+4\n", 4},
    // Lines that do not count leave the previous result.
    {"HasUI=0\nHasUI=\n", 0},
    {"HasUI=0\nHasUI =1\n", 0},
    {"HasUI=0\nhasui=1\n", 0},
    {"HasUI=0\n HasUI=1\n", 0},
    {"HasUI=0\nHasUIx=1\n", 0},
    {"HasUI=0\nHasUI=abc\n", 0},
    // Out of int's range does not count (no wrap to some other value).
    {"HasUI=0\nHasUI=2147483648\n", 0},
    {"HasUI=0\nHasUI=-2147483649\n", 0},
    {"HasUI=0\nHasUI=99999999999999999999999\n", 0},
    {"HasUI=2147483647\n", 2147483647},
    {"HasUI=-2147483648\n", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFromText(c.text), c.expected) << c.text;
}

// With 2047 x's, the first 2047-byte piece holds only x's and "HasUI=0" starts the next piece.
// With 2046 x's, the first piece ends in "H", so the next piece "asUI=0" does not match and the
// default 1 stays.
TEST(SettingsFile, LongLinesArriveInPiecesOf2047Bytes)
{
  // The tail of a long line is read as a line of its own.
  EXPECT_EQ(ReadFromText(std::string(2047, 'x') + "HasUI=0\n"), 0);
  EXPECT_EQ(ReadFromText(std::string(2046, 'x') + "HasUI=0\n"), 1);
}

TEST(SettingsFile, MissingFileOrFolderGivesTheDefault)
{
  EXPECT_EQ(ReadIniIntFile("/nonexistent/dir/plugin.ini", "HasUI", 1), 1);
  EXPECT_EQ(ReadIniIntFile("", "HasUI", 5), 5);
}

TEST(SettingsFile, FifoOrFolderNamedLikeTheFileIsNotRead)
{
  TempDir temp;
  const std::string fifo = temp.path() + "/plugin.ini";
  // Neither the FIFO nor the folder named plugin.ini is read: both calls return the default.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO with no writer would block here for good.
  EXPECT_EQ(ReadIniIntFile(fifo.c_str(), "HasUI", 1), 1);
  const std::string folder = temp.path() + "/folder.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(ReadIniIntFile(folder.c_str(), "HasUI", 1), 1);
}

TEST(PlugPaths, UsesXdgDataHomeAndReadsItsSettings)
{
  TempDir temp;
  const std::string xdg = temp.path() + "/share";
  // Overwrites the variable for the whole process; it is unset at the end so later tests see the
  // usual environment.
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  IMPlugPaths paths(nullptr);
  EXPECT_EQ(paths.data_folder, xdg + "/Kolvane2");
  EXPECT_EQ(paths.vst2_folder, xdg + "/Kolvane2/VST2");
  EXPECT_EQ(ModeOf(paths.vst2_folder), 0700u);
  EXPECT_EQ(paths.ReadIniInt("GUI", "HasUI", 1), 1);
  std::ofstream(paths.data_folder + "/plugin.ini") << "[GUI]\nHasUI=0\n";
  EXPECT_EQ(paths.ReadIniInt("GUI", "HasUI", 1), 0);
  // Without a data folder no file is read.
  paths.data_folder.clear();
  EXPECT_EQ(paths.ReadIniInt("GUI", "HasUI", 1), 1);
  unsetenv("XDG_DATA_HOME");
}

} // namespace
