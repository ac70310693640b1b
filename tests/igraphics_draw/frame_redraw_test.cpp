// Redraw of bitmap frames: a new value repaints only where the new frame
// differs from the one on screen, a frame is composited only where it has
// ink, and whatever an opaque frame covers is not painted under it. Each of
// these must leave the pixels of a full repaint, through value changes,
// neighbours' redraws and scale changes.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "platform/igraphics/icontrols.h"

using namespace iplug::igraphics;

namespace {

constexpr int kW = 150, kH = 90;
constexpr int kMeterFrames = 9;

// Both variants of a test PNG, drawn by paint in points.
void WriteBoth(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& paint) {
  for (int v = 1; v <= 2; ++v) {
    const std::string file = drawtest::OverrideDir() + "/" + name + (v == 1 ? ".png" : "@2x.png");
    drawtest::WritePng(file, w * v, h * v, [&](cairo_t* cr) {
      cairo_scale(cr, v, v);
      paint(cr);
    });
  }
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void WriteFixtures() {
  // A meter strip, frames side by side: a body with rounded (transparent)
  // corners and frame k with k - 1 of 8 segments lit.
  WriteBoth("meter", 20 * kMeterFrames, 60, [](cairo_t* cr) {
    for (int f = 0; f < kMeterFrames; ++f) {
      const double x = 20.0 * f;
      RoundRect(cr, x, 0, 20, 60, 3);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
      cairo_fill(cr);
      for (int s = 0; s < 8; ++s) {
        cairo_rectangle(cr, x + 5, 52 - 6 * s, 10, 4.5);
        if (s < f)
          cairo_set_source_rgb(cr, 0.2 + 0.09 * s, 0.8 - 0.05 * s, 0.2);
        else
          cairo_set_source_rgb(cr, 0.15, 0.2, 0.15);
        cairo_fill(cr);
      }
    }
  });
  // A two-frame lamp with soft edges.
  WriteBoth("lamp", 16, 8, [](cairo_t* cr) {
    for (int f = 0; f < 2; ++f) {
      cairo_arc(cr, 8 * f + 4, 4, 3.6, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, f ? 1.0 : 0.3, 0.1, 0.1, 0.9);
      cairo_fill(cr);
    }
  });
  // An opaque plate with rounded corners and a bezel ring over it whose
  // inside is transparent, as the graphs sit between.
  WriteBoth("plate", 50, 50, [](cairo_t* cr) {
    RoundRect(cr, 0, 0, 50, 50, 4);
    cairo_set_source_rgb(cr, 0.05, 0.06, 0.08);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.1);
    cairo_rectangle(cr, 5, 25, 40, 0.5);
    cairo_fill(cr);
  });
  WriteBoth("ring", 50, 50, [](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    RoundRect(cr, 0, 0, 50, 50, 4);
    RoundRect(cr, 2, 2, 46, 46, 2.5);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
    cairo_fill(cr);
  });
  // The window's background: an opaque gradient.
  WriteBoth("ground", kW, kH, [](cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kW, kH);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.2, 0.25, 0.3);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.6, 0.4, 0.2);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  });
}

class Painter : public IControl {
 public:
  Painter(const IRECT& r, std::function<void(IGraphics&, const IRECT&)> paint)
      : IControl(r), paint_(std::move(paint)) {}
  void Paint(IGraphics& g) override { paint_(g, Bounds()); }

 private:
  std::function<void(IGraphics&, const IRECT&)> paint_;
};

// The scene's changing state, set alike on the context under test and on
// the reference.
struct State {
  double meter[2] = {0, 0};
  double lamp = 0;
  int readout = 0;
  int graph = 0;
};

struct Scene {
  drawtest::Context c;
  State state;
  IControl* meter[2] = {};
  IControl* lamp = nullptr;
  IControl* readout = nullptr;
  IControl* graph = nullptr;

