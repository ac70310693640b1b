#pragma once
// The resize grip in the bottom-right corner: dragging it scales the whole
// editor, a double click resets the scale, and after every change of scale it
// tells the plug-in the scale the editor really took. Held by the graphics
// context outside the control list. UI thread only.

#include "platform/igraphics/icontrols.h"

class IBCornerResizerControlQZ : public iplug::igraphics::ICornerResizerControl,
                                 public iplug::igraphics::IBitmapBase {
 public:
  // The grip is a square as wide as the bitmap, in the bottom-right corner of
  // baseRect (the editor's unscaled area); the bitmap is drawn moved by the
  // offsets.
  IBCornerResizerControlQZ(const iplug::igraphics::BitmapStrip& bitmap, int scaleSyncCmd,
                           int scaleResetCmd, const iplug::igraphics::IRECT& baseRect,
                           float drawOffsetX, float drawOffsetY);
  ~IBCornerResizerControlQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnScaleChanged() override;
  void OnBoundsChanged() override;
  void Paint(iplug::igraphics::IGraphics& g) override;

  int cmd_scale_sync;   // sent after every change of the editor's scale
  int cmd_scale_reset;  // sent on a double click
  float draw_offset_x, draw_offset_y;

 private:
  void Send(int cmd) const;
  iplug::igraphics::IRECT base_rect_;
};
