// The cairo context's drawing primitives: fills, lines and bitmap frames,
// in points on the scaled back buffer. UI thread, from Paint.
#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

namespace {

void SetSourceColor(cairo_t* cr, const IColor& c, float weight) {
  auto ch = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  cairo_set_source_rgba(cr, ch(c.R), ch(c.G), ch(c.B), ch(c.A) * weight);
}

bool IsWhole(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

bool IsFinite(const IRECT& r) {
  return std::isfinite(r.L) && std::isfinite(r.T) && std::isfinite(r.R) && std::isfinite(r.B);
}

}  // namespace

// UI thread. Alpha-composited fill of rect.
void IGraphicsLinux::FillArea(const IColor& color, const IRECT& rect, const IBlend* blend) {
  IGraphics::FillArea(color, rect, blend);
  if (!IsFinite(rect) || rect.W() <= 0.f || rect.H() <= 0.f) return;
  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  SetSourceColor(cr, color, BlendWeight(blend));
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.L, rect.T, rect.W(), rect.H());
  cairo_fill(cr);
  cairo_restore(cr);
}

// UI thread. Anti-aliased line with butt caps, thickness in points.
void IGraphicsLinux::StrokeLine(const IColor& color, float x1, float y1, float x2, float y2,
                                const IBlend* blend, float thickness) {
  IGraphics::StrokeLine(color, x1, y1, x2, y2, blend, thickness);
  if (!(thickness > 0.f) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) ||
      !std::isfinite(y2))
    return;
  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  SetSourceColor(cr, color, BlendWeight(blend));
  cairo_set_line_width(cr, thickness);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// UI thread. One path through the points, so no anti-aliased seams where the
// segments meet; a point that is not finite breaks the line there.
void IGraphicsLinux::StrokePolyline(const IColor& color, const float* xs, const float* ys, int n,
                                    const IBlend* blend, float thickness) {
  if (!xs || !ys || n < 2) return;
  if (observer_) {
    for (int i = 1; i < n; ++i) observer_->OnLine(color, xs[i - 1], ys[i - 1], xs[i], ys[i]);
  }
  if (!(thickness > 0.f)) return;
  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  SetSourceColor(cr, color, BlendWeight(blend));
  cairo_set_line_width(cr, thickness);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_new_path(cr);
  bool open = false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
      open = false;
      continue;
    }
    if (open) {
      cairo_line_to(cr, xs[i], ys[i]);
    } else {
      cairo_move_to(cr, xs[i], ys[i]);
      open = true;
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// UI thread. Frame (1-based, clamped) of the strip, FW x FH points centred on
// bounds. The frame is cut out as a surface of its own, so filtering never
// reaches into its neighbours; at its native device size on whole pixels it
// is copied pixel for pixel.
void IGraphicsLinux::RenderBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                       const IBlend* blend) {
  IGraphics::RenderBitmapFrame(bitmap, bounds, frame, blend);
  const BitmapImage* img = bitmap.Image();
  if (!bitmap.IsValid() || !img || !img->argb || !IsFinite(bounds)) return;
  const int n = bitmap.N();
  const int f = std::clamp(frame, 1, n) - 1;
  const int v = std::max(1, bitmap.DrawScale());
  const int fwPx = bitmap.FW() * v, fhPx = bitmap.FH() * v;
  const int x0 = bitmap.FramesAreHorizontal() ? f * fwPx : 0;
  const int y0 = bitmap.FramesAreHorizontal() ? 0 : f * fhPx;
  if (fwPx <= 0 || fhPx <= 0 || x0 + fwPx > img->width_px || y0 + fhPx > img->height_px) return;

  unsigned char* first = img->argb.get() + static_cast<std::size_t>(y0) * img->stride + 4 * x0;
  const cairo_format_t format = img->surface
      ? cairo_image_surface_get_format(static_cast<cairo_surface_t*>(img->surface))
      : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* src = cairo_image_surface_create_for_data(first, format, fwPx, fhPx, img->stride);
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(src);
    return;
  }

  const float fw = static_cast<float>(bitmap.FW()), fh = static_cast<float>(bitmap.FH());
  const double x = bounds.MW() - 0.5 * fw, y = bounds.MH() - 0.5 * fh;
  const double s = CurrentDrawScale();
  const bool native = std::fabs(s - v) < 1e-6 && IsWhole(x * s) && IsWhole(y * s);

  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  if (native) {
    // One source pixel per device pixel: place it on the pixel grid exactly.
    cairo_identity_matrix(cr);
    const double dx = std::round(x * s), dy = std::round(y * s);
    cairo_set_source_surface(cr, src, dx, dy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_new_path(cr);
    cairo_rectangle(cr, dx, dy, fwPx, fhPx);
  } else {
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.0 / v, 1.0 / v);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, fwPx, fhPx);
  }
  const float weight = BlendWeight(blend);
  if (weight >= 1.f) {
    cairo_fill(cr);
  } else {
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, weight);
  }
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

}  // namespace igraphics
}  // namespace iplug
