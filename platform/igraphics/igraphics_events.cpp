// Input dispatch: hit testing, capture with the host's edit gesture, double
// clicks, drags in points, the wheel, hover, keys, the pointer, and plug-in
// values handed to the controls. UI thread.
#include <cmath>
#include <cstdlib>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"
#include "platform/iplug/editor_delegate.h"
#include "platform/iplug/iparam.h"

namespace iplug {
namespace igraphics {

// ---------------------------------------------------------------- hit test

int UiState::HitControl(const IGraphics& g, float x, float y) {
  // Walks the controls from last to first, so where hit rectangles overlap the one later in the
  // list wins. Controls that skip hit testing or have an empty rectangle are passed over. Returns
  // the index, or -1 when no control contains the point, which is in points.
  const UiState& ui = Of(g);
  for (int i = static_cast<int>(ui.controls.size()) - 1; i >= 0; --i) {
    const IControl* c = ui.controls[static_cast<size_t>(i)].get();
    if (c->SkipsHitTest()) continue;
    const IRECT& r = c->HitBounds();
    if (!r.Empty() && r.Contains(x, y)) return i;
  }
  return -1;
}

// The grip is kept outside the control list, and callers test it before HitControl, so it takes
// the point even where a control lies under it. False when there is no grip or it skips hit
// testing.
bool UiState::HitGrip(const IGraphics& g, float x, float y) {
  const ICornerResizerControl* grip = Of(g).grip.get();
  if (!grip || grip->SkipsHitTest()) return false;
  const IRECT& r = grip->HitBounds();
  return !r.Empty() && r.Contains(x, y);
}

// Opens the host's edit gesture for the parameter. A negative index (an unbound control or the
// grip) or a missing delegate makes it a no-op, so callers can pass ParamIdx results unchecked.
void UiState::BeginEdit(IGraphics& g, int paramIdx) {
  if (paramIdx >= 0 && g.delegate_) g.delegate_->BeginInformHostOfParamChange(paramIdx);
}

// Closes the gesture BeginEdit opened. Callers hold on to the index they began with, so both calls
// name the same parameter.
void UiState::EndEdit(IGraphics& g, int paramIdx) {
  if (paramIdx >= 0 && g.delegate_) g.delegate_->EndInformHostOfParamChange(paramIdx);
}

// ------------------------------------------------------------------- hover

void UiState::ClearHover(IGraphics& g) {
  UiState& ui = Of(g);
  // The pointer is cleared before the old control's callbacks run. MouseOverControlIndex is reset
  // to -1 even when nothing was hovered.
  if (IControl* old = ui.hovered) {
    ui.hovered = nullptr;
    old->SetPointerOver(false);
    old->OnHoverEnd();
  }
  g.MouseOverControlIndex = -1;
}

void UiState::UpdateHover(IGraphics& g, float x, float y, const IMouseMod& mod) {
  UiState& ui = Of(g);
  // Hover stays frozen while a control holds capture, and while mouse-over tracking is off.
  if (!ui.track_mouse_over || ui.captured) return;
  IControl* target = nullptr;
  int index = -1;
  // Same precedence as a press: the grip before the controls. The grip has no index, so
  // MouseOverControlIndex stays -1 for it.
  if (HitGrip(g, x, y)) {
    target = ui.grip.get();
  } else {
    index = HitControl(g, x, y);
    if (index >= 0) target = ui.controls[static_cast<size_t>(index)].get();
  }
  // Moving within the same control sends nothing. Only a change of target ends the old hover and
  // starts the new one.
  if (target == ui.hovered) return;
  ClearHover(g);
  ui.hovered = target;
  g.MouseOverControlIndex = index;
  if (target) {
    target->SetPointerOver(true);
    target->OnHoverStart(x, y, mod);
  }
}

// ------------------------------------------------------------------- mouse

void IGraphics::OnMouseDown(float px, float py, const IMouseMod& mod) {
  UiState& ui = *ui_;
  const int64_t now = NowMs();
  const float s = draw_scale_;
  // Positions arrive in device pixels and controls work in points. A press at 300 px with scale
  // 1.5 lands at 200 points. last_px/last_py keep pixels for the move deltas.
  const float x = px / s, y = py / s;
  ui.last_px = px;
  ui.last_py = py;
  ui.pointer_in_window = true;
  ui.last_motion_ms = now;
  // A press hides any tooltip and disarms it until the next move.
  ui.tooltip.armed = false;
  UiState::HideTooltip(*this);
  if (!mod.L && !mod.R) return;  // the middle button
  if (ui.captured) return;       // a second button while one is held

  const int button = mod.L ? 1 : 2;
  // A double click needs the same button as the previous press, within kDoubleClickMs of it, and
  // within kDoubleClickPx device pixels of it on both axes.
  const bool doubleClick = button == ui.last_press_button && now - ui.last_press_ms <= kDoubleClickMs &&
                           std::fabs(px - ui.last_press_px) <= kDoubleClickPx &&
                           std::fabs(py - ui.last_press_py) <= kDoubleClickPx;
  ui.last_press_button = button;
  ui.last_press_px = px;
  ui.last_press_py = py;
  // A third press starts a new pair.
  ui.last_press_ms = doubleClick ? std::numeric_limits<int64_t>::min() / 2 : now;
  // The branches below set ignore_release again when an overlay consumed this press.
  ui.ignore_release = false;

  // Overlays first: the message is modal, the entry and the menu close on a
  // press outside them (and that press goes on).
  if (ui.message.open) {
    // The message box takes every press, inside or outside it, and the release that follows is
    // swallowed.
    UiState::MessagePress(*this, x, y);
    ui.ignore_release = true;
    return;
  }
  if (ui.menu.levels.size() > 0) {
    // A press on any open level belongs to the menu. A press anywhere else dismisses the whole
    // menu, so the owner gets a null choice, and then goes on to the entry and the controls.
    const int level = UiState::MenuLevelAt(*this, x, y);
    if (level >= 0) {
      UiState::MenuPress(*this, level, x, y);
      ui.ignore_release = true;
      return;
    }
    UiState::DismissOpenMenu(*this);
  }
  if (ui.entry.open) {
    // A press outside the entry cancels it and continues to hit testing.
    if (ui.entry.rect.Contains(x, y)) {
      UiState::EntryPress(*this, x, y);
      ui.ignore_release = true;
      return;
    }
    UiState::CancelEntry(*this);
  }

  IControl* target = nullptr;
  bool isGrip = false;
  if (UiState::HitGrip(*this, x, y)) {
    target = ui.grip.get();
    isGrip = true;
  } else {
    const int index = UiState::HitControl(*this, x, y);
    if (index >= 0) target = ui.controls[static_cast<size_t>(index)].get();
  }
  if (!target) return;
  // A control is bound only when it has a parameter at value index 0. The grip never is.
  const bool bound = !isGrip && target->ParamIdx(0) >= 0;
  // The right button stands in for the Command-press: a bound control gets
  // the (empty) parameter context menu instead, so nothing happens.
  if (mod.R && bound) return;

  // From here the control owns the pointer: moves go to OnDragMove, the next release goes to
  // OnMouseRelease, and hover stops updating. lock_x/lock_y keep the press point for a locked
  // cursor.
  ui.captured = target;
  ui.lock_x = x;
  ui.lock_y = y;
  ui.captured_edit_param = bound ? target->ParamIdx(0) : -1;
  // The gesture opens before the control's handler, so any value the press sets falls inside it.
  UiState::BeginEdit(*this, ui.captured_edit_param);
  // A control that treats double clicks as clicks gets OnMouseDown for both presses.
  if (doubleClick && !target->DoubleClickAsClick())
    target->OnDoubleClick(x, y, mod);
  else
    target->OnMouseDown(x, y, mod);

  // The press opened an overlay: the overlay takes the input from here on,
  // and this press's release is not the control's.
  if (ui.captured == target &&
      (ui.menu.levels.size() > 0 || ui.entry.open || ui.message.open)) {
    // Only runs when the control still holds capture. EndMouseCapture also closes the gesture
    // opened above.
    EndMouseCapture();
    ui.ignore_release = true;
  }
}

void IGraphics::OnMouseUp(float px, float py, const IMouseMod& mod) {
  UiState& ui = *ui_;
  const float s = draw_scale_;
  ui.last_px = px;
  ui.last_py = py;
  // A release whose press went to an overlay is dropped once. The flag is cleared on every path,
  // so it never reaches a later release.
  if (ui.ignore_release && !ui.captured) {
    ui.ignore_release = false;
    return;
  }
  ui.ignore_release = false;
  IControl* c = ui.captured;
  if (!c) return;
  // With a locked cursor the control sees the release at the press point, not where the hidden
  // pointer drifted.
  const float x = ui.cursor_locked ? ui.lock_x : px / s;
  const float y = ui.cursor_locked ? ui.lock_y : py / s;
  const int editParam = ui.captured_edit_param;
  // Capture is cleared before OnMouseRelease, so CapturedControl() is null inside the handler.
  // EndEdit runs after it, so the final value lands inside the gesture.
  ui.captured = nullptr;
  ui.captured_edit_param = -1;
  c->OnMouseRelease(x, y, mod);
  UiState::EndEdit(*this, editParam);
  // A cursor hidden for the drag is shown again, and unlocked, when the button comes up.
  if (ui.cursor == ECursor::Hidden) SetCursorHidden(false, false);
  // Moves during the capture left hover frozen, so it is refreshed here. This is skipped when the
  // release left an overlay open.
  if (ui.menu.levels.empty() && !ui.message.open && !ui.entry.open)
    UiState::UpdateHover(*this, px / draw_scale_, py / draw_scale_, mod);
}

void IGraphics::OnMouseMove(float px, float py, const IMouseMod& mod) {
  UiState& ui = *ui_;
  const float s = draw_scale_;
  // Deltas are in device pixels from the previous event of any kind and reach the control in
  // points. A 3 px move at scale 1.5 is a 2-point drag.
  const float dxPx = px - ui.last_px, dyPx = py - ui.last_py;
  ui.last_px = px;
  ui.last_py = py;
  ui.pointer_in_window = true;
  ui.last_motion_ms = NowMs();
  ui.tooltip.armed = true;
  UiState::HideTooltip(*this);

  if (IControl* c = ui.captured) {
    // Dragging the grip resizes the editor and sends no OnDragMove. The layout is applied only
    // when GripDragScale gives a scale different from the current one.
    if (c == ui.grip.get()) {
      if (ui.resize_in_progress) {
        const float scale = GripDragScale(px, py);
        if (scale != draw_scale_) ApplyEditorSize(base_w_, base_h_, scale, true);
      }
      return;
    }
    // A locked cursor reports the press point every time, so the control reads motion only from
    // the deltas.
    const float x = ui.cursor_locked ? ui.lock_x : px / s;
    const float y = ui.cursor_locked ? ui.lock_y : py / s;
    c->OnDragMove(x, y, dxPx / s, dyPx / s, mod);
    return;
  }
  // With a menu open and nothing captured, moves only drive menu hover and the scroll zones.
  if (!ui.menu.levels.empty()) {
    UiState::MenuPointer(*this, px / s, py / s);
    return;
  }
  if (ui.message.open || ui.entry.open) return;
  UiState::UpdateHover(*this, px / s, py / s, mod);
}

// Relative motion that comes with no new position. It reaches only a captured control, never the
// grip, and leaves last_px/last_py unchanged.
void IGraphics::OnMouseRawDelta(float dxPx, float dyPx, const IMouseMod& mod) {
  UiState& ui = *ui_;
  IControl* c = ui.captured;
  if (!c || c == ui.grip.get()) return;
  const float s = draw_scale_;
  const float x = ui.cursor_locked ? ui.lock_x : ui.last_px / s;
  const float y = ui.cursor_locked ? ui.lock_y : ui.last_py / s;
  c->OnDragMove(x, y, dxPx / s, dyPx / s, mod);
}

void IGraphics::OnMouseWheel(float px, float py, const IMouseMod& mod, float d) {
  UiState& ui = *ui_;
  // The wheel does nothing during a drag, while a message or entry is open, or over the grip. Over
  // a menu it scrolls the level under the pointer.
  if (ui.captured) return;
  const float x = px / draw_scale_, y = py / draw_scale_;
  UiState::HideTooltip(*this);
  if (ui.message.open || ui.entry.open) return;
  if (!ui.menu.levels.empty()) {
    UiState::MenuWheel(*this, x, y, d);
    return;
  }
  if (UiState::HitGrip(*this, x, y)) return;
  const int index = UiState::HitControl(*this, x, y);
  if (index < 0) return;
  IControl* c = ui.controls[static_cast<size_t>(index)].get();
  // Each wheel event is its own edit gesture on the control's first parameter. For an unbound
  // control the negative index makes the bracketing calls do nothing.
  const int param = c->ParamIdx(0);
  UiState::BeginEdit(*this, param);
  c->OnWheel(x, y, mod, d);
  UiState::EndEdit(*this, param);
}

void IGraphics::OnMouseOut() {
  UiState& ui = *ui_;
  ui.pointer_in_window = false;
  ui.tooltip.armed = false;
  UiState::HideTooltip(*this);
  // Leaving the window keeps hover on a captured control so its drag continues. Otherwise hover
  // ends.
  if (!ui.captured) UiState::ClearHover(*this);
}

void IGraphics::EndMouseCapture() {
  UiState& ui = *ui_;
  if (!ui.captured) return;
  const int editParam = ui.captured_edit_param;
  // Ending a grip capture also clears resize_in_progress.
  if (ui.captured == ui.grip.get()) ui.resize_in_progress = false;
  ui.captured = nullptr;
  ui.captured_edit_param = -1;
  UiState::EndEdit(*this, editParam);
  if (ui.cursor == ECursor::Hidden) SetCursorHidden(false, false);
}

IControl* IGraphics::CapturedControl() const { return ui_->captured; }

// ------------------------------------------------------------------ cursor

void IGraphics::SetCursorHidden(bool hide, bool lock) {
  UiState& ui = *ui_;
  // Hiding records the lock choice. With nothing captured, the lock point becomes the pointer's
  // last position in points. During a capture, the press point set by OnMouseDown stays.
  if (hide) {
    ui.cursor = ECursor::Hidden;
    ui.cursor_locked = lock;
    if (!ui.captured) {  // lock where the pointer is now
      ui.lock_x = ui.last_px / draw_scale_;
      ui.lock_y = ui.last_py / draw_scale_;
    }
    PlatformSetCursor(ECursor::Hidden, lock);
  } else {
    // Showing restores the last shape SetMouseCursor asked for and unlocks the cursor.
    ui.cursor = ui.shown_cursor;
    ui.cursor_locked = false;
    PlatformSetCursor(ui.cursor, false);
  }
}

void IGraphics::SetMouseCursor(ECursor cursor) {
  UiState& ui = *ui_;
  // Hidden cannot be set through here. While the cursor is hidden, a requested shape is only
  // remembered, and SetCursorHidden(false) applies it later. The platform is called only on a
  // change.
  if (cursor == ECursor::Hidden) return;
  ui.shown_cursor = cursor;
  if (ui.cursor == ECursor::Hidden) return;
  if (ui.cursor != cursor) {
    ui.cursor = cursor;
    PlatformSetCursor(cursor, false);
  }
}

ECursor IGraphics::CurrentCursor() const { return ui_->cursor; }
bool IGraphics::CursorHidden() const { return ui_->cursor == ECursor::Hidden; }
bool IGraphics::CursorLocked() const { return ui_->cursor_locked; }

// -------------------------------------------------------------------- keys

bool IGraphics::OnKeyDown(int keysym, const char* utf8, const IMouseMod& mod) {
  (void)mod;
  UiState& ui = *ui_;
  // Keys go to the topmost overlay. A message closes on Return, keypad Enter or Escape and reports
  // any other key unhandled. The entry decides every key itself, and a menu takes only Escape.
  if (ui.message.open) {
    if (keysym == keys::kReturn || keysym == keys::kKPEnter || keysym == keys::kEscape) {
      UiState::CloseMessage(*this);
      return true;
    }
    return false;
  }
  if (ui.entry.open) return UiState::EntryKey(*this, keysym, utf8);
  if (!ui.menu.levels.empty() && keysym == keys::kEscape) {
    UiState::DismissOpenMenu(*this);
    return true;
  }
  return false;
}

// ---------------------------------------------------------- plug-in values

void IGraphics::SendValueToControls(int paramIdx, double value, bool normalized) {
  // NaN values and negative indices are dropped. A plain value is normalized through the
  // delegate's parameter and dropped when there is none.
  if (paramIdx < 0 || std::isnan(value)) return;
  UiState& ui = *ui_;
  const IParam* param = nullptr;
  if (!normalized) {
    param = delegate_ ? delegate_->ParameterAt(paramIdx) : nullptr;
    if (!param) return;
  }
  const double v = normalized ? value : param->ToNormalized(value);
  for (auto& owned : ui.controls) {
    IControl* c = owned.get();
    // Only value index 0 is matched. The captured control is skipped, so the control being dragged
    // keeps the value it is setting.
    if (c->ParamIdx(0) != paramIdx || c == ui.captured) continue;
    c->StoreValue(v, 0);
    c->MarkDirty(false);
  }
}

void GraphicsSendValue(IGraphics* graphics, int paramIdx, double value, bool normalized) {
  // Free entry point that accepts a null context and then does nothing.
  if (graphics) graphics->SendValueToControls(paramIdx, value, normalized);
}

}  // namespace igraphics
}  // namespace iplug
