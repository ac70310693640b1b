#include "editor/transfer_graph.h"

#include <cmath>
#include <algorithm>
#include <vector>

#include "editor/editor_styles.h"
#include "editor/graph_label.h"
#include "editor/graph_settings.h"
#include "engine/silence_level.h"

using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using kolvane::CLCore;
using kolvane::editor::DrawGraphLabel;
using kolvane::editor::FetchGraphSettings;
using kolvane::editor::GraphFetch;
using kolvane::editor::StartCurveCore;

namespace {

// How far the settings layer reaches beyond the control (points): the
// labels' glyphs may stand outside their boxes.
constexpr float kLayerMarginPt = 12.f;

constexpr double kDbPerNeper = 8.685889638065037;    // 20 / ln(10)
constexpr double kNeperPerDb = 0.11512925464970228;  // ln(10) / 20

double Db(double magnitude)
{
  return magnitude > kolvane::kSilenceMagnitude ? std::log(magnitude) * kDbPerNeper : kolvane::kSilenceDb;
}

IRECT Padded(const IRECT& r, float m) { return IRECT(r.L - m, r.T - m, r.R + m, r.B + m); }

bool SameValues(const std::vector<double>& kept, const double* now, int32_t n)
{
  if (!now) return kept.empty();
  return kept.size() == static_cast<std::size_t>(n) &&
         std::equal(kept.begin(), kept.end(), now);
}

}  // namespace

IScope1::IScope1(const IRECT& rect) : IControl(rect)
{
  OnBoundsChanged();
}

void IScope1::OnBoundsChanged()
{
  const IRECT& r = Bounds();
  // Single precision, multiply first: 80 % of the control's size.
  h_ = (r.B - r.T) * 80.f / 100.f;
  w_ = (r.R - r.L) * 80.f / 100.f;
  x0_ = r.L + 20.f;
  y0_ = r.T + 10.f;
  x1_ = x0_ + w_;
  y1_ = y0_ + h_;
}

IColor IScope1::HeatColor(double c, double p)
{
  double v = (p > 0.0) ? std::sqrt(c / p) : 0.0;
  if (!(v >= 0.0)) v = 0.0;  // also a non-number
  if (v > 1.0) v = 1.0;
  const double a = v >= 0.2 ? v : 0.0;
  const double red = 255.0 * a * std::fmax(0.0, 2.0 * v - 1.0);
  const double green = 255.0 * a * (1.0 - std::fabs(2.0 * v - 1.0));
  return IColor(static_cast<int>(255.0 * a), static_cast<int>(red), static_cast<int>(green), 0);
}

void IScope1::ComputeTransferCurve(const CLCore& settings, double* in_db, double* out_db,
                                   int32_t n)
{
  if (!in_db || !out_db || n < 1) return;
  CLCore core;
  StartCurveCore(core, settings);
  // The curve shows the gain computer alone: no make-up, no look-ahead.
  core.makeup_db = 0.0;
  core.auto_makeup = 0;
  core.lookahead_samples = 0;
  core.Update();

  const bool knee = core.knee_db > 0.0;
  const double step = 80.0 / n;
  double x = -60.0;
  int32_t i = 0;
  do {
    const double lin = x <= -144.0 ? 0.0 : std::exp(x * kNeperPerDb);
    const double g = core.StaticGain(knee, lin);
    in_db[i] = Db(lin);
    out_db[i] = Db(std::fabs(g * lin));
    if (i < n - 1) ++i;
    x += step;
  } while (x < 20.0 + step);
}

