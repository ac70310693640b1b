// Hit order, double clicks, drags at two scales, the edit gesture around a
// bound control, the right button, the wheel, hover and plug-in values.
#include <cmath>

#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

// A point goes to the last added control containing it; controls that skip hit tests or have empty
// bounds never get it, and the corner grip is tested before any control.
TEST(Dispatch, HitOrderLastControlWinsSkipsPassEmptyNeverHitGripFirst) {
  Editor e;
  Probe* a = e.Add(IRECT(0, 0, 100, 100), -1, "a");
  Probe* b = e.Add(IRECT(50, 50, 150, 150), -1, "b");
  Probe* skip = e.Add(IRECT(0, 0, 300, 300), -1, "skip");
  skip->SetSkipsHitTest(true);
  Probe* empty = e.Add(IRECT(), -1, "empty");
  Probe* under = e.Add(IRECT(600, 400, 664, 462), -1, "under");
  e.g.AddCornerResizer(new ICornerResizerControl(IRECT(0, 0, 664, 462), 16.f), EUIResizerMode::Scale);

  struct Case { float x, y; Probe* expect; };
  // (250, 250) lies only in "skip", so nobody gets it; (0, 0) counts as inside a; (650, 450) falls
  // in the 16-point grip above "under".
  const Case cases[] = {{75, 75, b}, {25, 25, a}, {120, 120, b}, {250, 250, nullptr},
                        {0, 0, a}, {620, 420, under}, {650, 450, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    e.Click(c.x, c.y);
    e.g.Tick(1000);  // no double clicks between cases
    for (Probe* p : {a, b, skip, empty, under}) {
      // A probe was hit if it logged any call.
      const bool hit = !p->calls.empty();
      EXPECT_EQ(hit, p == c.expect) << p->name_;
      p->calls.clear();
    }
  }
  // The grip took the last press: it started a resize and ended it.
  EXPECT_FALSE(e.g.ResizeInProgress());
  // A press in the grip starts a resize and the grip keeps the capture until release.
  e.Down(650, 450);
  EXPECT_TRUE(e.g.ResizeInProgress());
  EXPECT_EQ(e.g.CapturedControl(), e.g.CornerResizer());
}

TEST(Dispatch, DoubleClickByTimeDistanceButtonAndFlag) {
  // A second left press pairs as a double click within 400 ms and 4 device pixels; dx_px is added
  // after scaling, so 4.5 fails at both scales. The control's flag or a right first press turns it
  // back into a plain down.
  struct Case { int dt_ms; float dx_px; bool as_click; bool right_first; const char* second; };
  const Case cases[] = {
      {100, 0.f, false, false, "dbl"},   {400, 4.f, false, false, "dbl"},
      {401, 0.f, false, false, "down"},  {100, 4.5f, false, false, "down"},
      {100, 0.f, true, false, "down"},   {100, 0.f, false, true, "down"},
  };
  for (float scale : {1.f, 2.f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " dt " << c.dt_ms << " dx " << c.dx_px);
      Editor e(scale);
      Probe* p = e.Add(IRECT(10, 10, 110, 110));
      p->SetDoubleClickAsClick(c.as_click);
      IMouseMod first = c.right_first ? IMouseMod(false, true) : IMouseMod(true);
      // Mouse events take device pixels, hence 40 * scale.
      e.g.OnMouseDown(40 * scale, 40 * scale, first);
      e.g.OnMouseUp(40 * scale, 40 * scale, first);
      e.g.Tick(c.dt_ms);
      // Only the second press's pair is checked.
      p->calls.clear();
      e.g.OnMouseDown(40 * scale + c.dx_px, 40 * scale, IMouseMod(true));
      e.g.OnMouseUp(40 * scale + c.dx_px, 40 * scale, IMouseMod(true));
      ASSERT_EQ(p->calls.size(), 2u);
      // Calls read like "p.down@40,40"; the part before '@' names the kind.
      EXPECT_EQ(p->calls[0].substr(0, p->calls[0].find('@')), std::string("p.") + c.second);
      EXPECT_EQ(p->calls[1].substr(0, 4), "p.up");  // the release follows as usual
    }
  }
  // A third quick press starts a new pair.
  Editor e;
  Probe* p = e.Add(IRECT(10, 10, 110, 110));
  // Each press comes 50 ms after the last, yet the third is a plain down: a double click uses up
  // its pair.
  for (int i = 0; i < 3; ++i) {
    e.Click(40, 40);
    e.g.Tick(50);
  }
  EXPECT_EQ(p->Take(), "p.down@40,40 p.up@40,40 p.dbl@40,40 p.up@40,40 p.down@40,40 p.up@40,40");
}

class TestSlider : public ISliderControlBase {
 public:
  using ISliderControlBase::ISliderControlBase;
};

