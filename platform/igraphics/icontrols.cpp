// The control bases editor controls derive from. UI thread.
#include "platform/igraphics/icontrols.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"

namespace iplug {
namespace igraphics {

namespace {
// Maps negatives and NaN to 0 and anything above 1 to 1.
double Clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;  // NaN too
  return v > 1.0 ? 1.0 : v;
}
}  // namespace

// ------------------------------------------------------------- IBitmapBase

int IBitmapBase::CurrentFrame() const {
  const int n = mBitmap.N();
  // Frames are numbered from 1; a single-frame strip or a base with no control always shows frame
  // 1.
  if (n < 2 || !mControl) return 1;
  const double v = Clamp01(mControl->ValueOf(0));
  // Rounds to the nearest frame: with 5 frames and value 0.6, 4*0.6+0.5 = 2.9 truncates to 2, plus
  // 1 gives frame 3.
  const int frame = static_cast<int>(std::trunc((n - 1) * v + 0.5)) + 1;
  return std::clamp(frame, 1, n);
}

void IBitmapBase::PaintCurrentFrame(IGraphics& g) {
  if (!mControl) return;
  // Unlike PaintTrackedFrame, this leaves the record of the frame on screen untouched.
  g.RenderBitmapFrame(mBitmap, mControl->Bounds(), CurrentFrame(), &mControl->Blend());
}

bool IBitmapBase::ShownMatches(const IGraphics& g) const {
  const Shown& s = mShown;
  // The record counts only while everything that decides the pixels is unchanged: image, frame
  // count, layout, bounds, blend and draw scale. Any difference sends TrackedDirtyBounds back to
  // the whole control.
  return s.frame > 0 && mControl && s.image == mBitmap.ImageRef() && s.n == mBitmap.N() &&
         s.horizontal == mBitmap.FramesAreHorizontal() && s.bounds == mControl->Bounds() &&
         s.blend.type == mControl->Blend().type && s.blend.weight == mControl->Blend().weight &&
         s.scale == g.CurrentDrawScale();
}

namespace {
// Empty or inverted rectangles have no area.
bool HasArea(const IRECT& r) { return r.R > r.L && r.B > r.T; }
bool Covers(const IRECT& outer, const IRECT& inner) {
  return outer.L <= inner.L && outer.T <= inner.T && outer.R >= inner.R && outer.B >= inner.B;
}
}  // namespace

// The frame on screen is known after a paint that covered everything that
// differs between what was there and the frame painted; a paint of a part
// only (a neighbour's redraw) leaves a mix of two frames, which is still
// known; anything else is not.
void IBitmapBase::PaintTrackedFrame(IGraphics& g) {
  if (!mControl) return;
  const int frame = CurrentFrame();
  const IRECT& bounds = mControl->Bounds();
  const IRECT region = g.DrawRegion();
  Shown& s = mShown;
  // A stale record is reset, and it is filled again only when this paint covers the whole control;
  // otherwise the screen stays unknown.
  if (!ShownMatches(g)) {
    s = Shown();
    if (HasArea(region) && Covers(region, bounds)) {
      s.frame = frame;
      s.image = mBitmap.ImageRef();
      s.n = mBitmap.N();
      s.horizontal = mBitmap.FramesAreHorizontal();
      s.bounds = bounds;
      s.blend = mControl->Blend();
      s.scale = g.CurrentDrawScale();
    }
  } else if (frame != s.frame && s.pending_frame != 0 && s.pending_frame != frame) {
    s = Shown();  // a third frame: not known any more
  } else {
    // On screen: s.frame, and s.pending_frame where parts were painted
    // since. The screen shows frame everywhere once this paint covers where
    // frame differs from the other one.
    const int other = frame != s.frame ? s.frame : s.pending_frame;
    // other is 0 when the frame painted is the recorded one with nothing pending, which leaves the
    // record as it is.
    if (other != 0) {
      const IRECT change = g.FrameChange(mBitmap, bounds, other, frame);
      // No difference between the two frames, or a paint that covered all of it, leaves this frame
      // alone on screen.
      if (!HasArea(change) || (HasArea(region) && Covers(region, change))) {
        s.frame = frame;
        s.pending_frame = 0;
      } else if (frame != s.frame) {
        // A partial paint of a new frame leaves a mix of the recorded frame and this one.
        s.pending_frame = frame;
      }
    }
  }
  // Draws in every case, whatever the tracking concluded.
  g.RenderBitmapFrame(mBitmap, bounds, frame, &mControl->Blend());
}

IRECT IBitmapBase::TrackedDirtyBounds() const {
  if (!mControl) return IRECT();
  IGraphics* g = mControl->Graphics();
  // Without a matching record, the whole control must be repainted.
  if (!g || !ShownMatches(*g)) return mControl->Bounds();
  const IRECT& bounds = mControl->Bounds();
  const int frame = CurrentFrame();
  // The area to repaint is where the wanted frame differs from the recorded one, joined with where
  // it differs from the pending one.
  IRECT change;
  if (frame != mShown.frame) change = g->FrameChange(mBitmap, bounds, mShown.frame, frame);
  if (mShown.pending_frame != 0 && mShown.pending_frame != frame) {
    const IRECT more = g->FrameChange(mBitmap, bounds, mShown.pending_frame, frame);
    if (HasArea(more)) change = HasArea(change) ? change.Union(more) : more;
  }
  // Empty when the screen already shows this frame everywhere.
  return HasArea(change) ? change : IRECT();
}

IRECT IBitmapBase::FrameOpaqueBounds() const {
  if (!mControl) return IRECT();
  IGraphics* g = mControl->Graphics();
  if (!g) return IRECT();
  // The context's opaque part of the current frame under the control's blend.
  return g->FrameOpaqueRect(mBitmap, mControl->Bounds(), CurrentFrame(), &mControl->Blend());
}

// ---------------------------------------------------------- knob and slider

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mGearing(gearing), mDirection(direction) {}

// The track starts as the bounds.
ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                       double gearing)
    : IControl(bounds, paramIdx), mGearing(gearing), mDirection(direction), mTrack(bounds) {}

