// Preset files: the document read from and written to a file.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "plugin/xml_preset.h"
#include "tests/common/temp_dir.h"
#include "tests/plugin_state/state_test_plugin.h"

namespace {

class PresetFile : public ::testing::Test {
 protected:
  // Sets the key table before each test. Loads and reads that are restricted use this list, so GUI
  // Scale falls outside it.
  void SetUp() override { preset_.keys = TestPlugin::kKeys; }
  std::string Path(const char* name) const { return temp_.path() + "/" + name; }
  void Write(const char* name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // load.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // Returns an empty string when the file cannot be opened.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  kolvane_test::TempDir temp_{"kolvane_preset"};
  IXMLPreset preset_;
};

// Uses CRLF line endings, a version of "v1" and an extra Data element. Only Threshold is given,
// with the preset name "Loud".
const char kOnlyThreshold[] =
    "<?xml version=\"1.0\" ?>\r\n<PresetXMLTree version=\"1\">\r\n"
    "<PluginVendor>Vexmoor</PluginVendor><PluginName>Kolvane2</PluginName>"
    "<PluginVersion>v1</PluginVersion><Data>hello</Data><Preset name=\"Loud\">"
    "<Parameter><Param name=\"Threshold\" val=\"-30\"/></Parameter></Preset>"
    "</PresetXMLTree>\r\n";

TEST_F(PresetFile, SavedFileHasTheFileLayoutAndLoadsBack) {
  TestPlugin writer;
  writer.SetValues({2.0, 3, -15.5, 4.0});
  ASSERT_TRUE(preset_.SavePresetXML(writer, WDL_String(Path("a.qzs").c_str()),
                                    WDL_String("Mine")));
  // A saved file has the same layout as the state document, with the given name on Preset.
  EXPECT_EQ(Read(Path("a.qzs")),
            "<?xml version=\"1.0\" ?>\n"
            "<PresetXMLTree version=\"1\">\n"
            "    <PluginVendor>Vexmoor</PluginVendor>\n"
            "    <PluginName>Kolvane2</PluginName>\n"
            "    <PluginVersion>v2.0.16</PluginVersion>\n"
            "    <Preset name=\"Mine\">\n"
            "        <Parameter>\n"
            "            <Param name=\"GUI Scale\" val=\"2.000000\" />\n"
            "            <Param name=\"OS Mode\" val=\"3.000000\" />\n"
            "            <Param name=\"Threshold\" val=\"-15.500000\" />\n"
            "            <Param name=\"Ratio\" val=\"4.000000\" />\n"
            "        </Parameter>\n"
            "    </Preset>\n"
            "</PresetXMLTree>\n");

  TestPlugin reader;
  WDL_String name;
  ASSERT_TRUE(preset_.LoadPresetXML(reader, WDL_String(Path("a.qzs").c_str()), name,
                                    false, false, false));
  EXPECT_STREQ(name.Get(), "Mine");
  EXPECT_EQ(reader.Values(), writer.Values());
  EXPECT_STREQ(reader.PresetSlotName(0), "Mine");
  // The values are restored through the preset slot, so all four parameters are announced.
  EXPECT_EQ(reader.announced.size(), 4u);  // restored through the slot
}

TEST_F(PresetFile, LoadStartsFromTheKeyTableDefaults) {
  Write("t.qzs", kOnlyThreshold);
  TestPlugin plugin;
  plugin.SetValues({2.5, 2, -1, 7});
  WDL_String name, data;
  ASSERT_TRUE(preset_.LoadPresetXML(plugin, WDL_String(Path("t.qzs").c_str()), name,
                                    false, false, false, true, &data));
  // "GUI Scale" is outside the key table and keeps its value.
  EXPECT_EQ(plugin.Values(), (std::vector<double>{2.5, 0, -30, 2.0}));
  EXPECT_STREQ(name.Get(), "Loud");
  EXPECT_STREQ(data.Get(), "hello");
}

TEST_F(PresetFile, RefusedOrTestOnlyLoadsChangeNothing) {
  Write("t.qzs", kOnlyThreshold);
  std::string other = kOnlyThreshold;
  // The first "Kolvane2" in the text is the PluginName value.
  other.replace(other.find("Kolvane2"), 8, "Kolvane3");
  Write("other.qzs", other);
  std::string bad_child = kOnlyThreshold;
  // Inserts an Other element just before the closing Parameter tag, so Parameter holds a child
  // that is not Param.
  bad_child.replace(bad_child.find("</Parameter>"), 0, "<Other/>");
  Write("bad.qzs", bad_child);
  // A FIFO is not a regular file, and loading it must be refused.
  ASSERT_EQ(mkfifo(Path("fifo.qzs").c_str(), 0600), 0);

  struct Case {
    const char* file;
    bool test_only;
    bool accepted;
  } cases[] = {{"t.qzs", true, true},      {"other.qzs", false, false},
               {"bad.qzs", false, false},  {"missing.qzs", false, false},
               {"fifo.qzs", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    TestPlugin plugin;
    plugin.SetValues({2.5, 2, -1, 7});
    WDL_String name;
    EXPECT_EQ(preset_.LoadPresetXML(plugin, WDL_String(c.file[0] ? Path(c.file).c_str() : ""),
                                    name, false, c.test_only, false),
              c.accepted)
        << c.file;
    EXPECT_EQ(plugin.Values(), (std::vector<double>{2.5, 2, -1, 7})) << c.file;
    EXPECT_STREQ(plugin.PresetSlotName(0), "Init") << c.file;
  }
  // Another product's name is accepted once listed.
  const char* const names[] = {"Kolvane3", nullptr};
  // The list ends with a null pointer.
  preset_.accepted_names = names;
  TestPlugin plugin;
  WDL_String name;
  EXPECT_TRUE(preset_.LoadPresetXML(plugin, WDL_String(Path("other.qzs").c_str()), name,
                                    false, false, false));
}

TEST_F(PresetFile, ReadValuesLeavesTheParametersAlone) {
  Write("t.qzs", kOnlyThreshold);
  TestPlugin plugin;
  plugin.SetValues({2.5, 2, -1, 7});
  double values[4] = {9, 9, 9, 9};
  WDL_String name;
  ASSERT_TRUE(preset_.ReadPresetValues(plugin, WDL_String(Path("t.qzs").c_str()), values,
                                       name, false));
  // The array gets the key-table defaults plus the file's Threshold. Index 0, GUI Scale, is
  // outside the key table and keeps its 9.
  EXPECT_EQ(std::vector<double>(values, values + 4), (std::vector<double>{9, 0, -30, 2}));
  EXPECT_EQ(plugin.Values(), (std::vector<double>{2.5, 2, -1, 7}));

  iplug::PresetSlot record;
  ASSERT_TRUE(preset_.FillPresetRecordFromFile(plugin, &record,
                                               WDL_String(Path("t.qzs").c_str()), false));
  // Filling from a file marks the record initialized and copies the preset name.
  EXPECT_EQ(record.initialized, 1);
  EXPECT_STREQ(record.Name(), "Loud");
  iplug::PresetSlot untouched;
  EXPECT_FALSE(preset_.FillPresetRecordFromFile(plugin, &untouched,
                                                WDL_String(Path("none.qzs").c_str()), false));
  // A missing file leaves the record uninitialized.
  EXPECT_EQ(untouched.initialized, 0);
}

TEST_F(PresetFile, FailedSaveKeepsTheOldFile) {
  Write("keep.qzs", "old");
  TestPlugin plugin;
  // A save into a folder that does not exist fails.
  EXPECT_FALSE(preset_.SavePresetXML(plugin, WDL_String(Path("nofolder/x.qzs").c_str()),
                                     WDL_String("x")));
  if (geteuid() != 0) {  // root ignores folder permissions
    // A read-only folder makes the save fail, and the existing file must keep its old content.
    chmod(temp_.path().c_str(), 0500);
    EXPECT_FALSE(preset_.SavePresetXML(plugin, WDL_String(Path("keep.qzs").c_str()),
                                       WDL_String("x")));
    // Write access is restored, so the default preset save below can succeed and the folder can be
    // removed afterwards.
    chmod(temp_.path().c_str(), 0700);
  }
  EXPECT_EQ(Read(Path("keep.qzs")), "old");
  // Default preset: saved as "Init" and loaded back without announcing.
  ASSERT_TRUE(preset_.SaveDefaultPreset(plugin, WDL_String(temp_.path().c_str())));
  TestPlugin fresh;
  ASSERT_TRUE(preset_.LoadDefaultPreset(fresh, WDL_String(temp_.path().c_str())));
  EXPECT_STREQ(fresh.PresetSlotName(0), "Init");
  EXPECT_TRUE(fresh.announced.empty());
  EXPECT_FALSE(preset_.LoadDefaultPreset(fresh, WDL_String("")));
}

}  // namespace
