// Cost of one editor idle tick with its redraw: one meter dirty, the playback
// case (the four meters and the transfer graph), and everything dirty, at
// 100 % and 200 %. The scene stands in for the editor: every control of the
// layout at its place with its artwork and texts, meters as frame strips, and
// the real transfer graph fed as during playback (a live engine's curve,
// heat maps and markers that move every tick), and an envelope graph
// stand-in. Cases: 0 one meter, 1 playback, 2 everything, 3 the four meters alone,
// 4 the transfer graph alone, 5 playback with the meters jumping. Target: case 1
// under a tenth of case 2.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/editor_styles.h"
#include "editor/layout_table.h"
#include "editor/transfer_graph.h"
#include "engine/comp_engine.h"
#include "platform/igraphics/igraphics_linux.h"
#include "platform/iplug/editor_delegate.h"

namespace {

using namespace iplug::igraphics;
namespace L = kolvane::layout;

IRECT R(const L::Rect& r) { return IRECT(r.l, r.t, r.r, r.b); }

// A bitmap with a text over it (value boxes, the preset name).
class BoxWithText : public IControl {
 public:
  BoxWithText(const IRECT& r, const IBitmap& b, const IText& style, const char* text)
      : IControl(r), bitmap_(b), text_style_(style), text_str_(text) {}
  void Paint(IGraphics& g) override {
    if (bitmap_.IsValid()) g.RenderBitmapFrame(bitmap_, Bounds(), 1);
    g.RenderText(text_style_, text_str_.c_str(), Bounds());
  }

 private:
  IBitmap bitmap_;
  IText text_style_;
  std::string text_str_;
};

// Draws as the envelope graph might: two heat strips of one-point fills, ten
// labels, the threshold cross, ~120 curve segments and two translucent areas.
class GraphStandIn : public IControl {
 public:
  GraphStandIn(const IRECT& r, bool full) : IControl(r), full_(full) {}
  void Paint(IGraphics& g) override {
    const IRECT b = Bounds();
    const float x0 = b.L + 20.f, y0 = b.T + 10.f, w = full_ ? 120.f : 120.f, h = full_ ? 120.f : 42.f;
    ++frame_;
    if (full_) {
      for (int i = 0; i < 120; ++i) {
        const int a = 40 + (i * 7 + frame_) % 200;
        g.FillArea(IColor(a, 230, 120, 40), IRECT(x0 + i, y0, x0 + i + 1, y0 + 10));
        g.FillArea(IColor(a, 230, 120, 40), IRECT(x0 + w - 10, y0 + h - i, x0 + w, y0 + h - i + 1));
      }
      for (int k = 0; k < 5; ++k) {
        char s[8];
        std::snprintf(s, sizeof(s), "%d", 20 - 20 * k);
        g.RenderText(kTextGraphLabel, s, IRECT(x0 - 12, y0 + 30 * k - 5, x0 - 2, y0 + 30 * k + 5));
        g.RenderText(kTextGraphLabel, s, IRECT(x0 + 30 * k - 5, y0 + h + 5, x0 + 30 * k + 5, y0 + h + 15));
      }
      g.StrokeLine(kColorBlueTranslucent, x0, y0 + 40, x0 + w, y0 + 40);
      g.StrokeLine(kColorBlueTranslucent, x0 + 80, y0, x0 + 80, y0 + h);
    }
    float px = x0, py = y0 + h;
    for (int i = 1; i < 118; ++i) {
      const float x = x0 + w * i / 118.f;
      const float y = y0 + h - h * (0.5f + 0.45f * std::sin(0.05f * i + 0.1f * frame_));
      g.StrokeLine(kColorMistTranslucent, px, py, x, y, nullptr, 2.f);
      px = x;
      py = y;
    }
    g.FillArea(kColorRedTranslucent, IRECT(x0, y0 + 50, x0 + 70, y0 + h));
    g.FillArea(kColorWhiteTranslucent, IRECT(x0, y0 + 60, x0 + 60, y0 + h));
  }

 private:
  bool full_;
  int frame_ = 0;
};

// What the instance hands the transfer graph: a live engine with everyday
// settings, its lock, the curve arrays and two level histograms.
struct GraphSource {
  static constexpr int kPoints = 122;
  static constexpr int kBins = 128;
  std::recursive_mutex dsp_mutex;
  std::unique_ptr<kolvane::CompEngine> engine = std::make_unique<kolvane::CompEngine>();
  double in_db[kPoints] = {};
  double out_db[kPoints] = {};
  std::atomic<double> hist_in[kBins];
  std::atomic<double> hist_out[kBins];

