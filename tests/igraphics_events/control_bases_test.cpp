// The control bases: frame choice, switch stepping, bitmap button, the
// slider's geared and stepped drag, and the text control.
#include <cmath>

#include "platform/iplug/iparam.h"
#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

// A strip without pixels (the context here draws nothing); never freed, so
// the test does not depend on the drawing back end's image type.
IBitmap Strip(int w, int h, int n, bool horizontal = false) {
  // Every call returns a bitmap over this same static image; the shared_ptr's deleter does
  // nothing, so dropping the last IBitmap never deletes it.
  static BitmapImage* image = new BitmapImage();
  return IBitmap(std::shared_ptr<BitmapImage>(image, [](BitmapImage*) {}), w, h, n, horizontal, 1, "strip");
}

// Records the frame and bounds of the last bitmap drawn, plus a trace of fills and texts; a
// COLOR_RED fill is logged as "fill " and any other colour as "fill? ", so the text control test
// can tell that its background colour was used.
struct Frames : IDrawObserver {
  void OnBitmapFrame(const IBitmap&, const IRECT& bounds, int frame) override {
    last_frame = frame;
    last_bounds = bounds;
  }
  void OnFill(const IColor& c, const IRECT&) override { seq += c == COLOR_RED ? "fill " : "fill? "; }
  void OnText(const IText&, const char* s, const IRECT&) override { seq += std::string("text:") + s + " "; }
  int last_frame = 0;
  IRECT last_bounds;
  std::string seq;
};

TEST(ControlBases, CurrentFrameRoundsTheValueOverTheStrip) {
  Editor e;
  Frames f;
  e.g.SetDrawObserver(&f);
  // Six vertical frames in a 68 x 156 strip are 26 points tall each, so the control placed at (10,
  // 20) covers 10..78 by 20..46.
  auto* six = static_cast<IBitmapControl*>(e.g.AddControl(new IBitmapControl(10, 20, Strip(68, 156, 6))));
  EXPECT_EQ(six->Bounds(), IRECT(10, 20, 78, 46));  // one frame at (x, y)
  struct Case { double v; int frame; };
  // The expected frames match rounding v x 5 to the nearest whole number and adding one: 0.5 gives
  // 2.5, rounded to 3, so frame 4; 0.45 from 0.09 rounds to 0, so frame 1. Values outside 0..1
  // stay on the first or last frame.
  const Case cases[] = {{0.0, 1}, {0.09, 1}, {0.1, 2}, {0.5, 4}, {0.89, 5}, {1.0, 6}, {1.7, 6}, {-1.0, 1}};
  for (const Case& c : cases) {
    six->StoreValue(c.v);
    six->Paint(e.g);
    EXPECT_EQ(f.last_frame, c.frame) << c.v;
  }
  // With a single frame, even value 1 shows frame 1.
  auto* one = static_cast<IBitmapControl*>(e.g.AddControl(new IBitmapControl(0, 0, Strip(40, 40, 1))));
  one->StoreValue(1.0);
  one->Paint(e.g);
  EXPECT_EQ(f.last_frame, 1);
  // A horizontal strip divides its width instead: 900 / 25 = 36 wide, 228 tall, placed at (5, 5).
  auto* wide = static_cast<IBitmapControl*>(e.g.AddControl(new IBitmapControl(5, 5, Strip(900, 228, 25, true))));
  EXPECT_EQ(wide->Bounds(), IRECT(5, 5, 41, 233));
}

