// The control bases editor controls derive from. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/igraphics/ibitmap.h"
#include "platform/igraphics/icontrol.h"
#include "platform/igraphics/overlay_palette.h"

namespace iplug {
namespace igraphics {

// One frame of the strip with its top-left corner at (x, y), in points.
inline IRECT FrameRectAt(float x, float y, const IBitmap& bitmap) {
  return IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH()));
}

// Mix-in for controls drawn from a bitmap strip.
class IBitmapBase {
 public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  virtual ~IBitmapBase() = default;
  void AttachIControl(IControl* control) { mControl = control; }
  // Frame 1 when N < 2, else trunc((N - 1) * value + 0.5) + 1, centred on the
  // control's bounds with its blend.
  void PaintCurrentFrame(IGraphics& g);
  // The frame PaintCurrentFrame draws.
  int CurrentFrame() const;
  const IBitmap& Bitmap() const { return mBitmap; }

 protected:
  // For controls that draw nothing but the current frame: PaintCurrentFrame
  // that also keeps track of the frame on screen, so that a new value
  // repaints only the rows where the two frames differ (TrackedDirtyBounds,
  // for DirtyBounds), and FrameOpaqueBounds for OpaqueBounds.
  void PaintTrackedFrame(IGraphics& g);
  IRECT TrackedDirtyBounds() const;
  IRECT FrameOpaqueBounds() const;

  IBitmap mBitmap;
  IControl* mControl = nullptr;

 private:
  // What the last paints left on screen: frame (0: not known) of which
  // pixels, where, blended how, at which scale. A paint that covered only a
  // part of the change leaves a mix of frame and pending_frame on screen.
  struct Shown {
    int frame = 0;
    int pending_frame = 0;
    std::shared_ptr<BitmapImage> image;
    int n = 0;
    bool horizontal = false;
    IRECT bounds;
    IBlend blend;
    float scale = 0.f;
  };
  bool ShownMatches(const IGraphics& g) const;
  Shown mShown;
};

// Vertical or horizontal drag controls without gestures of their own.
class IKnobControlBase : public IControl {
 public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = -1,
                   EDirection direction = EDirection::Vertical, double gearing = 4.0);
  // The area a drag is measured against: the hit bounds.
  virtual IRECT DragBounds() const { return HitBounds(); }

 protected:
  double mGearing;
  EDirection mDirection;
  bool mHideCursorOnDrag = true;
  bool mHeld = false;
  double mDragValue = 0.0;
};

class ISliderControlBase : public IControl {
 public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = -1,
                     EDirection direction = EDirection::Vertical, double gearing = 1.0);
  // Sets the value from a point on the track (lo..hi of the value range).
  void SnapValueToPoint(float x, float y, EDirection direction, const IRECT& track, int slot = 0,
                        double lo = 0.0, double hi = 1.0);
  // Geared, clamped and stepped relative drag; StoreValue then MarkDirty(true).
  void OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  // Press: the drag starts from the current value (held; the pointer hides
  // and locks when hideCursorOnDrag). Release: held ends, the pointer shows.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const IMouseMod& mod) override;

 protected:
  double mGearing;
  EDirection mDirection;
  bool mHideCursorOnDrag = true;
  bool mHeld = false;
  double mDragValue = 0.0;
  IRECT mTrack;  // the drag's reference; the hit bounds while it has no area
  bool HasTrackArea() const;
};

class ISwitchControlBase : public IControl {
 public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = -1, IActionFunction action = nullptr,
                     int numStates = 2);
  // Steps to the next state, wrapping to the first.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;

 protected:
  int mNumStates;
};

class IBSwitchControl : public ISwitchControlBase, public IBitmapBase {
 public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1);
  void Paint(IGraphics& g) override { PaintCurrentFrame(g); }
  void OnScaleChanged() override;
};

class IBButtonControl : public IControl, public IBitmapBase {
 public:
  IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action = nullptr);
  void Paint(IGraphics& g) override { PaintCurrentFrame(g); }
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const IMouseMod& mod) override;
  void OnScaleChanged() override;
};

class ITextControl : public IControl {
 public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& bgColor = COLOR_TRANSPARENT, bool fitToText = false);
  // Stores (and refits) the text without asking for a redraw.
  virtual void ReplaceText(const char* str);
  const char* GetText() const { return mStr.c_str(); }
  // Bounds = the text's extent about the current centre.
  void FitBoundsToText();
  void Paint(IGraphics& g) override;
  // Fits the bounds now when fitToText (the context measures the text).
  void OnAttached() override;
  // Glyphs may stand a little outside the bounds (side bearings, a text
  // taller than its box): a new text repaints a quarter em around them, so
  // no ink of the old one stays behind.
  IRECT DirtyBounds() const override;

 protected:
  std::string mStr;
  IColor mBGColor;
  bool mFitToText;
};

// The bottom-right resize grip. Lives outside the control list.
class ICornerResizerControl : public IControl {
 public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size,
                        const IColor& color = kOverlayLine,
                        const IColor& mouseOverColour = IColor(255, 200, 202, 205),
                        const IColor& dragColor = kOverlayAccent);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const IMouseMod& mod) override;
  void OnHoverStart(float x, float y, const IMouseMod& mod) override;
  void OnHoverEnd() override;
  void Paint(IGraphics& g) override;
  void OnRescale() {}

 protected:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
};

class IBitmapControl : public IControl, public IBitmapBase {
 public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1,
                 const IBlend& blend = IBlend());
  void Paint(IGraphics& g) override { PaintTrackedFrame(g); }
  void OnScaleChanged() override;
  IRECT DirtyBounds() const override { return TrackedDirtyBounds(); }
  IRECT OpaqueBounds() const override { return FrameOpaqueBounds(); }
};

}  // namespace igraphics
}  // namespace iplug
