#pragma once
// The update icon in the top-right corner: a press asks for the
// version-check page. Always shown; its second frame while the pointer is
// over it. UI thread only.

#include "platform/igraphics/icontrols.h"

class IBUpdateControlQZ : public iplug::igraphics::IControl, public iplug::igraphics::IBitmapBase {
 public:
  // Bounds: one frame of the bitmap at (x, y).
  IBUpdateControlQZ(float x, float y, const iplug::igraphics::BitmapStrip& bitmap, int cmd);
  ~IBUpdateControlQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDragMove(float x, float y, float dX, float dY,
                  const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnHoverStart(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverEnd() override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;
  // Keeps no value: what the idle work hands it changes nothing.
  void StoreValue(double v, int slot = 0) override;

  int cmd_update;  // sent on a press; -1 sends nothing
  bool hover = false;
};
