/*
 * Implements the value box on top of the knob base. A press records the normalised value and hides
 * the cursor. Vertical drags add to that record, truncate it to the parameter's step and store it.
 * The wheel and typed entry use the shared gesture helpers, and painting draws the frame with the
 * formatted value over it.
 */
#include "editor/value_box.h"

#include "editor/value_gestures.h"
#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::EDirection;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;


IBParameterControlQZ::IBParameterControlQZ(int x, int y, int paramIdx, const BitmapStrip& bitmap,
                                           const IText& style, double gearing)
    : IKnobControlBase(FrameRectAt(static_cast<float>(x), static_cast<float>(y), bitmap), paramIdx,
                       EDirection::Vertical, gearing),
      IBitmapBase(bitmap) {
  mHideCursorOnDrag = true;
  mHeld = false;
  SetText(style);
  AttachIControl(this);
}

void IBParameterControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mHeld = true;
  mDragValue = ValueOf(0);
  if (IGraphics* g = Graphics()) g->SetCursorHidden(true, true);
  // The drag keeps the value of the press: releasing Control mid-drag
  // continues from there, even after this reset.
  if (mod.C) RestoreDefaultValue(ValueSlotAt(x, y));
}

void IBParameterControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  mHeld = false;
  if (IGraphics* g = Graphics()) g->SetCursorHidden(false, true);
}

void IBParameterControlQZ::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y; (void)dX;
  // While Control is held, moves are ignored, so a Control-press keeps the default and mDragValue
  // stays where it was.
  if (mod.C) return;
  const double gearing = mod.S ? mGearing * 10.0 : mGearing;
  const IRECT r = DragBounds();
  // T - B is minus the height, so dragging up raises the value. With a height of 20 and gearing 1,
  // dY = -5 adds 0.25; with Shift it adds 0.025.
  mDragValue += static_cast<double>(dY) / static_cast<double>(r.T - r.B) / gearing;
  // The negated test also turns NaN into 0.
  if (!(mDragValue >= 0.0)) mDragValue = 0.0;
  if (mDragValue > 1.0) mDragValue = 1.0;
  // Only the stored value is truncated. mDragValue keeps the fraction, so moves smaller than a
  // step still add up.
  StoreValue(TruncateToStep(ParameterOf(0), mDragValue), 0);
  MarkDirty(true, -1);
}

void IBParameterControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)mod;
  IGraphics* g = Graphics();
  if (!g) return;
  // Saved for ApplyUserValue, which applies the typed value under this index.
  prompt_hover_index = g->MouseOverControlIndex;
  g->PromptForParameterValue(this, Bounds(), ValueSlotAt(x, y));
}

void IBParameterControlQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y;
  // The wheel starts from the parameter's current value, not from mDragValue.
  StoreValue(WheelStepValue(ParameterOf(0), ValueOf(0), mod, d), 0);
  MarkDirty(true, -1);  // limits the value to [0, 1] and sends it
}

void IBParameterControlQZ::OnScaleChanged() {
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
}

void IBParameterControlQZ::Paint(IGraphics& g) {
  PaintCurrentFrame(g);
  const iplug::IParam* param = ParameterOf(0);
  if (!param) return;
  char text[64];
  param->FormatValue(param->CurrentValue(), text, sizeof(text));
  g.RenderText(Text(), text, Bounds(), nullptr);
}

void IBParameterControlQZ::ApplyUserValue(double norm, int slot) {
  // The scope sets the mouse-over index saved at the double click while the base applies the
  // value, and puts the current one back when it ends.
  PromptHoverScope scope(Graphics(), prompt_hover_index);
  IKnobControlBase::ApplyUserValue(norm, slot);
}
