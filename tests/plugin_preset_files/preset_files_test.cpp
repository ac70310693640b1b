// Preset files on the real instance: "Save as default" and a new instance,
// loading a user preset, refused files, the user preset scan, failed saves,
// and a default preset that is not a regular file.
// The document rules themselves are tested on a small plug-in in
// tests/plugin_state/preset_file_test.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/editor_commands.h"
#include "plugin/kolvane2.h"
#include "plugin/param_keys.h"
#include "plugin/xml_bounds.h"
#include "tests/common/temp_dir.h"
#include "tests/plugin_handler/fake_editor.h"

namespace {

using kolvane_test::FakeGraphics;

int g_display_updates = 0;

intptr_t CountingHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterUpdateDisplay) ++g_display_updates;
  return 0;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// A preset file of this plug-in naming the given "Param" elements.
std::string PresetText(const std::string& preset_name, const std::string& params,
                       const std::string& plugin_name = "Kolvane2")
{
  return "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
         "<PluginVendor>Vexmoor</PluginVendor><PluginName>" + plugin_name +
         "</PluginName><PluginVersion>v2.0.16</PluginVersion>"
         "<Preset name=\"" + preset_name + "\"><Parameter>" + params +
         "</Parameter></Preset></PresetXMLTree>\n";
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

bool HasLeftoverTemporary(const std::string& folder)
{
  for (const std::string& name : FolderEntries(folder))
    if (name.rfind(".kolvane2-save-", 0) == 0) return true;
  return false;
}

class PresetFilesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_display_updates = 0;
  }
  void TearDown() override
  {
    if (plugin) plugin->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
    plugin.reset();
    ASSERT_TRUE(data.Remove());
  }

  std::unique_ptr<Kolvane2> NewInstance()
  {
    std::unique_ptr<Kolvane2> instance(CreatePluginInstance(&CountingHost));
    if (instance) instance->Dispatch(vst2::effOpen, 0, 0, nullptr, 0.0f);  // the opening pass
    return instance;
  }

  // A new instance with the editor open on `ui`; the preset commands need it.
  void StartWithEditor()
  {
    plugin = NewInstance();
    ASSERT_TRUE(plugin);
    iplug::GraphicsWindowOps ops;
    ops.open_window = [](iplug::igraphics::IGraphics*, void*) { return true; };
    ops.destroy = [](iplug::igraphics::IGraphics*) {};  // the test owns the context
    ops.send_value = [](iplug::igraphics::IGraphics*, int, double, bool) {};
    iplug::SetGraphicsWindowOps(ops);
    plugin->EditorFactory = [this]() -> iplug::igraphics::IGraphics* { return &ui; };
    plugin->EditorLayout = [this](iplug::igraphics::IGraphics*) { plugin->controls_built = true; };
    ASSERT_EQ(plugin->Dispatch(vst2::effEditOpen, 0, 0, &ui, 0.0f), 1);
  }

  // What the framework does for an editor gesture.
  void Change(int index, double value)
  {
    plugin->ParameterAt(index)->SetCurrentValue(value);
    plugin->HandleParamOrCommand(index, iplug::kSourceEditor, -1);
  }
  void Command(int id, const std::string& chosen_path = std::string())
  {
    ui.preset_menu.path.Set(chosen_path.c_str());
    plugin->HandleParamOrCommand(id, iplug::kSourceEditor, -1);
  }

  std::vector<double> Values() const
  {
    std::vector<double> values;
    for (int i = 0; i < plugin->ParameterCount(); ++i)
      values.push_back(plugin->ParameterAt(i)->CurrentValue());
    return values;
  }
  std::vector<double> Caches() const
  {
    std::vector<double> caches;
    for (int i = 0; i < plugin->ParameterCount(); ++i) caches.push_back(plugin->CacheValue(i));
    return caches;
  }
  std::string SlotName() const { return plugin->PresetSlotName(plugin->ActivePresetSlotIndex()); }

  // Every host parameter away from its default, to values a document keeps
  // exactly: a range end for stepped parameters, three decimals otherwise.
  void MoveEveryParameterOffItsDefault()
  {
    for (int i = 0; i < plugin->ParameterCount(); ++i) {
      const iplug::IParam& p = *plugin->ParameterAt(i);
      double v;
      if (p.IsStepped()) {
        v = p.DefaultValue() != p.Maximum() ? p.Maximum() : p.Minimum();
      } else {
        v = std::round((p.Minimum() + 0.375 * (p.Maximum() - p.Minimum())) * 1000.0) / 1000.0;
        if (v == p.DefaultValue())
          v = std::round((p.Minimum() + 0.625 * (p.Maximum() - p.Minimum())) * 1000.0) / 1000.0;
      }
      ASSERT_NE(v, p.DefaultValue()) << p.NameText();
      Change(i, v);
    }
  }

  kolvane_test::TempDataHome data{"kolvane_presetfiles"};
  const std::string data_home = data.root(), data_folder = data.DataFolder(),
                    vst2_folder = data_folder + "/VST2";
  std::unique_ptr<Kolvane2> plugin;
  FakeGraphics ui;
};