void IScope1::Paint(IGraphics& g)
{
  // What the redraw was told lies under nothing but this graph.
  const IRECT claimed = OpaqueBounds();
  CLCore copy;
  const GraphFetch fetch = FetchGraphSettings(*this, copy);
  if (fetch == GraphFetch::kNothing) {
    if (claimed.R > claimed.L) g.RenderBitmapFrame(underlay_, FrameRectAt(underlay_x_, underlay_y_, underlay_), 1);
    return;
  }

  constexpr auto relaxed = std::memory_order_relaxed;
  double* in = curve_in_db.load(relaxed);
  double* out = curve_out_db.load(relaxed);
  const int32_t n = curve_points.load(relaxed);
  if (fetch == GraphFetch::kRecompute) {
    ComputeTransferCurve(copy, in, out, n);
    ++recomputes_;
  }

  // Integer geometry: the plot is a multiple of 4 pixels, one label every
  // quarter, sx and sy pixels per dB.
  const Grid grid = MakeGrid();
  const int x0i = grid.x0i, yb = grid.yb;
  const double sx = grid.sx, sy = grid.sy;
  auto X = [&](double d) { return static_cast<float>(x0i + static_cast<int>((d + 60.0) * sx)); };
  auto Y = [&](double d) { return static_cast<float>(yb - static_cast<int>((d + 60.0) * sy)); };

  // The settings parts come from the layer when the context has layers.
  // Composited over the heat strips, the layer gives the same pixels as its
  // parts drawn one by one in this place.
  const double t = threshold_db.load(relaxed);
  const bool has_curve = in && out && n > 3;
  LayerKey key;
  key.recomputes = recomputes_;
  key.scale = g.CurrentDrawScale();
  key.bounds = Bounds();
  key.blend = Blend();
  key.threshold_db = t;
  if (!layer_ || !LayerIsCurrent(key, has_curve ? in : nullptr, has_curve ? out : nullptr, n)) {
    layer_.reset();
    DropComposed();
    if (has_curve) {
      key.in_db.assign(in, in + n);
      key.out_db.assign(out, out + n);
    }
    // Labels may stand a little outside the control, as when drawn directly.
    if (g.StartLayer(Padded(Bounds(), kLayerMarginPt))) {
      PaintSettingsParts(g, grid, t, in, out, n);
      layer_ = g.EndLayer();
      layer_key_ = std::move(key);
    }
  }
  IRECT lanes[2];
  Lanes(grid, lanes);
  const bool composed = layer_ && UnderlayCovers(g, lanes) && (ground_ || BuildComposed(g, lanes));
  if (composed) {
    // The underlay with the settings parts over it but in the lanes, the
    // strips, then the settings parts in the lanes: what the underlay, the
    // strips and the layer give drawn one over the other. The labels
    // beyond the bounds come from the layer, when the redraw reaches there.
    const IRECT region = g.DrawRegion();
    const IRECT& b = Bounds();
    if (!(b.L <= region.L && b.T <= region.T && b.R >= region.R && b.B >= region.B))
      g.DrawLayer(*layer_);
    g.DrawLayer(*ground_);
    PaintHeatStrips(g, grid.x0i, grid.y0i, grid.w4, grid.h4);
    g.DrawLayer(*lanes_over_);
  } else {
    // Should the composed layers fail where the bounds were reported
    // opaque, the underlay is not painted by anything else there.
    if (claimed.R > claimed.L) g.RenderBitmapFrame(underlay_, FrameRectAt(underlay_x_, underlay_y_, underlay_), 1);
    PaintHeatStrips(g, grid.x0i, grid.y0i, grid.w4, grid.h4);
    if (layer_)
      g.DrawLayer(*layer_, Blend().type == iplug::igraphics::EBlend::Add ? &Blend() : nullptr);
    else
      PaintSettingsParts(g, grid, t, in, out, n);
  }

  // Peak and level areas: from the left edge to the marker's input level and
  // from its output level down to the bottom line.
  const float bottom = static_cast<float>(yb + 1 - static_cast<int>(sy));
  g.FillArea(kColorRedTranslucent,
             IRECT(static_cast<float>(x0i), Y(hold_point.out_db.load(relaxed)),
                   X(hold_point.in_db.load(relaxed)), bottom),
             &Blend());
  g.FillArea(kColorWhiteTranslucent,
             IRECT(static_cast<float>(x0i), Y(level_point.out_db.load(relaxed)),
                   X(level_point.in_db.load(relaxed)), bottom),
             &Blend());
}

IScope1::Grid IScope1::MakeGrid() const
{
  Grid grid;
  const int hI = static_cast<int>(h_);
  const int wI = static_cast<int>(w_);
  grid.h4 = hI - hI % 4;
  grid.w4 = wI - wI % 4;
  grid.hq = grid.h4 / 4;
  grid.wq = grid.w4 / 4;
  grid.x0i = static_cast<int>(x0_);
  grid.y0i = static_cast<int>(y0_);
  grid.yb = grid.y0i + grid.h4;
  grid.sx = grid.w4 / 80.0;
  grid.sy = grid.h4 / 80.0;
  return grid;
}

void IScope1::SetUnderlay(const iplug::igraphics::IBitmap& bitmap, float x, float y)
{
  underlay_ = bitmap;
  underlay_x_ = x;
  underlay_y_ = y;
  DropComposed();
  SetDirtyFlag();
}

void IScope1::OnScaleChanged()
{
  if (IGraphics* g = Graphics(); g && underlay_.IsValid()) underlay_ = g->RefetchBitmap(underlay_);
  DropComposed();
}

void IScope1::DropComposed()
{
  ground_.reset();
  lanes_over_.reset();
}

