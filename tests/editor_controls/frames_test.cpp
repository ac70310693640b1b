// What the bitmap controls paint, counted by a probe on the context: the
// frame of each selector, oversampling button, switch, lamp and meter for
// its value.

#include "tests/editor_controls/editor_fixture.h"

namespace kolvane_test {
namespace {

// Each selector's parameter must have as many value texts as the strip has frames. For each value
// k set from the host, the selector's rectangle must paint exactly one frame, numbered k + 1.
TEST_F(EditorTest, SelectorsShowTheFrameOfTheirValue) {
  Open();
  struct Row {
    const char* what;
    L::Rect rect;
    const L::BitmapSpec& spec;
    int param;
  } rows[] = {
      {"Monitor", L::kMonitorSelectorRect, L::kSelectorListen, klisten_mode},
      {"input channel", L::kInChannelSelectorRect, L::kSelectorChannel, kin_cfg},
      {"band slope", L::kInSlopeSelectorRect, L::kSelectorSlope, kMB_SL},
      {"detector source", L::kDetSourceSelectorRect, L::kSelectorDetIn, ksc_cfg},
      {"comp type", L::kCompTypeSelectorRect, L::kSelectorCl, kCL_type},
      {"detection mode", L::kDetectionSelectorRect, L::kSelectorPeakSel, kLDet_mode},
      {"gain stage", L::kGainStageSelectorRect, L::kSelectorGainSel, kGainStage_mode},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(plugin->ParameterAt(row.param)->ValueTextCount(), row.spec.frames) << row.what;
    const IRECT r = Rect(row.rect);
    for (int k = 0; k < row.spec.frames; ++k) {
      SetFromHost(row.param, k);
      PaintNow(r);
      EXPECT_EQ(probe.FramesOf(row.spec.file, &r), std::vector<int>{k + 1}) << row.what << " " << k;
    }
  }
}

// A click at the centre opens the detection menu, and entry 2 is chosen. The parameter, the
// plug-in's mode field and the painted frame (3, one past the value) must all follow.
TEST_F(EditorTest, SelectorMenuSetsTheChosenEntry) {
  Open();
  const IRECT r = Rect(L::kDetectionSelectorRect);
  SetFromHost(kLDet_mode, 0);
  Click(r.MW(), r.MH());
  ASSERT_TRUE(ui->PopupMenuShowing());
  ASSERT_TRUE(ui->ChooseMenuItem({2}));  // "BS.1770"
  EXPECT_DOUBLE_EQ(Value(kLDet_mode), 2.0);
  EXPECT_EQ(plugin->ldet_mode, 2);
  PaintNow(r);
  EXPECT_EQ(probe.FramesOf(L::kSelectorPeakSel.file, &r), std::vector<int>{3});

  // A dismissed menu changes nothing; a double click opens the menu again.
  Click(r.MW(), r.MH());
  ui->DismissMenu();
  EXPECT_DOUBLE_EQ(Value(kLDet_mode), 2.0);
  // The preceding Click ended with 25 idle ticks, so this is a fresh gesture.
  DoubleClick(r.MW(), r.MH());
  EXPECT_TRUE(ui->PopupMenuShowing());
  ui->DismissMenu();
}

// For each mode, the selected button is painted first in frame 2, and the other three follow in
// frame 1 in their fixed order.
TEST_F(EditorTest, OversamplingButtonsShowAndSetTheMode) {
  Open();
  const IRECT all = Rect(L::kOsRadioRect);
  const L::BitmapSpec* specs[4] = {&L::kButtonOs1, &L::kButtonOs2, &L::kButtonOs4, &L::kButtonOs8};
  for (int mode = 0; mode < 4; ++mode) {
    SetFromHost(kos_mode, mode);
    PaintNow(all);
    // The selected button first, in its second frame, then the others.
    std::vector<std::pair<std::string, int>> painted;
    // Only frames from the four button strips are kept, so other art in the rectangle does not
    // disturb the order check.
    for (const PaintedFrame& f : probe.frames)
      for (const L::BitmapSpec* spec : specs)
        if (f.name == spec->file) painted.emplace_back(f.name, f.frame);
    std::vector<std::pair<std::string, int>> expected = {{specs[mode]->file, 2}};
    for (int i = 0; i < 4; ++i)
      if (i != mode) expected.emplace_back(specs[i]->file, 1);
    EXPECT_EQ(painted, expected) << "mode " << mode;
  }

  SetFromHost(kos_mode, 0);
  // The midpoint between the first button's right edge and the second's left edge lies inside the
  // group but outside every button.
  const float gap_x = 0.5f * (L::kOsButtonRect[0].r + L::kOsButtonRect[1].l);
  Click(gap_x, CY(L::kOsButtonRect[0]));
  EXPECT_DOUBLE_EQ(Value(kos_mode), 0.0) << "the gap between two buttons";
  Click(CX(L::kOsButtonRect[2]), CY(L::kOsButtonRect[2]));
  EXPECT_DOUBLE_EQ(Value(kos_mode), 2.0) << "the 4x button";
  EXPECT_EQ(plugin->os_mode, 2);
  // A double click on the fourth button selects mode 3; a radio button sets its value rather than
  // toggling it.
  DoubleClick(CX(L::kOsButtonRect[3]), CY(L::kOsButtonRect[3]));
  EXPECT_DOUBLE_EQ(Value(kos_mode), 3.0);
}

// Each switch starts at 0 (frame 1). One click sets 1 (frame 2), a second click sets 0, and a
// double click counts as two toggles, ending at 0.
TEST_F(EditorTest, SwitchesToggleOnEveryPress) {
  Open();
  struct Row {
    const char* what;
    L::Rect rect;
    int param;
  } rows[] = {{"band filter", L::kInFilterSwitchRect, kin_enable_filter},
              {"auto release", L::kAutoReleaseSwitchRect, kAutoRelease},
              {"auto make-up", L::kAutoMakeupSwitchRect, kAutoMakeupgain}};
  for (const Row& row : rows) {
    const IRECT r = Rect(row.rect);
    auto frame = [&]() {
      PaintNow(r);
      return probe.FramesOf(L::kSwitchSmall.file, &r);
    };
    SetFromHost(row.param, 0);
    EXPECT_EQ(frame(), std::vector<int>{1}) << row.what;
    Click(r.MW(), r.MH());
    EXPECT_DOUBLE_EQ(Value(row.param), 1.0) << row.what;
    EXPECT_EQ(frame(), std::vector<int>{2}) << row.what;
    Click(r.MW(), r.MH());
    EXPECT_DOUBLE_EQ(Value(row.param), 0.0) << row.what;
    DoubleClick(r.MW(), r.MH());
    EXPECT_DOUBLE_EQ(Value(row.param), 0.0) << row.what << ": a double click toggles twice";
    EXPECT_EQ(frame(), std::vector<int>{1}) << row.what;
  }
}

// Values are stored straight on each control and the control is marked dirty, bypassing
// parameters. The rows pin where frames change: for example, the output meter shows frame 1 at
// 0.02 and frame 2 at 0.021, and the clip lamp switches at 0.5.
TEST_F(EditorTest, MetersAndLampsShowTheFrameOfTheirValue) {
  Open();
  struct Row {
    const char* what;
    IBBitmapControlQZ* EditorControls::*control;
    const L::BitmapSpec& spec;
    double value;
    int frame;
  } rows[] = {
      {"level meter", &EditorControls::meter_in, L::kLevelMeter, 0.0, 1},
      {"level meter", &EditorControls::meter_in, L::kLevelMeter, 0.5, 13},
      {"level meter", &EditorControls::meter_in, L::kLevelMeter, 0.98, 25},
      {"level meter", &EditorControls::meter_in, L::kLevelMeter, 1.0, 25},
      {"level meter", &EditorControls::meter_out, L::kLevelMeter, 0.02, 1},
      {"level meter", &EditorControls::meter_out, L::kLevelMeter, 0.021, 2},
      {"gain-reduction meter", &EditorControls::meter_gr, L::kGrMeter, 0.0, 1},
      {"gain-reduction meter", &EditorControls::meter_gr, L::kGrMeter, 0.5, 11},
      {"gain-reduction meter", &EditorControls::meter_gr, L::kGrMeter, 1.0, 21},
      {"clip lamp", &EditorControls::lamp_in, L::kClipLamp, 0.49, 1},
      {"clip lamp", &EditorControls::lamp_in, L::kClipLamp, 0.5, 2},
      {"clip lamp", &EditorControls::lamp_in, L::kClipLamp, 1.0, 2},
  };
  for (const Row& row : rows) {
    // The pointer to member picks each row's control out of the fixture's EditorControls.
    IBBitmapControlQZ* control = c.*row.control;
    control->StoreValue(row.value);
    control->MarkDirty(false);
    const IRECT r = control->Bounds();
    PaintNow(r);
    EXPECT_EQ(probe.FramesOf(row.spec.file, &r), std::vector<int>{row.frame})
        << row.what << " at " << row.value;
  }
  // The background has one frame, whatever its value.
  IControl* background = ui->ControlAt(3);
  background->StoreValue(1.0);
  PaintNow(IRECT(0.f, 0.f, 20.f, 20.f));
  EXPECT_EQ(probe.FramesOf(L::kBackground.file), std::vector<int>{1});
}

// After each resize, every bitmap must come from art of the new scale: the 2x files at 2 and 1.5,
// the plain files at 1. More than 20 frames are required, so an empty paint cannot pass.
TEST_F(EditorTest, AResizeBringsTheArtOfTheNewScale) {
  Open(1.f);
  struct Step {
    float scale;
    int art;
  } steps[] = {{2.f, 2}, {1.f, 1}, {1.5f, 2}};
  for (const Step& step : steps) {
    // The base size stays 664 by 462 points; only the scale changes, and two idle ticks follow
    // before painting.
    ui->ApplyEditorSize(664, 462, step.scale, true);
    Idle(2);
    PaintAll();
    std::vector<std::string> off;
    for (const PaintedFrame& f : probe.frames)
      if (f.art_scale != step.art) off.push_back(f.name);
    EXPECT_TRUE(off.empty()) << "at " << step.scale << " drawn from other art: " << off.size()
                             << (off.empty() ? "" : ", first " + off.front());
    EXPECT_GT(probe.frames.size(), 20u);
  }
}

// The first three controls are the hidden binders. Their bounds are empty, yet host changes reach
// them, and the GUI-scale binder holds the normalized form of 2.0, not 2.0 itself.
TEST_F(EditorTest, HiddenBindersAreNeverDrawnNorHitButTakeTheirValues) {
  Open();
  for (int i = 0; i < 3; ++i) {
    IControl* binder = ui->ControlAt(i);
    EXPECT_TRUE(binder->Bounds().Empty());
  }
  SetFromHost(ktooltips, 0);
  EXPECT_DOUBLE_EQ(ui->ControlAt(1)->ValueOf(0), 0.0);
  SetFromHost(ktooltips, 1);
  EXPECT_DOUBLE_EQ(ui->ControlAt(1)->ValueOf(0), 1.0);
  SetFromHost(kgui_scale, 2.0);
  EXPECT_NEAR(ui->ControlAt(0)->ValueOf(0), plugin->ParameterAt(kgui_scale)->ToNormalized(2.0), 1e-12);
}

}  // namespace
}  // namespace kolvane_test
