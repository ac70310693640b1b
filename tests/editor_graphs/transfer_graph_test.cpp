// The transfer graph: heat colours, curve values, drawing geometry and the
// recompute request.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "editor/transfer_graph.h"
#include "platform/igraphics/igraphics_linux.h"
#include "platform/iplug/editor_delegate.h"
#include "tests/editor_graphs/graph_fixture.h"

using namespace graph_test;
using kolvane::CLCore;

namespace {

struct HeatCase {
  double count, peak;
  IColor expected;
};

TEST(TransferGraphHeat, ColourTable)
{
  const HeatCase cases[] = {
      {0.0, 0.0, IColor(0, 0, 0, 0)},            // empty histogram
      {5.0, 0.0, IColor(0, 0, 0, 0)},            // no peak yet
      {5.0, NAN, IColor(0, 0, 0, 0)},            // not a number
      {100.0, 100.0, IColor(255, 255, 0, 0)},    // at the peak: opaque red
      {200.0, 100.0, IColor(255, 255, 0, 0)},    // stale peak: limited to 1
      {25.0, 100.0, IColor(127, 0, 127, 0)},     // v = 0.5
      {56.25, 100.0, IColor(191, 95, 95, 0)},    // v = 0.75: olive
      {4.0, 100.0, IColor(51, 0, 20, 0)},        // v = 0.2: faint green
      {100.0 / 30.0, 100.0, IColor(0, 0, 0, 0)}, // v about 0.18: transparent
      {-1.0, 100.0, IColor(0, 0, 0, 0)},
  };
  for (const HeatCase& c : cases) {
    const IColor got = IScope1::HeatColor(c.count, c.peak);
    EXPECT_EQ(got, c.expected) << c.count << " of " << c.peak << " -> (" << got.A << ", " << got.R
                               << ", " << got.G << ", " << got.B << ")";
  }
}

class TransferCurve : public ::testing::Test {
protected:
  // The live core's settings, as a graph copies them.
  void Copy(const kolvane::EngineParams& p)
  {
    live.Set(p);
    settings.CopySettingsFrom(live.engine->core);
    settings.sample_rate = live.engine->core.sample_rate;
  }
  void Compute() { IScope1::ComputeTransferCurve(settings, in, out, 122); }

