/*
 * Implements the IControl value slot: one normalised value, bound to at most one parameter through
 * the editor delegate of the attached context. StoreValue only records the value. MarkDirty clamps
 * it and raises the dirty flag; when asked to notify, it also pushes the value to the parameter
 * and runs the action. RestoreDefaultValue, ApplyUserValue and a menu choice all end in
 * MarkDirty(true). PromptForValue picks between a value-text menu and the context's text entry.
 */
#include "platform/igraphics/icontrol.h"

#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"
#include "platform/iplug/iparam.h"

namespace iplug {
namespace igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : rect_(bounds), target_rect_(bounds), param_idx_(paramIdx), action_(std::move(action)) {}

void IControl::SetBounds(const IRECT& r) {
  rect_ = r;
  target_rect_ = r;
  OnBoundsChanged();
}

// Null until SetGraphics has attached the control to a context.
IEditorDelegate* IControl::Plugin() const { return graphics_ ? graphics_->GetDelegate() : nullptr; }

IParam* IControl::ParameterOf(int slot) const {
  (void)slot;
  IEditorDelegate* delegate = Plugin();
  return (delegate && param_idx_ >= 0) ? delegate->ParameterAt(param_idx_) : nullptr;
}

void IControl::StoreValue(double v, int slot) {
  (void)slot;
  value_ = v;
}

void IControl::MarkDirty(bool notify, int slot) {
  (void)slot;
  // Comparing with !(v >= 0) also maps NaN to 0, which would otherwise pass both bounds.
  if (!(value_ >= 0.0)) value_ = 0.0;  // NaN too
  if (value_ > 1.0) value_ = 1.0;
  SetDirtyFlag();
  if (!notify) return;
  if (param_idx_ >= 0) {
    if (IEditorDelegate* delegate = Plugin()) delegate->SetParameterFromEditor(param_idx_, value_);
  }
  if (action_) action_(this);
}

void IControl::RestoreDefaultValue(int slot) {
  if (IParam* param = ParameterOf(slot)) StoreValue(param->ToNormalized(param->DefaultValue()), slot);
  MarkDirty(true, slot);
}

void IControl::ApplyUserValue(double norm, int slot) {
  // An equal value skips StoreValue, but MarkDirty still runs, so the parameter and the action are
  // notified anyway.
  if (norm != ValueOf(slot)) StoreValue(norm, slot);
  MarkDirty(true, slot);
}

void IControl::PromptForValue(int slot) {
  IParam* param = ParameterOf(slot);
  if (!param || no_value_prompt_ || !graphics_) return;
  const int n = param->ValueTextCount();
  if (n > 0) {
    value_menu_.RemoveAllItems();
    // The entry of the value the control shows carries the check mark.
    const double shown = std::round(param->FromNormalized(ValueOf(slot)));
    for (int i = 0; i < n; ++i)
      value_menu_.AppendItem(param->ValueTextFor(i), -1,
                             shown == i ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    graphics_->ShowMenuAtControl(this, value_menu_, rect_, slot);
    // Redraws without notifying; the value itself changes only in OnMenuChoice.
    MarkDirty(false);
  } else {
    graphics_->PromptForParameterValue(this, rect_, slot);
  }
}

void IControl::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  if (ParameterOf(0)) PromptForValue(0);
}

void IControl::OnMenuChoice(IPopupMenu* chosen, int slot) {
  if (!chosen) return;
  IParam* param = ParameterOf(slot);
  if (!param) return;
  const int item = chosen->SelectedItemIndex();
  // A negative index means no item was chosen.
  if (item < 0) return;
  // The item index is treated as a plain value, clamped and stepped, before it is normalised back.
  const double plain = param->Constrain(static_cast<double>(item));
  ApplyUserValue(param->UnitFromValue(plain), slot);
}

}  // namespace igraphics
}  // namespace iplug
