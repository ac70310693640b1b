// Bitmap strips: the editor's 32 built-in PNGs with their frame layout at 1x
// and @2x, the override folder, refused files, the exact copy at native size
// and frames that never bleed into each other.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>

#include "draw_fixture.h"
#include "editor/layout_table.h"
#include "platform/igraphics/embedded_resources.h"

namespace {

using namespace iplug::igraphics;
using drawtest::Context;

// Counts every bitmap frame the graphics object reports drawing and keeps the name and frame of
// the latest one, so a test can tell whether anything reached the screen and which frame it was.
class Recorder : public IDrawObserver {
 public:
  void OnBitmapFrame(const IBitmap& b, const IRECT&, int frame) override {
    last_name = b.ResourceName();
    last_frame = frame;
    ++frames;
  }
  std::string last_name;
  int last_frame = 0, frames = 0;
};

// Looks up one known file to tell whether the artwork is compiled in; without the
// embedded-resources define it is always false and the tests needing built-in PNGs skip.
bool HaveBuiltInArtwork() {
#if defined(KOLVANE_HAVE_EMBEDDED_RESOURCES)
  return FindEmbeddedResource("background.png") != nullptr;
#else
  return false;
#endif
}

// For every entry of the layout table, fetches the 1x and the @2x variant and checks that the
// sizes reported stay in points while the decoded image holds variant times as many pixels each
// way.
TEST(Bitmaps, EveryEditorBitmapLoadsWithItsFrameLayoutAt1xAnd2x) {
  if (!HaveBuiltInArtwork()) GTEST_SKIP() << "the artwork is not built into this library";
  Context c(1.0f);
  for (const auto& spec : kolvane::layout::kAllBitmaps) {
    for (int variant : {1, 2}) {
      SCOPED_TRACE(testing::Message() << spec.file << " @" << variant);
      const IBitmap b = c.g->FetchBitmap(spec.file, spec.frames, spec.side_by_side, variant);
      ASSERT_TRUE(b.IsValid());
      EXPECT_EQ(b.ResourceName(), spec.file);
      EXPECT_EQ(b.N(), spec.frames);
      EXPECT_EQ(b.FramesAreHorizontal(), spec.side_by_side);
      EXPECT_EQ(b.W(), spec.PngW());
      EXPECT_EQ(b.H(), spec.PngH());
      // The strip's length along its frames must divide evenly by the frame count, e.g. a
      // side-by-side strip 120 wide with 4 frames gives 30-point frames.
      EXPECT_EQ((spec.side_by_side ? b.W() : b.H()) % b.N(), 0);
      EXPECT_EQ(b.FW(), spec.frame_w);
      EXPECT_EQ(b.FH(), spec.frame_h);
      EXPECT_EQ(b.DrawScale(), variant);
      // Only the decoded buffer grows with the variant: a 40 x 20 point strip is 80 x 40 pixels at
      // @2x.
      EXPECT_EQ(b.Image()->width_px, spec.PngW() * variant);
      EXPECT_EQ(b.Image()->height_px, spec.PngH() * variant);
    }
  }
}

// A 4 x 6 PNG written under a name the built-in artwork also uses is found first through the
// override folder.
TEST(Bitmaps, OverrideFolderComesBeforeTheBuiltInArtwork) {
  if (!HaveBuiltInArtwork()) GTEST_SKIP() << "the artwork is not built into this library";
  const std::string path = drawtest::OverrideDir() + "/led_small.png";
  drawtest::WritePng(path, 4, 6, [](cairo_t* cr) { cairo_paint(cr); });
  Context c(1.0f);
  const IBitmap over = c.g->FetchBitmap("led_small.png", 2, false);
  // The file is removed right after the fetch; the bitmap must still report 4 x 6, and the next
  // context can no longer find the override.
  std::remove(path.c_str());
  EXPECT_EQ(over.W(), 4);
  EXPECT_EQ(over.H(), 6);
  // A new context, with the override gone, falls back to the built-in file, whose width comes from
  // the layout table.
  Context fresh(1.0f);
  EXPECT_EQ(fresh.g->FetchBitmap("led_small.png", 2, false).W(), kolvane::layout::kClipLamp.PngW());
}

// Draws frames 1, 13 and 25 of the level meter on black at 1x and 2x and samples each segment at
// the rectangle's horizontal centre; frame n must light exactly n - 1 segments.
TEST(Bitmaps, LevelMeterArtworkLightsOneSegmentPerFrame) {
  if (!HaveBuiltInArtwork()) GTEST_SKIP() << "the artwork is not built into this library";
  namespace L = kolvane::layout;
  for (float s : {1.0f, 2.0f}) {
    Context c(s);
    const IBitmap meter = c.g->FetchBitmap(L::kLevelMeter.file, L::kLevelMeter.frames, true);
    ASSERT_TRUE(meter.IsValid());
    for (int frame : {1, 13, 25}) {
      // Clearing first means a segment counts as lit only from this frame's pixels, not the
      // previous frame's.
      c.g->FillArea(COLOR_BLACK, IRECT(0, 0, 664, 462));
      c.g->RenderBitmapFrame(meter, IRECT(100, 100, 136, 328), frame);
      int lit = 0;
      for (int i = 0; i < L::kLevelSegments; ++i) {
        // Segment i counts from the bottom: its top lies (i + 1) pitches above the bottom offset,
        // and half a segment height lower is its centre, all in points from the rectangle's top at
        // 100.
        const float y = 100 + L::kLevelSegBottom - (i + 1) * L::kLevelSegPitch + 0.5f * L::kLevelSegHeight;
        const drawtest::Pixel p = c.At(118, y);
        // A segment counts as lit when its red or green channel exceeds 110; blue is ignored.
        if (std::max(p.r, p.g) > 110) ++lit;
      }
      EXPECT_EQ(lit, frame - 1) << "scale " << s << " frame " << frame;
    }
  }
}

// Two stacked frames of 8 x 6 (1x) / 16 x 12 (@2x) of opaque noise, and a
// strip whose first frame is red, its second blue.
void WriteFixtures() {
  // Each fixture is written at 1x and again at exactly twice the pixel size, so both files
  // describe the same size in points.
  for (int v = 1; v <= 2; ++v) {
    const std::string suffix = v == 1 ? ".png" : "@2x.png";
    // 8 x 12 pixels hold two stacked 8 x 6 frames; every pixel gets its own colour, so any shift
    // or blur in a copy shows up.
    drawtest::WritePng(drawtest::OverrideDir() + "/noise" + suffix, 8 * v, 12 * v, [v](cairo_t* cr) {
      unsigned seed = 17u * v;
      for (int y = 0; y < 12 * v; ++y)
        for (int x = 0; x < 8 * v; ++x) {
          // Each pixel advances a linear congruential generator seeded per variant, and its upper
          // three bytes become red, green and blue.
          seed = seed * 1103515245u + 12345u;
          cairo_set_source_rgb(cr, ((seed >> 8) & 255) / 255.0, ((seed >> 16) & 255) / 255.0,
                               ((seed >> 24) & 255) / 255.0);
          cairo_rectangle(cr, x, y, 1, 1);
          cairo_fill(cr);
        }
    });
    // 10 x 20 is two stacked 10 x 10 frames, red on top and blue below, so any bleed between
    // frames shows the other colour.
    drawtest::WritePng(drawtest::OverrideDir() + "/redblue" + suffix, 10 * v, 20 * v, [v](cairo_t* cr) {
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_rectangle(cr, 0, 0, 10 * v, 10 * v);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 1);
      cairo_rectangle(cr, 0, 10 * v, 10 * v, 10 * v);
      cairo_fill(cr);
    });
  }
  // A 1x file with a @2x of the wrong size, a huge one and a broken one.
  drawtest::WritePng(drawtest::OverrideDir() + "/odd.png", 10, 10, [](cairo_t* cr) { cairo_paint(cr); });
  // 19 x 20 is not twice 10 x 10, which makes this @2x the one the loader must pass over.
  drawtest::WritePng(drawtest::OverrideDir() + "/odd@2x.png", 19, 20, [](cairo_t* cr) { cairo_paint(cr); });
  // 8193 and 8192 pixels wide: the tests expect the first refused and the second accepted.
  drawtest::WritePng(drawtest::OverrideDir() + "/huge.png", 8193, 1, [](cairo_t* cr) { cairo_paint(cr); });
  drawtest::WritePng(drawtest::OverrideDir() + "/widest.png", 8192, 1, [](cairo_t* cr) { cairo_paint(cr); });
  // The PNG signature followed by text, so the file looks like a PNG but cannot be decoded.
  std::ofstream(drawtest::OverrideDir() + "/broken.png") << "\x89PNG\r\n\x1a\nnot really";
}

