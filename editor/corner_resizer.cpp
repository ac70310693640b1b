/*
 * Resize grip that turns a press into a scale drag run by the graphics context and reports each
 * scale change to the plug-in as a command. A press switches the context to scale-drag mode and
 * marks a resize in progress, and a double click sends the reset command. After a change of scale
 * the bitmap is refetched for the new scale before the sync command goes out. The grip's square is
 * rebuilt on every bounds change from the base rectangle, or from the context's base size when
 * that rectangle is empty.
 */
#include "editor/corner_resizer.h"

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::EUIResizerMode;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

IBCornerResizerControlQZ::IBCornerResizerControlQZ(const BitmapStrip& bitmap, int scaleSyncCmd,
                                                   int scaleResetCmd, const IRECT& baseRect,
                                                   float drawOffsetX, float drawOffsetY)
    : ICornerResizerControl(baseRect, static_cast<float>(bitmap.W())),
      IBitmapBase(bitmap),
      cmd_scale_sync(scaleSyncCmd),
      cmd_scale_reset(scaleResetCmd),
      draw_offset_x(drawOffsetX),
      draw_offset_y(drawOffsetY),
      base_rect_(baseRect) {
  AttachIControl(this);
}

void IBCornerResizerControlQZ::Send(int cmd) const {
  // A negative command id means none was configured, so nothing is sent.
  if (cmd < 0) return;
  if (iplug::IEditorDelegate* plugin = Plugin())
    plugin->HandleParamOrCommand(cmd, iplug::kSourceEditor, -1);
}

void IBCornerResizerControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // The context runs the drag from here and ends it on release.
  if (IGraphics* g = Graphics()) {
    g->SetCornerDragMode(EUIResizerMode::Scale);
    // Marking the resize as running keeps the highlighted frame in Paint until the context ends
    // the drag.
    g->SetResizeInProgress(true);
  }
}

void IBCornerResizerControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  if (IGraphics* g = Graphics()) g->SetCornerDragMode(EUIResizerMode::Scale);
  Send(cmd_scale_reset);
}

void IBCornerResizerControlQZ::OnScaleChanged() {
  // The art of the new scale first, then the plug-in hears of the scale.
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
  Send(cmd_scale_sync);
}

void IBCornerResizerControlQZ::OnBoundsChanged() {
  // Bottom-right corner of the unscaled editor area, drawn and hit alike.
  const float s = mSize;
  const float w = base_rect_.Empty() && Graphics() ? static_cast<float>(Graphics()->BaseWidth())
                                                   : base_rect_.R;
  const float h = base_rect_.Empty() && Graphics() ? static_cast<float>(Graphics()->BaseHeight())
                                                   : base_rect_.B;
  rect_ = IRECT(w - s, h - s, w, h);
  target_rect_ = rect_;
}

void IBCornerResizerControlQZ::Paint(IGraphics& g) {
  // The highlighted frame stays on for the whole drag, even after the pointer leaves the grip.
  const int frame = (PointerOver() || g.ResizeInProgress()) ? 2 : 1;
  g.RenderBitmapFrame(mBitmap, Bounds().GetTranslated(draw_offset_x, draw_offset_y), frame, &Blend());
}