namespace {
// The parameter's step applied to a normalised value, as the drag does it:
// the plain value loses its remainder of the step.
double SnapToStep(const IParam* param, double v) {
  if (!param) return v;
  const double lo = param->Minimum(), hi = param->Maximum(), step = param->StepSize();
  // A missing parameter, a step that is non-positive or NaN, or an empty range leaves the value
  // unsnapped.
  if (!(step > 0.0) || !(hi > lo)) return v;
  // Example: range 0..10, step 0.5, v 0.33 gives plain 3.3, remainder 0.3, snapped 3.0, returned
  // as 0.3. The remainder is measured from zero, not from the minimum.
  double plain = v * (hi - lo) + lo;
  // fmod of a value that sits on a step can come back as almost a whole step
  // (5.75 by 0.01 leaves 0.00999...): that remainder is a rounding error, not
  // a part of a step to drop.
  double rest = std::fmod(plain, step);
  if (std::fabs(std::fabs(rest) - step) <= step * 1e-9) rest = 0.0;
  plain -= rest;
  // Subtracting the signed remainder moves the plain value toward zero before it is normalised
  // back and clamped.
  return Clamp01((plain - lo) / (hi - lo));
}
}  // namespace

void ISliderControlBase::SnapValueToPoint(float x, float y, EDirection direction, const IRECT& track,
                                          int slot, double lo, double hi) {
  double p = 0.0;
  if (direction == EDirection::Vertical) {
    // Vertical tracks count up from the bottom edge, so y at B gives 0 and y at T gives 1; a track
    // with no size leaves p at 0.
    if (track.H() > 0.f) p = (track.B - y) / track.H();
  } else {
    if (track.W() > 0.f) p = (x - track.L) / track.W();
  }
  p = Clamp01(p);
  // p is mapped into the sub-range [lo, hi] of the normalised scale.
  mDragValue = Clamp01(lo + p * (hi - lo));
  // mDragValue keeps the exact, unsnapped position while the stored value is snapped, so small
  // moves still add up across steps.
  StoreValue(SnapToStep(ParameterOf(slot), mDragValue), slot);
  MarkDirty(true, -1);
}