// Writes the fixtures once, before the suite's first test; the files stay for every BitmapFiles
// test, including the one in the later namespace block.
class BitmapFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WriteFixtures(); }
};

// The cases put the switch at 1.5: 1.49 still gets the 1x file, 1.5 and 3.0 get @2x, and 0.5 stays
// at 1x; the size in points is 8 x 12 with 6-point frames either way.
TEST_F(BitmapFiles, VariantFollowsTheScaleAndSizesStayInPoints) {
  const struct { float scale; int variant; } cases[] = {{0.5f, 1}, {1.0f, 1}, {1.49f, 1}, {1.5f, 2}, {3.0f, 2}};
  for (const auto& tc : cases) {
    Context c(tc.scale);
    const IBitmap b = c.g->FetchBitmap("noise.png", 2, false);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.DrawScale(), tc.variant) << tc.scale;
    EXPECT_EQ(b.W(), 8);
    EXPECT_EQ(b.H(), 12);
    EXPECT_EQ(b.FH(), 6);
    // Cached per (name, variant): the same pixels again.
    EXPECT_EQ(c.g->FetchBitmap("noise.png", 2, false).Image(), b.Image());
    EXPECT_EQ(c.g->RefetchBitmap(b).Image(), b.Image());
    // The other variant on request.
    EXPECT_EQ(c.g->FetchBitmap("noise.png", 2, false, 3 - tc.variant).DrawScale(), 3 - tc.variant);
  }
}

