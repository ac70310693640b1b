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
                       cell * s > 0.5 && OnPixels(cell * s) && rect.W() * s <= 16384.0 &&
                       rect.H() * s <= 16384.0;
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
  // The cells at device size: each cell's colour over its whole pixels, so
  // the strip is composited as it stands, without scaling.
  const int x0 = static_cast<int>(std::lround(rect.L * s)), y0 = static_cast<int>(std::lround(rect.T * s));
  const int w = static_cast<int>(std::lround(rect.R * s)) - x0;
  const int h = static_cast<int>(std::lround(rect.B * s)) - y0;
  const int cell_px = static_cast<int>(std::lround(cell * s));
  const double weight = BlendWeight(blend);
  std::vector<uint32_t>& cells = draw_->strip_cells;
  cells.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const IColor& c = colors[k];
    auto ch = [](int v) { return std::clamp(v, 0, 255); };
    const double a = ch(c.A) / 255.0 * weight;
    auto pre = [&](int v) { return static_cast<uint32_t>(std::lround(ch(v) * a)); };
    cells[k] = (static_cast<uint32_t>(std::lround(a * 255.0)) << 24) | (pre(c.R) << 16) |
               (pre(c.G) << 8) | pre(c.B);
  }
  // Pixels kept from one strip to the next.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::vector<unsigned char>& pixels = draw_->strip_pixels;
  pixels.resize(static_cast<std::size_t>(stride) * h);
  unsigned char* data = pixels.data();
  if (vertical) {
    // Cell 0 at the bottom: row y belongs to cell (h - 1 - y) / cell_px.
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(y) * stride);
      std::fill(row, row + w, cells[std::min(n - 1, (h - 1 - y) / cell_px)]);
    }
  } else {
    auto* first = reinterpret_cast<uint32_t*>(data);
    for (int k = 0; k < n; ++k)
      std::fill(first + k * cell_px, first + std::min(w, (k + 1) * cell_px), cells[k]);
    for (int y = 1; y < h; ++y)
      std::copy(first, first + w, reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(y) * stride));
  }
  cairo_surface_t* img = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_surface_mark_dirty(img);

  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  cairo_set_source_surface(cr, img, x0, y0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

}  // namespace igraphics
}  // namespace iplug
