// Construction, resources, the control list and the neutral drawing
// defaults of the context.
#include "platform/igraphics/igraphics.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/igraphics_ui_state.h"

namespace iplug {
namespace igraphics {

namespace {
// Clamps a draw scale into [kMinDrawScale, kMaxDrawScale]: 0.2 gives 0.5 and 4 gives 3.0. The
// check is negated because every comparison with NaN is false, so NaN falls into the first branch.
float ClampScale(float s) {
  if (!(s >= kMinDrawScale)) return kMinDrawScale;  // NaN too
  return s > kMaxDrawScale ? kMaxDrawScale : s;
}
}  // namespace

IGraphics::IGraphics() : ui_(std::make_unique<UiState>()) {}

// A non-positive fps falls back to 60, and the scale goes through ClampScale, so 5.0 starts the
// editor at 3.0.
IGraphics::IGraphics(IEditorDelegate& delegate, int w, int h, int fps, float scale)
    : delegate_(&delegate), base_w_(w), base_h_(h), fps_(fps > 0 ? fps : 60),
      draw_scale_(ClampScale(scale)), ui_(std::make_unique<UiState>()) {}

IGraphics::~IGraphics() = default;

// Null is stored as an empty string, so the getters below never return null.
void IGraphics::SetResourceBundleId(const char* id) { ui_->bundle_id = id ? id : ""; }
void IGraphics::SetSharedResourceFolder(const char* folder) { ui_->shared_folder = folder ? folder : ""; }
const char* IGraphics::ResourceBundleId() const { return ui_->bundle_id.c_str(); }
const char* IGraphics::SharedResourceFolder() const { return ui_->shared_folder.c_str(); }

bool IGraphics::RegisterFont(const char* fontID, const char* fileName) {
  (void)fontID; (void)fileName;
  return false;
}

// The neutral context loads nothing and returns an invalid bitmap, which is what a missing file
// gives.
IBitmap IGraphics::FetchBitmap(const char* name, int nFrames, bool framesAreHorizontal, int targetScale) {
  (void)name; (void)nFrames; (void)framesAreHorizontal; (void)targetScale;
  return IBitmap();
}

IBitmap IGraphics::RefetchBitmap(const IBitmap& bitmap) { return bitmap; }

// A null control is rejected before anything is stored. Context and tag are set before OnAttached,
// so OnAttached can already use the context (ITextControl measures its text there). Tag -1 is
// never registered, and a repeated tag is appended behind the first one.
IControl* IGraphics::AddControl(IControl* control, int tag, const char* group) {
  (void)group;
  if (!control) return nullptr;
  ui_->controls.emplace_back(control);
  control->SetGraphics(this);
  control->SetTag(tag);
  if (tag != -1) ui_->tags.emplace_back(tag, control);
  control->OnAttached();
  control->OnBoundsChanged();
  return control;
}

int IGraphics::ControlCount() const { return static_cast<int>(ui_->controls.size()); }

IControl* IGraphics::ControlAt(int index) const {
  if (index < 0 || index >= ControlCount()) return nullptr;
  return ui_->controls[static_cast<size_t>(index)].get();
}

// This is a linear scan, so with duplicate tags the control added first wins.
IControl* IGraphics::ControlByTag(int tag) const {
  for (const auto& entry : ui_->tags)
    if (entry.first == tag) return entry.second;
  return nullptr;
}

int IGraphics::ControlIndex(const IControl* control) const {
  for (size_t i = 0; i < ui_->controls.size(); ++i)
    if (ui_->controls[i].get() == control) return static_cast<int>(i);
  return -1;
}

// Overlays are dropped before the controls are deleted. The hover index is reset because no index
// into the emptied list stays valid.
void IGraphics::RemoveAllControls() {
  UiState::DropOverlays(*this);
  ui_->tags.clear();
  ui_->controls.clear();
  ui_->grip.reset();
  MouseOverControlIndex = -1;
}

// Both ends are clamped before ordering: (4, 0.2) becomes (3.0, 0.5), which is then swapped to
// 0.5..3.0.
void IGraphics::SetScaleLimits(float lo, float hi) {
  lo = ClampScale(lo);
  hi = ClampScale(hi);
  if (lo > hi) std::swap(lo, hi);
  ui_->min_scale = lo;
  ui_->max_scale = hi;
}
float IGraphics::MinScale() const { return ui_->min_scale; }
float IGraphics::MaxScale() const { return ui_->max_scale; }
// For example, 462 * 1.25 = 577.5 rounds to 578, because lround rounds halves away from zero.
int IGraphics::WindowWidth() const { return static_cast<int>(std::lround(base_w_ * draw_scale_)); }
int IGraphics::WindowHeight() const { return static_cast<int>(std::lround(base_h_ * draw_scale_)); }

void IGraphics::ShowTooltips(bool show) { ui_->tooltips_enabled = show; }
bool IGraphics::TooltipsEnabled() const { return ui_->tooltips_enabled; }

// Neutral drawing: a context without a surface draws nothing, but the
// observer still sees every call.
void IGraphics::FillArea(const IColor& color, const IRECT& rect, const IBlend* blend) {
  (void)blend;
  if (observer_) observer_->OnFill(color, rect);
}
// UI thread, from Paint.
void IGraphics::FillStrip(const IColor* colors, int n, const IRECT& rect, bool vertical,
                          const IBlend* blend) {
  if (!colors || n < 1) return;
  // For a vertical strip 100 points tall with n = 4, each cell is 25 points. Cell 0 spans B - 25
  // .. B, so cells count up from the bottom.
  const float cell = (vertical ? rect.H() : rect.W()) / n;
  for (int k = 0; k < n; ++k) {
    if (colors[k].A == 0) continue;
    const IRECT r = vertical ? IRECT(rect.L, rect.B - (k + 1) * cell, rect.R, rect.B - k * cell)
                             : IRECT(rect.L + k * cell, rect.T, rect.L + (k + 1) * cell, rect.B);
    // Each cell goes through the virtual FillArea, so the observer or an override sees one fill
    // per visible cell.
    FillArea(colors[k], r, blend);
  }
}
void IGraphics::StrokeLine(const IColor& color, float x1, float y1, float x2, float y2,
                           const IBlend* blend, float thickness) {
  (void)blend; (void)thickness;
  if (observer_) observer_->OnLine(color, x1, y1, x2, y2);
}
void IGraphics::StrokePolyline(const IColor& color, const float* xs, const float* ys, int n,
                               const IBlend* blend, float thickness) {
  if (!xs || !ys) return;
  // Fewer than two points draw nothing; n points give n - 1 segments.
  for (int i = 1; i < n; ++i) StrokeLine(color, xs[i - 1], ys[i - 1], xs[i], ys[i], blend, thickness);
}
void IGraphics::RenderBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                  const IBlend* blend) {
  (void)blend;
  if (observer_ && bitmap.IsValid()) {
    // The frame is clamped only for the observer: 0 reports 1, and 9 on an 8-frame strip reports
    // 8.
    frame = std::clamp(frame, 1, bitmap.N());
    observer_->OnBitmapFrame(bitmap, bounds, frame);
  }
}
IRECT IGraphics::FrameChange(const IBitmap& bitmap, const IRECT& bounds, int a, int b) {
  (void)a; (void)b;
  if (!bitmap.IsValid()) return IRECT();
  const float fw = static_cast<float>(bitmap.FW()), fh = static_cast<float>(bitmap.FH());
  const float x = bounds.MW() - 0.5f * fw, y = bounds.MH() - 0.5f * fh;
  return IRECT(x, y, x + fw, y + fh);
}
IRECT IGraphics::FrameOpaqueRect(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                 const IBlend* blend) {
  (void)bitmap; (void)bounds; (void)frame; (void)blend;
  // An empty rect claims nothing opaque, so Draw never skips the controls underneath.
  return IRECT();
}
void IGraphics::RenderText(const IText& style, const char* utf8, const IRECT& rect, const IBlend* blend) {
  (void)blend;
  if (observer_) observer_->OnText(style, utf8 ? utf8 : "", rect);
}
void IGraphics::TextExtent(const IText& style, const char* utf8, IRECT& out) {
  (void)style; (void)utf8;
  // A zero extent means fitting bounds to text collapses them to the centre in this context.
  out = IRECT();
}

}  // namespace igraphics
}  // namespace iplug
