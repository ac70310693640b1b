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
// is copied pixel for pixel, and only where it has any ink.
void IGraphicsLinux::RenderBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                       const IBlend* blend) {
  IGraphics::RenderBitmapFrame(bitmap, bounds, frame, blend);
  FramePlace p;
  if (!PlaceFrame(bitmap, bounds, frame, CurrentDrawScale(), p)) return;
  const BitmapImage* img = bitmap.Image();
  const std::vector<int>* ink = nullptr;
  if (p.native) {
    ink = &FrameInkBoxes(bitmap, p);
    if (ink->empty()) return;  // nothing but transparent pixels
  }

  unsigned char* first = img->argb.get() + static_cast<std::size_t>(p.src_y) * img->stride + 4 * p.src_x;
  const cairo_format_t format = img->surface
      ? cairo_image_surface_get_format(static_cast<cairo_surface_t*>(img->surface))
      : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* src = cairo_image_surface_create_for_data(first, format, p.w_px, p.h_px, img->stride);
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(src);
    return;
  }

  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  const float weight = BlendWeight(blend);
  if (ink) {
    // One source pixel per device pixel: placed on the pixel grid exactly.
    cairo_identity_matrix(cr);
    CompositeInkBoxes(cr, src, p.dx, p.dy, *ink, BlendOperator(blend), weight);
  } else {
    cairo_set_operator(cr, BlendOperator(blend));
    cairo_new_path(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_scale(cr, 1.0 / p.v, 1.0 / p.v);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, p.w_px, p.h_px);
    if (weight >= 1.f) {
      cairo_fill(cr);
    } else {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, weight);
    }
  }
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

}  // namespace igraphics
}  // namespace iplug
