/*
 * Turns pointer input on the vertical track into the normalised value of slot 0, and draws the
 * track, the handle and the hover readout. OnBoundsChanged derives mTrack, which ValueToHandlePos,
 * SnapValueToPoint and OnDragMove all measure against. A press either restores the default
 * (Control on the handle) or jumps to the pointer (on the track, for an unstepped parameter). In
 * both cases it seeds mDragValue, so OnDragMove adds relative motion from there. A double click
 * opens a text entry sized by width_template, and ApplyUserValue applies the typed value inside a
 * PromptHoverScope built from the hover index saved at the prompt.
 */
#include "editor/threshold_slider.h"

#include <cmath>

#include "editor/value_gestures.h"
#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::EDirection;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

// A zero or negative widthTemplateLength leaves width_template empty, which gives the readout and
// entry boxes no text extent.
IBSliderControlQZ::IBSliderControlQZ(float x, float y, int paramIdx, const BitmapStrip& handle,
                                     const BitmapStrip& track, const IText& style,
                                     const IColor& valueBoxColour, double gearing_,
                                     int widthTemplateLength)
    : ISliderControlBase(FrameRectAt(x, y, track), paramIdx, EDirection::Vertical, gearing_),
      IBitmapBase(handle),
      track_bitmap(track),
      gearing(gearing_),
      value_box_colour(valueBoxColour),
      width_template(widthTemplateLength > 0 ? static_cast<size_t>(widthTemplateLength) : 0u, '0') {
  mHideCursorOnDrag = true;
  SetText(style);
  AttachIControl(this);
}

void IBSliderControlQZ::OnBoundsChanged() {
  const IRECT& b = Bounds();
  if (track_bitmap.IsValid()) {
    const float w = static_cast<float>(track_bitmap.FW());
    const float h = static_cast<float>(track_bitmap.FH());
    // The track frame is centred in the bounds: bounds from 100 to 140 wide with a 10-point frame
    // give a track from 115 to 125.
    mTrack = IRECT(b.MW() - 0.5f * w, b.MH() - 0.5f * h, b.MW() + 0.5f * w, b.MH() + 0.5f * h);
  } else {
    // No track image: a column as wide as the handle, over the full height.
    const float w = static_cast<float>(mBitmap.FW());
    mTrack = IRECT(b.MW() - 0.5f * w, b.T, b.MW() + 0.5f * w, b.B);
  }
  MarkDirty(false, -1);
}

void IBSliderControlQZ::OnScaleChanged() {
  IGraphics* g = Graphics();
  if (!g) return;
  mBitmap = g->RefetchBitmap(mBitmap);
  track_bitmap = g->RefetchBitmap(track_bitmap);
}

IRECT IBSliderControlQZ::ValueToHandlePos(double value) const {
  // The handle's left edge is the track's left edge; only its vertical position follows the value.
  const float pos = static_cast<float>(value < 0.0 ? ValueOf(0) : value);
  const float w = static_cast<float>(mBitmap.FW());
  const float h = static_cast<float>(mBitmap.FH());
  // With a 200-point track and a 20-point handle, value 1 gives d 0 (top), 0 gives 180 (bottom)
  // and 0.5 gives 90.
  const float d = (mTrack.B - mTrack.T - h) * (1.f - pos);
  return IRECT(mTrack.L, mTrack.T + d, mTrack.L + w, mTrack.T + d + h);
}

void IBSliderControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mHeld = true;
  const IRECT handle = ValueToHandlePos(-1.0);
  if (handle.Contains(x, y)) {
    // On the handle the value stays; Control restores the default.
    if (mod.C) RestoreDefaultValue(ValueSlotAt(x, y));
  } else {
    const iplug::IParam* param = ParameterOf(0);
    // A press on the track of a stepped parameter does not jump; only the drag moves it.
    if (!(param && param->IsStepped())) SnapValueToPoint(x, y, EDirection::Vertical, mTrack, -1, 0.0, 1.0);
  }
  // This value is read back even when the press changed nothing, so a drag never starts from a
  // stale position.
  mDragValue = ValueOf(0);  // the drag goes on from the value just set
  if (IGraphics* g = Graphics()) g->SetCursorHidden(true, true);
}

void IBSliderControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  mHeld = false;
  if (IGraphics* g = Graphics()) g->SetCursorHidden(false, true);
}

