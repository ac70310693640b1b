// The editor commands the controls send (id, source and offset), the push
// button's modifiers, the meter reset areas under lamps and readouts, the
// update icon and the corner grip.

#include <cmath>
#include <functional>

#include "tests/editor_controls/editor_fixture.h"

namespace kolvane_test {
namespace {

// IMouseMod(true) is the left button; in kShiftLeft the third flag is the one read back as S.
const IMouseMod kLeft(true);
const IMouseMod kShiftLeft(true, false, true);

// Keeps the commands' ids in call order, so a comparison checks order and count as well as
// membership.
std::vector<int> Ids(const std::vector<HandlerCall>& calls) {
  std::vector<int> ids;
  for (const HandlerCall& call : calls) ids.push_back(call.index);
  return ids;
}

TEST_F(EditorTest, EveryCommandGoesToTheHandlerFromTheEditorWithoutOffset) {
  dialogs.answers = {"", ""};  // both file dialogs cancelled
  Open();
  const IRECT name = Rect(L::kPresetNameRect);
  const IRECT menu_button = Rect(L::kPluginMenuRect);
  // The path indexes the plug-in menu and then any submenu; {15, 4} picks item 4 of the submenu at
  // position 15. Idle runs the work the choice queues before the commands are checked.
  auto plugin_menu_item = [&](std::vector<int> path) {
    Click(menu_button.MW(), menu_button.MH());
    ASSERT_TRUE(ui->ChooseMenuItem(path));
    Idle();
  };
  auto preset_menu_item = [&](int position) {
    Click(name.MW(), name.MH());
    ASSERT_TRUE(ui->ChooseMenuItem({position}));
    Idle();
  };
  // Clicks the centre of a layout rectangle.
  auto click_at = [&](const L::Rect& r) { Click(r.MW(), r.MH()); };

  // Opening the preset menu sends kCmdScanUserPresets, so every preset-menu row lists it before
  // the chosen item's command. The plain name-box row dismisses the menu and records only the
  // scan. A double click on Set makeup gain sends the command twice, while the clip lamp over the
  // meter sends nothing.
  struct Row {
    const char* gesture;
    std::function<void()> act;
    std::vector<int> ids;
  } rows[] = {
      {"plug-in menu: About", [&] { plugin_menu_item({2}); }, {kCmdShowAbout}},
      {"plug-in menu: Check for update", [&] { plugin_menu_item({6}); }, {kCmdCheckUpdate}},
      {"update icon", [&] { click_at(L::kUpdateIconRect); }, {kCmdCheckUpdate}},
      {"update icon, double click", [&] { DoubleClick(CX(L::kUpdateIconRect), CY(L::kUpdateIconRect)); },
       {kCmdCheckUpdate}},
      {"preset name box", [&] { Click(name.MW(), name.MH()); ui->DismissMenu(); }, {kCmdScanUserPresets}},
      {"preset menu: Load preset", [&] { preset_menu_item(2); }, {kCmdScanUserPresets, kCmdLoadPresetFile}},
      {"preset menu: Save preset", [&] { preset_menu_item(5); }, {kCmdScanUserPresets, kCmdSavePresetFile}},
      {"preset menu: Save as default", [&] { preset_menu_item(6); },
       {kCmdScanUserPresets, kCmdSaveDefaultPreset}},
      {"grip, double click", [&] { DoubleClick(660.f, 458.f); }, {kCmdResetGuiScale}},
      {"plug-in menu: Reset GUI scale", [&] { plugin_menu_item({12}); }, {kCmdResetGuiScale}},
      // The idle work resizes; the grip then syncs the parameter with the new scale.
      {"plug-in menu: Set min GUI scale", [&] { plugin_menu_item({13}); }, {kCmdMinGuiScale, kCmdSyncGuiScale}},
      {"\"Set makeup gain\"", [&] { click_at(L::kSetMakeupButtonRect); }, {kCmdSetMakeupGain}},
      {"\"Set makeup gain\", double click",
       [&] { DoubleClick(CX(L::kSetMakeupButtonRect), CY(L::kSetMakeupButtonRect)); },
       {kCmdSetMakeupGain, kCmdSetMakeupGain}},
      {"input meter", [&] { Click(CX(L::kInMeterRect), 300.f); }, {kCmdResetMetersInput}},
      {"detector meter", [&] { Click(CX(L::kDetMeterRect), 300.f); }, {kCmdResetMetersDetector}},
      {"gain-reduction meter", [&] { Click(CX(L::kGrMeterRect), 300.f); }, {kCmdResetMetersGain}},
      {"output meter", [&] { Click(CX(L::kOutMeterRect), 300.f); }, {kCmdResetMetersOutput}},
      {"meter with Shift", [&] { Click(CX(L::kInMeterRect), 300.f, kShiftLeft); }, {kCmdResetMetersInput}},
      {"meter, double click", [&] { DoubleClick(CX(L::kInMeterRect), 300.f); }, {kCmdResetMetersInput}},
      {"peak readout over the meter", [&] { click_at(L::kInPeakRect); }, {kCmdResetMetersInput}},
      {"clip lamp over the meter", [&] { click_at(L::kInClipRect); }, {}},
      {"plug-in menu: Fixed GUI Scale 150%", [&] { plugin_menu_item({15, 4}); },
       {kfixed_gui_scale, kCmdSyncGuiScale}},
  };
  for (const Row& row : rows) {
    // Clears the calls for each row, so each row's list holds only the commands that row's gesture
    // caused.
    plugin->calls.clear();
    row.act();
    const std::vector<HandlerCall> commands = plugin->Commands();
    EXPECT_EQ(Ids(commands), row.ids) << row.gesture;
    for (const HandlerCall& call : commands) {
      EXPECT_EQ(call.source, iplug::kSourceEditor) << row.gesture;
      // Each command must come from the editor with offset -1.
      EXPECT_EQ(call.offset, -1) << row.gesture;
    }
    // The idle work shows the about box: close it as the user would.
    if (ui->MessageShowing()) ui->OnKeyDown(iplug::igraphics::keys::kReturn, nullptr, IMouseMod());
    // Put the scale back for the next row, as the idle work would.
    if (ui->CurrentDrawScale() != 1.f) ui->ApplyEditorSize(664, 462, 1.f, true);
  }
}

// Of the calls made while opening, exactly one must be kCmdSyncGuiScale.
TEST_F(EditorTest, OpeningSendsTheScaleOnceAndTheGripDragFollowsIt) {
  Open();
  int syncs = 0;
  for (const HandlerCall& call : open_calls) syncs += call.index == kCmdSyncGuiScale;
  EXPECT_EQ(syncs, 1);

  // Drag the grip to 150 %: the parameter follows the scale the editor took.
  Press(656.f, 454.f);
  // 664 * 1.5 = 996 and 462 * 1.5 = 693, so the pointer ends where the bottom-right corner of a
  // 150% editor would be.
  ui->OnMouseMove(996.f, 693.f, kLeft);
  ui->OnMouseUp(996.f, 693.f, kLeft);
  EXPECT_FLOAT_EQ(ui->CurrentDrawScale(), 1.5f);
  EXPECT_EQ(Ids(plugin->Commands()), std::vector<int>{kCmdSyncGuiScale});
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 1.5);
  // Both the parameter and the plug-in's own scale field must follow the scale the editor took.
  EXPECT_DOUBLE_EQ(plugin->gui_scale, 1.5);

