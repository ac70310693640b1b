/*
 * Tests that PresetNameFromPath reduces a path to its last component minus its final extension,
 * capped in length and empty for null, and that ListUserPresetFiles returns the sorted full paths
 * of regular files whose names contain the extension. The PresetFolder fixture owns a temporary
 * directory made when the fixture is built. Each folder test fills it with empty files through
 * MakeFile, and TearDown removes it, failing the test if removal fails.
 */
#include "plugin/preset_names.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(PresetNameFromPath, TakesTheLastComponentWithoutItsExtension)
{
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/x/y.z/My Preset.qzs", "My Preset"},
      {"/x/y.z/Preset", "Preset"},        // a dot in a folder is not an extension
      {"/x/.qzs", ".qzs"},                // a name that starts with its only dot stays whole
      {"/x/..qzs", "."},
      {"/x/My.Bass.qzs", "My.Bass"},      // only the last extension goes
      {"Lonely.qzs", "Lonely"},           // no folder at all
      {"/x/y/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PresetNameFromPath(c.path), c.name) << c.path;
}

TEST(PresetNameFromPath, CutsLongNames)
{
  const std::string stem(2000, 'n');
  // A 2000-character stem comes back as its first 1023 characters, so a name is cut to at most
  // 1023.
  EXPECT_EQ(PresetNameFromPath(("/x/" + stem + ".qzs").c_str()), stem.substr(0, 1023));
  EXPECT_EQ(PresetNameFromPath(nullptr), "");
}

class PresetFolder : public ::testing::Test {
protected:
  void TearDown() override { ASSERT_TRUE(temp.Remove()); }
  void MakeFile(const std::string& name) const
  {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    // An ASSERT in a void helper returns only from MakeFile, so the test body still runs after a
    // failed open.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  kolvane_test::TempDir temp{"kolvane_presets"};
  // Members are initialised in declaration order, so temp is built before its path is read here.
  const std::string folder = temp.path();
};

TEST_F(PresetFolder, OffersRegularFilesContainingTheExtensionInByteOrder)
{
  // The extension may sit anywhere in the name: b.qzs.bak is offered while x.qz and qzs are not.
  // The expected order puts ".qzs" and "B.qzs" before lowercase names because names are compared
  // as bytes.
  for (const char* name : {"c.txt", "b.qzs.bak", "a.qzs", "B.qzs", ".qzs", "x.qz", "qzs"})
    MakeFile(name);
  ASSERT_EQ(mkdir((folder + "/d.qzs").c_str(), 0700), 0);  // a folder is no preset

  const std::vector<std::string> expected = {folder + "/.qzs", folder + "/B.qzs",
                                             folder + "/a.qzs", folder + "/b.qzs.bak"};
  EXPECT_EQ(ListUserPresetFiles(folder), expected);
}

TEST_F(PresetFolder, OffersNothingForAMissingOrEmptyFolder)
{
  EXPECT_TRUE(ListUserPresetFiles(folder).empty());
  EXPECT_TRUE(ListUserPresetFiles(folder + "/missing").empty());
  EXPECT_TRUE(ListUserPresetFiles("").empty());
}

} // namespace
