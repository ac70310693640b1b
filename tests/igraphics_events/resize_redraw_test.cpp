// The grip drag and ApplyEditorSize, the redraw of what changed, tool tips
// and the message overlay.
#include <cmath>

#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

TEST(Resize, GripDragFollowsThePointerClampedToTheLimits) {
  Editor e;
  Probe* a = e.Add(IRECT(0, 0, 10, 10));
  Probe* b = e.Add(IRECT(20, 0, 30, 10));
  e.g.SetScaleLimits(2.0f, 0.75f);  // kept ordered
  EXPECT_EQ(e.g.MinScale(), 0.75f);
  e.g.AddCornerResizer(new ICornerResizerControl(IRECT(0, 0, 664, 462), 16.f), EUIResizerMode::Scale);
  e.g.OnMouseDown(656, 454, IMouseMod(true));
  ASSERT_TRUE(e.g.ResizeInProgress());
  e.delegate.Take();
  struct Case { float px, py, scale; const char* host; };
  const Case cases[] = {
      {1000, 700, 1.52f, "host 1009x702"},  // max(1000/664, 700/462), to 0.01
      {1000, 700, 1.52f, ""},               // no change, nothing happens
      {5000, 100, 2.0f, "host 1328x924"},   // the upper limit
      {10, 10, 0.75f, "host 498x347"},      // the lower limit
      {664, 300, 1.0f, "host 664x462"},
  };
  int changes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    e.g.OnMouseMove(c.px, c.py, IMouseMod(true));
    EXPECT_FLOAT_EQ(e.g.CurrentDrawScale(), c.scale);
    EXPECT_EQ(e.delegate.Take(), c.host);
    if (*c.host) ++changes;
    EXPECT_EQ(a->scale_changes, changes);  // OnScaleChanged reaches every control
    EXPECT_EQ(b->scale_changes, changes);
  }
  e.g.OnMouseUp(664, 300, IMouseMod(true));
  EXPECT_FALSE(e.g.ResizeInProgress());
  EXPECT_EQ(e.g.CapturedControl(), nullptr);
}

class Logged : public IGraphics {
 public:
  explicit Logged(TestDelegate& d) : IGraphics(d, 664, 462, 60, 1.f), d_(d) {}
 protected:
  void OnDrawScaleChanged() override { d_.Log("surface " + std::to_string(WindowWidth())); }
  void PlatformResizeWindow(int w, int h) override { d_.Log("window " + std::to_string(w) + "x" + std::to_string(h)); }
 private:
  TestDelegate& d_;
};

class ScaleLogger : public IControl {
 public:
  explicit ScaleLogger(TestDelegate& d) : d_(d) {}
  void OnScaleChanged() override { d_.Log("scale " + std::to_string(Graphics()->CurrentDrawScale()).substr(0, 4)); }
 private:
  TestDelegate& d_;
};

class GripLogger : public ICornerResizerControl {
 public:
  explicit GripLogger(TestDelegate& d) : ICornerResizerControl(IRECT(0, 0, 664, 462), 16.f), d_(d) {}
  void OnScaleChanged() override { d_.Log("grip scale"); }
 private:
  TestDelegate& d_;
};

TEST(Resize, ApplyEditorSizeRunsItsStepsInOrderOnlyOnAChange) {
  TestDelegate d;
  Logged g(d);
  g.AddControl(new ScaleLogger(d));
  g.AddCornerResizer(new GripLogger(d), EUIResizerMode::Scale, true);
  EXPECT_EQ(d.Take(), "grip scale");  // also at attach
  g.AddCornerResizer(new GripLogger(d), EUIResizerMode::Scale, true);  // a second grip is deleted
  EXPECT_EQ(d.Take(), "");
  g.LayoutOnResize = [&](IGraphics*) { d.Log("layout"); };
  g.Tick();
  g.ApplyEditorSize(664, 462, 1.5f, true);
  EXPECT_EQ(d.Take(), "surface 996; window 996x693; host 996x693; scale 1.50; grip scale; layout");
  EXPECT_TRUE(g.ControlAt(0)->IsDirty());
  EXPECT_EQ(g.DirtyRegion(), IRECT(0, 0, 664, 462));
  g.ApplyEditorSize(664, 462, 1.5f, true);
  g.ApplyEditorSize(664, 462, 1.5f, false);
  EXPECT_EQ(d.Take(), "");
  g.ApplyEditorSize(664, 462, 9.f, false);  // clamped, no host request
  EXPECT_EQ(d.Take(), "surface 1992; window 1992x1386; scale 3.00; grip scale; layout");
}