  // Beyond the limits the drag stops at them.
  plugin->calls.clear();
  Press(656.f, 454.f);  // the grip, now at 150 %
  ui->OnMouseMove(5000.f, 5000.f, kLeft);
  ui->OnMouseUp(5000.f, 5000.f, kLeft);
  // 3 is the highest scale the drag reaches, however far the pointer goes.
  EXPECT_FLOAT_EQ(ui->CurrentDrawScale(), 3.f);
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 3.0);
}

TEST_F(EditorTest, GripDoubleClickReturnsTheEditorTo100Percent) {
  // Opens at 150%, so the double click has a scale to undo.
  Open(1.5f);
  ASSERT_FLOAT_EQ(ui->CurrentDrawScale(), 1.5f);
  DoubleClick(656.f, 454.f);
  EXPECT_FLOAT_EQ(ui->CurrentDrawScale(), 1.f);
  EXPECT_EQ(ui->WindowWidth(), 664);
  EXPECT_EQ(ui->WindowHeight(), 462);
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 1.0);
  // The reset, then the grip's confirmation of the scale the editor took.
  EXPECT_EQ(Ids(plugin->Commands()), (std::vector<int>{kCmdResetGuiScale, kCmdSyncGuiScale}));
}

TEST_F(EditorTest, GripStaysInTheUnscaledCornerAndLightsUnderThePointer) {
  Open();
  const float s = L::kButtonResize.frame_w;
  // A square of side frame_w in the corner of the 664 by 462 editor, with hit bounds the same as
  // the drawn bounds.
  EXPECT_EQ(c.grip->Bounds(), IRECT(664.f - s, 462.f - s, 664.f, 462.f));
  EXPECT_EQ(c.grip->HitBounds(), c.grip->Bounds());

  auto grip_frames = [&]() {
    // Repaints only the bottom-right corner, so the probe records just the grip's frame.
    PaintNow(IRECT(600.f, 400.f, 664.f, 462.f));
    return probe.FramesOf(L::kButtonResize.file);
  };
  EXPECT_EQ(grip_frames(), std::vector<int>{1});
  Move(656.f, 454.f);
  Idle();
  // Frame 1 is drawn at rest and frame 2 under the pointer.
  EXPECT_EQ(grip_frames(), std::vector<int>{2});
  for (const PaintedFrame& f : probe.frames) {
    if (f.name == L::kButtonResize.file) {
      EXPECT_EQ(f.bounds, c.grip->Bounds().GetTranslated(1.f, 1.f)) << "drawn offset by (1, 1)";
    }
  }
  Move(300.f, 300.f);
  Idle();
  EXPECT_EQ(grip_frames(), std::vector<int>{1});
}

