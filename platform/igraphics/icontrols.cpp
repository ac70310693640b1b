// The control bases editor controls derive from. UI thread.
#include "platform/igraphics/icontrols.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"

namespace iplug {
namespace igraphics {

namespace {
double Clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;  // NaN too
  return v > 1.0 ? 1.0 : v;
}
}  // namespace

// ------------------------------------------------------------- IBitmapBase

void IBitmapBase::PaintCurrentFrame(IGraphics& g) {
  if (!mControl) return;
  const int n = mBitmap.N();
  int frame = 1;
  if (n >= 2) {
    const double v = Clamp01(mControl->ValueOf(0));
    frame = static_cast<int>(std::trunc((n - 1) * v + 0.5)) + 1;
    frame = std::clamp(frame, 1, n);
  }
  g.RenderBitmapFrame(mBitmap, mControl->Bounds(), frame, &mControl->Blend());
}

// ---------------------------------------------------------- knob and slider

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mGearing(gearing), mDirection(direction) {}

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                       double gearing)
    : IControl(bounds, paramIdx), mGearing(gearing), mDirection(direction), mTrack(bounds) {}

namespace {
// The parameter's step applied to a normalised value, as the drag does it:
// the plain value loses its remainder of the step.
double SnapToStep(const IParam* param, double v) {
  if (!param) return v;
  const double lo = param->Minimum(), hi = param->Maximum(), step = param->StepSize();
  if (!(step > 0.0) || !(hi > lo)) return v;
  double plain = v * (hi - lo) + lo;
  // fmod of a value that sits on a step can come back as almost a whole step
  // (5.75 by 0.01 leaves 0.00999...): that remainder is a rounding error, not
  // a part of a step to drop.
  double rest = std::fmod(plain, step);
  if (std::fabs(std::fabs(rest) - step) <= step * 1e-9) rest = 0.0;
  plain -= rest;
  return Clamp01((plain - lo) / (hi - lo));
}
}  // namespace

void ISliderControlBase::SnapValueToPoint(float x, float y, EDirection direction, const IRECT& track,
                                          int slot, double lo, double hi) {
  double p = 0.0;
  if (direction == EDirection::Vertical) {
    if (track.H() > 0.f) p = (track.B - y) / track.H();
  } else {
    if (track.W() > 0.f) p = (x - track.L) / track.W();
  }
  p = Clamp01(p);
  mDragValue = Clamp01(lo + p * (hi - lo));
  StoreValue(SnapToStep(ParameterOf(slot), mDragValue), slot);
  MarkDirty(true, -1);
}

void ISliderControlBase::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y;
  const IRECT track = HasTrackArea() ? mTrack : HitBounds();
  const double g = (mGearing > 0.0 ? mGearing : 1.0) * (mod.S ? 10.0 : 1.0);
  if (mDirection == EDirection::Vertical) {
    const double span = static_cast<double>(track.T) - track.B;
    if (span != 0.0) mDragValue += dY / span / g;
  } else {
    const double span = static_cast<double>(track.R) - track.L;
    if (span != 0.0) mDragValue += dX / span / g;
  }
  mDragValue = Clamp01(mDragValue);
  StoreValue(SnapToStep(ParameterOf(0), mDragValue), 0);
  MarkDirty(true, -1);
}

bool ISliderControlBase::HasTrackArea() const { return mTrack.W() > 0.f && mTrack.H() > 0.f; }

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  mDragValue = ValueOf(0);
  mHeld = true;
  if (mHideCursorOnDrag && Graphics()) Graphics()->SetCursorHidden(true, true);
}

void ISliderControlBase::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  mHeld = false;
  if (mHideCursorOnDrag && Graphics()) Graphics()->SetCursorHidden(false, false);
}

// ------------------------------------------------------------------ switches

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction action,
                                       int numStates)
    : IControl(bounds, paramIdx, std::move(action)), mNumStates(numStates) {
  SetDoubleClickAsClick(true);
}

void ISwitchControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  int n = mNumStates;
  if (const IParam* param = ParameterOf(0)) {
    if (param->IsStepped() && param->Maximum() > param->Minimum())
      n = static_cast<int>(std::lround(param->Maximum() - param->Minimum())) + 1;
  }
  double v = ValueOf(0) + (n < 2 ? 1.0 : 1.0 / (n - 1));
  if (v > 1.0 + 1e-3) v = 0.0;
  StoreValue(v, 0);
  MarkDirty(true, -1);
}

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(FrameRectAt(x, y, bitmap), paramIdx, nullptr, bitmap.N()),
      IBitmapBase(bitmap) {
  AttachIControl(this);
}

