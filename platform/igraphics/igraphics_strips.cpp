// Strips of coloured cells (heat maps) in one composite: the cells become
// the pixels of a one-pixel-high (or -wide) image stretched over the strip
// without smoothing. Only where every cell edge falls on a whole device
// pixel, so the result is the same as filling the cells one by one.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

namespace {

bool OnPixels(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

}  // namespace

// UI thread, from Paint.
void IGraphicsLinux::FillStrip(const IColor* colors, int n, const IRECT& rect, bool vertical,
                               const IBlend* blend) {
  const double s = CurrentDrawScale();
  const double cell = (vertical ? rect.H() : rect.W()) / static_cast<double>(n);
  const bool aligned = colors && n > 0 && n <= 1 << 14 && std::isfinite(rect.L) &&
                       std::isfinite(rect.T) && std::isfinite(rect.R) && std::isfinite(rect.B) &&
                       rect.W() > 0.f && rect.H() > 0.f && OnPixels(rect.L * s) &&
                       OnPixels(rect.T * s) && OnPixels(rect.R * s) && OnPixels(rect.B * s) &&
                       OnPixels(cell * s);
  if (!aligned) {
    IGraphics::FillStrip(colors, n, rect, vertical, blend);
    return;
  }
  if (observer_) {
    const float c = static_cast<float>(cell);
    for (int k = 0; k < n; ++k)
      if (colors[k].A != 0)
        observer_->OnFill(colors[k], vertical ? IRECT(rect.L, rect.B - (k + 1) * c, rect.R, rect.B - k * c)
                                              : IRECT(rect.L + k * c, rect.T, rect.L + (k + 1) * c, rect.B));
  }
  cairo_surface_t* img =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vertical ? 1 : n, vertical ? n : 1);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  const double weight = BlendWeight(blend);
  for (int k = 0; k < n; ++k) {
    const IColor& c = colors[k];
    auto ch = [](int v) { return std::clamp(v, 0, 255); };
    const double a = ch(c.A) / 255.0 * weight;
    auto pre = [&](int v) { return static_cast<uint32_t>(std::lround(ch(v) * a)); };
    const uint32_t px = (static_cast<uint32_t>(std::lround(a * 255.0)) << 24) | (pre(c.R) << 16) |
                        (pre(c.G) << 8) | pre(c.B);
    // Vertical strips count from the bottom: the image's last row is cell 0.
    const int index = vertical ? n - 1 - k : k;
    auto* row = reinterpret_cast<uint32_t*>(data + (vertical ? index * stride : 0));
    row[vertical ? 0 : index] = px;
  }
  cairo_surface_mark_dirty(img);

  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  cairo_translate(cr, rect.L, rect.T);
  if (vertical)
    cairo_scale(cr, rect.W(), cell);
  else
    cairo_scale(cr, cell, rect.H());
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, vertical ? 1 : n, vertical ? n : 1);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

}  // namespace igraphics
}  // namespace iplug