TEST_F(EditorTest, UpdateIconLightsOnlyUnderThePointer) {
  Open();
  const IRECT r = Rect(L::kUpdateIconRect);
  // The icon carries a fixed tooltip.
  EXPECT_STREQ(c.update_icon->TooltipText(), "Click to check for updates");
  auto icon_frames = [&]() {
    PaintNow(r);
    return probe.FramesOf(L::kIconUpdate.file);
  };
  EXPECT_EQ(icon_frames(), std::vector<int>{1});
  Move(r.MW(), r.MH());
  Idle();
  EXPECT_EQ(icon_frames(), std::vector<int>{2});
  Press(r.MW(), r.MH());
  EXPECT_EQ(icon_frames(), std::vector<int>{2}) << "a press does not change the frame";
  Release(r.MW(), r.MH());
  // The command fires on release, not on press.
  EXPECT_TRUE(plugin->update_requested);
  // Values handed to the icon change nothing: it is always shown.
  c.update_icon->StoreValue(0.0);
  c.update_icon->MarkDirty(false);
  Move(10.f, 440.f);
  Idle();
  EXPECT_EQ(icon_frames(), std::vector<int>{1});
}

TEST_F(EditorTest, SetMakeupGainReadsShiftAndShowsItsPressedFrame) {
  Open();
  const IRECT r = Rect(L::kSetMakeupButtonRect);
  auto button_frames = [&]() {
    PaintNow(r);
    return probe.FramesOf(L::kPushButtonSmall.file);
  };
  struct Row {
    const char* what;
    IMouseMod mod;
    double peak;
    double expected_db;
  } rows[] = {
      {"plain", kLeft, std::pow(10.0, -6.04 / 20.0), 8.0},
      {"Shift keeps 0.1 dB of headroom", kShiftLeft, std::pow(10.0, -6.04 / 20.0), 7.9},
      {"nothing measured", kLeft, 0.0, 2.0},
  };
  for (const Row& row : rows) {
    // Resets the gain to 2 dB before each row, so each row starts from the same value.
    SetFromHost(kMakeupgain_db, 2.0);
    // Writes the output meter's hold value directly, as the peak the button reads.
    plugin->engine->core.out_meter.hold_a = row.peak;
    Press(r.MW(), r.MH(), row.mod);
    EXPECT_NEAR(Value(kMakeupgain_db), row.expected_db, 1e-9) << row.what;
    // The button stores the modifiers of the press, and they must be cleared by the release.
    EXPECT_EQ(c.set_makeup->last_mods.S, row.mod.S) << row.what;
    EXPECT_EQ(button_frames(), std::vector<int>{2}) << row.what;
    Release(r.MW(), r.MH(), row.mod);
    EXPECT_EQ(button_frames(), std::vector<int>{1}) << row.what;
    EXPECT_FALSE(c.set_makeup->last_mods.S || c.set_makeup->last_mods.L) << "cleared on release";
    Idle(25);
  }
  // The button is no parameter: the host hears only the MakeUpGain change.
  for (const HostEvent& e : HostEvents()) {
    // Only automation events are checked: each must be for kMakeupgain_db.
    if (e.opcode == vst2::audioMasterAutomate) {
      EXPECT_EQ(e.index, kMakeupgain_db);
    }
  }
}

