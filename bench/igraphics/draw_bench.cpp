// Drawing cost of a full editor frame: the background plus one frame of every
// other bitmap of the editor, at 100 % and 200 % (the @2x artwork), and the
// text the value boxes draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "editor/layout_table.h"
#include "platform/igraphics/igraphics_linux.h"
#include "platform/iplug/editor_delegate.h"

namespace {

using namespace iplug::igraphics;
namespace L = kolvane::layout;

// One draw call of the frame: the bitmap, where it goes and which of its frames to draw.
struct Placed {
  IBitmap bitmap;
  IRECT bounds;
  int frame;
};

// Every bitmap at a whole-point position, its middle frame (background first).
std::vector<Placed> FetchAll(IGraphicsLinux& g) {
  std::vector<Placed> out;
  // Row-packing cursor: x advances along a row, y drops by the tallest bitmap of the finished row
  // (rowH).
  float x = 0.f, y = 0.f, rowH = 0.f;
  for (const auto& spec : L::kAllBitmaps) {
    const IBitmap b = g.FetchBitmap(spec.file, spec.frames, spec.side_by_side);
    // One bitmap that fails to load empties the whole list, which BM_FullFrame takes as missing
    // artwork and skips.
    if (!b.IsValid()) return {};
    if (spec.frame_w == L::kEditorWidth) {
      out.push_back({b, IRECT(0, 0, 664, 462), 1});
      continue;
    }
    // Wraps to a new row past 664 points; a bitmap 100 wide at x = 600 would end at 700, so it
    // starts at x = 0, y + rowH.
    if (x + spec.frame_w > 664.f) { x = 0.f; y += rowH; rowH = 0.f; }
    // Past the bottom it restarts at the top, so later bitmaps may overlap earlier ones; positions
    // only spread the drawing.
    if (y + spec.frame_h > 462.f) y = 0.f;
    // Middle frame: 5 frames give frame 3, 1 frame gives frame 1.
    out.push_back({b, IRECT(x, y, x + spec.frame_w, y + spec.frame_h), (spec.frames + 1) / 2});
    x += spec.frame_w;
    rowH = rowH > spec.frame_h ? rowH : spec.frame_h;
  }
  return out;
}

void BM_FullFrame(benchmark::State& state) {
  // The argument is a percentage: 200 gives scale 2.0.
  const float scale = state.range(0) / 100.f;
  iplug::IEditorDelegate delegate;
  IGraphicsLinux g(delegate, L::kEditorWidth, L::kEditorHeight, 60, scale);
  g.SetSharedResourceFolder("Kolvane2");
  const std::vector<Placed> all = FetchAll(g);
  if (all.empty()) {
    state.SkipWithError("the artwork is not built in");
    return;
  }
  for (auto _ : state) {
    for (const Placed& p : all) g.RenderBitmapFrame(p.bitmap, p.bounds, p.frame);
    benchmark::DoNotOptimize(g.SurfaceData());
  }
  state.counters["bitmaps"] = static_cast<double>(all.size());
  state.counters["px"] = g.WindowWidth() * g.WindowHeight();
}
BENCHMARK(BM_FullFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The 14 value boxes' texts, and the preset name.
void BM_ValueTexts(benchmark::State& state) {
  const float scale = state.range(0) / 100.f;
  iplug::IEditorDelegate delegate;
  IGraphicsLinux g(delegate, L::kEditorWidth, L::kEditorHeight, 60, scale);
  g.RegisterFont("Verdana Normal", "verdana.ttf");
  g.RegisterFont("Verdana Bold", "verdanab.ttf");
  const IText value(13.f, COLOR_WHITE, "Verdana Normal");
  const IText name(16.f, COLOR_WHITE, "Verdana Bold");
  char text[32];
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 14; ++i) {
      // n keeps counting across iterations, so each box gets a new text; modulo 100000 caps it at
      // "999.99 ms", well inside 32 chars.
      std::snprintf(text, sizeof text, "%.2f ms", 0.01 * (n++ % 100000));
      // Boxes are 66 wide on a 40 pitch, so neighbours overlap by 26 points.
      g.RenderText(value, text, IRECT(20.f + 40.f * i, 100, 86.f + 40.f * i, 124));
    }
    g.RenderText(name, "Drums: Bus Parallel", IRECT(230, 58, 389, 80));
  }
}
BENCHMARK(BM_ValueTexts)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
