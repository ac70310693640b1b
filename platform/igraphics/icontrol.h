// The base of every editor control: bounds, one value slot bound to a
// parameter (or none), the dirty flag, and the callbacks the context calls.
// UI thread only, except MarkDirty(true) on an unbound, action-less control,
// which only sets the atomic dirty flag and may come from any thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/igraphics/igraphics_types.h"
#include "platform/igraphics/ipopupmenu.h"

namespace iplug {
class IParam;
class IEditorDelegate;
namespace igraphics {

class IGraphics;
class IPopupMenu;

class IControl {
 public:
  explicit IControl(const IRECT& bounds = IRECT(), int paramIdx = -1,
                    IActionFunction action = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- geometry ---
  const IRECT& Bounds() const { return rect_; }
  const IRECT& HitBounds() const { return target_rect_; }
  // Sets both the drawn and the hit rectangle, then OnBoundsChanged.
  void SetBounds(const IRECT& r);
  void SetTargetRECT(const IRECT& r) { target_rect_ = r; }

  // --- value slot ---
  int NVals() const { return 1; }
  double ValueOf(int slot = 0) const { (void)slot; return value_; }
  double GetValue(int slot = 0) const { return ValueOf(slot); }
  int ParamIdx(int slot = 0) const { (void)slot; return param_idx_; }
  // The bound parameter, or null when unbound or without a delegate.
  IParam* ParameterOf(int slot = 0) const;
  // The slot under a point: always 0 (one slot per control).
  int ValueSlotAt(float x, float y) const { (void)x; (void)y; return 0; }
  // Stores a normalised value (slot -1: every slot). Virtual, so a control
  // may keep something else.
  virtual void StoreValue(double v, int slot = 0);

  // Clamps the value to [0, 1] and asks for a redraw at the next frame. With
  // notify the bound parameter is set from the editor, then the action runs.
  virtual void MarkDirty(bool notify, int slot = -1);
  bool IsDirty() const { return dirty_.load(std::memory_order_acquire); }
  void ClearDirty() { dirty_.store(false, std::memory_order_release); }
  // Sets only the atomic dirty flag; any thread.
  void SetDirtyFlag() { dirty_.store(true, std::memory_order_release); }

  // The part of the bounds (points) the next redraw has to paint for this
  // control: all of it, unless the control knows that less changed (a
  // bitmap whose new frame differs from the one on screen in a few rows).
  // Empty: nothing to paint. UI thread.
  virtual IRECT DirtyBounds() const { return Bounds(); }
  // A part of the bounds where Paint covers every pixel fully, so whatever
  // lies under it there need not be painted first; empty when not known.
  virtual IRECT OpaqueBounds() const { return IRECT(); }

  // The parameter's default, then MarkDirty(true, slot).
  void RestoreDefaultValue(int slot = 0);
  // norm through StoreValue, then MarkDirty(true, slot).
  virtual void ApplyUserValue(double norm, int slot = 0);
  // A value-text menu for a parameter with texts, else the text entry.
  void PromptForValue(int slot = 0);

  // --- callbacks (do nothing by default) ---
  virtual void Paint(IGraphics& g) { (void)g; }
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod) { (void)x; (void)y; (void)mod; }
  virtual void OnMouseRelease(float x, float y, const IMouseMod& mod) { (void)x; (void)y; (void)mod; }
  virtual void OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
    (void)x; (void)y; (void)dX; (void)dY; (void)mod;
  }
  // d = +1 or -1 per wheel notch.
  virtual void OnWheel(float x, float y, const IMouseMod& mod, float d) { (void)x; (void)y; (void)mod; (void)d; }
  // PromptForValue(0) on a bound control.
  virtual void OnDoubleClick(float x, float y, const IMouseMod& mod);
  virtual void OnHoverStart(float x, float y, const IMouseMod& mod) { (void)x; (void)y; (void)mod; }
  virtual void OnHoverEnd() {}
  virtual void OnBoundsChanged() {}
  virtual void OnScaleChanged() {}
  virtual void OnAttached() {}
  virtual void SetInactive(bool inactive) { (void)inactive; }
  // A value-text menu closed: null when dismissed; else item i is plain
  // value i (stepped and clamped) through UnitFromValue to ApplyUserValue.
  virtual void OnMenuChoice(IPopupMenu* chosen, int slot);

  // --- attributes ---
  void SetTooltipText(const char* text) { tooltip_ = text ? text : ""; }
  const char* TooltipText() const { return tooltip_.c_str(); }
  void SetSkipsHitTest(bool skip) { skips_hit_test_ = skip; }
  bool SkipsHitTest() const { return skips_hit_test_; }
  void SetDoubleClickAsClick(bool v) { double_click_as_click_ = v; }
  bool DoubleClickAsClick() const { return double_click_as_click_; }
  void SetNoValuePrompt(bool v) { no_value_prompt_ = v; }
  bool NoValuePrompt() const { return no_value_prompt_; }
  void SetTag(int tag) { tag_ = tag; }
  int Tag() const { return tag_; }
  void SetText(const IText& text) { text_ = text; }
  const IText& Text() const { return text_; }
  void SetBlend(const IBlend& blend) { blend_ = blend; }
  const IBlend& Blend() const { return blend_; }
  bool PointerOver() const { return pointer_over_; }
  void SetPointerOver(bool over) { pointer_over_ = over; }
  void SetActionFunction(IActionFunction action) { action_ = std::move(action); }
  const IActionFunction& ActionFunction() const { return action_; }

  // Set by IGraphics::AddControl.
  void SetGraphics(IGraphics* g) { graphics_ = g; }
  IGraphics* Graphics() const { return graphics_; }
  IEditorDelegate* Plugin() const;

 protected:
  IRECT rect_;
  IRECT target_rect_;
  int param_idx_ = -1;
  double value_ = 0.0;
  IText text_;
  IBlend blend_;
  IActionFunction action_;
  std::string tooltip_;
  bool skips_hit_test_ = false;
  bool double_click_as_click_ = false;
  bool no_value_prompt_ = false;
  bool pointer_over_ = false;
  int tag_ = -1;
  IGraphics* graphics_ = nullptr;
  IPopupMenu value_menu_;  // the value-text menu PromptForValue shows

 private:
  std::atomic<bool> dirty_{true};
};

}  // namespace igraphics
}  // namespace iplug