// Deltas a control receives are in points, so the same gesture gives the same value at 1x and 2x.
TEST(Dispatch, DragDeltasArePointsSoAGestureChangesTheValueEquallyAtEveryScale) {
  double values[2];
  int k = 0;
  for (float scale : {1.f, 2.f}) {
    Editor e(scale);
    Probe* p = e.Add(IRECT(0, 0, 100, 300));
    e.Down(50, 200);
    // Five moves of (+3, -10) points sum to (15, -50).
    for (int i = 1; i <= 5; ++i) e.Move(50 + 3 * i, 200 - 10 * i);
    e.Up(65, 150);
    EXPECT_FLOAT_EQ(p->drag_x, 15.f);
    EXPECT_FLOAT_EQ(p->drag_y, -50.f);

    auto* slider = static_cast<TestSlider*>(e.g.AddControl(new TestSlider(IRECT(200, 100, 224, 310), kGain)));
    // On the -60..+12 range implied below, -24 is normalized 0.5, matching the stored value.
    e.delegate.GetParam(kGain)->Set(-24.0);
    slider->StoreValue(0.5);
    e.Down(212, 200);
    // A slider drag hides and locks the cursor until release.
    EXPECT_TRUE(e.g.CursorHidden());
    EXPECT_TRUE(e.g.CursorLocked());
    e.Move(212, 160);  // 40 points up on a 210-point track
    e.Up(212, 160);
    EXPECT_FALSE(e.g.CursorHidden());
    values[k++] = slider->ValueOf(0);
  }
  EXPECT_DOUBLE_EQ(values[0], values[1]);
  // 0.5 + 40/210 of the range, then the 0.1 dB step.
  const double plain = (0.5 + 40.0 / 210.0) * 72.0 - 60.0;
  // Worked: (0.5 + 0.1905) x 72 - 60 = -10.286; fmod gives -0.086, leaving -10.2 dB, which is 49.8
  // / 72 = 0.6917.
  EXPECT_NEAR(values[0], (plain - std::fmod(plain, 0.1) + 60.0) / 72.0, 1e-9);
}

// Press sends begin, each move a set and a handler call, release sends end, for the slider's
// parameter 1.
TEST(Dispatch, BoundPressDragReleaseIsOneHostGestureThroughTheHandler) {
  Editor e;
  auto* slider = static_cast<TestSlider*>(e.g.AddControl(new TestSlider(IRECT(200, 100, 224, 310), kRatio)));
  slider->StoreValue(0.0);
  e.Down(212, 200);
  EXPECT_EQ(e.delegate.Take(), "begin 1");
  e.Move(212, 200 - 21);  // a tenth of the track
  const std::string moved = e.delegate.Take();
  EXPECT_EQ(moved.substr(0, 8), "set 1 0.");
  EXPECT_NE(moved.find("handle 1 src3 -1"), std::string::npos);
  e.Up(212, 179);
  EXPECT_EQ(e.delegate.Take(), "end 1");
  // A tenth of the track: 1 + 19 x 0.1 = 2.9, with room for stepping.
  EXPECT_NEAR(e.delegate.GetParam(kRatio)->Value(), 1.0 + 19.0 * 0.1, 0.011);

  // EndMouseCapture ends the gesture without a release.
  Probe* p = e.Add(IRECT(0, 0, 50, 50), kMode);
  e.Down(10, 10);
  e.g.EndMouseCapture();
  EXPECT_EQ(e.delegate.Take(), "begin 2; end 2");
  e.Up(10, 10);
  // The later release reaches no control, so the probe saw only its press.
  EXPECT_EQ(p->Take(), "p.down@10,10");
}

// A right click skips a bound control but reaches a free one, marked R; a press with neither flag
// goes nowhere and no host message is sent.
TEST(Dispatch, RightButtonNeverReachesABoundControlMiddleIsIgnored) {
  Editor e;
  Probe* bound = e.Add(IRECT(0, 0, 50, 50), kGain, "bound");
  Probe* free = e.Add(IRECT(60, 0, 110, 50), -1, "free");
  const IMouseMod right(false, true);
  e.Click(10, 10, right);
  e.Click(70, 10, right);
  e.Click(10, 10, IMouseMod());  // neither L nor R: the middle button
  EXPECT_EQ(bound->Take(), "");
  EXPECT_EQ(free->Take(), "free.down@70,10 R free.up@70,10");
  EXPECT_EQ(e.delegate.Take(), "");
}

class WheelProbe : public Probe {
 public:
  using Probe::Probe;
  // Each wheel unit adds 0.1 through ApplyUserValue, which carries the host gesture.
  void OnWheel(float, float, const IMouseMod&, float d) override { ApplyUserValue(ValueOf(0) + 0.1 * d); }
};

