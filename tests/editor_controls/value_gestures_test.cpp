// The value boxes and the threshold slider under scripted gestures: drags
// with their gearing, Control, Shift, the wheel, typed values, the handle's
// place on the track, a press on the track and the hover readout.

#include <cmath>

#include "tests/editor_controls/editor_fixture.h"

namespace kolvane_test {
namespace {

// The flags run left button, right button, Shift, Control; the sets without the left button go to
// wheel events, which need no press.
const IMouseMod kLeft(true);
const IMouseMod kShiftLeft(true, false, true);
const IMouseMod kControlLeft(true, false, false, true);
const IMouseMod kShift(false, false, true);
const IMouseMod kControl(false, false, false, true);
const IMouseMod kControlShift(false, false, true, true);

// A drag of one box height moves the normalised value by one over the box's gearing, and Shift
// divides that by ten: at gearing 16, 24 pt up gives +0.0625, and with Shift +0.00625.
TEST_F(EditorTest, ValueBoxDragsByItsHeightOverTheGearing) {
  Open();
  const float box_h = L::kValueBox.frame_h;  // 24 pt
  struct Row {
    const char* what;
    // A pointer to member lets one table name different boxes; it is applied to the fixture's
    // controls with .* in the loop.
    IBParameterControlQZ* EditorControls::*box;
    int param;
    IMouseMod mod;
    float dy;  // points, negative is up
    double expected_delta;  // normalised
  } rows[] = {
      {"gearing 16, up one height", &EditorControls::ratio, kRatio, kLeft, -box_h, 1.0 / 16},
      {"gearing 16, down one height", &EditorControls::ratio, kRatio, kLeft, box_h, -1.0 / 16},
      {"gearing 16 with Shift", &EditorControls::ratio, kRatio, kShiftLeft, -box_h, 1.0 / 160},
      {"gearing 4, up one height", &EditorControls::knee, kKnee_db, kLeft, -box_h, 0.25},
      {"gearing 4 with Shift", &EditorControls::knee, kKnee_db, kShiftLeft, -box_h, 0.025},
  };
  for (const Row& row : rows) {
    // Each row starts from the middle of the normalised range, so a move of at most a quarter up
    // or down never meets a limit.
    SetFromHost(row.param, plugin->ParameterAt(row.param)->FromNormalized(0.5));
    const IRECT r = (c.*row.box)->Bounds();
    Drag(r.MW(), r.MH(), row.dy, row.mod);
    EXPECT_NEAR(Normalized(row.param), 0.5 + row.expected_delta, 1e-6) << row.what;
    EXPECT_FALSE(ui->CursorHidden()) << row.what << ": the pointer shows again after release";
  }

  // Sixteen heights take the value from the bottom to the top, and no further.
  SetFromHost(kRatio, plugin->ParameterAt(kRatio)->Minimum());
  const IRECT r = c.ratio->Bounds();
  // Sixteen heights cover the whole range at gearing 16; the extra 40 pt would overshoot, so the
  // value must stop at the ratio's top of 50.
  Drag(r.MW(), r.MH(), -16.f * box_h - 40.f);
  EXPECT_DOUBLE_EQ(Value(kRatio), 50.0);
}

TEST_F(EditorTest, GesturesAreTheSameAtEveryScale) {
  Open(2.f);
  // One box height in points is twice as many window pixels now.
  SetFromHost(kRatio, plugin->ParameterAt(kRatio)->FromNormalized(0.5));
  const IRECT r = c.ratio->Bounds();
  // The drag is given in points and the expected change is the same 1/16 as at scale 1, so the
  // gearing counts points rather than window pixels.
  Drag(r.MW(), r.MH(), -static_cast<float>(L::kValueBox.frame_h));
  EXPECT_NEAR(Normalized(kRatio), 0.5 + 1.0 / 16, 1e-6);

  SetFromHost(kThreshold_db, 0.0);
  const IRECT track = Rect(L::kThresholdSliderRect);
  // 105 pt is half the 210 pt track; on the -60..+12 dB range the middle is -60 + 72 × 0.5 = -24
  // dB.
  Click(track.MW(), track.T + 105.f);  // the middle of the track
  EXPECT_NEAR(Value(kThreshold_db), -24.0, 1e-9);
}

TEST_F(EditorTest, ValueBoxControlRestoresTheDefaultAndBlocksTheDrag) {
  Open();
  const IRECT r = c.makeup->Bounds();  // -24..+24 dB, default 0, gearing 4

  SetFromHost(kMakeupgain_db, 6.0);
  Press(r.MW(), r.MH(), kControlLeft);
  EXPECT_DOUBLE_EQ(Value(kMakeupgain_db), 0.0) << "Control-press restores the default";
  EXPECT_TRUE(ui->CursorHidden()) << "the pointer stays hidden until release";
  // Four 6 pt steps, one box height in all, with Control still held.
  for (int i = 1; i <= 4; ++i) Move(r.MW(), r.MH() - 6.f * i, kControlLeft);
  EXPECT_DOUBLE_EQ(Value(kMakeupgain_db), 0.0) << "a drag with Control held changes nothing";
  // Control let go mid-drag: the drag goes on from the value of the press.
  Move(r.MW(), r.MH() - 24.f - 24.f, kLeft);
  // The expected 18 dB adds only the last 24 pt, one height or 12 dB of the 48 dB range at gearing
  // 4, to the 6 dB held before the press; the 24 pt moved with Control held count for nothing.
  EXPECT_NEAR(Value(kMakeupgain_db), 6.0 + 12.0, 1e-9);
  Release(r.MW(), r.MH(), kLeft);
  EXPECT_FALSE(ui->CursorHidden());
}

// On the 24 dB knee range a wheel notch moves 1% of the range (0.24 dB), Shift a tenth of that and
// Control ten times that; the sign of the delta gives the direction, and the ends clamp.
TEST_F(EditorTest, ValueBoxWheelSteps) {
  Open();
  const IRECT r = c.knee->Bounds();  // 0..24 dB, linear
  struct Row {
    const char* what;
    IMouseMod mod;
    float d;
    double start_db, expected_db;
  } rows[] = {
      {"plain", IMouseMod(), 1.f, 12.0, 12.24},
      {"plain, down", IMouseMod(), -1.f, 12.0, 11.76},
      {"Shift", kShift, 1.f, 12.0, 12.024},
      {"Control", kControl, 1.f, 12.0, 14.4},
      {"Control and Shift", kControlShift, -1.f, 12.0, 9.6},
      {"at the top", IMouseMod(), 1.f, 24.0, 24.0},
      {"at the bottom", kControl, -1.f, 0.0, 0.0},
  };
  for (const Row& row : rows) {
    SetFromHost(kKnee_db, row.start_db);
    // Cleared so that the count below holds only what the one wheel event sent.
    plugin->calls.clear();
    Wheel(r.MW(), r.MH(), row.d, row.mod);
    EXPECT_NEAR(Value(kKnee_db), row.expected_db, 1e-9) << row.what;
    // The value goes out even when it stays where it was.
    EXPECT_EQ(plugin->calls.size(), 1u) << row.what;
    if (!plugin->calls.empty()) {
      EXPECT_EQ(plugin->calls[0], (HandlerCall{kKnee_db, iplug::kSourceEditor, -1})) << row.what;
    }
  }
}

// Typed text outside 0.1..50 is clamped: 500 gives 50 and -3 gives 0.1.
TEST_F(EditorTest, ValueBoxTakesATypedValueClampedToTheRange) {
  Open();
  const IRECT r = c.ratio->Bounds();  // 0.1 .. 50
  struct Row {
    const char* typed;
    double expected;
  } rows[] = {{"4", 4.0}, {"500", 50.0}, {"-3", 0.1}, {"12.5", 12.5}};
  for (const Row& row : rows) {
    SetFromHost(kRatio, 2.0);
    DoubleClick(r.MW(), r.MH());
    // An assert, since keys sent without an open entry would go nowhere and the rest of the row
    // would test nothing.
    ASSERT_TRUE(ui->TextEntryShowing()) << row.typed;
    Key(iplug::igraphics::keys::kEnd);
    // End and then sixteen backspaces clear the prefilled text, as long as it is no longer than
    // sixteen characters.
    for (int i = 0; i < 16; ++i) Key(iplug::igraphics::keys::kBackSpace);
    Type(row.typed);
    Key(iplug::igraphics::keys::kReturn);
    EXPECT_FALSE(ui->TextEntryShowing());
    EXPECT_NEAR(Value(kRatio), row.expected, 1e-9) << row.typed;
  }
}

// At each threshold exactly one handle frame is painted, centred where L::SliderHandleCentreY puts
// it and flush with the track's left edge.
TEST_F(EditorTest, SliderHandleSpansTheThresholdRange) {
  Open();
  const IRECT track = Rect(L::kThresholdSliderRect);
  for (double db : {-60.0, -24.0, 0.0, 12.0}) {
    SetFromHost(kThreshold_db, db);
    PaintNow(track);
    std::vector<PaintedFrame> handles;
    for (const PaintedFrame& f : probe.frames)
      if (f.name == L::kSliderHandle.file) handles.push_back(f);
    ASSERT_EQ(handles.size(), 1u) << db;
    const float centre = track.T + L::SliderHandleCentreY(static_cast<float>(db));
    EXPECT_NEAR(handles[0].bounds.MH(), centre, 1e-3) << db << " dB";
    EXPECT_EQ(handles[0].bounds.L, track.L);
  }
  // 0 dB sits at 60/72 of the travel from the bottom.
  const IRECT at0 = c.threshold->ValueToHandlePos(60.0 / 72.0);
  const IRECT at_bottom = c.threshold->ValueToHandlePos(0.0);
  const IRECT at_top = c.threshold->ValueToHandlePos(1.0);
  // Measured on the handle's top edge, the travel from the bottom to the 0 dB position must be
  // 60/72 of the full travel.
  EXPECT_NEAR((at_bottom.T - at0.T) / (at_bottom.T - at_top.T), 60.0 / 72.0, 1e-6);
}

TEST_F(EditorTest, SliderPressOnTheTrackJumpsThereAndTheDragFollows) {
  Open();
  const IRECT track = Rect(L::kThresholdSliderRect);  // 210 pt high
  SetFromHost(kThreshold_db, 0.0);
  const float x = track.MW();
  const float y = track.T + 11.f;  // above the handle
  Press(x, y);
  // 11 pt below the top of a 210 pt track is 1 - 11/210 ≈ 0.94762 of the travel; snapped to a
  // 0.001 step that is 0.948, so the press sets -60 + 72 × 0.948 = 8.256 dB.
  const double pos = std::round((1.0 - 11.0 / 210.0) / 0.001) * 0.001;  // 0.948
  EXPECT_NEAR(Value(kThreshold_db), -60.0 + 72.0 * pos, 1e-9);
  // The drag starts from the new value: a tenth of the track lower.
  for (int i = 1; i <= 3; ++i) Move(x, y + 7.f * i);
  Release(x, y + 21.f);
  EXPECT_NEAR(Value(kThreshold_db), -60.0 + 72.0 * (pos - 0.1), 1e-6);
  Idle(25);

  // On the handle a press leaves the value; with Control it restores 0 dB.
  SetFromHost(kThreshold_db, -30.0);
  const IRECT handle = c.threshold->ValueToHandlePos(-1.0);
  Click(handle.MW(), handle.MH());
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), -30.0);
  Click(handle.MW(), handle.MH(), kControlLeft);
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), 0.0);
}