  explicit Scene(float scale) : c(scale) {
    c.g = std::make_unique<IGraphicsLinux>(c.delegate, kW, kH, 60, scale);
    IGraphics& g = *c.g;
    g.SetSharedResourceFolder("Kolvane2");
    for (const auto& f : drawtest::kFonts) g.RegisterFont(f.id, f.editorFile);
    g.AddControl(new IBitmapControl(0, 0, g.FetchBitmap("ground.png")));
    for (int i = 0; i < 2; ++i)
      meter[i] = g.AddControl(new IBitmapControl(10.f + 30.f * i, 10, g.FetchBitmap("meter.png", kMeterFrames, true)));
    // The lamp sits over the second meter's top, the readout over the
    // first meter's bottom, a translucent glass over part of both.
    lamp = g.AddControl(new IBitmapControl(46, 12, g.FetchBitmap("lamp.png", 2, true)));
    readout = g.AddControl(new Painter(IRECT(10, 62, 30, 70), [this](IGraphics& gr, const IRECT& r) {
      const std::string text = std::to_string(-state.readout);
      gr.RenderText(IText(7.f, IColor(255, 230, 230, 230), "Roboto-Regular"), text.c_str(), r);
    }));
    g.AddControl(new Painter(IRECT(12, 30, 55, 40), [](IGraphics& gr, const IRECT& r) {
      gr.FillArea(IColor(70, 255, 255, 255), r);
    }));
    // A graph between a plate and a ring.
    g.AddControl(new IBitmapControl(90, 20, g.FetchBitmap("plate.png")));
    graph = g.AddControl(new Painter(IRECT(94, 24, 136, 66), [this](IGraphics& gr, const IRECT& r) {
      const float h = static_cast<float>(state.graph % 37);
      gr.FillArea(IColor(120, 240, 60, 40), IRECT(r.L, r.B - h, std::fmin(r.R, r.L + 10 + h), r.B));
    }));
    g.AddControl(new IBitmapControl(90, 20, g.FetchBitmap("ring.png")));
    g.UseManualClock(0);
    Apply(State());
    g.Tick();
  }

  // Sets what changed and marks it dirty, as the plug-in's idle does.
  void Apply(const State& s) {
    for (int i = 0; i < 2; ++i)
      if (s.meter[i] != state.meter[i]) {
        meter[i]->StoreValue(s.meter[i]);
        meter[i]->SetDirtyFlag();
      }
    if (s.lamp != state.lamp) {
      lamp->StoreValue(s.lamp);
      lamp->SetDirtyFlag();
    }
    if (s.readout != state.readout) readout->SetDirtyFlag();
    if (s.graph != state.graph) graph->SetDirtyFlag();
    state = s;
  }

  std::vector<unsigned char> Pixels() const {
    const unsigned char* p = c.g->SurfaceData();
    return std::vector<unsigned char>(p, p + static_cast<std::size_t>(c.g->SurfaceStride()) * c.g->WindowHeight());
  }
};

// The first byte of a pixel that differs by more than tolerance, as
// "x,y a vs b", or "" when there is none.
std::string FirstDifference(const Scene& a, const Scene& b, int tolerance) {
  const auto pa = a.Pixels(), pb = b.Pixels();
  if (pa.size() != pb.size()) return "size";
  const int stride = a.c.g->SurfaceStride();
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (std::abs(pa[i] - pb[i]) > tolerance)
      return std::to_string((i % stride) / 4) + "," + std::to_string(i / stride) + " " +
             std::to_string(pa[i]) + " vs " + std::to_string(pb[i]);
  return "";
}

class FrameRedraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WriteFixtures(); }
};

TEST_F(FrameRedraw, TicksLeaveThePixelsOfAFullRepaint) {
  // Start scale, then the scale half way through.
  const struct { float first, second; } cases[] = {{1.f, 2.f}, {2.f, 1.5f}, {1.5f, 1.f}, {2.f, 1.f}};
  for (const auto& tc : cases) {
    Scene live(tc.first);
    unsigned seed = 7;
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    bool quiet = false;
    double before_quiet = 0.0;
    for (int tick = 0; tick < 160; ++tick) {
      if (tick == 80) live.c.g->ApplyEditorSize(kW, kH, tc.second, false);
      State s = live.state;
      for (double& m : s.meter) {
        switch (next(5)) {
          case 0: break;                                                    // unchanged
          case 1: m = next(kMeterFrames) / (kMeterFrames - 1.0); break;     // a jump
          case 2: m = std::fmin(1.0, m + 1.0 / (kMeterFrames - 1)); break;  // one step
          case 3: m = std::fmax(0.0, m + 0.01); break;                      // the same frame
          default: m = std::fmax(0.0, m - 1.0 / (kMeterFrames - 1)); break;
        }
      }
      if (next(4) == 0) s.lamp = 1.0 - s.lamp;
      if (next(3) == 0) s.readout = next(60);
      s.graph += next(2);
      // Back to the frame shown before a quiet change.
      if (quiet && next(2) == 0) s.meter[0] = before_quiet;
      live.Apply(s);
      if (quiet) {
        // Last tick the first meter took a value without asking for a
        // redraw, and the readout over its bottom was repainted.
        live.meter[0]->SetDirtyFlag();
        quiet = false;
      } else if (next(6) == 0) {
        before_quiet = s.meter[0];
        // A jump across the rows the readout's redraw covers and beyond.
        live.state.meter[0] = s.meter[0] = s.meter[0] < 0.5 ? 1.0 : 0.0;
        live.meter[0]->StoreValue(s.meter[0]);
        live.readout->SetDirtyFlag();
        live.c.g->Tick(20);
        quiet = true;
        continue;  // the screen may lag behind the value until it is marked
      }
      live.c.g->Tick(20);

      Scene reference(live.c.g->CurrentDrawScale());
      reference.Apply(s);
      reference.c.g->Draw(IRECT(0, 0, kW, kH));
      // Where the art is drawn pixel for pixel, exactly; scaled art may
      // round a level apart at the edge of a redraw.
      const float scale = live.c.g->CurrentDrawScale();
      const int tolerance = scale == 1.f || scale == 2.f ? 0 : 2;
      ASSERT_EQ(FirstDifference(live, reference, tolerance), "")
          << "scale " << live.c.g->CurrentDrawScale() << ", tick " << tick;
    }
  }
}

