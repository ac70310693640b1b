// The clock, the idle pass and the redraw of what changed: the union of the
// dirty controls' dirty bounds (their bounds, or the part a control knows
// changed) and of the overlays that opened, moved or closed, painted at
// most FPS() times a second. UI thread (the dirty flags may be set from any
// thread).
#include <chrono>
#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"
#include "platform/iplug/editor_delegate.h"

namespace iplug {
namespace igraphics {

namespace {
constexpr int kEditorIdleMs = 20;
}

void IGraphics::SetClock(std::function<int64_t()> clockMs) {
  ui_->clock = std::move(clockMs);
  ui_->manual_clock = false;
}

void IGraphics::UseManualClock(int64_t startMs) {
  ui_->clock = nullptr;
  ui_->manual_clock = true;
  ui_->manual_now_ms = startMs;
}

int64_t IGraphics::NowMs() const {
  const UiState& ui = *ui_;
  if (ui.manual_clock) return ui.manual_now_ms;
  if (ui.clock) return ui.clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IGraphics::OnIdle() {
  UiState& ui = *ui_;
  const int64_t now = NowMs();
  UiState::MenuIdle(*this, now);
  UiState::TooltipIdle(*this, now);
  // At most fps frames a second: a frame is due once 1000/fps ms have passed.
  // The first frame's distance from the "long ago" start value is huge: test
  // it before multiplying, so the product cannot overflow. A clock that went
  // back counts as due.
  const int64_t since_last_ms = now - ui.last_draw_ms;
  if (since_last_ms >= 0 && since_last_ms < 1000 && since_last_ms * fps_ < 1000) return false;
  // A dirty control whose change shows nothing (a bitmap's new value on
  // the frame already shown) has nothing to paint.
  for (const auto& c : ui.controls)
    if (c->IsDirty() && HasArea(c->Bounds()) && !HasArea(c->DirtyBounds())) c->ClearDirty();
  const std::vector<IRECT> rects = DirtyRects();
  if (rects.empty()) return false;
  for (const IRECT& r : rects) Draw(r);
  ui.overlay_dirty = IRECT();
  ui.last_draw_ms = now;
  return true;
}

bool IGraphics::Tick(int ms) {
  UiState& ui = *ui_;
  if (ui.manual_clock && ms > 0) ui.manual_now_ms += ms;
  const int64_t now = NowMs();
  if (delegate_ && now - ui.last_editor_idle_ms >= kEditorIdleMs) {
    ui.last_editor_idle_ms = now;
    delegate_->EditorIdle();
  }
  return OnIdle();
}

void IGraphics::SetAllControlsDirty() {
  UiState& ui = *ui_;
  for (auto& c : ui.controls) c->SetDirtyFlag();
  if (ui.grip) ui.grip->SetDirtyFlag();
  ui.overlay_dirty = EditorArea(*this);
}

namespace {
// Rectangles closer than this (points) are painted as one.
constexpr float kMergeGap = 4.f;
// More separate rectangles than this: one bounding rectangle instead.
constexpr size_t kMaxRects = 16;

IRECT Snapped(const IRECT& r) {
  return IRECT(std::floor(r.L), std::floor(r.T), std::ceil(r.R), std::ceil(r.B));
}

bool Near(const IRECT& a, const IRECT& b) {
  return a.L < b.R + kMergeGap && b.L < a.R + kMergeGap && a.T < b.B + kMergeGap && b.T < a.B + kMergeGap;
}
}  // namespace

std::vector<IRECT> IGraphics::DirtyRects() const {
  const UiState& ui = *ui_;
  const IRECT area = EditorArea(*this);
  std::vector<IRECT> rects;
  auto add = [&](const IRECT& r) {
    if (!HasArea(r)) return;
    // Whole points, so no seam is left between two redraws at 1x.
    const IRECT clipped = Intersection(Snapped(r), area);
    if (HasArea(clipped)) rects.push_back(clipped);
  };
  add(ui.overlay_dirty);
  for (const auto& c : ui.controls)
    if (c->IsDirty()) add(c->DirtyBounds());
  if (ui.grip && ui.grip->IsDirty()) add(ui.grip->Bounds());
  // Merge until no two are near each other (merging can bring a third near).
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        if (!Near(rects[i], rects[j])) continue;
        rects[i] = rects[i].Union(rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
    }
  }
  if (rects.size() > kMaxRects) {
    IRECT all;
    for (const IRECT& r : rects) all = all.Union(r);
    rects.assign(1, all);
  }
  return rects;
}

IRECT IGraphics::DrawRegion() const { return ui_->draw_region; }

namespace {
bool Covers(const IRECT& outer, const IRECT& inner) {
  return outer.L <= inner.L && outer.T <= inner.T && outer.R >= inner.R && outer.B >= inner.B;
}
}  // namespace

IRECT IGraphics::DirtyRegion() const {
  IRECT all;
  for (const IRECT& r : DirtyRects()) all = all.Union(r);
  return all;
}

void IGraphics::Draw(const IRECT& region) {
  UiState& ui = *ui_;
  if (!HasArea(region)) return;
  // Flags are cleared before painting, so a flag set meanwhile (another
  // thread, or a control asking for one more frame) survives to the next.
  std::vector<IControl*> painted;
  painted.reserve(ui.controls.size());
  for (auto& owned : ui.controls) {
    IControl* c = owned.get();
    const IRECT& b = c->Bounds();
    if (!HasArea(b)) {
      c->ClearDirty();
    } else if (b.Intersects(region)) {
      c->ClearDirty();
      painted.push_back(c);
    }
  }
  ICornerResizerControl* grip = ui.grip.get();
  const bool paintGrip = grip && HasArea(grip->Bounds()) && grip->Bounds().Intersects(region);
  if (paintGrip) grip->ClearDirty();
  if (Intersection(ui.overlay_dirty, region) == ui.overlay_dirty || !HasArea(ui.overlay_dirty))
    ui.overlay_dirty = IRECT();

  // The last control that covers the whole region (on the device pixels the
  // redraw clips to) with opaque pixels hides everything painted before it.
  const float s = CurrentDrawScale();
  const IRECT onPixels(std::floor(region.L * s) / s, std::floor(region.T * s) / s,
                       std::ceil(region.R * s) / s, std::ceil(region.B * s) / s);
  size_t first = 0;
  for (size_t i = painted.size(); i-- > 1;) {
    if (Covers(painted[i]->Bounds(), onPixels) && Covers(painted[i]->OpaqueBounds(), onPixels)) {
      first = i;
      break;
    }
  }

  ui.draw_region = region;
  BeginRedraw(region);
  for (size_t i = first; i < painted.size(); ++i) painted[i]->Paint(*this);
  if (paintGrip) grip->Paint(*this);
  UiState::DrawTooltip(*this);
  UiState::DrawMenu(*this);
  UiState::DrawEntry(*this);
  UiState::DrawMessage(*this);
  EndRedraw(region);
  ui.draw_region = IRECT();
}

}  // namespace igraphics
}  // namespace iplug
