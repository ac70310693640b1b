// The editor commands and the hand-off of editor work to the UI thread,
// against a stand-in graphics context.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "plugin/editor_commands.h"
#include "tests/plugin_handler/fake_editor.h"

namespace kolvane_test {
namespace {

// Exercises the plugin's editor commands and the way parameter changes reach the editor through
// idle work, using FakeGraphics from the shared fake-editor header. CommandTest adds a fake editor
// to PluginTest, and Open attaches it. TearDown closes the editor before the base cleanup runs.
// Commands run through plugin->Command and parameter changes through Change. Results are read from
// plugin fields, the engine core, the host log and the fake's recorded calls. Many tests first run
// a command with no editor to check that it does nothing or only part of its work, then open the
// editor and repeat.
class CommandTest : public PluginTest {
protected:
  void TearDown() override
  {
    CloseEditor(*plugin);
    PluginTest::TearDown();
  }
  void Open() { ASSERT_TRUE(OpenEditor(*plugin, ui)); }

  FakeGraphics ui;
};

// --- "Set makeup gain" -------------------------------------------------------

class MakeupGainTest : public CommandTest {
protected:
  // MakeUpGain at start_db, an output peak of peak (linear) since the last
  // reset, then the command; returns the new MakeUpGain.
  double Press(double start_db, double peak, bool shift)
  {
    plugin->Change(kMakeupgain_db, start_db);
    plugin->engine->core.out_meter.hold_a = peak;
    // The Shift state is read from the modifiers of the fake makeup button.
    ui.makeup_button.mods.S = shift;
    plugin->Command(kCmdSetMakeupGain);
    // After every press, the cached field and the parameter must agree.
    EXPECT_EQ(plugin->makeupgain_db, plugin->ParameterAt(kMakeupgain_db)->CurrentValue());
    return plugin->makeupgain_db;
  }
};

TEST_F(MakeupGainTest, MatchesTheOutputPeakRoundedToATenthOfADecibel)
{
  Open();
  const double minus_6_04_db = std::pow(10.0, -6.04 / 20.0);
  struct Row {
    double start_db, peak;
    bool shift;
    double expected_db;
  };
  // The new gain is start_db minus the peak in dB, rounded to a tenth. -6.04 dB reads -6.0, so 2.0
  // becomes 8.0, or 7.9 with Shift. Results are limited to -24..+24: 20 + 12 = 32 gives 24, and
  // -20 - 40 = -60 gives -24. A zero peak, or one at 6.309e-8, counts as nothing measured.
  const Row table[] = {
      {2.0, minus_6_04_db, false, 8.0},   // the peak reads -6.0
      {2.0, minus_6_04_db, true, 7.9},    // Shift leaves 0.1 dB of headroom
      {2.0, -minus_6_04_db, false, 8.0},  // the magnitude counts
      {0.0, std::pow(10.0, 3.0 / 20.0), false, -3.0},
      {20.0, std::pow(10.0, -12.0 / 20.0), false, 24.0},  // clamped to the range
      {-20.0, 100.0, false, -24.0},
      // Nothing measured since the reset: the gain stays as it was.
      {2.0, 0.0, false, 2.0},
      {2.0, 6.309e-8, true, 2.0},
  };
  for (const Row& row : table)
    EXPECT_NEAR(Press(row.start_db, row.peak, row.shift), row.expected_db, 1e-9)
        << row.start_db << " dB, peak " << row.peak << (row.shift ? ", Shift" : "");
}

TEST_F(MakeupGainTest, PushesResetsAndRefreshesTheTransferGraphOnly)
{
  Open();
  plugin->Change(kMakeupgain_db, 2.0);
  double threshold_db;
  // Graph requests left by the Change are taken first, so the checks below see only what the
  // command requests.
  plugin->editor_requests.TakeTransferGraph(threshold_db);
  plugin->editor_requests.TakeResponseGraph();
  plugin->engine->core.out_meter.hold_a = 0.5;
  plugin->hist_out->Add(0.5);
  plugin->Command(kCmdSetMakeupGain);

  EXPECT_EQ(plugin->engine->core.makeup_db, plugin->makeupgain_db);  // pushed
  // The command resets the output meter hold and the output histogram, so the next press measures
  // a fresh peak.
  EXPECT_EQ(plugin->engine->core.out_meter.Hold(), 0.0);
  EXPECT_EQ(plugin->hist_out->Peak(), 0.0);
  EXPECT_TRUE(plugin->editor_requests.TakeTransferGraph(threshold_db));
  EXPECT_FALSE(plugin->editor_requests.TakeResponseGraph());
  // The host and the editor hear of the new value; the handler is not re-entered.
  EXPECT_EQ(Log().automate_index, kMakeupgain_db);
  // Exactly one value reaches the editor, in plain units rather than normalized.
  ASSERT_EQ(ui.sent.size(), 1u);
  EXPECT_EQ(ui.sent[0].index, kMakeupgain_db);
  EXPECT_NEAR(ui.sent[0].value, plugin->makeupgain_db, 1e-12);
  EXPECT_FALSE(ui.sent[0].normalized);
}

TEST_F(MakeupGainTest, LeavesTheGainWithAutoMakeUpOrWithoutTheButton)
{
  plugin->engine->core.out_meter.hold_a = 0.5;
  EXPECT_EQ(Press(2.0, 0.5, false), 2.0);  // no editor: only push and reset
  EXPECT_EQ(plugin->engine->core.out_meter.Hold(), 0.0);

  Open();
  // The editor is open, but with no makeup button to read modifiers from, the gain is kept.
  ui.has_makeup_button = false;
  EXPECT_EQ(Press(2.0, 0.5, false), 2.0);

  ui.has_makeup_button = true;
  plugin->Change(kAutoMakeupgain, 1.0);
  // ratio_max = -1 is a marker that the final check reads back after the command. It is set again
  // after Press because the Change inside Press can alter it.
  plugin->engine->core.ratio_max = -1.0;
  EXPECT_EQ(Press(2.0, 0.5, false), 2.0);
  plugin->engine->core.ratio_max = -1.0;
  plugin->Command(kCmdSetMakeupGain);
  EXPECT_EQ(plugin->engine->core.ratio_max, -1.0);  // not even a push
}

// --- GUI scale ---------------------------------------------------------------

TEST_F(CommandTest, FixedGuiScaleEntriesMatchTheirTexts)
{
  const double expected[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
  // Entries 0 to 10 step by 0.25 from 0.5. Any other entry falls back to 1.0.
  for (int entry = 0; entry <= 10; ++entry)
    EXPECT_EQ(plugin->FixedGUIScaleValue(entry), expected[entry]) << entry;
  EXPECT_EQ(plugin->FixedGUIScaleValue(-1), 1.0);
  EXPECT_EQ(plugin->FixedGUIScaleValue(11), 1.0);
}

TEST_F(CommandTest, ScaleCommandsSetParameterCacheAndResize)
{
  // The fixed-scale parameter is stored among the extra parameters, indexed from first_extra_id.
  iplug::IParam* fixed = plugin->extra_params.Get(kfixed_gui_scale - plugin->first_extra_id);
  ASSERT_NE(fixed, nullptr);
  struct Row {
    int command;
    double fixed_entry;
    double expected_scale;
  };
  const Row table[] = {
      {kCmdMinGuiScale, 0, 0.5},    {kCmdResetGuiScale, 0, 1.0},  {kfixed_gui_scale, 0, 0.5},
      {kfixed_gui_scale, 10, 3.0},  {kfixed_gui_scale, 4, 1.5},   {kCmdResetGuiScale, 0, 1.0},
  };
  for (const Row& row : table) {
    fixed->SetCurrentValue(row.fixed_entry);
    // The flag is cleared before each command, so the check shows that every scale command itself
    // requests a resize.
    plugin->resize_pending = false;
    plugin->Command(row.command);
    EXPECT_EQ(plugin->gui_scale, row.expected_scale) << row.command;
    EXPECT_NEAR(plugin->ParameterAt(kgui_scale)->CurrentValue(), row.expected_scale, 1e-12);
    EXPECT_TRUE(plugin->resize_pending) << row.command;
  }
}

TEST_F(CommandTest, SyncTakesTheEditorsScaleAsTheParameterStoredIt)
{
  plugin->Command(kCmdSyncGuiScale);  // no editor: nothing
  EXPECT_EQ(plugin->ParameterAt(kgui_scale)->CurrentValue(), 1.0);

  Open();
  ui.draw_scale = 1.25f;
  plugin->Command(kCmdSyncGuiScale);
  EXPECT_EQ(plugin->gui_scale, 1.25);
  EXPECT_EQ(plugin->ParameterAt(kgui_scale)->CurrentValue(), 1.25);
  EXPECT_FALSE(plugin->resize_pending);  // the editor already has it

  // 7.0 is clamped to the parameter's maximum of 3.0. Because that differs from the editor's
  // scale, the value is sent back to the editor.
  ui.draw_scale = 7.0f;  // beyond the parameter's range
  ui.sent.clear();
  plugin->Command(kCmdSyncGuiScale);
  EXPECT_EQ(plugin->gui_scale, 3.0);
  ASSERT_EQ(ui.sent.size(), 1u);
  EXPECT_EQ(ui.sent[0].index, kgui_scale);
  EXPECT_EQ(ui.sent[0].value, 3.0);
}

TEST_F(CommandTest, SetParameterFromPluginIgnoresBadIndicesAndDoesNotReenter)
{
  plugin->SetParameterFromPlugin(kThreshold_db, -10.0);
  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -10.0);
  EXPECT_EQ(plugin->threshold_db, 0.0);  // the handler did not run
  EXPECT_EQ(Log().automate_index, kThreshold_db);

  // A NaN value and indices outside 0..kNumParams-1 are ignored, leaving the earlier -10.0.
  plugin->SetParameterFromPlugin(kThreshold_db, NAN);
  plugin->SetParameterFromPlugin(kNumParams, 1.0);
  plugin->SetParameterFromPlugin(-1, 1.0);
  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -10.0);
  plugin->SetParameterFromPlugin(kos_mode, 2.4);  // stepped: snapped to 2
  EXPECT_EQ(plugin->ParameterAt(kos_mode)->CurrentValue(), 2.0);
}

// --- meters, about box, version check ----------------------------------------

TEST_F(CommandTest, MeterResetCommandsResetEveryMeterAndBothHistograms)
{
  // Every reset command in the range from input to output resets all four meters and both
  // histograms. Levels go to 0, and the gain meter goes to 1.0.
  for (int id = kCmdResetMetersInput; id <= kCmdResetMetersOutput; ++id) {
    kolvane::CLCore& core = plugin->engine->core;
    core.in_meter.hold_a = 0.5;
    core.in_meter.bar_a = 0.5;
    core.det_meter.hold_a = 0.5;
    core.out_meter.bar_a = 0.5;
    core.gain_meter.hold_a = 0.5;
    core.gain_meter.bar_a = 0.5;
    plugin->hist_in->Add(0.1);
    plugin->hist_out->Add(0.1);
    plugin->Command(id);
    EXPECT_EQ(core.in_meter.Hold() + core.in_meter.Bar() + core.det_meter.Hold() +
                  core.out_meter.Bar(),
              0.0)
        << id;
    EXPECT_EQ(core.gain_meter.Hold(), 1.0) << id;  // no gain reduction
    EXPECT_EQ(core.gain_meter.Bar(), 1.0) << id;
    EXPECT_EQ(plugin->hist_in->Peak() + plugin->hist_out->Peak(), 0.0) << id;
  }
}

TEST_F(CommandTest, AboutAndVersionCheckAreRequestedOnlyWithTheEditor)
{
  plugin->Command(kCmdShowAbout);
  plugin->Command(kCmdCheckUpdate);
  EXPECT_FALSE(plugin->about_requested);
  EXPECT_FALSE(plugin->update_requested);

  Open();
  ui.ready = false;  // the window is not realised yet
  plugin->Command(kCmdShowAbout);
  EXPECT_FALSE(plugin->about_requested);
  ui.ready = true;
  plugin->Command(kCmdShowAbout);
  plugin->Command(kCmdCheckUpdate);
  EXPECT_TRUE(plugin->about_requested);
  EXPECT_TRUE(plugin->update_requested);
}

// --- preset files ---------------------------------------------------------------

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(CommandTest, SaveNamesThePresetAfterTheFileAndLoadBringsItBack)
{
  Open();
  const std::string path = data_home + "/My Bass.qzs";
  plugin->Change(kThreshold_db, -30.0);
  ui.preset_menu.path.Set(path.c_str());
  // The preset is named after the file name without folder or extension, so My Bass.qzs saves as
  // My Bass.
  plugin->Command(kCmdSavePresetFile);
  EXPECT_NE(ReadFile(path).find("<Preset name=\"My Bass\">"), std::string::npos);

  plugin->Change(kThreshold_db, -5.0);
  // Loading uses the path the fake preset menu still holds, which is the file just saved.
  plugin->Command(kCmdLoadPresetFile);
  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -30.0);
  EXPECT_EQ(plugin->threshold_db, -30.0);  // the restore passed the handler
}