void IScope1::Lanes(const Grid& grid, IRECT lanes[2]) const
{
  const float x0 = static_cast<float>(grid.x0i), y0 = static_cast<float>(grid.y0i);
  const float w4 = static_cast<float>(grid.w4), h4 = static_cast<float>(grid.h4);
  const float yb = static_cast<float>(grid.yb);
  lanes[0] = IRECT(x0, y0, x0 + w4, y0 + 10.f);
  lanes[1] = IRECT(x0 + w4 - 10.f, yb + 1.f - h4, x0 + w4, yb + 1.f);
}

bool IScope1::UnderlayCovers(IGraphics& g, const IRECT* lanes) const
{
  const IRECT& b = Bounds();
  const iplug::igraphics::IBlend& blend = Blend();
  if (!underlay_.IsValid() || blend.type != iplug::igraphics::EBlend::Default ||
      !(blend.weight >= 1.f))
    return false;
  const float s = g.CurrentDrawScale();
  auto whole = [s](const IRECT& r) {
    for (float v : {r.L, r.T, r.R, r.B})
      if (std::fabs(v * s - std::round(v * s)) > 1e-3f) return false;
    return true;
  };
  if (!whole(b) || (lanes && (!whole(lanes[0]) || !whole(lanes[1])))) return false;
  const IRECT o = g.FrameOpaqueRect(underlay_, FrameRectAt(underlay_x_, underlay_y_, underlay_), 1);
  return o.L <= b.L && o.T <= b.T && o.R >= b.R && o.B >= b.B && b.R > b.L && b.B > b.T;
}

bool IScope1::BuildComposed(IGraphics& g, const IRECT lanes[2])
{
  DropComposed();
  const IRECT under = FrameRectAt(underlay_x_, underlay_y_, underlay_);
  // Each lane's underlay alone and settings parts alone, to put together.
  iplug::igraphics::ILayerPtr lane_under[2], lane_over[2];
  for (int i = 0; i < 2; ++i) {
    if (g.StartLayer(lanes[i])) {
      g.RenderBitmapFrame(underlay_, under, 1);
      lane_under[i] = g.EndLayer();
    }
    if (g.StartLayer(lanes[i])) {
      g.DrawLayer(*layer_);
      lane_over[i] = g.EndLayer();
    }
  }
  if (!lane_under[0] || !lane_under[1] || !lane_over[0] || !lane_over[1]) return false;
  // The ground: the underlay with the settings parts over it, but the
  // underlay alone in the lanes (it is opaque there, so drawn over the
  // ground it replaces what was there).
  if (g.StartLayer(Bounds())) {
    g.RenderBitmapFrame(underlay_, under, 1);
    g.DrawLayer(*layer_);
    for (const auto& lane : lane_under) g.DrawLayer(*lane);
    ground_ = g.EndLayer();
  }
  if (g.StartLayer(Bounds())) {
    for (const auto& lane : lane_over) g.DrawLayer(*lane);
    lanes_over_ = g.EndLayer();
  }
  if (!ground_ || !lanes_over_) DropComposed();
  return ground_ != nullptr;
}

IRECT IScope1::OpaqueBounds() const
{
  // Once the composed layers exist they are there at the next paint too
  // (made again from the same underlay when the settings change).
  IGraphics* g = Graphics();
  IRECT lanes[2];
  Lanes(MakeGrid(), lanes);
  if (!g || !layer_ || !ground_ || !UnderlayCovers(*g, lanes)) return IRECT();
  return Bounds();
}

bool IScope1::LayerIsCurrent(const LayerKey& key, const double* in, const double* out,
                             int32_t n) const
{
  const LayerKey& k = layer_key_;
  const IRECT& a = k.bounds;
  const IRECT& b = key.bounds;
  return k.recomputes == key.recomputes && k.scale == key.scale && a.L == b.L && a.T == b.T &&
         a.R == b.R && a.B == b.B && k.blend.type == key.blend.type &&
         k.blend.weight == key.blend.weight && k.threshold_db == key.threshold_db &&
         SameValues(k.in_db, in, n) && SameValues(k.out_db, out, n);
}

