// A test scene at several draw scales, checked by pixel probes: fills and
// their blending, lines (thickness in points, butt caps, anti-aliasing), a
// meter strip at frames 1, 13 and 25, and text in all nine alignments for the
// three fonts. The renders are written as PNGs for a look by eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "draw_fixture.h"

namespace {

using namespace iplug::igraphics;
using drawtest::Context;
using drawtest::Pixel;

const IColor kPanel(255, 30, 32, 36);
const IColor kCell(255, 45, 48, 54);
const IColor kRed(255, 200, 40, 40);
const IColor kBlueHalf(128, 0, 0, 255);
const IColor kWhite(255, 255, 255, 255);

// A 25-frame side-by-side strip of 36 x 228 frames: frame k lights the
// lowest k - 1 of 24 segments (green), the others stay dark green.
constexpr int kSegments = 24;
float SegmentTop(int i) { return 21.f + (kSegments - 1 - i) * 8.f; }  // i = 0 is the lowest

void WriteMeterStrip() {
  for (int v = 1; v <= 2; ++v) {
    const std::string name = v == 1 ? "test_meter.png" : "test_meter@2x.png";
    drawtest::WritePng(drawtest::OverrideDir() + "/" + name, 900 * v, 228 * v, [v](cairo_t* cr) {
      cairo_scale(cr, v, v);
      for (int k = 1; k <= 25; ++k) {
        const double x0 = (k - 1) * 36.0;
        cairo_set_source_rgb(cr, 18 / 255.0, 19 / 255.0, 22 / 255.0);
        cairo_rectangle(cr, x0, 0, 36, 228);
        cairo_fill(cr);
        for (int i = 0; i < kSegments; ++i) {
          const bool lit = i < k - 1;
          cairo_set_source_rgb(cr, (lit ? 60 : 12) / 255.0, (lit ? 200 : 40) / 255.0, (lit ? 80 : 16) / 255.0);
          cairo_rectangle(cr, x0 + 8, SegmentTop(i), 20, 7);
          cairo_fill(cr);
        }
      }
    });
  }
}

constexpr float kMeterX[3] = {540.f, 580.f, 620.f};
constexpr int kMeterFrames[3] = {1, 13, 25};
constexpr float kMeterY = 10.f;

IRECT TextCell(int font, int align, int valign) {
  const float x = 10.f + font * 175.f + align * 57.f, y = 130.f + valign * 60.f;
  return IRECT(x, y, x + 54.f, y + 50.f);
}
constexpr float kTextSize = 14.f;
const char* const kProbeText = "HH";

void DrawScene(IGraphicsLinux& g, const IBitmap& meter) {
  g.FillArea(kPanel, IRECT(0, 0, 664, 462));
  g.FillArea(kRed, IRECT(10, 10, 60, 40));
  g.FillArea(kBlueHalf, IRECT(40, 20, 90, 50));
  g.StrokeLine(kWhite, 10, 60, 110, 60, nullptr, 2.f);
  g.StrokeLine(kWhite, 150, 10, 150, 60, nullptr, 3.f);
  g.StrokeLine(kWhite, 10, 70, 110, 100, nullptr, 1.f);
  for (int m = 0; m < 3; ++m)
    g.RenderBitmapFrame(meter, IRECT(kMeterX[m], kMeterY, kMeterX[m] + 36, kMeterY + 228), kMeterFrames[m]);

  for (int f = 0; f < 3; ++f)
    for (int a = 0; a < 3; ++a)
      for (int v = 0; v < 3; ++v) {
        const IRECT cell = TextCell(f, a, v);
        g.FillArea(kCell, cell);
        const IText style(kTextSize, kWhite, drawtest::kFonts[f].id, static_cast<EAlign>(a),
                          static_cast<EVAlign>(v));
        g.RenderText(style, kProbeText, cell);
      }
  // Text is not clipped to its rectangle.
  g.RenderText(IText(20.f, kWhite, "Verdana Normal", EAlign::Near, EVAlign::Top), "Unclipped",
               IRECT(10, 320, 20, 330));
  // Rotated about the rectangle's centre.
  g.RenderText(IText(13.f, kWhite, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 90.f),
               "Rotated", IRECT(250, 320, 280, 380));
  // Samples in the sizes the editor uses, for the eye.
  const struct { const char* font; float size; const char* text; } samples[] = {
      {"Verdana Bold", 16.f, "Drums: Bus Parallel"},
      {"Verdana Normal", 13.f, "Ratio 4.00:1   Attack 10.0 ms   AVAWAY Tofu"},
      {"Verdana Normal", 12.f, "20.0 Hz   18.0 kHz   -60.0 dB"},
      {"Verdana Normal", 10.f, "-12.5   +3.0   Look-ahead 5.00 ms"},
      {"Roboto-Regular", 19.f, "Save preset as...  Kerning: AVAWAY"},
      {"Roboto-Regular", 11.f, "-60 -30 0 +12  Impules response graph"},
  };
  float y = 325.f;
  for (const auto& smp : samples) {
    g.RenderText(IText(smp.size, kWhite, smp.font, EAlign::Near, EVAlign::Top), smp.text,
                 IRECT(300, y, 660, y + smp.size));
    y += smp.size * 1.35f;
  }
}

// Ink box (device pixels, right/bottom exclusive) of pixels brighter than the
// cell inside the rect; false when there is none.
bool InkBox(const Context& c, const IRECT& r, int& x0, int& y0, int& x1, int& y1) {
  const float s = c.g->CurrentDrawScale();
  x0 = y0 = 1 << 30;
  x1 = y1 = -1;
  for (int py = int(r.T * s); py < int(std::ceil(r.B * s)); ++py)
    for (int px = int(r.L * s); px < int(std::ceil(r.R * s)); ++px)
      if (c.AtPx(px, py).r > 70) {
        x0 = std::min(x0, px); y0 = std::min(y0, py);
        x1 = std::max(x1, px + 1); y1 = std::max(y1, py + 1);
      }
  return x1 > 0;
}

class SceneTest : public ::testing::TestWithParam<float> {
 protected:
  static void SetUpTestSuite() { WriteMeterStrip(); }
};

TEST_P(SceneTest, PassesPixelProbes) {
  const float s = GetParam();
  Context c(s);
  const IBitmap meter = c.g->FetchBitmap("test_meter.png", 25, true);
  ASSERT_TRUE(meter.IsValid());
  DrawScene(*c.g, meter);
  char name[64];
  std::snprintf(name, sizeof name, "igraphics_draw_scene_%.1f.png", s);
  EXPECT_TRUE(c.g->RenderToPNG(name));

  // Fills: exact colour inside, up to the edges; blended overlap.
  const Pixel red = c.At(11, 11), redEdge = c.At(10.1f, 39.9f), outside = c.At(9.9f, 11);
  EXPECT_EQ(red.r, 200); EXPECT_EQ(red.g, 40); EXPECT_EQ(red.a, 255);
  EXPECT_EQ(redEdge.r, 200);
  EXPECT_EQ(outside.r, 30);
  const Pixel mix = c.At(50, 30);  // half blue over red
  EXPECT_NEAR(mix.r, 100, 2); EXPECT_NEAR(mix.b, 148, 2); EXPECT_EQ(mix.a, 255);
  const Pixel blueOnPanel = c.At(80, 45);
  EXPECT_NEAR(blueOnPanel.r, 15, 2); EXPECT_NEAR(blueOnPanel.b, 146, 2);

  // Lines: 2 pt thick about y = 60, butt caps at x = 10 and 110.
  EXPECT_EQ(c.At(60, 59.4f).r, 255);
  EXPECT_EQ(c.At(60, 60.6f).r, 255);
  EXPECT_EQ(c.At(60, 61.7f).r, 30);
  EXPECT_EQ(c.At(60, 58.3f).r, 30);
  EXPECT_EQ(c.At(9.5f, 60.2f).r, 30);
  EXPECT_EQ(c.At(110.5f, 60.2f).r, 30);
  // 3 pt thick about x = 150.
  EXPECT_EQ(c.At(149.2f, 30).r, 255);
  EXPECT_EQ(c.At(150.8f, 30).r, 255);
  EXPECT_EQ(c.At(147.9f, 30).r, 30);
  EXPECT_EQ(c.At(152.1f, 30).r, 30);
  // The diagonal is anti-aliased: some pixels along it are partly covered.
  int partial = 0;
  for (float x = 20; x < 100; x += 1.f / s) {
    const float y = 70.f + 30.f * (x - 10.f) / 100.f;
    for (float dy = -1.5f; dy <= 1.5f; dy += 0.5f / s) {
      const int r = c.At(x, y + dy).r;
      if (r > 40 && r < 240) ++partial;
    }
  }
  EXPECT_GT(partial, 20);

  // Meter strip: frame k shows k - 1 lit segments, counted at their centres.
  for (int m = 0; m < 3; ++m) {
    int lit = 0;
    for (int i = 0; i < kSegments; ++i)
      if (c.At(kMeterX[m] + 18.f, kMeterY + SegmentTop(i) + 3.5f).g > 120) ++lit;
    EXPECT_EQ(lit, kMeterFrames[m] - 1) << "frame " << kMeterFrames[m];
  }

  // Text: the ink of "HH" where each alignment puts it, per the font's own metrics.
  for (int f = 0; f < 3; ++f) {
    const drawtest::RefFont ref(drawtest::kFonts[f].systemPath);
    float bx0, by0, bx1, by1;
    ref.Box('H', kTextSize, bx0, by0, bx1, by1);
    const float w = ref.Width(kProbeText, kTextSize);
    const float secondH = w - ref.Width("H", kTextSize) * 1.f;  // pen of the second H
    const float asc = ref.Ascent(kTextSize), desc = ref.Descent(kTextSize);
    for (int a = 0; a < 3; ++a)
      for (int v = 0; v < 3; ++v) {
        const IRECT cell = TextCell(f, a, v);
        const float penX = a == 0 ? cell.L : a == 1 ? cell.MW() - w / 2 : cell.R - w;
        const float base = v == 0 ? cell.T + asc : v == 1 ? cell.MH() + (asc + desc) / 2 : cell.B + desc;
        int x0, y0, x1, y1;
        ASSERT_TRUE(InkBox(c, cell, x0, y0, x1, y1)) << f << a << v;
        const float tol = 1.5f;
        SCOPED_TRACE(testing::Message() << drawtest::kFonts[f].id << " align " << a << " valign " << v);
        EXPECT_NEAR(x0, (penX + bx0) * s, tol);
        EXPECT_NEAR(x1, (penX + secondH + bx1) * s, tol);
        EXPECT_NEAR(y0, (base + by0) * s, tol);
        EXPECT_NEAR(y1, (base + by1) * s, tol);
      }
  }

  // Unclipped: ink reaches far right of its 10 x 10 rectangle.
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(c, IRECT(10, 318, 140, 345), x0, y0, x1, y1));
  EXPECT_GT(x1, 60 * s);
  // Rotated a quarter turn: taller than wide, centred on its rectangle.
  ASSERT_TRUE(InkBox(c, IRECT(240, 300, 290, 400), x0, y0, x1, y1));
  EXPECT_GT(y1 - y0, 2 * (x1 - x0));
  EXPECT_NEAR(0.5f * (y0 + y1), 350 * s, 3 * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneTest, ::testing::Values(1.0f, 1.5f, 2.0f));

}  // namespace