  LiveEngine live;
  CLCore settings;
  double in[122] = {};
  double out[122] = {};
};

TEST_F(TransferCurve, PointsSpanTheAxis)
{
  Copy(DefaultParams());
  Compute();
  EXPECT_NEAR(in[0], -60.0, 1e-9);
  EXPECT_NEAR(in[1], -60.0 + 80.0 / 122, 1e-9);     // the first point drawn
  EXPECT_NEAR(in[120], -60.0 + 120 * 80.0 / 122, 1e-9);  // the last point drawn
  EXPECT_NEAR(in[121], -60.0 + 123 * 80.0 / 122, 1e-9);  // the loop's last step
  for (int i = 1; i < 122; ++i) EXPECT_GT(in[i], in[i - 1]);
}

TEST_F(TransferCurve, RatioAboveThreshold)
{
  struct Case {
    double ratio;
    double threshold_db;
  };
  for (const Case c : {Case{2.0, -20.0}, Case{4.0, -30.0}, Case{50.0, -20.0}}) {
    kolvane::EngineParams p = DefaultParams();
    p.ratio = c.ratio;
    p.threshold_db = c.threshold_db;
    Copy(p);
    Compute();
    for (int i = 0; i < 122; ++i) {
      const double d = in[i];
      const double expected = d <= c.threshold_db ? d
                              : c.ratio >= p.ratio_max
                                  ? c.threshold_db
                                  : c.threshold_db + (d - c.threshold_db) / c.ratio;
      EXPECT_NEAR(out[i], expected, 1e-6) << "ratio " << c.ratio << " at " << d << " dB";
    }
  }
}

TEST_F(TransferCurve, MakeupAndGainFloorNeverShapeTheCurve)
{
  kolvane::EngineParams plain = DefaultParams();
  plain.threshold_db = -30.0;
  plain.ratio = 8.0;
  plain.knee_db = 6.0;
  Copy(plain);
  Compute();
  const std::vector<double> reference(out, out + 122);

  struct Variant {
    const char* name;
    double makeup_db;
    int auto_makeup;
    double maxgr;
    double lookahead_ms;
  };
  const Variant variants[] = {
      {"make-up +12 dB", 12.0, 0, -96.0, 0.0},
      {"automatic make-up", 0.0, 1, -96.0, 0.0},
      {"max GR -1 dB", 0.0, 0, -1.0, 0.0},
      {"look-ahead 5 ms", 0.0, 0, -96.0, 5.0},
  };
  for (const Variant& v : variants) {
    kolvane::EngineParams p = plain;
    p.makeupgain_db = v.makeup_db;
    p.automakeupgain = v.auto_makeup;
    p.maxgr = v.maxgr;
    p.lookahead = v.lookahead_ms;
    Copy(p);
    Compute();
    for (int i = 0; i < 122; ++i) EXPECT_DOUBLE_EQ(out[i], reference[i]) << v.name << " at " << i;
  }
}

TEST(TransferCurveArrays, NullArraysAreLeftAlone)
{
  CLCore settings;
  settings.sample_rate = 44100.0;
  double in[4] = {7, 7, 7, 7};
  IScope1::ComputeTransferCurve(settings, in, nullptr, 4);
  IScope1::ComputeTransferCurve(settings, nullptr, in, 4);
  for (double v : in) EXPECT_EQ(v, 7.0);
}

// A 160-point control gives a 128 x 128 plot at (20, 10).
class TransferPaint : public ::testing::Test {
protected:
  TransferPaint() : graph(IRECT(0, 0, 160, 160)) {}
  void HandOver()
  {
    graph.curve_in_db = in;
    graph.curve_out_db = out;
    graph.curve_points = 122;
    graph.engine = live.engine.get();
    graph.dsp_lock = &live.dsp_mutex;
    graph.RequestRecompute();
  }
  void Paint()
  {
    ctx.rec.Clear();
    graph.Paint(ctx.g);
  }
  std::vector<Line> LinesOf(const IColor& c) const
  {
    std::vector<Line> found;
    for (const Line& l : ctx.rec.lines)
      if (l.color == c) found.push_back(l);
    return found;
  }