TEST_F(EditorTest, ReadoutsRedrawOnlyForANewText) {
  Open();
  // After one idle pass nothing should still be dirty.
  Idle();  // nothing dirty any more
  ASSERT_FALSE(c.peak_in->IsDirty());
  // "-inf" is the text the readout already shows, so replacing it with the same text must not mark
  // the readout dirty.
  c.peak_in->ReplaceText("-inf");
  EXPECT_FALSE(c.peak_in->IsDirty()) << "the same text again";
  c.peak_in->ReplaceText("-12.3");
  EXPECT_TRUE(c.peak_in->IsDirty());
  EXPECT_STREQ(c.peak_in->GetText(), "-12.3");
  // The gain-reduction readout shows "0.0" when the editor opens.
  EXPECT_STREQ(c.peak_gr->GetText(), "0.0");

  PaintNow(Rect(L::kInPeakRect));
  bool drawn = false;
  // The new text must be painted inside the peak readout's rectangle.
  for (const PaintedText& t : probe.texts) drawn |= t.text == "-12.3" && t.rect == Rect(L::kInPeakRect);
  EXPECT_TRUE(drawn);
}

TEST_F(EditorTest, PassiveControlsIgnoreTheWheelAndDoubleClicks) {
  Open();
  struct Row {
    const char* what;
    float x, y;
  } rows[] = {{"background", 20.f, 20.f},
              {"clip lamp", CX(L::kInClipRect), CY(L::kInClipRect)},
              {"selector", CX(L::kCompTypeSelectorRect), CY(L::kCompTypeSelectorRect)}};
  for (const Row& row : rows) {
    const std::vector<double> before = {Value(kCL_type), Value(kThreshold_db)};
    plugin->calls.clear();
    Wheel(row.x, row.y, 1.f);
    // A second wheel turn, downwards, with the fourth modifier flag set.
    Wheel(row.x, row.y, -3.f, IMouseMod(false, false, false, true));
    EXPECT_TRUE(plugin->calls.empty()) << row.what;
    // Neither the selector's parameter nor the threshold may change.
    EXPECT_EQ(before, (std::vector<double>{Value(kCL_type), Value(kThreshold_db)})) << row.what;
  }
  // The selector is left out of the double-click rows.
  for (const Row& row : {rows[0], rows[1]}) {
    plugin->calls.clear();
    DoubleClick(row.x, row.y);
    EXPECT_TRUE(plugin->calls.empty()) << row.what;
    // A double click on a passive area must open neither a popup menu nor a text entry.
    EXPECT_FALSE(ui->PopupMenuShowing() || ui->TextEntryShowing()) << row.what;
  }
}

TEST_F(EditorTest, RightPressesNeverReachBoundControls) {
  Open();
  const IMouseMod right(false, true);
  struct Row {
    const char* what;
    L::Rect r;
  } rows[] = {{"selector", L::kCompTypeSelectorRect},
              {"oversampling buttons", L::kOsButtonRect[2]},
              {"switch", L::kAutoReleaseSwitchRect},
              {"value box", L::kKneeBoxRect},
              {"slider", L::kThresholdSliderRect}};
  for (const Row& row : rows) {
    const double cl = Value(kCL_type), os = Value(kos_mode), rel = Value(kAutoRelease),
                 knee = Value(kKnee_db), thr = Value(kThreshold_db);
    // A right press 3 pixels below each control's top edge; DismissMenu closes any menu the press
    // opened.
    Click(row.r.MW(), row.r.t + 3.f, right);
    ui->DismissMenu();
    // All five bound parameters are checked after every row, so a press that changed some other
    // control's value also fails.
    EXPECT_EQ(cl, Value(kCL_type)) << row.what;
    EXPECT_EQ(os, Value(kos_mode)) << row.what;
    EXPECT_EQ(rel, Value(kAutoRelease)) << row.what;
    EXPECT_EQ(knee, Value(kKnee_db)) << row.what;
    EXPECT_EQ(thr, Value(kThreshold_db)) << row.what;
  }
  // The unbound push button reacts to any button.
  plugin->calls.clear();
  Click(CX(L::kSetMakeupButtonRect), CY(L::kSetMakeupButtonRect), right);
  // The push button, which has no bound parameter, sends its command on a right click too.
  EXPECT_EQ(Ids(plugin->Commands()), std::vector<int>{kCmdSetMakeupGain});
}

}  // namespace
}  // namespace kolvane_test
