// Scale and size: the grip, the scale limits, ApplyEditorSize and the
// switches that enable the overlays. UI thread.
#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"
#include "platform/iplug/editor_delegate.h"

namespace iplug {
namespace igraphics {

// Ownership of a non-null grip always passes in: it is kept when none is attached, otherwise
// deleted at once, so the caller must not touch the pointer afterwards. The drag mode and layout
// flag are stored even when grip is null or rejected.
void IGraphics::AddCornerResizer(ICornerResizerControl* grip, EUIResizerMode dragMode,
                                 bool layoutOnResize, float sizeInPoints) {
  (void)sizeInPoints;  // the grip brings its own size
  UiState& ui = *ui_;
  ui.drag_mode = dragMode;
  ui.layout_on_resize = layoutOnResize;
  if (!grip) return;
  if (ui.grip) {  // a second grip is not taken
    delete grip;
    return;
  }
  // The grip is owned and pointed at this context before its attach, bounds and scale hooks run,
  // so those hooks can already reach the context.
  ui.grip.reset(grip);
  grip->SetGraphics(this);
  grip->OnAttached();
  grip->OnBoundsChanged();
  grip->OnScaleChanged();
}

ICornerResizerControl* IGraphics::CornerResizer() const { return ui_->grip.get(); }

void IGraphics::AddTextEntryControl() { ui_->text_entry_enabled = true; }

void IGraphics::AddPopupMenuControl(const IText& style, const IRECT& bounds) {
  ui_->menus_enabled = true;
  ui_->menu_style = style;
  ui_->menu_bounds = bounds;
}

void IGraphics::SetTrackMouseOver(bool track) {
  ui_->track_mouse_over = track;
  // Switching tracking off also clears the current hover, so no control is left drawn as hovered.
  if (!track) UiState::ClearHover(*this);
}
bool IGraphics::TrackMouseOver() const { return ui_->track_mouse_over; }
void IGraphics::SetPerTouchCapture(bool perTouch) { ui_->per_touch_capture = perTouch; }
bool IGraphics::PerTouchCapture() const { return ui_->per_touch_capture; }

EUIResizerMode IGraphics::CornerDragMode() const { return ui_->drag_mode; }
void IGraphics::SetCornerDragMode(EUIResizerMode mode) { ui_->drag_mode = mode; }
bool IGraphics::ResizeInProgress() const { return ui_->resize_in_progress; }
void IGraphics::SetResizeInProgress(bool inProgress) { ui_->resize_in_progress = inProgress; }

namespace {
float ClampToLimits(float s, float lo, float hi) {
  // Written as !(s >= lo) so that a NaN scale also falls to the lower limit instead of passing
  // through both comparisons.
  if (!(s >= lo)) return lo;  // NaN too
  return s > hi ? hi : s;
}
}  // namespace

// The scale follows whichever axis the pointer has stretched further. For example, with a 400 x
// 300 base and the pointer at (500, 330), 500/400 = 1.25 beats 330/300 = 1.1, giving 1.25 before
// clamping. A zero or negative base size is read as 1 to avoid dividing by zero.
float IGraphics::GripDragScale(float px, float py) const {
  const float bw = static_cast<float>(base_w_ > 0 ? base_w_ : 1);
  const float bh = static_cast<float>(base_h_ > 0 ? base_h_ : 1);
  float s = std::max(px / bw, py / bh);
  s = ClampToLimits(s, ui_->min_scale, ui_->max_scale);
  // Rounds to hundredths, so 1.234 becomes 1.23 and small pointer jitter does not make a new
  // scale.
  return std::round(s * 100.f) / 100.f;
}

void IGraphics::ApplyEditorSize(int w, int h, float scale, bool platformResize) {
  UiState& ui = *ui_;
  // A request with a non-positive width or height is ignored completely, including its scale.
  if (w <= 0 || h <= 0) return;
  scale = ClampToLimits(scale, ui.min_scale, ui.max_scale);
  // This compares the clamped scale, so repeating an out-of-range request that clamps to the
  // current scale does no work.
  if (w == base_w_ && h == base_h_ && scale == draw_scale_) return;
  base_w_ = w;
  base_h_ = h;
  draw_scale_ = scale;
  OnDrawScaleChanged();                                   // a new surface
  PlatformResizeWindow(WindowWidth(), WindowHeight());    // our window
  // The host is asked to resize only when the caller requests it and a delegate exists; the
  // editor's own window has already been resized above.
  if (platformResize && delegate_) delegate_->ResizeHostWindow(WindowWidth(), WindowHeight());
  // Controls and the grip learn the new scale only after the surface and window have changed.
  for (auto& c : ui.controls) c->OnScaleChanged();
  if (ui.grip) ui.grip->OnScaleChanged();
  // When layout on resize is on, the context's own LayoutOnResize takes precedence and the
  // delegate's EditorLayout is only the fallback.
  if (ui.layout_on_resize) {
    if (LayoutOnResize)
      LayoutOnResize(this);
    else if (delegate_ && delegate_->EditorLayout)
      delegate_->EditorLayout(this);
  }
  // Marks every control dirty after any real change, so the whole editor repaints at the new size.
  SetAllControlsDirty();
}

}  // namespace igraphics
}  // namespace iplug