TEST_F(PresetFilesTest, SaveAsDefaultComesBackInEveryNewInstanceUnderTheNameInit)
{
  StartWithEditor();
  MoveEveryParameterOffItsDefault();
  const std::vector<double> saved = Values();
  Command(kCmdSaveDefaultPreset);
  ASSERT_NE(ReadFile(vst2_folder + "/default.qzs").find("<Preset name=\"Init\">"),
            std::string::npos);

  std::unique_ptr<Kolvane2> fresh = NewInstance();
  ASSERT_TRUE(fresh);
  for (int i = 0; i < fresh->ParameterCount(); ++i)
    EXPECT_EQ(fresh->ParameterAt(i)->CurrentValue(), saved[i]) << fresh->ParameterAt(i)->NameText();
  EXPECT_EQ(fresh->gui_scale, saved[kgui_scale]);  // the editor's first size
  EXPECT_EQ(fresh->tooltips, static_cast<int>(saved[ktooltips]));
  EXPECT_EQ(fresh->threshold_db, saved[kThreshold_db]);  // reached the handler at open
  EXPECT_STREQ(fresh->PresetSlotName(0), "Init");
  char program_name[64] = {};
  fresh->Dispatch(vst2::effGetProgramName, 0, 0, program_name, 0.0f);
  EXPECT_STREQ(program_name, "Init");
}

TEST_F(PresetFilesTest, LoadingAFileStartsFromTheKeyDefaultsAndTellsTheHostOnce)
{
  StartWithEditor();
  MoveEveryParameterOffItsDefault();
  const double gui_scale = plugin->ParameterAt(kgui_scale)->CurrentValue();
  const std::string path = data_home + "/only threshold.qzs";
  WriteFile(path, PresetText("Loud", "<Param name=\"Threshold\" val=\"-30\"/>"));
  g_display_updates = 0;

  Command(kCmdLoadPresetFile, path);

  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -30.0);
  EXPECT_EQ(plugin->threshold_db, -30.0);               // passed the handler
  EXPECT_EQ(plugin->engine->core.threshold_db, -30.0);  // and reached the engine
  for (const ParamKey* key = kParamKeys; key->index >= 0; ++key) {
    if (key->index == kThreshold_db) continue;
    const iplug::IParam& p = *plugin->ParameterAt(key->index);
    EXPECT_EQ(p.CurrentValue(), p.DefaultValue()) << p.NameText();
    EXPECT_EQ(plugin->CacheValue(key->index), p.DefaultValue()) << p.NameText();
  }
  EXPECT_EQ(plugin->ParameterAt(kgui_scale)->CurrentValue(), gui_scale);
  EXPECT_EQ(plugin->gui_scale, gui_scale);
  EXPECT_EQ(SlotName(), "Loud");
  EXPECT_EQ(g_display_updates, 1);
}