void ISliderControlBase::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y;
  // Falls back to the hit rectangle when no track with area is set.
  const IRECT track = HasTrackArea() ? mTrack : HitBounds();
  // Shift makes the drag ten times finer; a gearing of zero or less counts as 1.
  const double g = (mGearing > 0.0 ? mGearing : 1.0) * (mod.S ? 10.0 : 1.0);
  if (mDirection == EDirection::Vertical) {
    // The span is T minus B, which is negative, so dragging upward raises the value: on a
    // 100-point track, dY of -10 with gearing 1 adds 0.1.
    const double span = static_cast<double>(track.T) - track.B;
    if (span != 0.0) mDragValue += dY / span / g;
  } else {
    const double span = static_cast<double>(track.R) - track.L;
    if (span != 0.0) mDragValue += dX / span / g;
  }
  // Clamping the accumulator keeps overshoot past either end from building up.
  mDragValue = Clamp01(mDragValue);
  StoreValue(SnapToStep(ParameterOf(0), mDragValue), 0);
  MarkDirty(true, -1);
}

bool ISliderControlBase::HasTrackArea() const { return mTrack.W() > 0.f && mTrack.H() > 0.f; }

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // The drag starts from the stored value.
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
  // A stepped parameter with a range sets the state count to its number of whole values, in place
  // of mNumStates.
  int n = mNumStates;
  if (const IParam* param = ParameterOf(0)) {
    if (param->IsStepped() && param->Maximum() > param->Minimum())
      n = static_cast<int>(std::lround(param->Maximum() - param->Minimum())) + 1;
  }
  // Each click adds one state's share of [0, 1] and wraps to 0 once past 1 (with 1e-3 allowed for
  // rounding). Three states give 0, 0.5, 1, 0; fewer than two give 0, 1, 0.
  double v = ValueOf(0) + (n < 2 ? 1.0 : 1.0 / (n - 1));
  if (v > 1.0 + 1e-3) v = 0.0;
  StoreValue(v, 0);
  MarkDirty(true, -1);
}

// The bitmap's frame count is the state count unless a stepped parameter overrides it.
IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(FrameRectAt(x, y, bitmap), paramIdx, nullptr, bitmap.N()),
      IBitmapBase(bitmap) {
  AttachIControl(this);
}

void IBSwitchControl::OnScaleChanged() {
  // Replaces the strip with the one the context returns after the scale change.
  if (Graphics()) mBitmap = Graphics()->RefetchBitmap(mBitmap);
}

IBButtonControl::IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action)
    : IControl(FrameRectAt(x, y, bitmap), -1, std::move(action)), IBitmapBase(bitmap) {
  AttachIControl(this);
}

void IBButtonControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // The value is 1 while held and 0 after release, and each change runs the action; the button
  // binds no parameter.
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
  // With fit-to-text the bounds follow the new string at once.
  if (mFitToText) FitBoundsToText();
}

void ITextControl::FitBoundsToText() {
  IGraphics* g = Graphics();
  // Does nothing before the control has a context; OnAttached runs it again then.
  if (!g) return;
  IRECT extent;
  g->TextExtent(Text(), mStr.c_str(), extent);
  // Keeps the centre and sets the size to the measured text extent.
  const float cx = rect_.MW(), cy = rect_.MH();
  const float hw = 0.5f * extent.W(), hh = 0.5f * extent.H();
  SetBounds(IRECT(cx - hw, cy - hh, cx + hw, cy + hh));
}

void ITextControl::OnAttached() {
  if (mFitToText) FitBoundsToText();
}

IRECT ITextControl::DirtyBounds() const {
  // An empty or inverted rectangle is returned unchanged.
  if (!(rect_.R > rect_.L && rect_.B > rect_.T)) return rect_;
  // Grows the area by a quarter of the font size on each side, so a size of 16 adds 4 points each
  // way.
  const float m = 0.25f * std::fabs(Text().size);
  return IRECT(rect_.L - m, rect_.T - m, rect_.R + m, rect_.B + m);
}

void ITextControl::Paint(IGraphics& g) {
  // A fully transparent background is not filled.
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
  // Only a left-button press starts a resize.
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
  // The drag colour wins over the hover colour, which wins over the plain one.
  const IColor& c = dragging ? mDragColor : (PointerOver() ? mMouseOverColor : mColor);
  // A right triangle in the corner, one line per point row.
  const IRECT& r = Bounds();
  // One line per whole point of height; the line in row i is (i+1)/rows of the width, anchored at
  // the right edge. On a 10-point square the lines run from 1 to 10 points long.
  const int rows = static_cast<int>(std::floor(r.H()));
  for (int i = 0; i < rows; ++i) {
    // The half-point offset centres the 1-point line in its row.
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