  GraphSource() {
    engine->PrepareRate(44100.0);
    kolvane::EngineParams p;
    p.cl_type = 1;
    p.threshold_db = -18.0;
    p.ratio = 3.0;
    p.knee_db = 6.0;
    p.attack_ms = 10.0;
    p.release_ms = 50.0;
    p.maxgr = -96.0;
    engine->SetParameters(p);
    Refresh(0);
  }
  // One meter refresh of playback: the histograms and markers move.
  void Refresh(int k) {
    for (int i = 0; i < kBins; ++i) {
      hist_in[i].store(50.0 + 50.0 * std::sin(0.11 * i + 0.3 * k), std::memory_order_relaxed);
      hist_out[i].store(50.0 + 50.0 * std::cos(0.07 * i + 0.2 * k), std::memory_order_relaxed);
    }
  }
  void Attach(IScope1& graph) {
    constexpr auto relaxed = std::memory_order_relaxed;
    graph.curve_in_db.store(in_db, relaxed);
    graph.curve_out_db.store(out_db, relaxed);
    graph.curve_points.store(kPoints, relaxed);
    graph.threshold_db.store(-18.0, relaxed);
    graph.hist_in_bins.store(hist_in, relaxed);
    graph.hist_in_count.store(kBins, relaxed);
    graph.hist_in_peak.store(100.0, relaxed);
    graph.hist_out_bins.store(hist_out, relaxed);
    graph.hist_out_count.store(kBins, relaxed);
    graph.hist_out_peak.store(100.0, relaxed);
    graph.engine.store(engine.get(), relaxed);
    graph.dsp_lock.store(&dsp_mutex, relaxed);
    graph.RequestRecompute();
  }
  void Feed(IScope1& graph, int k) {
    Refresh(k);
    const double level = -40.0 + (k % 40);
    graph.level_point.Set(level, level * 0.8);
    graph.hold_point.Set(level + 6.0, (level + 6.0) * 0.8);
  }
};

struct Scene {
  std::vector<IControl*> meters;  // the four meters
  IScope1* transfer = nullptr;
};

Scene Build(IGraphicsLinux& g, GraphSource& source) {
  Scene s;
  g.SetSharedResourceFolder("Kolvane2");
  for (const auto& f : kEditorFonts) g.RegisterFont(f.id, f.file);
  auto bmp = [&](const L::BitmapSpec& spec) { return g.FetchBitmap(spec.file, spec.frames, spec.side_by_side); };
  auto add = [&](IControl* c) { return g.AddControl(c); };
  auto strip = [&](const L::Rect& r, const L::BitmapSpec& spec, double v) {
    IControl* c = add(new IBitmapControl(r.l, r.t, bmp(spec)));
    c->StoreValue(v);
    return c;
  };
  add(new IBitmapControl(0, 0, bmp(L::kBackground)));
  add(new BoxWithText(R(L::kPresetNameRect), IBitmap(), kTextPresetName, "Drums: Bus Parallel"));
  strip(L::kPresetPreviousRect, L::kButtonPrevious, 0);
  strip(L::kPresetNextRect, L::kButtonNext, 0);
  strip(L::kPluginMenuRect, L::kPluginMenu, 0);
  strip(L::kUpdateIconRect, L::kIconUpdate, 0);
  strip(L::kMonitorSelectorRect, L::kSelectorListen, 0.4);
  const L::BitmapSpec os[4] = {L::kButtonOs1, L::kButtonOs2, L::kButtonOs4, L::kButtonOs8};
  for (int i = 0; i < 4; ++i) strip(L::kOsButtonRect[i], os[i], i == 1 ? 1 : 0);
  for (const L::Rect& r : {L::kInChannelSelectorRect, L::kDetChannelSelectorRect}) strip(r, L::kSelectorChannel, 0.2);
  for (const L::Rect& r : {L::kInFilterSwitchRect, L::kDetFilterSwitchRect, L::kAutoMakeupSwitchRect,
                           L::kAutoReleaseSwitchRect})
    strip(r, L::kSwitchSmall, 1);
  for (const L::Rect& r : {L::kInLowCutBoxRect, L::kInHighCutBoxRect, L::kDetLowCutBoxRect, L::kDetHighCutBoxRect})
    add(new BoxWithText(R(r), bmp(L::kValueBoxSmall), kTextValueSmall, "1250"));
  for (const L::Rect& r : {L::kInSlopeSelectorRect, L::kDetSlopeSelectorRect}) strip(r, L::kSelectorSlope, 0.3);
  strip(L::kDetSourceSelectorRect, L::kSelectorDetIn, 0);
  strip(L::kCompTypeSelectorRect, L::kSelectorCl, 1);
  strip(L::kDetectionSelectorRect, L::kSelectorPeakSel, 0.5);
  strip(L::kGainStageSelectorRect, L::kSelectorGainSel, 0);
  for (const L::Rect& r : {L::kRmsWindowBoxRect, L::kRatioBoxRect, L::kKneeBoxRect, L::kAttackBoxRect,
                           L::kHoldBoxRect, L::kReleaseBoxRect, L::kMakeupBoxRect, L::kLookaheadBoxRect,
                           L::kMaxGrBoxRect, L::kDryWetBoxRect})
    add(new BoxWithText(R(r), bmp(L::kValueBox), kTextValue, "12.500"));
  strip(L::kSetMakeupButtonRect, L::kPushButtonSmall, 0);
  strip(L::kThresholdSliderRect, L::kSliderTrack, 0);
  add(new IBitmapControl(L::kThresholdSliderRect.l, 280, bmp(L::kSliderHandle)));
  add(new IBitmapControl(L::kScope1LayerRect.l, L::kScope1LayerRect.t, bmp(L::kScope1Bottom)));
  s.transfer = new IScope1(R(L::kTransferGraphRect));
  s.transfer->SetUnderlay(bmp(L::kScope1Bottom), L::kScope1LayerRect.l, L::kScope1LayerRect.t);
  source.Attach(*s.transfer);
  add(s.transfer);
  add(new IBitmapControl(L::kScope1LayerRect.l, L::kScope1LayerRect.t, bmp(L::kScope1Top)));
  add(new IBitmapControl(L::kScope2LayerRect.l, L::kScope2LayerRect.t, bmp(L::kScope2Bottom)));
  add(new GraphStandIn(R(L::kEnvelopeGraphRect), false));
  add(new IBitmapControl(L::kScope2LayerRect.l, L::kScope2LayerRect.t, bmp(L::kScope2Top)));
  s.meters.push_back(strip(L::kInMeterRect, L::kLevelMeter, 0.6));
  s.meters.push_back(strip(L::kDetMeterRect, L::kLevelMeter, 0.5));
  s.meters.push_back(strip(L::kGrMeterRect, L::kGrMeter, 0.2));
  s.meters.push_back(strip(L::kOutMeterRect, L::kLevelMeter, 0.7));
  for (const L::Rect& r : {L::kInClipRect, L::kDetClipRect, L::kOutClipRect}) strip(r, L::kClipLamp, 0);
  for (const L::Rect& r : {L::kInPeakRect, L::kDetPeakRect, L::kGrPeakRect, L::kOutPeakRect})
    add(new BoxWithText(R(r), IBitmap(), kTextReadout, "-12.3"));
  g.AddCornerResizer(new ICornerResizerControl(IRECT(0, 0, 664, 462), 16.f), EUIResizerMode::Scale);
  g.UseManualClock(0);
  g.Tick();  // the first frame
  return s;
}

// kMeters and kGraph split the playback case into its two parts. In the
// playback case the meters climb a segment a tick (a new meter value
// repaints only the segments that change); kPlaybackJumps has every meter
// jump to an unrelated level each tick, the most a meter ever repaints.
enum Case { kOneMeter = 0, kPlayback = 1, kEverything = 2, kMeters = 3, kGraph = 4, kPlaybackJumps = 5 };

void BM_Tick(benchmark::State& state) {
  const float scale = state.range(0) / 100.f;
  const Case which = static_cast<Case>(state.range(1));
  iplug::IEditorDelegate delegate;
  IGraphicsLinux g(delegate, L::kEditorWidth, L::kEditorHeight, 60, scale);
  GraphSource source;
  Scene s = Build(g, source);
  if (s.meters.empty() || !g.FetchBitmap(L::kBackground.file).IsValid()) {
    state.SkipWithError("the artwork is not built in");
    return;
  }
  int k = 0;
  for (auto _ : state) {
    ++k;
    switch (which) {
      case kOneMeter:
        s.meters[0]->StoreValue((k % 24) / 24.0);
        s.meters[0]->SetDirtyFlag();
        break;
      case kPlayback:
        for (IControl* m : s.meters) {
          m->StoreValue((k % 24) / 24.0);
          m->SetDirtyFlag();
        }
        source.Feed(*s.transfer, k);
        s.transfer->SetDirtyFlag();
        break;
      case kPlaybackJumps:
        for (size_t m = 0; m < s.meters.size(); ++m) {
          s.meters[m]->StoreValue(((k * 7 + static_cast<int>(m) * 11) * 13 % 25) / 24.0);
          s.meters[m]->SetDirtyFlag();
        }
        source.Feed(*s.transfer, k);
        s.transfer->SetDirtyFlag();
        break;
      case kEverything:
        g.SetAllControlsDirty();
        break;
      case kMeters:
        for (IControl* m : s.meters) {
          m->StoreValue((k % 24) / 24.0);
          m->SetDirtyFlag();
        }
        break;
      case kGraph:
        source.Feed(*s.transfer, k);
        s.transfer->SetDirtyFlag();
        break;
    }
    if (!g.Tick(20)) state.SkipWithError("nothing drawn");
    benchmark::DoNotOptimize(g.SurfaceData());
  }
  state.counters["controls"] = g.ControlCount();
}

BENCHMARK(BM_Tick)
    ->ArgNames({"scale%", "case"})
    ->Args({100, kOneMeter})->Args({100, kPlayback})->Args({100, kEverything})
    ->Args({100, kMeters})->Args({100, kGraph})->Args({100, kPlaybackJumps})
    ->Args({200, kOneMeter})->Args({200, kPlayback})->Args({200, kEverything})
    ->Args({200, kMeters})->Args({200, kGraph})->Args({200, kPlaybackJumps})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