TEST(ControlBases, SwitchStepsThroughItsStatesAndWraps) {
  struct Case { int param; int states; std::vector<double> after; };
  // Expected steps: a parameter's own state count overrides the given one (kMode steps by 1/3); 3
  // states step by 0.5; 1 state behaves like 2.
  const Case cases[] = {
      {kMode, 2, {1.0 / 3, 2.0 / 3, 1.0, 0.0, 1.0 / 3}},  // the parameter's 4 states win
      {kSwitch, 2, {1.0, 0.0, 1.0}},
      {-1, 3, {0.5, 1.0, 0.0}},
      {-1, 1, {1.0, 0.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "param " << c.param << " states " << c.states);
    Editor e;
    int actions = 0;
    auto* sw = static_cast<ISwitchControlBase*>(e.g.AddControl(
        new ISwitchControlBase(IRECT(0, 0, 30, 20), c.param, [&](IControl*) { ++actions; }, c.states)));
    for (size_t i = 0; i < c.after.size(); ++i) {
      e.Click(5, 5);  // quick presses: a switch takes a double click as a click
      EXPECT_NEAR(sw->ValueOf(0), c.after[i], 1e-12) << i;
    }
    // Each click fires the action exactly once.
    EXPECT_EQ(actions, static_cast<int>(c.after.size()));
    // A bound switch also leaves its final value in the delegate's parameter.
    if (c.param >= 0) {
      EXPECT_NEAR(e.delegate.GetParam(c.param)->NormalizedValue(), c.after.back(), 1e-12);
    }
  }
}

// Pressing sets value 1 and frame 2; releasing goes back to 0 and frame 1, and the action runs on
// both, seeing each value in turn.
TEST(ControlBases, BitmapButtonShowsTheSecondFrameWhileHeld) {
  Editor e;
  Frames f;
  e.g.SetDrawObserver(&f);
  std::vector<double> seen;
  auto* button = static_cast<IBButtonControl*>(e.g.AddControl(
      new IBButtonControl(10, 10, Strip(30, 44, 2), [&](IControl* c) { seen.push_back(c->ValueOf(0)); })));
  e.Down(15, 15);
  button->Paint(e.g);
  EXPECT_EQ(f.last_frame, 2);
  e.Up(15, 15);
  button->Paint(e.g);
  EXPECT_EQ(f.last_frame, 1);
  EXPECT_EQ(seen, (std::vector<double>{1.0, 0.0}));
}

// Opens up the protected track and unstepped drag value to the test.
class Slider : public ISliderControlBase {
 public:
  Slider(const IRECT& r, int param, EDirection dir) : ISliderControlBase(r, param, dir) {}
  void SetTrack(const IRECT& t) { mTrack = t; }
  double DragValue() const { return mDragValue; }
};

TEST(ControlBases, SliderDragIsGearedClampedAndSteppedFromAnUnsteppedDragValue) {
  Editor e;
  auto* s = static_cast<Slider*>(e.g.AddControl(new Slider(IRECT(0, 0, 20, 100), kSteps, EDirection::Vertical)));
  struct Step { float dY; bool shift; double drag; double value; };
  // The drag value adds up unstepped (0.05 + 0.05 = 0.10) while the shown value drops anything
  // below a 0.1 step; -5 points give 0.05, so a point is 1/100 of the range on this 100-point
  // control. 37 points down from 1.0 gives 0.63, shown as 0.6.
  const Step steps[] = {
      {-5.f, false, 0.05, 0.0},    // half a step: the plain value keeps 0
      {-5.f, false, 0.10, 0.1},    // 1
      {-10.f, true, 0.11, 0.1},    // Shift: ten times finer
      {-200.f, false, 1.0, 1.0},   // clamped
      {37.f, false, 0.63, 0.6},    // 6.3 loses .3
  };
  IMouseMod m;
  for (const Step& st : steps) {
    m.S = st.shift;
    s->OnDragMove(0, 0, 0, st.dY, m);
    EXPECT_NEAR(s->DragValue(), st.drag, 1e-9);
    EXPECT_NEAR(s->ValueOf(0), st.value, 1e-9);
  }
  // The last stepped value, 0.6, reaches the parameter as 6.0.
  EXPECT_NEAR(e.delegate.GetParam(kSteps)->Value(), 6.0, 1e-9);

  auto* h = static_cast<Slider*>(e.g.AddControl(new Slider(IRECT(0, 200, 300, 220), kRatio, EDirection::Horizontal)));
  // The track, not the 300-point bounds, sets the gearing: 50 points over a 200-point track is
  // 0.25.
  h->SetTrack(IRECT(100, 200, 300, 220));
  h->OnDragMove(0, 0, 50.f, 0.f, IMouseMod());
  EXPECT_NEAR(h->DragValue(), 0.25, 1e-9);
  // x = 150 sits 50 points into the track starting at 100, so 0.25; x = 0 lies left of the track
  // and gives 0.
  h->SnapValueToPoint(150.f, 0.f, EDirection::Horizontal, IRECT(100, 200, 300, 220));
  EXPECT_NEAR(h->ValueOf(0), 0.25, 1e-6);
  h->SnapValueToPoint(0.f, 0.f, EDirection::Horizontal, IRECT(100, 200, 300, 220));
  EXPECT_EQ(h->ValueOf(0), 0.0);
}

// Fixed metrics of 7 points per byte by 12 tall make the fitted bounds exact.
class Measuring : public IGraphics {
 public:
  explicit Measuring(TestDelegate& d) : IGraphics(d, 664, 462, 60, 1.f) {}
  void TextExtent(const IText&, const char* s, IRECT& out) override {
    out = IRECT(0, 0, 7.f * static_cast<float>(std::string(s).size()), 12.f);
  }
};

TEST(ControlBases, TextControlFitsAboutItsCentreAndPaintsBackgroundThenText) {
  TestDelegate d;
  Measuring g(d);
  auto* t = static_cast<ITextControl*>(
      g.AddControl(new ITextControl(IRECT(100, 100, 200, 120), "abcd", IText(), COLOR_RED, true)));
  // "abcd" measures 28 x 12; centred on (150, 110) of the given rect that is 136..164 by 104..116.
  EXPECT_EQ(t->Bounds(), IRECT(136, 104, 164, 116));
  t->ReplaceText("abcdefgh");
  // Eight bytes measure 56 wide, so 122..178 about the same centre.
  EXPECT_EQ(t->Bounds(), IRECT(122, 104, 178, 116));
  EXPECT_STREQ(t->GetText(), "abcdefgh");
  Frames f;
  g.SetDrawObserver(&f);
  t->Paint(g);
  // The background fill in COLOR_RED comes before the text.
  EXPECT_EQ(f.seq, "fill text:abcdefgh ");
  t->ReplaceText("");
  f.seq.clear();
  t->Paint(g);
  // Empty text paints only the background.
  EXPECT_EQ(f.seq, "fill ");
}

}  // namespace
}  // namespace eventstest