  LiveEngine live;
  RecordingGraphics ctx;
  IScope1 graph;
  double in[122] = {};
  double out[122] = {};
};

TEST_F(TransferPaint, NothingBeforeTheHandOver)
{
  Paint();
  EXPECT_TRUE(ctx.rec.lines.empty() && ctx.rec.texts.empty() && ctx.rec.fills.empty());
  graph.dsp_lock = &live.dsp_mutex;  // a lock but no engine
  graph.RequestRecompute();
  Paint();
  EXPECT_TRUE(ctx.rec.lines.empty() && ctx.rec.texts.empty() && ctx.rec.fills.empty());
  EXPECT_EQ(graph.RecomputeCount(), 0);
}

TEST_F(TransferPaint, ThresholdCrossLabelsAndCurve)
{
  kolvane::EngineParams p = DefaultParams();
  p.threshold_db = -20.0;
  live.Set(p);
  HandOver();
  graph.threshold_db = -20.0;
  Paint();

  const int x0i = 20, yb = 10 + 128;
  const auto thr = LinesOf(IColor(64, 95, 95, 191));
  ASSERT_EQ(thr.size(), 2u);
  EXPECT_EQ(thr[0].y1, yb - 64);
  EXPECT_EQ(thr[0].y2, yb - 64);
  EXPECT_EQ(thr[0].x1, x0i);
  EXPECT_EQ(thr[0].x2, x0i + 128);
  EXPECT_EQ(thr[1].x1, x0i + 64);
  EXPECT_EQ(thr[1].x2, x0i + 64);

  const char* expected[] = {"20", "0", "-20", "-40", "-60", "-60", "-40", "-20", "0", "20"};
  ASSERT_EQ(ctx.rec.texts.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ctx.rec.texts[i].text, expected[i]);
  EXPECT_EQ(ctx.rec.texts[0].rect.R, x0i - 2);         // output labels right of the axis
  EXPECT_EQ(ctx.rec.texts[9].rect.L, x0i + 128 - 5);   // "20" centred under the right edge

  // Points 1 .. 120: 119 segments, all inside the plot at ratio 2.
  const auto curve = LinesOf(IColor(191, 223, 223, 223));
  EXPECT_EQ(curve.size(), 119u);
  EXPECT_EQ(curve.front().x1, x0i + static_cast<int>((in[1] + 60.0) * 1.6));
  // Two areas: the hold area, then the level area over it.
  ASSERT_EQ(ctx.rec.fills.size(), 2u);
  EXPECT_EQ(ctx.rec.fills[0].color, IColor(64, 255, 0, 0));
  EXPECT_EQ(ctx.rec.fills[1].color, IColor(64, 255, 255, 255));
}

TEST_F(TransferPaint, HeatStripsFollowTheHistograms)
{
  HandOver();
  std::vector<std::atomic<double>> in_bins(80), out_bins(80);
  for (auto& b : in_bins) b = 0.0;
  for (auto& b : out_bins) b = 0.0;
  in_bins[40] = 100.0;   // -20 dB: peak
  out_bins[79] = 25.0;   // +20 dB: a quarter of the peak
  graph.hist_in_bins = in_bins.data();
  graph.hist_in_count = 80;
  graph.hist_in_peak = 100.0;
  graph.hist_out_bins = out_bins.data();
  graph.hist_out_count = 80;
  graph.hist_out_peak = 100.0;
  Paint();
  // Bin 40 of 80 over 128 pixels: columns 64 and 65 (1.6 pixels a bin).
  std::vector<Fill> red, green;
  for (const Fill& f : ctx.rec.fills) {
    if (f.color == IColor(255, 255, 0, 0)) red.push_back(f);
    if (f.color == IColor(127, 0, 127, 0)) green.push_back(f);
  }
  ASSERT_EQ(red.size(), 2u);
  EXPECT_EQ(red[0].rect.L, 20 + 64);
  EXPECT_EQ(red[0].rect.T, 10);
  EXPECT_EQ(red[0].rect.B, 20);
  // The top bin of the output: the top rows of the right-hand strip.
  ASSERT_FALSE(green.empty());
  EXPECT_EQ(green.back().rect.L, 20 + 128 - 10);
  EXPECT_EQ(green.back().rect.T, 138 - 127);
}

TEST_F(TransferPaint, OneRecomputePerRequest)
{
  HandOver();
  Paint();
  EXPECT_EQ(graph.RecomputeCount(), 1);
  const double first = out[100];
  Paint();
  Paint();
  EXPECT_EQ(graph.RecomputeCount(), 1);  // no request: the arrays stay

  kolvane::EngineParams p = DefaultParams();
  p.threshold_db = -40.0;
  live.Set(p);
  Paint();
  EXPECT_EQ(out[100], first) << "a settings change alone recomputes nothing";
  graph.RequestRecompute();
  graph.RequestRecompute();
  Paint();
  Paint();
  EXPECT_EQ(graph.RecomputeCount(), 2);
  EXPECT_LT(out[100], first);
}

}  // namespace

