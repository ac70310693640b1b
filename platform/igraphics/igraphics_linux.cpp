// The cairo context's life cycle: the back buffer at the draw scale, the
// clip and present around a redraw, and the PNG snapshot. UI thread.
#include "platform/igraphics/igraphics_linux.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/igraphics/igraphics_draw_state.h"

namespace iplug {
namespace igraphics {

DrawState::~DrawState() {
  if (cr) cairo_destroy(cr);
  if (window_cr) cairo_destroy(window_cr);  // a layer was left open
  if (surface) cairo_surface_destroy(surface);
}

// UI thread. A fresh, transparent surface with the points-to-pixels scale.
void DrawState::MakeSurface(int widthPx, int heightPx, float scale) {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(widthPx, 1), std::max(heightPx, 1));
  cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
}

FontFace* DrawState::FindFont(const char* id) {
  if (fonts.empty()) return nullptr;
  if (id) {
    for (auto& f : fonts)
      if (f->id == id) return f.get();
  }
  return fonts.front().get();  // an unknown or unregistered id falls back to the first font
}

cairo_operator_t BlendOperator(const IBlend* blend) {
  return (blend && blend->type == EBlend::Add) ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER;
}

// UI thread.
IGraphicsLinux::IGraphicsLinux(IEditorDelegate& delegate, int w, int h, int fps, float scale)
    : IGraphics(delegate, w, h, fps, scale), draw_(std::make_unique<DrawState>()) {
  draw_->MakeSurface(WindowWidth(), WindowHeight(), CurrentDrawScale());
}

// UI thread. Bitmaps the controls still hold keep their images alive.
IGraphicsLinux::~IGraphicsLinux() = default;

// UI thread, after the draw scale changed.
void IGraphicsLinux::OnDrawScaleChanged() {
  draw_->MakeSurface(WindowWidth(), WindowHeight(), CurrentDrawScale());
}

// UI thread. Clips to region, widened to whole device pixels so that a
// redraw never leaves a half-covered seam at its edge.
void IGraphicsLinux::BeginRedraw(const IRECT& region) {
  const float s = CurrentDrawScale();
  // cairo errors are sticky: should a drawing call ever have put the
  // context in one, start over with a fresh one on the same pixels.
  if (cairo_status(draw_->cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(draw_->cr);
    draw_->cr = cairo_create(draw_->surface);
    cairo_scale(draw_->cr, s, s);
  }
  const int sw = cairo_image_surface_get_width(draw_->surface);
  const int sh = cairo_image_surface_get_height(draw_->surface);
  auto px = [](double v, int hi) {
    if (!(v > 0.0)) return 0;  // NaN too
    return v >= hi ? hi : static_cast<int>(v);
  };
  const int x0 = px(std::floor(region.L * s), sw), y0 = px(std::floor(region.T * s), sh);
  const int x1 = px(std::ceil(region.R * s), sw), y1 = px(std::ceil(region.B * s), sh);
  draw_->redraw_x = x0;
  draw_->redraw_y = y0;
  draw_->redraw_w = std::max(0, x1 - x0);
  draw_->redraw_h = std::max(0, y1 - y0);
  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, draw_->redraw_w, draw_->redraw_h);
  cairo_clip(cr);
  cairo_scale(cr, s, s);
}

// UI thread. Drops the clip and copies the region to the window, if any.
void IGraphicsLinux::EndRedraw(const IRECT& region) {
  (void)region;
  cairo_restore(draw_->cr);
  cairo_surface_flush(draw_->surface);
  if (window_ && draw_->redraw_w > 0 && draw_->redraw_h > 0)
    window_->Present(draw_->redraw_x, draw_->redraw_y, draw_->redraw_w, draw_->redraw_h);
}

// UI thread.
void IGraphicsLinux::PlatformResizeWindow(int widthPx, int heightPx) {
  if (window_) window_->Resize(widthPx, heightPx);
}

// UI thread.
void IGraphicsLinux::PlatformSetCursor(ECursor cursor, bool lock) {
  if (window_) window_->SetCursor(cursor, lock);
}

// UI thread.
const unsigned char* IGraphicsLinux::SurfaceData() const {
  cairo_surface_flush(draw_->surface);
  return cairo_image_surface_get_data(draw_->surface);
}

int IGraphicsLinux::SurfaceStride() const { return cairo_image_surface_get_stride(draw_->surface); }

// UI thread.
bool IGraphicsLinux::RenderToPNG(const char* path) {
  if (!path || !path[0]) return false;
  cairo_surface_flush(draw_->surface);
  return cairo_surface_write_to_png(draw_->surface, path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace igraphics
}  // namespace iplug