// ------------------------------------------------------------------ redraw

struct Recorder : IDrawObserver {
  void OnFill(const IColor&, const IRECT& r) override { fills.push_back(r); }
  void OnText(const IText& style, const char* s, const IRECT&) override {
    texts.push_back(s);
    styles.push_back(style);
  }
  std::vector<IRECT> fills;
  std::vector<std::string> texts;
  std::vector<IText> styles;
};

class Painter : public Probe {
 public:
  using Probe::Probe;
  void Paint(IGraphics& g) override {
    Probe::Paint(g);
    if (again) SetDirtyFlag();  // a control asking for one more frame
  }
  bool again = false;
};

TEST(Redraw, PaintsTheUnionOfDirtyControlsAtMostSixtyTimesASecond) {
  Editor e;
  Probe* bg = e.Add(IRECT(0, 0, 664, 462), -1, "bg");
  Probe* a = e.Add(IRECT(10, 10, 50, 50), -1, "a");
  Probe* b = e.Add(IRECT(100, 10, 150, 50), -1, "b");
  Probe* c = e.Add(IRECT(400, 300, 450, 350), -1, "c");
  Probe* off = e.Add(IRECT(), -1, "empty");
  EXPECT_EQ(e.g.DirtyRegion(), IRECT(0, 0, 664, 462));
  EXPECT_TRUE(e.g.Tick());
  EXPECT_EQ(bg->paints + a->paints + b->paints + c->paints, 4);
  EXPECT_FALSE(off->IsDirty());
  EXPECT_FALSE(e.g.Tick());  // nothing dirty: nothing drawn
  EXPECT_EQ(bg->paints, 1);

  a->MarkDirty(false);
  b->SetDirtyFlag();  // as from another thread
  EXPECT_EQ(e.g.DirtyRegion(), IRECT(10, 10, 150, 50));
  // Far apart: painted as two rectangles, not the span between them.
  EXPECT_EQ(e.g.DirtyRects(), (std::vector<IRECT>{IRECT(10, 10, 50, 50), IRECT(100, 10, 150, 50)}));
  EXPECT_TRUE(e.g.Tick());
  EXPECT_EQ(a->paints, 2);
  EXPECT_EQ(b->paints, 2);
  EXPECT_EQ(bg->paints, 3);    // under each rectangle
  EXPECT_EQ(c->paints, 1);     // outside them
  // Neighbours a few points apart and overlapping ones become one.
  Probe* near = e.Add(IRECT(52.5f, 10, 98, 30), -1, "near");
  a->SetDirtyFlag();
  b->SetDirtyFlag();
  EXPECT_EQ(e.g.DirtyRects(), (std::vector<IRECT>{IRECT(10, 10, 150, 50)}));
  e.g.Tick();
  EXPECT_EQ(near->paints, 1);
  a->MarkDirty(false);
  EXPECT_FALSE(e.g.Tick(5));   // 5 ms after the last frame: not yet
  EXPECT_TRUE(e.g.Tick(12));   // 17 ms: a frame
  EXPECT_EQ(a->paints, 4);
  EXPECT_EQ(b->paints, 3);
  EXPECT_EQ(e.g.DirtyRegion(), IRECT());

  // A flag set while painting survives to the next frame.
  auto* p = static_cast<Painter*>(e.g.AddControl(new Painter(IRECT(500, 10, 520, 30))));
  p->again = true;
  e.g.Tick();
  p->again = false;
  EXPECT_TRUE(p->IsDirty());
  EXPECT_TRUE(e.g.Tick());
  EXPECT_FALSE(e.g.Tick());

  // Sixty frames a second at most, however often the host idles.
  int frames = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    a->SetDirtyFlag();
    frames += e.g.Tick(1) ? 1 : 0;
  }
  EXPECT_LE(frames, 60);
  EXPECT_GE(frames, 55);
}