TEST(Dispatch, WheelGoesToTheTopmostHitInItsOwnGestureAndNotDuringACapture) {
  Editor e;
  e.Add(IRECT(0, 0, 100, 100), kGain, "under");
  auto* top = static_cast<WheelProbe*>(e.g.AddControl(new WheelProbe(IRECT(0, 0, 50, 50), kSwitch, "top")));
  e.g.OnMouseWheel(10, 10, IMouseMod(), 1.f);
  // One wheel event forms a complete gesture of its own on the top control's parameter 3; "under"
  // gets nothing.
  EXPECT_EQ(e.delegate.Take(), "begin 3; set 3 0.1; handle 3 src3 -1; end 3");
  Probe* other = e.Add(IRECT(200, 200, 300, 300), -1, "other");
  e.Down(250, 250);
  // During another control's capture the wheel is dropped: the value stays 0.1 and the delegate
  // hears nothing.
  e.g.OnMouseWheel(10, 10, IMouseMod(), 1.f);
  e.Up(250, 250);
  EXPECT_DOUBLE_EQ(top->ValueOf(0), 0.1);
  EXPECT_EQ(other->Take(), "other.down@250,250 other.up@250,250");
  EXPECT_EQ(e.delegate.Take(), "");
}

TEST(Dispatch, HoverFollowsTheTopmostHitWhileTrackingAndNothingIsCaptured) {
  Editor e;
  Probe* a = e.Add(IRECT(0, 0, 100, 100), -1, "a");
  Probe* b = e.Add(IRECT(50, 50, 150, 150), -1, "b");
  e.g.AddCornerResizer(new ICornerResizerControl(IRECT(0, 0, 664, 462), 16.f), EUIResizerMode::Scale);
  e.Move(20, 20);
  EXPECT_EQ(a->Take(), "");  // tracking is off
  e.g.SetTrackMouseOver(true);
  e.Move(20, 20);
  EXPECT_EQ(a->Take(), "a.hover");
  // The index counts controls in add order: a is 0, b is 1.
  EXPECT_EQ(e.g.MouseOverControlIndex, 0);
  EXPECT_TRUE(a->PointerOver());
  e.Move(70, 70);
  EXPECT_EQ(a->Take(), "a.leave");
  EXPECT_EQ(b->Take(), "b.hover");
  EXPECT_EQ(e.g.MouseOverControlIndex, 1);
  EXPECT_FALSE(a->PointerOver());
  // A capture freezes hover; the release picks it up again.
  e.Down(70, 70);
  e.Move(20, 20);
  EXPECT_EQ(a->Take(), "");
  e.Up(20, 20);
  // b sees the release and then leaves, since the pointer now rests over a.
  EXPECT_EQ(b->Take(), "b.down@70,70 b.drag b.up@20,20 b.leave");
  EXPECT_EQ(a->Take(), "a.hover");
  e.Move(655, 455);  // the grip counts as -1
  EXPECT_EQ(e.g.MouseOverControlIndex, -1);
  // Over the grip the cursor is the diagonal resize one, elsewhere the arrow.
  EXPECT_EQ(e.g.CurrentCursor(), ECursor::SizeNWSE);
  e.Move(20, 20);
  EXPECT_EQ(e.g.CurrentCursor(), ECursor::Arrow);
  // Leaving the window clears the hover index and sends a its leave.
  e.g.OnMouseOut();
  EXPECT_EQ(e.g.MouseOverControlIndex, -1);
  EXPECT_EQ(a->Take(), "a.leave a.hover a.leave");
}

TEST(Dispatch, SendValueToControlsSkipsTheControlTheMouseHolds) {
  Editor e;
  Probe* held = e.Add(IRECT(0, 0, 50, 50), kGain, "held");
  Probe* other = e.Add(IRECT(60, 0, 110, 50), kGain, "other");
  Probe* unrelated = e.Add(IRECT(120, 0, 170, 50), kRatio, "unrelated");
  e.g.Tick();  // clears the first dirty flags
  e.Down(10, 10);
  // Normalized 0.25 reaches "other" and marks it dirty; "held", captured by the mouse, keeps 0 and
  // stays clean, and the kRatio control is untouched.
  GraphicsSendValue(&e.g, kGain, 0.25, true);
  EXPECT_DOUBLE_EQ(held->ValueOf(0), 0.0);
  EXPECT_DOUBLE_EQ(other->ValueOf(0), 0.25);
  EXPECT_TRUE(other->IsDirty());
  EXPECT_FALSE(held->IsDirty());
  EXPECT_FALSE(unrelated->IsDirty());
  e.Up(10, 10);
  e.g.SendValueToControls(kGain, -24.0, false);  // a real value
  EXPECT_DOUBLE_EQ(held->ValueOf(0), 0.5);
  EXPECT_DOUBLE_EQ(other->ValueOf(0), 0.5);
  // A NaN leaves the controls as they were.
  e.g.SendValueToControls(kGain, std::nan(""), true);
  EXPECT_DOUBLE_EQ(other->ValueOf(0), 0.5);
  // The only host traffic is the press's own gesture on held's parameter 0.
  EXPECT_EQ(e.delegate.Take(), "begin 0; end 0");  // values from the plug-in go nowhere else
}

}  // namespace
}  // namespace eventstest