void IBSliderControlQZ::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y; (void)dX;
  // A Control drag is ignored, so the default set by a Control press is not moved.
  if (mod.C) return;
  // Shift doubles the gearing and divides its effect by a further 10: a Shift
  // drag is 20 times finer than a plain one.
  mGearing = mod.S ? gearing * 2.0 : gearing;
  const double effective = mod.S ? mGearing * 10.0 : mGearing;
  const double span = static_cast<double>(mTrack.T) - static_cast<double>(mTrack.B);
  // The span is negative (top minus bottom), so upward motion raises the value: for a 200-point
  // track with gearing 1, dY of -20 adds 0.1, and with Shift it adds 0.005.
  if (span != 0.0 && effective != 0.0) mDragValue += static_cast<double>(dY) / span / effective;
  // The negated test also resets a non-number to 0.
  if (!(mDragValue >= 0.0)) mDragValue = 0.0;
  if (mDragValue > 1.0) mDragValue = 1.0;
  // Only a stepped parameter loses the remainder of its step; the threshold
  // follows the pointer to the full resolution.
  StoreValue(TruncateToStep(ParameterOf(0), mDragValue), 0);
  MarkDirty(true, -1);
}

void IBSliderControlQZ::SnapValueToPoint(float x, float y, EDirection direction,
                                         const IRECT& track, int slot, double lo, double hi) {
  (void)direction;
  if (x < track.L) x = track.L;
  if (x > track.R) x = track.R;
  if (y < track.T) y = track.T;
  if (y > track.B) y = track.B;
  const float height = track.B - track.T;
  // For a track from 10 to 210, y = 60 gives pos 0.75; a track with no height gives 0.
  const float pos = height > 0.f ? 1.f - (y - track.T) / height : 0.f;
  double v = std::round(static_cast<double>(pos) / 0.001) * 0.001;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  StoreValue(v, slot);
  MarkDirty(true, slot);
}

void IBSliderControlQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y;
  StoreValue(WheelStepValue(ParameterOf(0), ValueOf(0), mod, d), 0);
  MarkDirty(true, -1);
}

void IBSliderControlQZ::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  hover = true;
  MarkDirty(false, -1);
}

void IBSliderControlQZ::OnHoverEnd() {
  hover = false;
  MarkDirty(false, -1);
}

void IBSliderControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)mod;
  IGraphics* g = Graphics();
  if (!g) return;
  const IRECT base = ValueToHandlePos(-1.0);
  IRECT extent;
  g->TextExtent(Text(), width_template.c_str(), extent);
  const float tw = extent.W(), th = extent.H();
  // The entry box has the template's extent and is centred on the handle.
  const IRECT entry(base.MW() - 0.5f * tw, base.MH() - 0.5f * th, base.MW() + 0.5f * tw,
                    base.MH() + 0.5f * th);
  // The hover index is kept so that ApplyUserValue can hand it to PromptHoverScope when the typed
  // value comes back.
  prompt_hover_index = g->MouseOverControlIndex;
  g->PromptForParameterValue(this, entry, ValueSlotAt(x, y));
}

void IBSliderControlQZ::ApplyUserValue(double norm, int slot) {
  PromptHoverScope scope(Graphics(), prompt_hover_index);
  ISliderControlBase::ApplyUserValue(norm, slot);
}

IRECT IBSliderControlQZ::ReadoutBox(IGraphics& g) const {
  IRECT extent;
  g.TextExtent(Text(), width_template.c_str(), extent);
  const IRECT& b = Bounds();
  const float tw = extent.W(), th = extent.H();
  return IRECT(b.MW() - 0.5f * tw, b.B - th, b.MW() + 0.5f * tw, b.B);
}

IRECT IBSliderControlQZ::DirtyBounds() const {
  IGraphics* g = Graphics();
  if (!g) return Bounds();
  const IRECT box = ReadoutBox(*g);
  // A quarter em more for glyphs standing outside the box.
  const float m = 0.25f * Text().size;
  // For 12-point text the margin is 3 points on each side.
  return Bounds().Union(IRECT(box.L - m, box.T - m, box.R + m, box.B + m));
}

void IBSliderControlQZ::Paint(IGraphics& g) {
  if (track_bitmap.IsValid()) g.RenderBitmapFrame(track_bitmap, Bounds(), 1, &Blend());
  g.RenderBitmapFrame(mBitmap, ValueToHandlePos(-1.0), 1, &Blend());

  const iplug::IParam* param = ParameterOf(0);
  // The readout is drawn only while the pointer hovers and a parameter is bound; track and handle
  // are drawn always.
  if (!hover || !param) return;
  char text[64];
  param->FormatValue(param->CurrentValue(), text, sizeof(text));
  const IRECT box = ReadoutBox(g);
  g.FillArea(value_box_colour, box, nullptr);
  g.RenderText(Text(), text, box, nullptr);
}