TEST_F(CommandTest, FileCommandsNeedTheEditorAndAPath)
{
  const std::string path = data_home + "/x.qzs";
  plugin->Command(kCmdSavePresetFile);  // no editor
  Open();
  plugin->Command(kCmdSavePresetFile);  // empty path: a cancelled dialog
  plugin->Command(kCmdLoadPresetFile);
  ui.has_preset_menu = false;
  ui.preset_menu.path.Set(path.c_str());
  plugin->Command(kCmdSavePresetFile);  // no menu to ask
  // F_OK tests only existence: none of the attempts, including the one with a path but no menu,
  // created the file.
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // nothing was written
}

TEST_F(CommandTest, ScanRebuildsTheUserListFromScratch)
{
  plugin->presets.user.Add(new iplug::PresetSlot());
  plugin->Command(kCmdScanUserPresets);  // no editor: nothing
  EXPECT_EQ(plugin->presets.user.GetSize(), 1);
  Open();
  // Opening the editor lets the scan run. It clears the list before filling it, so the added slot
  // does not survive.
  plugin->Command(kCmdScanUserPresets);
  EXPECT_EQ(plugin->presets.user.GetSize(), 0);
}

// --- the hand-off to the UI thread ----------------------------------------------

TEST_F(CommandTest, IdleWorkHandsGraphAndTooltipRequestsToTheEditor)
{
  Open();
  plugin->Change(kThreshold_db, -30.0);
  plugin->Change(ktooltips, 0.0);
  EXPECT_EQ(ui.transfer.recomputes, 0);  // nothing reaches the editor from the handler
  EXPECT_TRUE(ui.tooltip_calls.empty());

  // The tick recomputes the transfer graph once at the new threshold, marks it dirty once and
  // passes the tooltip setting. A threshold change leaves the response graph alone.
  plugin->EditorIdleTick();
  EXPECT_EQ(ui.transfer.recomputes, 1);
  EXPECT_EQ(ui.transfer.marker_db, -30.0);
  EXPECT_EQ(ui.transfer.dirty_marks, 1);
  EXPECT_TRUE(ui.transfer.last_notify);
  EXPECT_EQ(ui.transfer.last_slot, -1);
  EXPECT_EQ(ui.response.recomputes, 0);
  EXPECT_EQ(ui.tooltip_calls, std::vector<bool>{false});

  plugin->Change(kAttack_ms, 3.0);  // shapes both graphs
  plugin->EditorIdleTick();
  EXPECT_EQ(ui.transfer.recomputes, 2);
  EXPECT_EQ(ui.response.recomputes, 1);
  EXPECT_EQ(ui.response.dirty_marks, 1);

  plugin->EditorIdleTick();  // served once
  EXPECT_EQ(ui.transfer.recomputes, 2);
}

TEST_F(CommandTest, RequestsWaitWhileTheControlsDoNotExist)
{
  plugin->Change(kRatio, 4.0);  // editor closed
  Open();
  plugin->controls_built = false;
  // With controls_built false the request is kept, not dropped, and it is served on the first tick
  // after the flag is set.
  plugin->EditorIdleTick();
  EXPECT_EQ(ui.transfer.recomputes, 0);
  plugin->controls_built = true;
  plugin->EditorIdleTick();
  EXPECT_EQ(ui.transfer.recomputes, 1);

  CloseEditor(*plugin);
  // Closing the editor clears controls_built, so a change made while it is closed finds nothing to
  // serve into.
  EXPECT_FALSE(plugin->controls_built);
  plugin->Change(kRatio, 5.0);
  plugin->EditorIdleTick();  // nothing to serve into
  EXPECT_EQ(ui.transfer.recomputes, 1);
}

} // namespace
} // namespace kolvane_test