// From -60 dB, 105 pt up is half the 210 pt track, +36 dB to -24; Shift takes a twentieth of that,
// +1.8 dB to -58.2; with Control the press restores 0 dB and the drag adds nothing.
TEST_F(EditorTest, SliderDragAndWheel) {
  Open();
  struct Row {
    const char* what;
    IMouseMod mod;
    float dy;
    double expected_db;  // from -60
  } drags[] = {
      {"half the track", kLeft, -105.f, -24.0},
      {"half the track with Shift", kShiftLeft, -105.f, -60.0 + 72.0 * 0.5 / 20.0},
      {"with Control", kControlLeft, -105.f, 0.0},  // the press on the handle restores 0 dB
  };
  for (const Row& row : drags) {
    SetFromHost(kThreshold_db, -60.0);
    const IRECT handle = c.threshold->ValueToHandlePos(-1.0);
    Drag(handle.MW(), handle.MH(), row.dy, row.mod);
    EXPECT_NEAR(Value(kThreshold_db), row.expected_db, 1e-6) << row.what;
  }

  const IRECT track = Rect(L::kThresholdSliderRect);
  // A notch moves 1% of the 72 dB range, 0.72 dB, so -2 notches give -1.44; Shift takes a tenth of
  // that and Control ten times that.
  struct WheelRow {
    IMouseMod mod;
    float d;
    double expected_db;
  } wheels[] = {{IMouseMod(), 1.f, 0.72}, {IMouseMod(), -2.f, -1.44}, {kShift, 1.f, 0.072},
                {kControl, 1.f, 7.2},     {kControlShift, -1.f, -7.2}};
  for (const WheelRow& row : wheels) {
    SetFromHost(kThreshold_db, 0.0);
    Wheel(track.MW(), track.MH(), row.d, row.mod);
    EXPECT_NEAR(Value(kThreshold_db), row.expected_db, 1e-9);
  }
}