TEST(Redraw, OverlaysThatOpenOrCloseJoinTheRegion) {
  Editor e;
  e.g.AddPopupMenuControl(IText(19.f, IColor(255, 10, 20, 30), "Roboto-Regular", EAlign::Center, EVAlign::Top));
  Probe* owner = e.Add(IRECT(100, 100, 200, 124));
  e.g.Tick();
  IPopupMenu menu;
  menu.AppendItem("One");
  menu.AppendItem("Two");
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  const IRECT r = e.g.MenuBounds();
  EXPECT_EQ(e.g.DirtyRegion(), r);
  Recorder rec;
  e.g.SetDrawObserver(&rec);
  EXPECT_TRUE(e.g.Tick());
  ASSERT_FALSE(rec.fills.empty());
  EXPECT_EQ(rec.fills[0], r);  // the panel
  // Rows in the menu style's font, size and colour, left-aligned.
  ASSERT_EQ(rec.texts, (std::vector<std::string>{"One", "Two"}));
  EXPECT_STREQ(rec.styles[0].fontID, "Roboto-Regular");
  EXPECT_EQ(rec.styles[0].size, 19.f);
  EXPECT_EQ(rec.styles[0].fgColor, IColor(255, 10, 20, 30));
  EXPECT_EQ(rec.styles[0].align, EAlign::Near);
  // A meter far from the open menu repaints without the menu.
  Probe* far = e.Add(IRECT(500, 400, 520, 420));
  rec.texts.clear();
  rec.fills.clear();
  EXPECT_TRUE(e.g.Tick());
  EXPECT_EQ(far->paints, 1);
  EXPECT_TRUE(rec.texts.empty());
  EXPECT_TRUE(rec.fills.empty());
  e.g.DismissMenu();
  EXPECT_EQ(e.g.DirtyRegion(), r);
  rec.fills.clear();
  EXPECT_TRUE(e.g.Tick());
  EXPECT_TRUE(rec.fills.empty());  // the menu is gone; only what lies under it repaints
}

// --------------------------------------------------------------- tool tips

TEST(Tooltip, ShowsAfterHalfASecondOfRestAndHidesOnMotionOrPress) {
  Editor e;
  Probe* p = e.Add(IRECT(10, 10, 100, 100));
  p->SetTooltipText("Attack time");
  e.Add(IRECT(200, 10, 300, 100));  // without a tip
  e.g.ShowTooltips(true);
  e.Move(50, 50);
  e.g.Tick(499);
  EXPECT_FALSE(e.g.TooltipShowing());
  e.g.Tick(1);
  EXPECT_TRUE(e.g.TooltipShowing());
  EXPECT_STREQ(e.g.ShownTooltipText(), "Attack time");
  EXPECT_EQ(e.g.OpenOverlay(), EOverlay::Tooltip);
  e.Move(51, 50);
  EXPECT_FALSE(e.g.TooltipShowing());
  e.g.Tick(600);
  EXPECT_TRUE(e.g.TooltipShowing());
  e.Down(51, 50);
  EXPECT_FALSE(e.g.TooltipShowing());
  e.g.Tick(600);
  EXPECT_FALSE(e.g.TooltipShowing());  // not during a capture
  e.Up(51, 50);
  e.Move(250, 50);
  e.g.Tick(600);
  EXPECT_FALSE(e.g.TooltipShowing());
  e.g.ShowTooltips(false);
  e.Move(50, 50);
  e.g.Tick(600);
  EXPECT_FALSE(e.g.TooltipShowing());
}

// ----------------------------------------------------------------- message

TEST(Message, ModalOverlayClosesOnOkOrReturnAndReportsOnce) {
  Editor e;
  Probe* p = e.Add(IRECT(0, 0, 664, 462));
  int done = 0, result = -1;
  EXPECT_EQ(e.g.ShowMessageDialog("Preset saved.", "Kolvane2", EMsgBoxType::kMB_OK,
                                  [&](int r) { ++done; result = r; }),
            0);
  EXPECT_EQ(e.g.OpenOverlay(), EOverlay::Message);
  e.Click(5, 5);  // modal: the control underneath sees nothing
  EXPECT_EQ(p->Take(), "");
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(e.g.OnKeyDown('x', "x", IMouseMod()));
  e.Key(keys::kReturn);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(e.g.OpenOverlay(), EOverlay::None);

  e.g.ShowMessageDialog("Second", "", EMsgBoxType::kMB_OK, [&](int) { ++done; });
  Recorder rec;
  e.g.SetDrawObserver(&rec);
  e.g.Tick();
  ASSERT_GE(rec.fills.size(), 3u);  // shade, panel, button
  const IRECT ok = rec.fills.back();
  e.Click(ok.MW(), ok.MH());
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(e.g.MessageShowing());
}

}  // namespace
}  // namespace eventstest