TEST_F(FrameRedraw, ANewValueRepaintsOnlyTheRowsThatChange) {
  for (float scale : {1.f, 2.f}) {
    Scene live(scale);
    State s = live.state;
    s.meter[0] = 3.0 / (kMeterFrames - 1);
    live.Apply(s);
    live.c.g->Tick(20);
    // One more segment lit: only its rows, inside the meter's well, and
    // nothing under the opaque meter is painted.
    s.meter[0] = 4.0 / (kMeterFrames - 1);
    live.Apply(s);
    const IRECT dirty = live.c.g->DirtyRegion();
    EXPECT_EQ(dirty, IRECT(15, 44, 25, 49)) << scale;
    EXPECT_TRUE(live.c.g->Tick(20));
    // A new value on the frame that is shown: nothing to paint.
    s.meter[0] += 0.01;
    live.Apply(s);
    EXPECT_TRUE(live.meter[0]->IsDirty());
    EXPECT_FALSE(live.c.g->Tick(20)) << scale;
    EXPECT_FALSE(live.meter[0]->IsDirty());
    // At a scale the art is not drawn pixel for pixel, all of the meter.
    live.c.g->ApplyEditorSize(kW, kH, 1.5f, false);
    live.c.g->Tick(20);
    s.meter[0] = 5.0 / (kMeterFrames - 1);
    live.Apply(s);
    EXPECT_EQ(live.c.g->DirtyRegion(), live.meter[0]->Bounds()) << scale;
  }
}

TEST_F(FrameRedraw, TransparentPartsAndCoveredGroundAreNotComposited) {
  for (float scale : {1.f, 2.f}) {
    drawtest::Context c(scale);
    const IBitmap ring = c.g->FetchBitmap("ring.png");
    const IBitmap plate = c.g->FetchBitmap("plate.png");
    // The plate hides what lies under it but for its rounded corners.
    const IRECT opaque = c.g->FrameOpaqueRect(plate, IRECT(10, 10, 60, 60), 1);
    EXPECT_LE(opaque.L, 12.f);
    EXPECT_GE(opaque.R, 58.f);
    EXPECT_LE(opaque.T, 12.f);
    EXPECT_GE(opaque.B, 58.f);
    // Blended or added, or off the pixel grid, it hides nothing.
    const IBlend half(EBlend::Default, 0.5f), add(EBlend::Add);
    EXPECT_FALSE(c.g->FrameOpaqueRect(plate, IRECT(10, 10, 60, 60), 1, &half).W() > 0.f);
    EXPECT_FALSE(c.g->FrameOpaqueRect(plate, IRECT(10, 10, 60, 60), 1, &add).W() > 0.f);
    EXPECT_FALSE(c.g->FrameOpaqueRect(plate, IRECT(10.25f, 10, 60.25f, 60), 1).W() > 0.f);
    // The ring composited over a noisy ground leaves the inside untouched.
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 70; ++x)
        c.g->FillArea(IColor(255, (x * 37) % 256, (y * 53) % 256, (x * y) % 256), IRECT(x, y, x + 1, y + 1));
    const drawtest::Pixel before = c.At(35, 35);
    c.g->RenderBitmapFrame(ring, IRECT(10, 10, 60, 60), 1);
    const drawtest::Pixel after = c.At(35, 35);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_NEAR(c.At(10.5f, 35).r, 77, 1);  // the edge is drawn
  }
}

}  // namespace