void IBSwitchControl::OnScaleChanged() {
  if (Graphics()) mBitmap = Graphics()->RefetchBitmap(mBitmap);
}

IBButtonControl::IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action)
    : IControl(FrameRectAt(x, y, bitmap), -1, std::move(action)), IBitmapBase(bitmap) {
  AttachIControl(this);
}

void IBButtonControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  StoreValue(1.0, 0);
  MarkDirty(true, -1);
}

void IBButtonControl::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  StoreValue(0.0, 0);
  MarkDirty(true, -1);
}

void IBButtonControl::OnScaleChanged() {
  if (Graphics()) mBitmap = Graphics()->RefetchBitmap(mBitmap);
}

// ---------------------------------------------------------------------- text

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text,
                           const IColor& bgColor, bool fitToText)
    : IControl(bounds), mStr(str ? str : ""), mBGColor(bgColor), mFitToText(fitToText) {
  SetText(text);
}

void ITextControl::ReplaceText(const char* str) {
  mStr = str ? str : "";
  if (mFitToText) FitBoundsToText();
}

void ITextControl::FitBoundsToText() {
  IGraphics* g = Graphics();
  if (!g) return;
  IRECT extent;
  g->TextExtent(Text(), mStr.c_str(), extent);
  const float cx = rect_.MW(), cy = rect_.MH();
  const float hw = 0.5f * extent.W(), hh = 0.5f * extent.H();
  SetBounds(IRECT(cx - hw, cy - hh, cx + hw, cy + hh));
}

void ITextControl::OnAttached() {
  if (mFitToText) FitBoundsToText();
}

void ITextControl::Paint(IGraphics& g) {
  if (mBGColor.A > 0) g.FillArea(mBGColor, rect_, &Blend());
  if (!mStr.empty()) g.RenderText(Text(), mStr.c_str(), rect_, &Blend());
}

// ---------------------------------------------------------------------- grip

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size,
                                             const IColor& color, const IColor& mouseOverColour,
                                             const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R,
                     graphicsBounds.B)),
      mSize(size), mColor(color), mMouseOverColor(mouseOverColour), mDragColor(dragColor) {}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y;
  IGraphics* g = Graphics();
  if (!g || !mod.L) return;
  g->SetResizeInProgress(true);
  SetDirtyFlag();
}

void ICornerResizerControl::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  if (IGraphics* g = Graphics()) g->SetResizeInProgress(false);
  SetDirtyFlag();
}

void ICornerResizerControl::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  if (IGraphics* g = Graphics()) g->SetMouseCursor(ECursor::SizeNWSE);
  SetDirtyFlag();
}

void ICornerResizerControl::OnHoverEnd() {
  if (IGraphics* g = Graphics()) g->SetMouseCursor(ECursor::Arrow);
  SetDirtyFlag();
}

void ICornerResizerControl::Paint(IGraphics& g) {
  const bool dragging = g.ResizeInProgress();
  const IColor& c = dragging ? mDragColor : (PointerOver() ? mMouseOverColor : mColor);
  // A right triangle in the corner, one line per point row.
  const IRECT& r = Bounds();
  const int rows = static_cast<int>(std::floor(r.H()));
  for (int i = 0; i < rows; ++i) {
    const float y = r.T + static_cast<float>(i) + 0.5f;
    const float len = r.W() * (static_cast<float>(i) + 1.f) / static_cast<float>(rows);
    g.StrokeLine(c, r.R - len, y, r.R, y, &Blend(), 1.f);
  }
}

// -------------------------------------------------------------------- bitmap

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                               const IBlend& blend)
    : IControl(FrameRectAt(x, y, bitmap), paramIdx), IBitmapBase(bitmap) {
  SetBlend(blend);
  AttachIControl(this);
}

void IBitmapControl::OnScaleChanged() {
  if (Graphics()) mBitmap = Graphics()->RefetchBitmap(mBitmap);
}

}  // namespace igraphics
}  // namespace iplug
