// Off-screen layers of the cairo context. A layer's surface covers whole
// device pixels around its bounds, so drawing it back is a copy on the pixel
// grid without resampling; while it is open, the drawing calls go to it with
// the back buffer's own device coordinates (a device offset), so text and
// bitmaps land on the same pixels as when drawn directly.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

CairoLayer::CairoLayer(const IRECT& bounds, float scale, int xPx, int yPx, int w, int h)
    : ILayer(bounds, scale), x(xPx), y(yPx) {
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
}

CairoLayer::~CairoLayer() {
  if (surface) cairo_surface_destroy(surface);
}

// UI thread, from Paint.
bool IGraphicsLinux::StartLayer(const IRECT& bounds) {
  if (draw_->open_layer) return false;
  const float s = CurrentDrawScale();
  const double l = std::floor(bounds.L * s), t = std::floor(bounds.T * s);
  const double r = std::ceil(bounds.R * s), b = std::ceil(bounds.B * s);
  // Not a number, or beyond any window: no layer.
  constexpr double kMaxPx = 1 << 15;
  if (!(r > l) || !(b > t) || !(l > -kMaxPx) || !(t > -kMaxPx) || !(r - l < kMaxPx) ||
      !(b - t < kMaxPx))
    return false;
  auto layer = std::make_unique<CairoLayer>(bounds, s, static_cast<int>(l), static_cast<int>(t),
                                            static_cast<int>(r - l), static_cast<int>(b - t));
  if (cairo_surface_status(layer->surface) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_set_device_offset(layer->surface, -layer->x, -layer->y);
  cairo_t* cr = cairo_create(layer->surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return false;
  }
  cairo_scale(cr, s, s);
  draw_->window_cr = draw_->cr;
  draw_->cr = cr;
  draw_->open_layer = std::move(layer);
  return true;
}

// UI thread, from Paint: the layer StartLayer opened, or null.
ILayerPtr IGraphicsLinux::EndLayer() {
  if (!draw_->open_layer) return nullptr;
  cairo_destroy(draw_->cr);
  draw_->cr = draw_->window_cr;
  draw_->window_cr = nullptr;
  std::unique_ptr<CairoLayer> layer = std::move(draw_->open_layer);
  cairo_surface_flush(layer->surface);
  cairo_surface_set_device_offset(layer->surface, 0, 0);
  // Most of a layer is usually transparent: it is composited only where it
  // has ink.
  const unsigned char* data = cairo_image_surface_get_data(layer->surface);
  const int stride = cairo_image_surface_get_stride(layer->surface);
  const int w = cairo_image_surface_get_width(layer->surface);
  const int h = cairo_image_surface_get_height(layer->surface);
  layer->ink = CopyAndInkBoxes(data, stride, w, h, 16, 256, OpaqueBox(data, stride, w, h));
  return layer;
}

// UI thread, from Paint. Inside the redraw's clip (or into the open layer),
// on the device pixels.
void IGraphicsLinux::DrawLayer(const ILayer& layer, const IBlend* blend) {
  const auto* own = dynamic_cast<const CairoLayer*>(&layer);
  if (!own || !own->surface || own == draw_->open_layer.get()) return;
  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  CompositeInkBoxes(cr, own->surface, own->x, own->y, own->ink, BlendOperator(blend), 1.f);
  cairo_restore(cr);
}

}  // namespace igraphics
}  // namespace iplug
