/*
 * Implements input and drawing for the choice controls. The selector hands each press to the
 * framework's value menu. The radio buttons turn the index of the pressed button into the
 * parameter's normalised value. The switch forwards presses unchanged to its base. The push button
 * sends a command to the editor delegate and shows its pressed frame until release. Controls with
 * art refetch it on a scale change, and hover only asks for a redraw.
 */
#include "editor/selector_controls.h"

#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"
#include "platform/iplug/iparam.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;

// ---------------------------------------------------------------- selector

IBPopupMenuQZ::IBPopupMenuQZ(int x, int y, int paramIdx, const BitmapStrip& bitmap)
    : IControl(FrameRectAt(static_cast<float>(x), static_cast<float>(y), bitmap), paramIdx),
      IBitmapBase(bitmap) {
  SetNoValuePrompt(false);
  // A double click arrives as a second press, so it opens the menu again instead of being lost.
  SetDoubleClickAsClick(true);
  AttachIControl(this);
}

void IBPopupMenuQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // The menu of the value texts; the choice comes back via OnMenuChoice.
  PromptForValue(0);
}

// The body is left empty on purpose, so the wheel over the selector never changes the value.
void IBPopupMenuQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y; (void)mod; (void)d;
}

void IBPopupMenuQZ::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // No hover state is kept here: the start and end of a hover each ask for a redraw only.
  MarkDirty(false, -1);
}

void IBPopupMenuQZ::OnHoverEnd() { MarkDirty(false, -1); }

void IBPopupMenuQZ::OnScaleChanged() {
  // Graphics() is null while the control is not attached, and then the old bitmap stays.
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
}

void IBPopupMenuQZ::Paint(IGraphics& g) { PaintCurrentFrame(g); }

// ----------------------------------------------------------- radio buttons

IBRadioButtonsControl4::IBRadioButtonsControl4(int paramIdx, const IRECT& bounds,
                                               const IRECT& rect0, const BitmapStrip& bitmap0,
                                               const IRECT& rect1, const BitmapStrip& bitmap1,
                                               const IRECT& rect2, const BitmapStrip& bitmap2,
                                               const IRECT& rect3, const BitmapStrip& bitmap3)
    : IControl(bounds, paramIdx),
      button_rects{rect0, rect1, rect2, rect3},
      button_bitmaps{bitmap0, bitmap1, bitmap2, bitmap3} {
  SetDoubleClickAsClick(true);
}

// The index of the button under the pointer becomes the plain value. For a linear parameter from 0
// to 3 with step 1, button 2 gives plain 2 and then unit 2/3. The loop does not stop at the first
// hit, so where rectangles overlap, the last button containing the point wins.
void IBRadioButtonsControl4::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)mod;
  const iplug::IParam* param = ParameterOf(0);
  if (!param) return;  // the buttons select a parameter's value; none bound, nothing to do
  for (size_t i = 0; i < button_rects.size(); ++i) {
    if (!button_rects[i].Contains(x, y)) continue;
    double plain = static_cast<double>(i);
    const double step = param->StepSize();
    // The index is snapped to the parameter's step, then clamped to its range.
    if (param->IsStepped() && step > 0.0) plain = std::round(plain / step) * step;
    if (plain < param->Minimum()) plain = param->Minimum();
    if (plain > param->Maximum()) plain = param->Maximum();
    double v = param->UnitFromValue(plain);
    // The negated test also turns a non-number into 0.
    if (!(v >= 0.0)) v = 0.0;
    if (v > 1.0) v = 1.0;
    StoreValue(v, 0);
    MarkDirty(true, -1);
  }
}

// The value is set on press, so release has nothing to do.
void IBRadioButtonsControl4::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}

void IBRadioButtonsControl4::Paint(IGraphics& g) {
  const iplug::IParam* param = ParameterOf(0);
  if (!param) return;
  const double value = param->CurrentValue();
  const int count = static_cast<int>(button_rects.size());
  // The magnitude check rejects infinities and non-numbers before the int cast, which would be
  // undefined for them.
  if (!(std::fabs(value) < 1e9)) return;
  // A value of 2.9 selects button 2.
  const int k = static_cast<int>(value);  // truncated
  if (k < 0 || k >= count) return;        // no button for it: nothing drawn
  // The selected button gets frame 2 and every other button gets frame 1; if the value has no
  // button, nothing is drawn at all.
  g.RenderBitmapFrame(button_bitmaps[static_cast<size_t>(k)], button_rects[static_cast<size_t>(k)], 2,
                      &Blend());
  for (int i = 0; i < count; ++i)
    if (i != k)
      g.RenderBitmapFrame(button_bitmaps[static_cast<size_t>(i)], button_rects[static_cast<size_t>(i)],
                          1, &Blend());
}

void IBRadioButtonsControl4::OnScaleChanged() {
  // All four strips are refetched, in button order.
  if (IGraphics* g = Graphics())
    for (BitmapStrip& bitmap : button_bitmaps) bitmap = g->RefetchBitmap(bitmap);
}

// ------------------------------------------------------------------ switch

IBSwitchControlQZ::IBSwitchControlQZ(float x, float y, const BitmapStrip& bitmap, int paramIdx)
    : IBSwitchControl(x, y, bitmap, paramIdx) {}

void IBSwitchControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Presses and releases go to the base unchanged, so toggling stays the base's behaviour.
  IBSwitchControl::OnMouseDown(x, y, mod);
}

void IBSwitchControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  IBSwitchControl::OnMouseRelease(x, y, mod);
}

void IBSwitchControlQZ::Paint(IGraphics& g) { PaintCurrentFrame(g); }

// ------------------------------------------------------------ push button

IBClickButtonControlQZ::IBClickButtonControlQZ(float x, float y, const BitmapStrip& bitmap, int cmd)
    : IBButtonControl(x, y, bitmap, nullptr), cmd_click(cmd) {
  // Each press of a double click is a press of its own.
  SetDoubleClickAsClick(true);
}

void IBClickButtonControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y;
  // The modifiers are stored before the command is sent, so PressMods() returns this press's
  // modifiers while the handler runs.
  last_mods = mod;
  // The handler runs to completion here and may read last_mods.
  if (cmd_click >= 0)
    if (iplug::IEditorDelegate* plugin = Plugin())
      plugin->HandleParamOrCommand(cmd_click, iplug::kSourceEditor, -1);
  // Value 1 selects the pressed frame, and release sets it back to 0.
  StoreValue(1.0, 0);
  MarkDirty(true, -1);  // unbound: only the pressed frame is drawn
}

void IBClickButtonControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // Modifiers are cleared so that PressMods() outside a press reports none.
  last_mods = IMouseMod();
  StoreValue(0.0, 0);
  MarkDirty(true, -1);
}

// Drag, double click (which already arrives as a press) and wheel are swallowed so they cannot
// change the frame.
void IBClickButtonControlQZ::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y; (void)dX; (void)dY; (void)mod;
}
void IBClickButtonControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBClickButtonControlQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y; (void)mod; (void)d;
}
