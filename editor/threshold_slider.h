#pragma once
// The vertical bitmap slider of the threshold: a track with a handle that
// spans the parameter's whole range, and a value readout in a small filled
// box while the pointer is over it. Relative drag with a gearing, a press on
// the track jumps there, the wheel, Control-press on the handle for the
// default, and a double click for typing. UI thread only.

#include <string>

#include "platform/igraphics/icontrols.h"

class IBSliderControlQZ : public iplug::igraphics::ISliderControlBase,
                          public iplug::igraphics::IBitmapBase {
 public:
  // Bounds: one frame of the track at (x, y). widthTemplateLength "0"s give
  // the size of the readout and of the entry box.
  IBSliderControlQZ(float x, float y, int paramIdx, const iplug::igraphics::BitmapStrip& handle,
                    const iplug::igraphics::BitmapStrip& track, const iplug::igraphics::IText& style,
                    const iplug::igraphics::IColor& valueBoxColour, double gearing,
                    int widthTemplateLength);
  ~IBSliderControlQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDragMove(float x, float y, float dX, float dY,
                  const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnHoverStart(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverEnd() override;
  // The hover readout is wider than the track: a redraw takes it in, so it
  // shows whole and leaves nothing behind.
  iplug::igraphics::IRECT DirtyBounds() const override;
  void OnBoundsChanged() override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  void ApplyUserValue(double norm, int slot = 0) override;
  // The value of a point on the track: 1 at its top, 0 at its bottom,
  // rounded to 0.001 and limited to [lo, hi]; stored (slot -1: every slot)
  // and sent.
  void SnapValueToPoint(float x, float y, iplug::igraphics::EDirection direction,
                        const iplug::igraphics::IRECT& track, int slot, double lo, double hi);

  // The handle's rectangle for a normalised value; a negative value means the
  // current one. Value 1 puts it at the top of the track, 0 at the bottom.
  iplug::igraphics::IRECT ValueToHandlePos(double value) const;

  // Tests.
  const iplug::igraphics::IRECT& Track() const { return mTrack; }
  double DragValue() const { return mDragValue; }
  bool Held() const { return mHeld; }

  iplug::igraphics::BitmapStrip track_bitmap;
  double gearing;
  bool hover = false;
  iplug::igraphics::IColor value_box_colour;
  std::string width_template;
  int prompt_hover_index = -1;

 private:
  // The readout box: the template's extent, centred at the bottom of the bounds.
  iplug::igraphics::IRECT ReadoutBox(iplug::igraphics::IGraphics& g) const;
};
