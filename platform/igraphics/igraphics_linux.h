// The Linux graphics context: cairo on one ARGB32 image surface of
// round(664 s) x round(462 s) pixels with cairo_scale(s, s); stb_image for
// PNGs, stb_truetype outlines as cairo paths for text. Runs headless (tests
// render to PNG) or inside an X11 child window that the window back end
// (kolvane_igraphics_x11) attaches. UI thread.
#pragma once

#include <memory>

#include "platform/igraphics/igraphics.h"

namespace iplug {
namespace igraphics {

struct DrawState;  // surface, fonts and bitmap cache (igraphics_draw_state.h)

// What the window back end does for the context.
class IPlatformWindow {
 public:
  virtual ~IPlatformWindow() = default;
  // Copy the back buffer region (pixels) onto the window.
  virtual void Present(int x, int y, int w, int h) = 0;
  virtual void Resize(int widthPx, int heightPx) = 0;
  virtual void SetCursor(ECursor cursor, bool lock) = 0;
};

class IGraphicsLinux : public IGraphics {
 public:
  IGraphicsLinux(IEditorDelegate& delegate, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsLinux() override;

  bool DrawingContextReady() const override { return true; }
  bool RegisterFont(const char* fontID, const char* fileName) override;
  IBitmap FetchBitmap(const char* name, int nFrames = 1, bool framesAreHorizontal = false,
                      int targetScale = 0) override;
  IBitmap RefetchBitmap(const IBitmap& bitmap) override;

  void FillArea(const IColor& color, const IRECT& rect, const IBlend* blend = nullptr) override;
  void StrokeLine(const IColor& color, float x1, float y1, float x2, float y2,
                  const IBlend* blend = nullptr, float thickness = 1.f) override;
  void StrokePolyline(const IColor& color, const float* xs, const float* ys, int n,
                      const IBlend* blend = nullptr, float thickness = 1.f) override;
  void RenderBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame = 1,
                         const IBlend* blend = nullptr) override;
  void RenderText(const IText& style, const char* utf8, const IRECT& rect,
                  const IBlend* blend = nullptr) override;
  void TextExtent(const IText& style, const char* utf8, IRECT& out) override;
  void FillStrip(const IColor* colors, int n, const IRECT& rect, bool vertical,
                 const IBlend* blend = nullptr) override;
  IRECT FrameChange(const IBitmap& bitmap, const IRECT& bounds, int a, int b) override;
  IRECT FrameOpaqueRect(const IBitmap& bitmap, const IRECT& bounds, int frame,
                        const IBlend* blend = nullptr) override;
  // Layers are ARGB32 surfaces on whole device pixels around their bounds.
  bool StartLayer(const IRECT& bounds) override;
  ILayerPtr EndLayer() override;
  void DrawLayer(const ILayer& layer, const IBlend* blend = nullptr) override;

  // The back buffer: premultiplied ARGB32, WindowWidth() x WindowHeight().
  const unsigned char* SurfaceData() const;
  int SurfaceStride() const;
  // Writes the back buffer as a PNG; false on an I/O error.
  bool RenderToPNG(const char* path);

  // Attached by the X11 back end while a window exists; not owned.
  void SetPlatformWindow(IPlatformWindow* window) { window_ = window; }
  IPlatformWindow* PlatformWindow() const { return window_; }

 protected:
  void BeginRedraw(const IRECT& region) override;
  void EndRedraw(const IRECT& region) override;
  void OnDrawScaleChanged() override;
  void PlatformResizeWindow(int widthPx, int heightPx) override;
  void PlatformSetCursor(ECursor cursor, bool lock) override;

 private:
  std::unique_ptr<DrawState> draw_;
  IPlatformWindow* window_ = nullptr;
};

}  // namespace igraphics
}  // namespace iplug
