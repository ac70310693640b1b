/*
 * Draws the envelope graph. On a recompute request, a private core set up as a -3 dBFS limiter is
 * fed a stepped test signal, and its output level is sampled into the feed's shared time and level
 * arrays; every paint then plots those arrays. OnBoundsChanged derives the plot area from the
 * bounds, and the constructor calls it before any Paint. Paint asks FetchGraphSettings first, so
 * nothing is drawn until the instance has handed over its lock and engine.
 */
#include "editor/envelope_graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/editor_styles.h"
#include "editor/graph_label.h"
#include "editor/graph_settings.h"

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using kolvane::CLCore;
using kolvane::editor::DrawGraphLabel;
using kolvane::editor::FetchGraphSettings;
using kolvane::editor::GraphFetch;
using kolvane::editor::StartCurveCore;

IScope2::IScope2(const IRECT& rect) : IControl(rect)
{
  OnBoundsChanged();
}

void IScope2::OnBoundsChanged()
{
  const IRECT& r = Bounds();
  // The plot takes 60 % of the height and 80 % of the width, inset 20 left and 4 down. A 152 x 72
  // rectangle at (272, 384) gives x0 292, y0 388, w 121.6, h 43.2 and y1 431.2.
  h_ = (r.B - r.T) * 60.f / 100.f;
  w_ = (r.R - r.L) * 80.f / 100.f;
  x0_ = r.L + 20.f;
  y0_ = r.T + 4.f;
  x1_ = x0_ + w_;
  y1_ = y0_ + h_;
}

IScope2::SegmentTimes IScope2::TestSignalTimes(double attack_ms, double hold_ms,
                                               double release_ms)
{
  SegmentTimes t;
  // Silence fills the first 10 ms, so the full-scale step ends at 10 ms plus twice the attack, at
  // least 30. Each later segment lasts twice its time, at least 20, and the whole signal at least
  // 200 ms. Attack 5, hold 0 and release 50 give 30, 50 and 200.
  t.t1 = attack_ms > 10.0 ? 2.0 * attack_ms + 10.0 : 30.0;
  t.t2 = t.t1 + (hold_ms > 10.0 ? 2.0 * hold_ms : 20.0);
  t.t3 = std::max(t.t2 + (release_ms > 10.0 ? 2.0 * release_ms : 20.0), 200.0);
  return t;
}

void IScope2::ComputeEnvelopeResponse(const CLCore& settings, double* time_ms, double* level,
                                      int32_t n)
{
  if (!time_ms || !level || n < 1) return;
  CLCore core;
  StartCurveCore(core, settings);
  // A limiter at -3 dBFS with the live envelope, hold and gain floor.
  core.threshold_db = -3.0;
  core.ratio = core.ratio_max;
  core.knee_db = 0.0;
  core.makeup_db = 0.0;
  core.auto_makeup = 0;
  core.auto_release = 0;
  core.lookahead_samples = 0;
  core.Update();

  const double r = core.sample_rate;
  const SegmentTimes t = TestSignalTimes(core.attack_ms, core.hold_ms, core.release_ms);
  const double samples = t.t3 * r / 1000.0;
  // Also refuses a rate that is not a number or absurdly high.
  if (!(samples >= 1.0) || samples > 1e9) return;
  const int64_t total = static_cast<int64_t>(samples);
  // One point is kept every total / n samples. j stops at n - 1, so any hits past the nth
  // overwrite the last point. 200 ms at 48 kHz is 9600 samples; with n 100 the step is 96.
  const int64_t step = std::max<int64_t>(total / n, 1);
  const int64_t silence_end = static_cast<int64_t>(10.0 * r / 1000.0);
  const int64_t full_end = static_cast<int64_t>(t.t1 * r / 1000.0);
  const double ms_per_sample = 1.0 / (r / 1000.0);

  int32_t j = 0;
  for (int64_t k = 0; k < total; ++k) {
    // The input is 0 until 10 ms, 1.0 until t1 and 0.5 after that.
    const double x = k < silence_end ? 0.0 : (k < full_end ? 1.0 : 0.5);
    core.ProcessSample(x, x, x, x, 100.0);
    if (k % step == 0) {
      time_ms[j] = static_cast<double>(k) * ms_per_sample;
      level[j] = core.out_a;
      if (j < n - 1) ++j;
    }
  }
}

void IScope2::Paint(IGraphics& g)
{
  CLCore copy;
  const GraphFetch fetch = FetchGraphSettings(*this, copy);
  if (fetch == GraphFetch::kNothing) return;

  constexpr auto relaxed = std::memory_order_relaxed;
  double* time = resp_time_ms.load(relaxed);
  double* level = resp_level.load(relaxed);
  const int32_t n = resp_points.load(relaxed);
  // Only a taken request recomputes; otherwise the arrays still hold the previous result.
  if (fetch == GraphFetch::kRecompute) {
    ComputeEnvelopeResponse(copy, time, level, n);
    ++recomputes_;
  }
  if (!time || !level || n < 1) return;

  const int hI = static_cast<int>(h_);
  const int wI = static_cast<int>(w_);
  // Sizes rounded down to even numbers place the bottom and right labels: h 43.2 gives 42, and w
  // 121.6 gives 120 with the middle at 60.
  const int h2 = hI - hI % 2;
  const int w2 = wI - wI % 2;
  const int wh = wI / 2;
  const int x0i = static_cast<int>(x0_);
  const int y0i = static_cast<int>(y0_);
  const int y1i = static_cast<int>(y1_);
  const double t_last = time[n - 1];

  DrawGraphLabel(g, 100, IRECT(x0i - 12.f, y0i - 5.f, x0i - 2.f, y0i + 5.f));
  DrawGraphLabel(g, 0, IRECT(x0i - 12.f, y0i + h2 - 5.f, x0i - 2.f, y0i + h2 + 5.f));
  const float ty = static_cast<float>(y0i + h2 + 3);
  const int time_labels[3] = {0, static_cast<int>(t_last * 0.5), static_cast<int>(t_last)};
  const int label_x[3] = {x0i, x0i + wh, x0i + w2};
  for (int k = 0; k < 3; ++k)
    DrawGraphLabel(g, time_labels[k], IRECT(label_x[k] - 5.f, ty, label_x[k] + 5.f, ty + 10.f));

  // Points 0 .. n - 2 as one line, on the device's pixel grid (whole points
  // at 100 %); level 1.0 lies on the plot's top edge, 0 on its bottom.
  if (n > 2 && t_last > 0.0) {
    const double px = std::max(1.0, static_cast<double>(g.CurrentDrawScale()));
    const double ax = static_cast<double>(w_) / t_last;
    const double ay = static_cast<double>(h_);
    std::vector<float> xs(n - 1), ys(n - 1);
    for (int32_t i = 0; i < n - 1; ++i) {
      // Truncating in device pixels snaps each point to the pixel grid: at scale 1.5, 10.3 pt
      // becomes 15 pixels, which is 10.0 pt.
      xs[i] = static_cast<float>(x0i + std::trunc(time[i] * ax * px) / px);
      ys[i] = static_cast<float>(y1i - std::trunc(level[i] * ay * px) / px);
    }
    g.StrokePolyline(kColorMistTranslucent, xs.data(), ys.data(), n - 1, &Blend(), 1.f);
  }
}
