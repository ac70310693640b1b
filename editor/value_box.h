#pragma once
// The numeric value box: a one-frame bitmap with the bound parameter's
// display text on it. Vertical drag (finer with Shift), Control-press for the
// default, the wheel, and a double click for typing the value. Every change
// goes through MarkDirty(true): stored, sent to the host and to the handler.
// UI thread only.

#include "platform/igraphics/icontrols.h"

class IBParameterControlQZ : public iplug::igraphics::IKnobControlBase,
                             public iplug::igraphics::IBitmapBase {
 public:
  // Bounds: one frame of the bitmap at (x, y). A drag of the box's height
  // moves the value by 1 / gearing of its range.
  IBParameterControlQZ(int x, int y, int paramIdx, const iplug::igraphics::BitmapStrip& bitmap,
                       const iplug::igraphics::IText& style, double gearing);
  ~IBParameterControlQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDragMove(float x, float y, float dX, float dY,
                  const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnScaleChanged() override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  void ApplyUserValue(double norm, int slot = 0) override;

  // Tests: the drag's accumulated value and whether the mouse holds the box.
  double DragValue() const { return mDragValue; }
  bool Held() const { return mHeld; }

  int prompt_hover_index = -1;  // the context's hover index when the entry opened
};