// At scale 2 a missing file, a broken one, an over-wide one, an empty name and a name leading out
// of the folder must each give an invalid bitmap whose sizes are all zero.
TEST_F(BitmapFiles, MissingBadAndOversizedFilesGiveInvalidBitmaps) {
  Context c(2.0f);
  Recorder rec;
  c.g->SetDrawObserver(&rec);
  for (const char* name : {"missing.png", "broken.png", "huge.png", "", "../noise.png"}) {
    const IBitmap b = c.g->FetchBitmap(name, 3, true);
    EXPECT_FALSE(b.IsValid()) << name;
    EXPECT_EQ(b.W() + b.H() + b.FW() + b.FH(), 0) << name;
    // Drawing an invalid bitmap must do nothing; the observer's count staying at zero proves it.
    c.g->RenderBitmapFrame(b, IRECT(0, 0, 10, 10), 2);
  }
  EXPECT_EQ(rec.frames, 0);
  EXPECT_TRUE(c.g->FetchBitmap("widest.png").IsValid());
  // A @2x that is not exactly twice the size is passed over for the 1x file.
  const IBitmap odd = c.g->FetchBitmap("odd.png");
  ASSERT_TRUE(odd.IsValid());
  EXPECT_EQ(odd.DrawScale(), 1);
}

// At scales 1 and 2 the chosen variant equals the scale, so the art is drawn pixel for pixel and
// each surface pixel must equal the stored pixel of frame 2 bit for bit.
TEST_F(BitmapFiles, NativeFramesAreCopiedExactly) {
  for (float s : {1.0f, 2.0f}) {
    Context c(s);
    const IBitmap b = c.g->FetchBitmap("noise.png", 2, false);
    ASSERT_EQ(b.DrawScale(), static_cast<int>(s));
    Recorder rec;
    c.g->SetDrawObserver(&rec);
    c.g->RenderBitmapFrame(b, IRECT(100, 50, 108, 56), 7);  // clamped to frame 2
    EXPECT_EQ(rec.last_frame, 2);
    EXPECT_EQ(rec.last_name, "noise.png");
    const BitmapImage* img = b.Image();
    const int v = b.DrawScale();
    for (int y = 0; y < 6 * v; ++y)
      for (int x = 0; x < 8 * v; ++x) {
        uint32_t want;
        // Frame 2 starts 6 * v rows into the stacked strip, e.g. at v = 2 its row y is buffer row
        // 12 + y, read as one 32-bit word.
        std::memcpy(&want, img->argb.get() + (6 * v + y) * img->stride + 4 * x, 4);
        // The rectangle's corner at 100, 50 points is pixel 100 * s, 50 * s.
        const drawtest::Pixel p = c.AtPx(int(100 * s) + x, int(50 * s) + y);
        // Rebuilds the 32-bit ARGB word from the channels AtPx split apart, so it compares
        // directly with the stored word.
        ASSERT_EQ((uint32_t(p.a) << 24) | (p.r << 16) | (p.g << 8) | p.b, want) << s << " " << x << "," << y;
      }
  }
}