// On the cairo context the settings parts come from a kept layer: after the
// threshold, the settings or the scale change, a repaint shows what a
// fresh graph shows.
namespace {

// The opaque background every redraw starts from.
class Backdrop : public iplug::igraphics::IControl {
public:
  Backdrop() : IControl(IRECT(0, 0, 200, 180)) {}
  void Paint(iplug::igraphics::IGraphics& g) override
  {
    g.FillArea(IColor(255, 20, 24, 28), Bounds());
  }
};

struct CairoGraph {
  explicit CairoGraph(float scale) : g(delegate, 200, 180, 60, scale)
  {
    g.AddControl(new Backdrop);
    graph = new IScope1(IRECT(0, 0, 160, 160));
    g.AddControl(graph);
    graph->curve_in_db = in;
    graph->curve_out_db = out;
    graph->curve_points = 122;
    graph->engine = live.engine.get();
    graph->dsp_lock = &live.dsp_mutex;
    graph->RequestRecompute();
  }
  std::vector<unsigned char> Render()
  {
    g.Draw(IRECT(0, 0, 200, 180));
    const unsigned char* p = g.SurfaceData();
    return std::vector<unsigned char>(p, p + static_cast<size_t>(g.SurfaceStride()) * g.WindowHeight());
  }
  LiveEngine live;
  iplug::IEditorDelegate delegate;
  iplug::igraphics::IGraphicsLinux g;
  IScope1* graph = nullptr;
  double in[122] = {};
  double out[122] = {};
};

TEST(TransferLayer, RepaintAfterAChangeShowsTheChange)
{
  kolvane::EngineParams steep = DefaultParams();
  steep.threshold_db = -30.0;
  steep.ratio = 8.0;
  for (float scale : {1.f, 2.f}) {
    SCOPED_TRACE(scale);
    CairoGraph kept(scale);
    const auto before = kept.Render();
    kept.graph->SetThresholdMarker(-30.0);
    kept.live.Set(steep);
    kept.graph->RequestRecompute();
    const auto after = kept.Render();
    EXPECT_NE(before, after);

    CairoGraph fresh(scale);
    fresh.graph->SetThresholdMarker(-30.0);
    fresh.live.Set(steep);
    EXPECT_EQ(after, fresh.Render());

    // The threshold marker alone moves without a recompute.
    kept.graph->SetThresholdMarker(-10.0);
    fresh.graph->SetThresholdMarker(-10.0);
    EXPECT_EQ(kept.Render(), fresh.Render());
  }
}

}  // namespace