TEST_F(EditorTest, SliderShowsItsReadoutWhileThePointerIsOverIt) {
  Open();
  const IRECT track = Rect(L::kThresholdSliderRect);
  SetFromHost(kThreshold_db, -12.5);
  // The lambda repaints the track widened by 12 pt on each side, since the readout box overhangs
  // the slider, and returns the fill drawn in the readout colour, or null when there is none.
  auto readout = [&]() -> const PaintedFill* {
    PaintNow(IRECT(track.L - 12.f, track.T, track.R + 12.f, track.B));
    for (const PaintedFill& f : probe.fills)
      if (f.colour == kColorSliderReadoutBox) return &f;
    return nullptr;
  };
  EXPECT_EQ(readout(), nullptr);

  // A hover 40 pt into the track, followed by an idle pass, brings up the readout.
  Move(track.MW(), track.T + 40.f);
  Idle();
  const PaintedFill* box = readout();
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->rect.B, track.B) << "at the bottom of the slider";
  EXPECT_NEAR(box->rect.MW(), track.MW(), 1e-4);
  EXPECT_GT(box->rect.W(), track.W()) << "six digits overhang the slider";
  bool text_seen = false;
  // The readout's text must be the value as "-12.5", drawn in exactly the box's rect.
  for (const PaintedText& t : probe.texts) text_seen |= t.text == "-12.5" && t.rect == box->rect;
  EXPECT_TRUE(text_seen);

  // Moving the pointer off the slider and idling again removes the readout.
  Move(10.f, 440.f);
  Idle();
  EXPECT_EQ(readout(), nullptr);
}

TEST_F(EditorTest, SliderDoubleClickOpensTheEntryAndTakesTheTypedValue) {
  Open();
  SetFromHost(kThreshold_db, 0.0);
  const IRECT handle = c.threshold->ValueToHandlePos(-1.0);
  DoubleClick(handle.MW(), handle.MH());
  ASSERT_TRUE(ui->TextEntryShowing());
  Key(iplug::igraphics::keys::kEnd);
  for (int i = 0; i < 16; ++i) Key(iplug::igraphics::keys::kBackSpace);
  Type("-100");
  Key(iplug::igraphics::keys::kReturn);
  // -100 lies below the -60 dB bottom of the range and is clamped there.
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), -60.0);
}

}  // namespace
}  // namespace kolvane_test
