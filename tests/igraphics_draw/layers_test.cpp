// Off-screen layers and heat strips of the cairo context: drawing through a
// layer, or a strip in one composite, gives the pixels of drawing directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/igraphics/igraphics_linux.h"
#include "platform/iplug/editor_delegate.h"

using namespace iplug::igraphics;

namespace {

// Paints with a function, so each case brings its own scene.
class Painter : public IControl {
 public:
  Painter(const IRECT& r, std::function<void(IGraphics&)> paint) : IControl(r), paint_(std::move(paint)) {}
  void Paint(IGraphics& g) override { paint_(g); }

 private:
  std::function<void(IGraphics&)> paint_;
};

// Renders one control over an opaque background; returns the back buffer.
std::vector<unsigned char> Render(float scale, std::function<void(IGraphics&)> paint) {
  iplug::IEditorDelegate d;
  IGraphicsLinux g(d, 200, 120, 60, scale);
  g.AddControl(new Painter(IRECT(0, 0, 200, 120), [](IGraphics& gr) {
    gr.FillArea(IColor(255, 30, 40, 50), IRECT(0, 0, 200, 120));
  }));
  g.AddControl(new Painter(IRECT(10, 10, 190, 110), std::move(paint)));
  g.Draw(IRECT(0, 0, 200, 120));
  const unsigned char* p = g.SurfaceData();
  return std::vector<unsigned char>(p, p + static_cast<size_t>(g.SurfaceStride()) * g.WindowHeight());
}

int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Translucent parts that overlap, text included: what a graph keeps.
void SettingsParts(IGraphics& g) {
  g.StrokeLine(IColor(128, 80, 120, 255), 20, 60, 180, 60);
  g.StrokeLine(IColor(128, 80, 120, 255), 90.5f, 15, 90.5f, 105, nullptr, 1.5f);
  const float xs[4] = {20, 60, 100.25f, 180}, ys[4] = {100, 70, 40.5f, 30};
  g.StrokePolyline(IColor(200, 230, 220, 230), xs, ys, 4, nullptr, 2.f);
  g.RenderText(IText(9.f, IColor(255, 200, 200, 200)), "-40", IRECT(12, 95, 30, 105));
}

std::vector<IColor> HeatCells(int n) {
  std::vector<IColor> c(n);
  for (int i = 0; i < n; ++i) c[i] = i % 7 == 0 ? IColor(0, 0, 0, 0) : IColor(60 + (i * 13) % 190, 255, (i * 5) % 255, 0);
  return c;
}

TEST(Layers, SameAsDrawingDirectly) {
  for (float scale : {1.f, 2.f, 1.5f}) {
    SCOPED_TRACE(scale);
    const auto heat = HeatCells(100);
    auto under = [&](IGraphics& g) {  // per tick, below the layer
      for (int i = 0; i < 100; ++i)
        if (heat[i].A) g.FillArea(heat[i], IRECT(40.f + i, 20, 41.f + i, 30));
    };
    auto over = [](IGraphics& g) { g.FillArea(IColor(90, 255, 255, 255), IRECT(20, 70, 80, 105)); };
    const auto direct = Render(scale, [&](IGraphics& g) {
      under(g);
      SettingsParts(g);
      over(g);
    });
    ILayerPtr kept;
    const auto layered = Render(scale, [&](IGraphics& g) {
      under(g);
      ASSERT_TRUE(g.StartLayer(IRECT(0, 0, 200, 120)));
      EXPECT_FALSE(g.StartLayer(IRECT(0, 0, 10, 10)));  // one at a time
      SettingsParts(g);
      kept = g.EndLayer();
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->Scale(), scale);
      g.DrawLayer(*kept);
      over(g);
    });
    EXPECT_LE(LargestDifference(direct, layered), 1);
  }
}

TEST(Layers, NeutralContextHasNone) {
  IGraphics g;
  EXPECT_FALSE(g.StartLayer(IRECT(0, 0, 10, 10)));
  EXPECT_EQ(g.EndLayer(), nullptr);
  iplug::IEditorDelegate d;
  IGraphicsLinux cg(d, 50, 50, 60, 1.f);
  EXPECT_EQ(cg.EndLayer(), nullptr);  // none open
  EXPECT_FALSE(cg.StartLayer(IRECT(10, 10, 10, 20)));  // empty
}

// Cells on whole pixels go in one composite, others cell by cell; both look
// like the fills of each cell, bottom-up for a vertical strip.
TEST(Strips, SameAsFillingEachCell) {
  struct Case {
    float scale;
    IRECT rect;
    int n;
    bool vertical;
  };
  const Case cases[] = {
      {1.f, IRECT(20, 20, 120, 30), 100, false}, {2.f, IRECT(20, 20, 120, 30), 100, false},
      {1.f, IRECT(150, 11, 160, 101), 90, true}, {2.f, IRECT(150, 11, 160, 101), 90, true},
      {1.5f, IRECT(20, 20, 120, 30), 100, false}, {1.f, IRECT(20.5f, 20, 70.5f, 30), 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const auto heat = HeatCells(c.n);
    const IBlend half(EBlend::Default, 0.5f);
    const auto cells = Render(c.scale, [&](IGraphics& g) {
      const float w = (c.vertical ? c.rect.H() : c.rect.W()) / c.n;
      for (int k = 0; k < c.n; ++k) {
        if (!heat[k].A) continue;
        const IRECT r = c.vertical ? IRECT(c.rect.L, c.rect.B - (k + 1) * w, c.rect.R, c.rect.B - k * w)
                                   : IRECT(c.rect.L + k * w, c.rect.T, c.rect.L + (k + 1) * w, c.rect.B);
        g.FillArea(heat[k], r, &half);
      }
    });
    const auto strip = Render(c.scale, [&](IGraphics& g) { g.FillStrip(heat.data(), c.n, c.rect, c.vertical, &half); });
    EXPECT_LE(LargestDifference(cells, strip), 1);
  }
}

}  // namespace