TEST_F(PresetFilesTest, ARefusedFileChangesNothingNotEvenTheDefaults)
{
  StartWithEditor();
  MoveEveryParameterOffItsDefault();
  const std::string threshold = "<Param name=\"Threshold\" val=\"-30\"/>";
  std::string oversized = PresetText("Big", threshold);
  oversized.insert(oversized.find("<PresetXMLTree"),
                   "<!--" + std::string(kMaxDocumentBytes + 1 - oversized.size() - 7, ' ') +
                       "-->");
  ASSERT_EQ(oversized.size(), kMaxDocumentBytes + 1);
  struct Case {
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"other.qzs", PresetText("Other", threshold, "Kolvane3")},
      {"child.qzs", PresetText("Child", threshold + "<Value name=\"Ratio\" val=\"4\"/>")},
      {"noversion.qzs", [&] {
         std::string t = PresetText("NoVersion", threshold);
         return t.erase(t.find("<PluginVersion>"), std::string("<PluginVersion>v2.0.16</PluginVersion>").size());
       }()},
      {"id.qzs", [&] {
         std::string t = PresetText("Id", threshold);
         return t.replace(t.find("<Preset "), 8, "<Preset id=\"1\" ");
       }()},
      {"empty.qzs", PresetText("Empty", "")},
      {"notxml.qzs", "Threshold = -30\n"},
      {"big.qzs", oversized},
  };
  for (const Case& c : cases) WriteFile(data_home + "/" + c.file, c.text);
  ASSERT_EQ(mkdir((data_home + "/folder.qzs").c_str(), 0700), 0);

  const std::vector<double> values = Values(), caches = Caches();
  const std::string slot = SlotName();
  g_display_updates = 0;
  std::vector<std::string> files;
  for (const Case& c : cases) files.push_back(c.file);
  for (const char* extra : {"folder.qzs", "missing.qzs"}) files.push_back(extra);
  for (const std::string& file : files) {
    Command(kCmdLoadPresetFile, data_home + "/" + file);
    EXPECT_EQ(Values(), values) << file;
    EXPECT_EQ(Caches(), caches) << file;
    EXPECT_EQ(SlotName(), slot) << file;
    EXPECT_EQ(g_display_updates, 0) << file;
  }
}