// With the scope's lower layer given as its underlay, the graph keeps it
// composed with the settings parts and paints over whatever lies under its
// bounds; the redraws of the graph alone during playback then give what a
// full repaint gives, through threshold, settings, heat and scale changes.
namespace {

struct UnderlaidGraph {
  explicit UnderlaidGraph(float scale) : g(delegate, 200, 180, 60, scale)
  {
    g.AddControl(new Backdrop);
    const iplug::igraphics::IBitmap bottom = g.FetchBitmap("scope1_bot.png");
    g.AddControl(new iplug::igraphics::IBitmapControl(10, 10, bottom));
    graph = new IScope1(IRECT(14, 14, 166, 166));
    graph->SetUnderlay(bottom, 10, 10);
    g.AddControl(graph);
    g.AddControl(new iplug::igraphics::IBitmapControl(10, 10, g.FetchBitmap("scope1_top.png")));
    for (int i = 0; i < 64; ++i) {
      hist_in[i] = 0.0;
      hist_out[i] = 0.0;
    }
    graph->hist_in_bins = hist_in;
    graph->hist_in_count = 64;
    graph->hist_out_bins = hist_out;
    graph->hist_out_count = 64;
    graph->curve_in_db = in;
    graph->curve_out_db = out;
    graph->curve_points = 122;
    graph->engine = live.engine.get();
    graph->dsp_lock = &live.dsp_mutex;
    graph->SetThresholdMarker(-18.0);
    graph->RequestRecompute();
    g.UseManualClock(0);
    g.Tick(20);
  }
  // One meter refresh of playback: levels, markers and heat move.
  void Feed(int k)
  {
    for (int i = 0; i < 64; ++i) {
      hist_in[i] = 50.0 + 50.0 * std::sin(0.2 * i + 0.7 * k);
      hist_out[i] = 50.0 + 50.0 * std::cos(0.15 * i + 0.4 * k);
    }
    graph->hist_in_peak = 100.0;
    graph->hist_out_peak = 100.0;
    graph->level_point.Set(-40.0 + 3 * k, -42.0 + 2 * k);
    graph->hold_point.Set(-30.0 + 2 * k, -33.0 + 2 * k);
  }
  std::vector<unsigned char> Pixels() const
  {
    const unsigned char* p = g.SurfaceData();
    return std::vector<unsigned char>(p, p + static_cast<size_t>(g.SurfaceStride()) * g.WindowHeight());
  }
  LiveEngine live;
  iplug::IEditorDelegate delegate;
  iplug::igraphics::IGraphicsLinux g;
  IScope1* graph = nullptr;
  double in[122] = {};
  double out[122] = {};
  std::atomic<double> hist_in[64];
  std::atomic<double> hist_out[64];
};

// "x,y" of the first pixel that differs, "" when none does.
std::string FirstDifference(const UnderlaidGraph& a, const UnderlaidGraph& b)
{
  const auto pa = a.Pixels(), pb = b.Pixels();
  if (pa.size() != pb.size()) return "size";
  const auto at = std::mismatch(pa.begin(), pa.end(), pb.begin()).first;
  if (at == pa.end()) return "";
  const long i = static_cast<long>(at - pa.begin()) / 4, w = a.g.SurfaceStride() / 4;
  return std::to_string(i % w) + "," + std::to_string(i / w);
}

TEST(TransferUnderlay, PlaybackRedrawsGiveAFullRepaint)
{
  UnderlaidGraph probe(1.f);
  if (!probe.g.FetchBitmap("scope1_bot.png").IsValid()) GTEST_SKIP() << "the artwork is not built in";
  kolvane::EngineParams steep = DefaultParams();
  steep.threshold_db = -30.0;
  steep.ratio = 8.0;
  // What changes before the tick at each step.
  enum Change { kPlay, kThreshold, kSettings, kScale };
  const Change steps[] = {kPlay, kPlay, kThreshold, kPlay, kSettings, kPlay, kScale, kPlay, kPlay};
  for (float scale : {1.f, 2.f}) {
    SCOPED_TRACE(scale);
    UnderlaidGraph kept(scale);
    float now = scale;
    double threshold = -18.0;
    kolvane::EngineParams params = DefaultParams();
    for (int k = 0; k < static_cast<int>(sizeof steps / sizeof steps[0]); ++k) {
      SCOPED_TRACE(k);
      switch (steps[k]) {
        case kPlay: break;
        case kThreshold:
          threshold = -24.0;
          kept.graph->SetThresholdMarker(threshold);
          break;
        case kSettings:
          params = steep;
          kept.live.Set(params);
          kept.graph->RequestRecompute();
          break;
        case kScale:
          now = 3.f - now;  // 1 <-> 2
          kept.g.ApplyEditorSize(200, 180, now, false);
          kept.g.Tick(20);
          break;
      }
      kept.Feed(k);
      kept.graph->SetDirtyFlag();
      // During playback only the graph is drawn, over its bounds alone.
      EXPECT_EQ(kept.g.DirtyRegion(), kept.graph->Bounds());
      ASSERT_TRUE(kept.g.Tick(20));
      EXPECT_EQ(kept.graph->OpaqueBounds(), kept.graph->Bounds());

      UnderlaidGraph fresh(now);
      fresh.graph->SetThresholdMarker(threshold);
      fresh.live.Set(params);
      fresh.graph->RequestRecompute();
      fresh.Feed(k);
      fresh.g.Draw(IRECT(0, 0, 200, 180));
      EXPECT_EQ(FirstDifference(kept, fresh), "");
    }
  }
  // Where the art is not drawn pixel for pixel, nothing is kept composed.
  UnderlaidGraph scaled(1.5f);
  scaled.Feed(1);
  scaled.graph->SetDirtyFlag();
  scaled.g.Tick(20);
  EXPECT_EQ(scaled.graph->OpaqueBounds(), IRECT());
}

}  // namespace
