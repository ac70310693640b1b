#pragma once
// Controls that show state or forward a click but edit nothing themselves:
// the hidden parameter binders, the bitmap displays (background, meters,
// lamps), the meter reset areas and the peak readouts. UI thread only; the
// graphics context owns them from AddControl on.

#include "platform/igraphics/icontrols.h"

// An invisible control that binds a parameter without a visible control to
// the editor (GUI scale, tool tips, update check). Its rectangle is empty, so
// it is never hit and never drawn, but it takes the parameter's values.
class IVParameterControlHiddenQZ : public iplug::igraphics::IControl {
 public:
  IVParameterControlHiddenQZ(const iplug::igraphics::IRECT& bounds, int paramIdx,
                             iplug::igraphics::IActionFunction action = nullptr);
  ~IVParameterControlHiddenQZ() override = default;
  void Paint(iplug::igraphics::IGraphics& g) override;
};

// A multi-frame bitmap whose frame follows its value (0 at construction). It
// takes the mouse but ignores it: a click on a lamp over a meter does nothing.
class IBBitmapControlQZ : public iplug::igraphics::IControl, public iplug::igraphics::IBitmapBase {
 public:
  // Bounds: one frame of the strip at (x, y).
  IBBitmapControlQZ(int x, int y, const iplug::igraphics::BitmapStrip& bitmap);
  ~IBBitmapControlQZ() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDragMove(float x, float y, float dX, float dY,
                  const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;
  // A new value repaints only where its frame differs from the one shown.
  iplug::igraphics::IRECT DirtyBounds() const override { return TrackedDirtyBounds(); }
  iplug::igraphics::IRECT OpaqueBounds() const override { return FrameOpaqueBounds(); }
};

// An invisible area that sends one editor command when pressed (the meter
// resets). Only the first press of a double click sends.
class IVClickControlHiddenQZ : public iplug::igraphics::IControl {
 public:
  IVClickControlHiddenQZ(const iplug::igraphics::IRECT& bounds, int cmd);
  ~IVClickControlHiddenQZ() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Paint(iplug::igraphics::IGraphics& g) override;

  int cmd_click;  // sent on a press; a negative id sends nothing
};

// A text label that asks for a redraw only when its text really changes, so
// the meter refresh may set it every time.
class IVTextControlQZ : public iplug::igraphics::ITextControl {
 public:
  IVTextControlQZ(const iplug::igraphics::IRECT& bounds, const char* str,
                  const iplug::igraphics::IText& style, const iplug::igraphics::IColor& bgColor,
                  bool fitToText);
  ~IVTextControlQZ() override = default;
  // Stores (and refits) a different text and marks the label dirty; the same
  // text again changes nothing. A null text reads as "".
  void ReplaceText(const char* str) override;
};