// At scales where a point is not a whole pixel, frame 1 is drawn at fractional positions beside
// frame 2; left of 40 points no blue may appear and some pixels must be full red, right of it no
// red.
TEST_F(BitmapFiles, ScaledFramesNeverShowTheirNeighbours) {
  for (float s : {0.5f, 0.75f, 1.25f, 1.7f, 3.0f}) {
    Context c(s);
    const IBitmap b = c.g->FetchBitmap("redblue.png", 2, false);
    c.g->FillArea(COLOR_BLACK, IRECT(0, 0, 664, 462));
    // Frame 1 (red) at a fractional position: no blue may appear anywhere.
    c.g->RenderBitmapFrame(b, IRECT(20.3f, 30.6f, 30.3f, 40.6f), 1);
    c.g->RenderBitmapFrame(b, IRECT(50.3f, 30.6f, 60.3f, 40.6f), 2);
    int red = 0;
    // Scans from 15 to 65 points across and 25 to 45 down, a margin around both rectangles.
    for (int py = int(25 * s); py < int(45 * s); ++py)
      for (int px = int(15 * s); px < int(65 * s); ++px) {
        const drawtest::Pixel p = c.AtPx(px, py);
        if (px < int(40 * s)) {
          EXPECT_EQ(p.b, 0) << s << " at " << px << "," << py;
          red += p.r == 255;
        } else {
          EXPECT_EQ(p.r, 0) << s << " at " << px << "," << py;
        }
      }
    // At least one full-red pixel shows frame 1 was drawn at all, not merely that blue is absent.
    EXPECT_GT(red, 0);
  }
}

// The surface is the 664 x 462 window times the scale clamped to 0.5..3: 0.1 gives 332 x 231, 7
// gives 1992 x 1386, NaN falls to the lower bound, and 462 * 1.25 = 577.5 becomes 578.
TEST(Surface, SizeFollowsTheClampedScale) {
  const struct { float scale; int w, h; } cases[] = {
      {1.0f, 664, 462}, {0.5f, 332, 231}, {1.25f, 830, 578}, {3.0f, 1992, 1386},
      {0.1f, 332, 231}, {7.0f, 1992, 1386}, {std::nanf(""), 332, 231}};
  for (const auto& tc : cases) {
    iplug::IEditorDelegate d;
    IGraphicsLinux g(d, 664, 462, 60, tc.scale);
    // The PNG goes to the parent of the override folder, inside the temporary folder removed at
    // exit.
    const std::string path = drawtest::OverrideDir() + "/../surface.png";
    ASSERT_TRUE(g.RenderToPNG(path.c_str()));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(png), tc.w) << tc.scale;
    EXPECT_EQ(cairo_image_surface_get_height(png), tc.h) << tc.scale;
    // Rows may be padded, so the stride is at least 4 bytes per pixel of width.
    EXPECT_GE(g.SurfaceStride(), 4 * tc.w);
    cairo_surface_destroy(png);
  }
  iplug::IEditorDelegate d;
  IGraphicsLinux g(d, 664, 462, 60, 1.f);
  EXPECT_FALSE(g.RenderToPNG("/nonexistent-folder/x.png"));
}

// The redraw hooks: clip to the region widened to whole pixels, present it.
class RedrawProbe : public IGraphicsLinux, public IPlatformWindow {
 public:
  // Registering itself as the platform window makes EndRedraw's present land in presented.
  RedrawProbe(iplug::IEditorDelegate& d, float s) : IGraphicsLinux(d, 664, 462, 60, s) { SetPlatformWindow(this); }
  using IGraphicsLinux::BeginRedraw;
  using IGraphicsLinux::EndRedraw;
  void Present(int x, int y, int w, int h) override { presented = {x, y, w, h}; ++presents; }
  void Resize(int, int) override {}
  void SetCursor(ECursor, bool) override {}
  std::array<int, 4> presented{};
  int presents = 0;
};