void IScope1::PaintSettingsParts(IGraphics& g, const Grid& grid, double t, const double* in,
                                 const double* out, int32_t n)
{
  const int x0i = grid.x0i, y0i = grid.y0i, yb = grid.yb, w4 = grid.w4;
  const double sx = grid.sx, sy = grid.sy;
  auto X = [&](double d) { return static_cast<float>(x0i + static_cast<int>((d + 60.0) * sx)); };
  auto Y = [&](double d) { return static_cast<float>(yb - static_cast<int>((d + 60.0) * sy)); };

  // Axis labels: output on the left, input below.
  static const int kOutLabels[5] = {20, 0, -20, -40, -60};
  for (int k = 0; k < 5; ++k) {
    const float y = static_cast<float>(y0i + k * grid.hq);
    DrawGraphLabel(g, kOutLabels[k], IRECT(x0i - 12.f, y - 5.f, x0i - 2.f, y + 5.f));
  }
  static const int kInLabels[5] = {-60, -40, -20, 0, 20};
  for (int k = 0; k < 5; ++k) {
    const float x = static_cast<float>(x0i + k * grid.wq);
    DrawGraphLabel(g, kInLabels[k], IRECT(x - 5.f, yb + 5.f, x + 5.f, yb + 15.f));
  }

  g.StrokeLine(kColorBlueTranslucent, static_cast<float>(x0i), Y(t), static_cast<float>(x0i + w4),
               Y(t), &Blend(), 1.f);
  g.StrokeLine(kColorBlueTranslucent, X(t), static_cast<float>(yb), X(t), static_cast<float>(y0i),
               &Blend(), 1.f);

  // The curve from point 1 to point n - 2; segments leaving the plot
  // vertically are skipped. Positions fall on the device's pixel grid (whole
  // points at 100 %), and each unbroken run is one line without seams.
  if (in && out && n > 3) {
    const double px = std::max(1.0, static_cast<double>(g.CurrentDrawScale()));
    auto FineX = [&](double d) {
      return static_cast<float>(x0i + std::trunc((d + 60.0) * sx * px) / px);
    };
    auto FineY = [&](double d) {
      return static_cast<float>(yb - std::trunc((d + 60.0) * sy * px) / px);
    };
    std::vector<float> xs, ys;
    xs.reserve(n);
    ys.reserve(n);
    auto flush = [&] {
      if (xs.size() > 1)
        g.StrokePolyline(kColorMistTranslucent, xs.data(), ys.data(), static_cast<int>(xs.size()),
                         &Blend(), 2.f);
      xs.clear();
      ys.clear();
    };
    for (int32_t i = 1; i < n - 2; ++i) {
      const float ya = FineY(out[i]);
      const float yc = FineY(out[i + 1]);
      if (ya < y0_ || ya > y1_ || yc < y0_ || yc > y1_ || !(out[i] > -60.0)) {
        flush();
        continue;
      }
      if (xs.empty()) {
        xs.push_back(FineX(in[i]));
        ys.push_back(ya);
      }
      xs.push_back(FineX(in[i + 1]));
      ys.push_back(yc);
    }
    flush();
  }
}

void IScope1::PaintHeatStrips(IGraphics& g, int x0i, int y0i, int w4, int h4)
{
  constexpr auto relaxed = std::memory_order_relaxed;
  const int yb = y0i + h4;
  // Input: along the top edge, 10 pixels high, levels rising to the right.
  const std::atomic<double>* in_bins = hist_in_bins.load(relaxed);
  const int32_t in_count = hist_in_count.load(relaxed);
  if (w4 >= 4 && in_bins && in_count > 0) {
    const double peak = hist_in_peak.load(relaxed);
    const double per_px = static_cast<double>(in_count) / w4;
    heat_.resize(static_cast<std::size_t>(w4));
    for (int i = 0; i < w4; ++i)
      heat_[i] = HeatColor(in_bins[static_cast<int>(per_px * i)].load(relaxed), peak);
    g.FillStrip(heat_.data(), w4,
                IRECT(static_cast<float>(x0i), static_cast<float>(y0i),
                      static_cast<float>(x0i + w4), static_cast<float>(y0i + 10)),
                false, &Blend());
  }
  // Output: along the right edge, 10 pixels wide, levels rising upwards
  // (cell i is the pixel row yb - i).
  const std::atomic<double>* out_bins = hist_out_bins.load(relaxed);
  const int32_t out_count = hist_out_count.load(relaxed);
  if (h4 >= 4 && out_bins && out_count > 0) {
    const double peak = hist_out_peak.load(relaxed);
    const double per_px = static_cast<double>(out_count) / h4;
    heat_.resize(static_cast<std::size_t>(h4));
    for (int i = 0; i < h4; ++i)
      heat_[i] = HeatColor(out_bins[static_cast<int>(per_px * i)].load(relaxed), peak);
    g.FillStrip(heat_.data(), h4,
                IRECT(static_cast<float>(x0i + w4 - 10), static_cast<float>(yb + 1 - h4),
                      static_cast<float>(x0i + w4), static_cast<float>(yb + 1)),
                true, &Blend());
  }
}