TEST_F(PresetFilesTest, ScanListsAcceptedFilesInByteOrderUnderTheirInsideNames)
{
  StartWithEditor();
  const std::string ok = "<Param name=\"Threshold\" val=\"-12\"/>";
  WriteFile(data_folder + "/a.qzs",
            PresetText("Alpha", ok + "<Param name=\"OS Mode\" val=\"2.7\"/>"));
  WriteFile(data_folder + "/b.qzs.bak", PresetText("Beta", ok));
  WriteFile(data_folder + "/Z.qzs", PresetText("Zed", ok));  // upper case sorts first
  WriteFile(data_folder + "/c.txt", PresetText("Text", ok));
  WriteFile(data_folder + "/e.qzs", PresetText("Other", ok, "Kolvane3"));
  WriteFile(data_folder + "/g.qzs", "<PresetXMLTree>");
  ASSERT_EQ(mkdir((data_folder + "/d.qzs").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((data_folder + "/f.qzs").c_str(), 0600), 0);
  const std::vector<double> values = Values();

  Command(kCmdScanUserPresets);

  std::vector<std::string> names;
  for (int i = 0; i < plugin->presets.user.GetSize(); ++i) {
    EXPECT_EQ(plugin->presets.user.Get(i)->initialized, 1);
    names.push_back(plugin->presets.user.Get(i)->Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Alpha", "Beta"}));
  EXPECT_EQ(Values(), values);  // a scan only reads

  // The record holds the file's value as written; applying it steps it.
  const iplug::PresetSlot* alpha = plugin->presets.user.Get(1);
  const std::string document(reinterpret_cast<const char*>(alpha->state.Bytes()),
                             static_cast<size_t>(alpha->state.ByteCount()));
  EXPECT_NE(document.find("<Param name=\"OS Mode\" val=\"2.700000\" />"), std::string::npos);
  plugin->CopyPresetToSlot(alpha, 0);
  plugin->presets.restrict_to_keys = true;
  EXPECT_TRUE(plugin->LoadPresetSlot(0));
  plugin->presets.restrict_to_keys = false;
  EXPECT_EQ(plugin->ParameterAt(kos_mode)->CurrentValue(), 3.0);
  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -12.0);
}

TEST_F(PresetFilesTest, AUserRecordIsMadeOnlyFromAReadableAcceptedFile)
{
  StartWithEditor();
  const std::string path = data_folder + "/a.qzs";
  WriteFile(path, PresetText("Alpha", "<Param name=\"Threshold\" val=\"-12\"/>"));
  iplug::PresetSlot record;
  EXPECT_FALSE(plugin->FillPresetRecordFromFile(*plugin, nullptr, WDL_String(path.c_str()), false));
  EXPECT_TRUE(plugin->FillPresetRecordFromFile(*plugin, &record, WDL_String(path.c_str()), false));
  EXPECT_STREQ(record.Name(), "Alpha");

  // Gone (or broken) between the scan's test load and the record: no record.
  iplug::PresetSlot untouched;
  for (const std::string& text : {std::string(), PresetText("Beta", "<Other/>")}) {
    if (text.empty()) unlink(path.c_str()); else WriteFile(path, text);
    EXPECT_FALSE(plugin->FillPresetRecordFromFile(*plugin, &untouched, WDL_String(path.c_str()), false));
    EXPECT_EQ(untouched.initialized, 0);
    EXPECT_STREQ(untouched.Name(), "empty");
    EXPECT_EQ(untouched.state.ByteCount(), 0);
  }
}

// The file-size limit makes every write past a few bytes fail, for root too:
// the save must notice it at the write, the flush or the close.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(PresetFilesTest, AFailedSaveKeepsTheOldFile)
{
  StartWithEditor();
  const std::string user_path = data_folder + "/mine.qzs";
  Change(kThreshold_db, -10.0);
  Command(kCmdSaveDefaultPreset);
  Command(kCmdSavePresetFile, user_path);
  const std::string old_default = ReadFile(vst2_folder + "/default.qzs");
  const std::string old_user = ReadFile(user_path);
  ASSERT_NE(old_default.find("val=\"-10.000000\""), std::string::npos);
  ASSERT_NE(old_user.find("val=\"-10.000000\""), std::string::npos);

  Change(kThreshold_db, -40.0);
  {
    FileSizeLimit full_disk(64);
    EXPECT_FALSE(plugin->SaveDefaultPreset(*plugin, WDL_String(vst2_folder.c_str())));
    EXPECT_FALSE(plugin->SavePresetXML(*plugin, WDL_String(user_path.c_str()), WDL_String("x")));
    Command(kCmdSaveDefaultPreset);
    Command(kCmdSavePresetFile, user_path);
  }
  EXPECT_EQ(ReadFile(vst2_folder + "/default.qzs"), old_default);
  EXPECT_EQ(ReadFile(user_path), old_user);
  EXPECT_FALSE(HasLeftoverTemporary(vst2_folder));
  EXPECT_FALSE(HasLeftoverTemporary(data_folder));

  // A folder in the way of the file, and a folder path through a file.
  ASSERT_EQ(mkdir((data_folder + "/taken.qzs").c_str(), 0700), 0);
  WriteFile(data_folder + "/taken.qzs/inside", "keep");
  EXPECT_FALSE(plugin->SavePresetXML(*plugin, WDL_String((data_folder + "/taken.qzs").c_str()),
                                     WDL_String("x")));
  EXPECT_EQ(ReadFile(data_folder + "/taken.qzs/inside"), "keep");
  EXPECT_FALSE(plugin->SaveDefaultPreset(*plugin, WDL_String(user_path.c_str())));
  EXPECT_EQ(ReadFile(user_path), old_user);
  EXPECT_FALSE(HasLeftoverTemporary(data_folder));

  // Permissions stop everyone but root.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(user_path.c_str(), 0444), 0);
    EXPECT_FALSE(plugin->SavePresetXML(*plugin, WDL_String(user_path.c_str()), WDL_String("x")));
    ASSERT_EQ(chmod(vst2_folder.c_str(), 0500), 0);
    EXPECT_FALSE(plugin->SaveDefaultPreset(*plugin, WDL_String(vst2_folder.c_str())));
    ASSERT_EQ(chmod(vst2_folder.c_str(), 0700), 0);
    EXPECT_EQ(ReadFile(user_path), old_user);
    EXPECT_EQ(ReadFile(vst2_folder + "/default.qzs"), old_default);
  }
}

TEST_F(PresetFilesTest, ASavedPresetKeepsItsLinkAndPermissions)
{
  StartWithEditor();
  const std::string real = data_home + "/real.qzs", link = data_folder + "/link.qzs";
  WriteFile(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  Change(kThreshold_db, -25.0);
  Command(kCmdSavePresetFile, link);
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_NE(ReadFile(real).find("<Preset name=\"link\">"), std::string::npos);
  EXPECT_FALSE(HasLeftoverTemporary(data_home));
}

TEST_F(PresetFilesTest, AFifoNamedDefaultDoesNotBlockCreation)
{
  ASSERT_TRUE(std::filesystem::create_directories(vst2_folder));
  const std::string fifo = vst2_folder + "/default.qzs";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  auto created = std::async(std::launch::async, [] { return CreatePluginInstance(&CountingHost); });
  if (created.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Free the blocked reader before failing, so the test ends.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    created.wait();
    delete created.get();
    FAIL() << "creation blocked on the FIFO";
  }
  plugin.reset(created.get());
  ASSERT_TRUE(plugin);
  for (int i = 0; i < plugin->ParameterCount(); ++i)
    EXPECT_EQ(plugin->ParameterAt(i)->CurrentValue(), plugin->ParameterAt(i)->DefaultValue());
  EXPECT_STREQ(plugin->PresetSlotName(0), "Init");
}

} // namespace