// At scale 1.5 the region's 15.3..30.75 pixels widen to 15..31, presented as x 15 width 16; pixels
// 15 and 30 get the fill while 14 and 31 stay clear, though the fill covers the whole window.
TEST(Redraw, ClipsToTheRegionInWholePixelsAndPresentsIt) {
  iplug::IEditorDelegate d;
  RedrawProbe g(d, 1.5f);
  const IRECT region(10.2f, 10.2f, 20.5f, 20.5f);  // pixels 15.3 .. 30.75
  g.BeginRedraw(region);
  g.FillArea(COLOR_WHITE, IRECT(0, 0, 664, 462));
  g.EndRedraw(region);
  EXPECT_EQ(g.presents, 1);
  EXPECT_EQ(g.presented, (std::array<int, 4>{15, 15, 16, 16}));
  // Byte 3 of a pixel is its alpha on a little-endian host.
  auto alpha = [&](int x, int y) { return g.SurfaceData()[y * g.SurfaceStride() + 4 * x + 3]; };
  EXPECT_EQ(alpha(15, 15), 255);
  EXPECT_EQ(alpha(30, 30), 255);
  EXPECT_EQ(alpha(14, 20), 0);
  EXPECT_EQ(alpha(31, 20), 0);
  // After the redraw the whole surface is drawable again.
  g.FillArea(COLOR_WHITE, IRECT(0, 0, 1, 1));
  EXPECT_EQ(alpha(0, 0), 255);
  // Without a window nothing is presented.
  g.SetPlatformWindow(nullptr);
  g.BeginRedraw(region);
  g.EndRedraw(region);
  // Still one present: the second redraw had no window to present to.
  EXPECT_EQ(g.presents, 1);
}

}  // namespace

namespace {

// NaN or infinite coordinates, sizes and angles must draw nothing: pixel 5,5 stays transparent,
// and a finite fill afterwards still paints, so no call left state that blocks later drawing.
TEST_F(BitmapFiles, NonFiniteCoordinatesDrawNothingAndBreakNothing) {
  Context c(1.5f);
  const float nan = std::nanf(""), inf = INFINITY;
  const IBitmap b = c.g->FetchBitmap("noise.png", 2, false);
  c.g->FillArea(COLOR_WHITE, IRECT(nan, 0, 10, 10));
  c.g->StrokeLine(COLOR_WHITE, 0, 0, inf, 10);
  c.g->RenderBitmapFrame(b, IRECT(0, nan, 8, 6), 1);
  c.g->RenderText(IText(13.f, COLOR_WHITE, "Verdana Normal"), "x", IRECT(inf, 0, 10, 10));
  c.g->RenderText(IText(13.f, COLOR_WHITE, "Verdana Normal", EAlign::Center, EVAlign::Middle, 45.f), "x",
                  IRECT(0, nan, 10, 10));
  c.g->RenderText(IText(nan, COLOR_WHITE, "Verdana Normal"), "x", IRECT(0, 0, 10, 10));
  EXPECT_EQ(c.At(5, 5).a, 0);
  c.g->FillArea(COLOR_WHITE, IRECT(0, 0, 10, 10));
  EXPECT_EQ(c.At(5, 5).r, 255);
}

// The draw scale changes: a new surface of the new size, same drawing in points.
class Rescaled : public IGraphicsLinux {
 public:
  explicit Rescaled(iplug::IEditorDelegate& d) : IGraphicsLinux(d, 664, 462, 60, 1.f) {}
  // Sets the protected draw scale, then calls the hook that makes a surface for it.
  void Rescale(float s) {
    draw_scale_ = s;
    OnDrawScaleChanged();
  }
};

// Text extents measured in points must not change with the scale, and the surface becomes 1328 x
// 924; filling points from 600,400 makes pixel 1327,923 opaque while 1199,799, just left of and
// above 1200,800, stays clear.
TEST(Surface, NewDrawScaleGivesANewSurfaceInPoints) {
  iplug::IEditorDelegate d;
  Rescaled g(d);
  g.RegisterFont("Verdana Normal", "verdana.ttf");
  IRECT before, after;
  g.TextExtent(IText(13.f, COLOR_WHITE, "Verdana Normal"), "Threshold", before);
  g.Rescale(2.f);
  g.TextExtent(IText(13.f, COLOR_WHITE, "Verdana Normal"), "Threshold", after);
  EXPECT_EQ(before, after);
  g.FillArea(COLOR_WHITE, IRECT(600, 400, 664, 462));
  const std::string path = drawtest::OverrideDir() + "/../rescaled.png";
  ASSERT_TRUE(g.RenderToPNG(path.c_str()));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(png), 1328);
  EXPECT_EQ(cairo_image_surface_get_height(png), 924);
  cairo_surface_destroy(png);
  EXPECT_EQ(g.SurfaceData()[923 * g.SurfaceStride() + 4 * 1327 + 3], 255);
  EXPECT_EQ(g.SurfaceData()[799 * g.SurfaceStride() + 4 * 1199 + 3], 0);
}

}  // namespace
