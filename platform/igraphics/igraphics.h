// The editor's graphics context: it owns the controls (list order is draw
// order), dispatches input to them, shows menus, the text entry, tool tips and
// messages, redraws what changed, and draws through the primitives below.
// The drawing primitives are virtual with neutral defaults: IGraphicsLinux
// (cairo) implements them, and test stand-ins that only need the control
// list override the few members they use.
//
// Threads: every member belongs to the host's UI thread. The only exception is
// IControl::MarkDirty(true) on an unbound, action-less control, which sets an
// atomic flag. The context and its controls may be destroyed at any moment by
// closing the window, which also happens on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/igraphics/ibitmap.h"
#include "platform/igraphics/icontrol.h"
#include "platform/igraphics/icontrols.h"
#include "platform/igraphics/igraphics_services.h"
#include "platform/igraphics/igraphics_types.h"
#include "platform/igraphics/ilayer.h"
#include "platform/igraphics/ipopupmenu.h"

namespace iplug {
class IEditorDelegate;
namespace igraphics {

struct UiState;  // input, overlays and redraw state (igraphics_ui_state.h)

enum class EUIResizerMode { Scale, Size };
enum class ECursor { Arrow, SizeNWSE, Hidden };
enum class EOverlay { None, Menu, TextEntry, Message, Tooltip };

constexpr float kMinDrawScale = 0.5f;
constexpr float kMaxDrawScale = 3.0f;
constexpr int kDoubleClickMs = 400;
constexpr int kDoubleClickPx = 4;
constexpr int kTooltipDelayMs = 500;
constexpr float kMenuRowHeight = 24.f;

// X keysyms the editor reads (no X11 header needed).
namespace keys {
constexpr int kBackSpace = 0xff08;
constexpr int kReturn = 0xff0d;
constexpr int kKPEnter = 0xff8d;
constexpr int kEscape = 0xff1b;
constexpr int kHome = 0xff50;
constexpr int kLeft = 0xff51;
constexpr int kRight = 0xff53;
constexpr int kEnd = 0xff57;
constexpr int kDelete = 0xffff;
}  // namespace keys

// Records each drawing call, for tests that count painted frames.
class IDrawObserver {
 public:
  virtual ~IDrawObserver() = default;
  virtual void OnBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame) {
    (void)bitmap; (void)bounds; (void)frame;
  }
  virtual void OnText(const IText& style, const char* utf8, const IRECT& rect) {
    (void)style; (void)utf8; (void)rect;
  }
  virtual void OnFill(const IColor& color, const IRECT& rect) { (void)color; (void)rect; }
  virtual void OnLine(const IColor& color, float x1, float y1, float x2, float y2) {
    (void)color; (void)x1; (void)y1; (void)x2; (void)y2;
  }
};

class IGraphics {
 public:
  // A context without a drawing surface (test stand-ins).
  IGraphics();
  // The editor's context: base size in points, frames per second, scale.
  IGraphics(IEditorDelegate& delegate, int w, int h, int fps, float scale);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IEditorDelegate* GetDelegate() const { return delegate_; }

  // ---------------------------------------------------------------- resources
  void SetResourceBundleId(const char* id);
  void SetSharedResourceFolder(const char* folder);
  const char* ResourceBundleId() const;
  const char* SharedResourceFolder() const;
  // The drawing context exists: only then may the plug-in reach the editor.
  virtual bool DrawingContextReady() const { return false; }
  // A missing file returns false; that id then falls back to the first font.
  virtual bool RegisterFont(const char* fontID, const char* fileName);
  // targetScale 0 = the current draw scale. Invalid bitmap when missing.
  virtual IBitmap FetchBitmap(const char* name, int nFrames = 1, bool framesAreHorizontal = false,
                              int targetScale = 0);
  // The same strip in the variant the current scale calls for.
  virtual IBitmap RefetchBitmap(const IBitmap& bitmap);

  // ------------------------------------------------------------- control list
  // Takes ownership and appends; sets context, calls OnAttached, then
  // OnBoundsChanged; registers the tag unless -1. Returns the control.
  IControl* AddControl(IControl* control, int tag = -1, const char* group = "");
  virtual int ControlCount() const;
  // Null outside 0 .. ControlCount() - 1.
  virtual IControl* ControlAt(int index) const;
  // The first control registered under tag, or null.
  virtual IControl* ControlByTag(int tag) const;
  int ControlIndex(const IControl* control) const;
  // Deletes every control, the grip and any overlay (no callbacks).
  void RemoveAllControls();

  // Outside the list: drawn after the controls, hit before them. A second
  // grip is deleted.
  void AddCornerResizer(ICornerResizerControl* grip, EUIResizerMode dragMode,
                        bool layoutOnResize = false, float sizeInPoints = 16.f);
  ICornerResizerControl* CornerResizer() const;
  void AddTextEntryControl();
  void AddPopupMenuControl(const IText& style = IText(), const IRECT& bounds = IRECT());
  void SetTrackMouseOver(bool track);
  bool TrackMouseOver() const;
  void SetPerTouchCapture(bool perTouch);
  bool PerTouchCapture() const;

  // ------------------------------------------------------------ scale, size
  int BaseWidth() const { return base_w_; }
  int BaseHeight() const { return base_h_; }
  int FPS() const { return fps_; }
  // Kept ordered, inside [0.5, 3.0].
  void SetScaleLimits(float lo, float hi);
  float MinScale() const;
  float MaxScale() const;
  virtual float CurrentDrawScale() const { return draw_scale_; }
  float ScreenScale() const { return 1.0f; }
  // Window size in pixels: round(base * scale).
  int WindowWidth() const;
  int WindowHeight() const;
  // w, h = base size; the scale is clamped to the limits. On a change: new
  // surface, window resize, host resize (platformResize), OnScaleChanged on
  // every control and the grip, the layout (layoutOnResize), all dirty.
  void ApplyEditorSize(int w, int h, float scale, bool platformResize);
  // The scale the grip drag gives for a pointer at (px, py) window pixels:
  // max(px / BaseWidth, py / BaseHeight) clamped to the limits, to 0.01.
  float GripDragScale(float px, float py) const;
  EUIResizerMode CornerDragMode() const;
  void SetCornerDragMode(EUIResizerMode mode);
  bool ResizeInProgress() const;
  void SetResizeInProgress(bool inProgress);
  // Runs after a resize when layout-on-resize is set.
  std::function<void(IGraphics*)> LayoutOnResize;

  // --------------------------------------------------- mouse, menus, entry
  // The hovered control's index, or -1. Writable.
  int MouseOverControlIndex = -1;
  void SetCursorHidden(bool hide, bool lock);
  ECursor CurrentCursor() const;
  bool CursorHidden() const;
  bool CursorLocked() const;
  // Arrow or the diagonal resize cursor (the grip's hover); ignored while
  // the pointer is hidden.
  void SetMouseCursor(ECursor cursor);
  // Drops the capture without a release and ends its edit gesture.
  void EndMouseCapture();
  IControl* CapturedControl() const;
  // Non-blocking. Exactly one owner->OnMenuChoice(menu or nullptr, valIdx)
  // follows. The menu must outlive its showing (owners keep theirs).
  void ShowMenuAtControl(IControl* owner, IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
  bool PopupMenuShowing() const;
  // In-editor entry over r in the control's style, pre-filled with its value.
  void PromptForParameterValue(IControl* control, const IRECT& r, int valIdx = 0);
  bool TextEntryShowing() const;
  // The entry's current text ("" when closed).
  const char* TextEntryText() const;
  // The topmost open overlay (message, entry, menu, then tool tip).
  EOverlay OpenOverlay() const;
  // Open menu levels (0 when none); level 0 is the root menu. Bounds in
  // points; the first row shown (tall menus scroll).
  int MenuLevels() const;
  IRECT MenuBounds(int level = 0) const;
  int MenuFirstVisibleRow(int level = 0) const;
  int MenuVisibleRows(int level = 0) const;

  // ----------------------------------------------- tool tips, dialogs, OS
  virtual void ShowTooltips(bool show);
  bool TooltipsEnabled() const;
  bool TooltipShowing() const;
  // The text of the tool tip on screen ("" when none).
  const char* ShownTooltipText() const;
  // Modal. 0 open, 1 save; starts in folder, filter *.ext. Sets file; a
  // cancel leaves it.
  void AskForFile(WDL_String& file, WDL_String& folder, EFileAction action, const char* ext);
  // The same, and done(path) on a choice. When neither zenity nor kdialog
  // works, an in-editor fallback opens instead (a name prompt on save, a
  // menu of the folder's *.ext files on open) and done runs when the user
  // chooses, after this call has returned; file is not touched then.
  void AskForFile(WDL_String& file, WDL_String& folder, EFileAction action, const char* ext,
                  IFileChosenFunc done);
  bool FileFallbackShowing() const;
  // A URL (http, https) or an absolute path; whether the opener started.
  bool OpenLink(const char* target, const char* windowTitle = nullptr, bool confirm = false);
  // In-editor modal message with OK; returns 0 at once, done(0) on close.
  int ShowMessageDialog(const char* text, const char* caption, EMsgBoxType buttons = EMsgBoxType::kMB_OK,
                        IMsgBoxCompletionHandlerFunc done = nullptr);
  // Service providers; null restores the real one. Not owned.
  void SetLinkOpener(ILinkOpener* opener);
  void SetFileDialogProvider(IFileDialogProvider* provider);
  // Sees every message shown (tests); the overlay still opens. Not owned.
  void SetMessageSink(IMessageSink* sink);
  bool MessageShowing() const;
  const char* MessageText() const;

  // --------------------------------------------------------- plug-in values
  // Stores value into every control bound to paramIdx except the one the
  // mouse holds, then MarkDirty(false) on each. normalized false: a real
  // value, normalised through the parameter.
  void SendValueToControls(int paramIdx, double value, bool normalized);

  // ---------------------------------------------------------------- drawing
  // From Paint only. Coordinates in points.
  virtual void FillArea(const IColor& color, const IRECT& rect, const IBlend* blend = nullptr);
  virtual void StrokeLine(const IColor& color, float x1, float y1, float x2, float y2,
                          const IBlend* blend = nullptr, float thickness = 1.f);
  // One joined line through n points, without seams where segments meet
  // (curves of many short segments). The neutral context draws it segment
  // by segment, so the observer sees n - 1 lines either way.
  virtual void StrokePolyline(const IColor& color, const float* xs, const float* ys, int n,
                              const IBlend* blend = nullptr, float thickness = 1.f);
  // Frame clamped to [1, N], FW x FH centred on bounds; nothing if invalid.
  virtual void RenderBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame = 1,
                                 const IBlend* blend = nullptr);
  // No clipping to rect; invalid UTF-8 drawn as U+FFFD.
  virtual void RenderText(const IText& style, const char* utf8, const IRECT& rect,
                          const IBlend* blend = nullptr);
  // (0, 0, w, h) in points, the same at every scale.
  virtual void TextExtent(const IText& style, const char* utf8, IRECT& out);
  // n cells of rect, each filled with its colour as by FillArea: along x
  // from the left (vertical false) or along y from the bottom (vertical
  // true). Cells with alpha 0 are skipped. The neutral context (and any
  // context where the cells do not fall on whole device pixels) fills cell
  // by cell; the cairo context draws them at once.
  virtual void FillStrip(const IColor* colors, int n, const IRECT& rect, bool vertical,
                         const IBlend* blend = nullptr);
  // Off-screen layers, from Paint only. StartLayer sends the drawing that
  // follows into a new transparent layer covering bounds (points) at the
  // current draw scale, unclipped, until EndLayer hands the layer back.
  // DrawLayer composites a layer at its place (over, or added with an Add
  // blend; the blend's weight is not applied). The neutral context has no
  // layers: StartLayer returns false and the caller draws directly; EndLayer
  // then returns null. One layer at a time: StartLayer inside a layer fails,
  // but another, finished layer may be drawn into the open one.
  virtual bool StartLayer(const IRECT& bounds) { (void)bounds; return false; }
  virtual ILayerPtr EndLayer() { return nullptr; }
  virtual void DrawLayer(const ILayer& layer, const IBlend* blend = nullptr) {
    (void)layer;
    (void)blend;
  }
  // What the pixels of a frame drawn at bounds (as RenderBitmapFrame draws
  // it) tell, in points. FrameChange: the part where frames a and b differ
  // on screen (empty when they give the same pixels). FrameOpaqueRect: a
  // part where the frame with that blend covers every pixel fully, so
  // nothing under it shows (empty when not known). The neutral context
  // knows no pixels: another frame changes all of it, nothing is opaque.
  virtual IRECT FrameChange(const IBitmap& bitmap, const IRECT& bounds, int a, int b);
  virtual IRECT FrameOpaqueRect(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                const IBlend* blend = nullptr);
  // The region Draw is painting (points); empty outside Draw.
  IRECT DrawRegion() const;
  void SetDrawObserver(IDrawObserver* observer) { observer_ = observer; }
  IDrawObserver* DrawObserver() const { return observer_; }

  // ------------------------------------------------ input (window pixels)
  // The X11 pump and tests feed these. Coordinates in window pixels.
  void OnMouseDown(float px, float py, const IMouseMod& mod);
  void OnMouseUp(float px, float py, const IMouseMod& mod);
  void OnMouseMove(float px, float py, const IMouseMod& mod);
  // Raw pointer motion while the cursor is locked (pixels).
  void OnMouseRawDelta(float dxPx, float dyPx, const IMouseMod& mod);
  void OnMouseWheel(float px, float py, const IMouseMod& mod, float d);
  void OnMouseOut();
  // A press with neither L nor R set (the middle button) is ignored.
  // While the cursor is locked, a back end that warps the pointer back feeds
  // OnMouseRawDelta; OnMouseMove then reports deltas from the previous point.
  // X keysym (see keys::); utf8 may be null. True when the editor used the
  // key; every other key belongs to the host.
  bool OnKeyDown(int keysym, const char* utf8, const IMouseMod& mod);
  // Test helpers: positions through the open menu ({8, 5}: item 5 of the
  // submenu at 8); closes it as a dismissal.
  bool ChooseMenuItem(const std::vector<int>& path);
  void DismissMenu();

  // ------------------------------------------------------ clock and redraw
  // Milliseconds of a monotonic clock; tests inject their own.
  void SetClock(std::function<int64_t()> clockMs);
  // A clock that only Tick advances, starting at startMs (tests, benches).
  void UseManualClock(int64_t startMs = 0);
  int64_t NowMs() const;
  // One idle pass at the current clock: tool-tip timer, menu scrolling, and
  // the redraw of dirty state when a frame is due (at most FPS() a second).
  // Returns whether it drew.
  bool OnIdle();
  // One effEditIdle's work: advances the manual clock by ms (if in use), runs
  // the delegate's EditorIdle when 20 ms have passed since the last one,
  // then OnIdle. Returns whether it drew.
  bool Tick(int ms = 20);
  // Marks every control dirty (expose after resize, open).
  void SetAllControlsDirty();
  // The region the next redraw would paint (union of the dirty controls'
  // DirtyBounds and overlays), empty when nothing is dirty.
  IRECT DirtyRegion() const;
  // The same region as disjoint rectangles (neighbours closer than a few
  // points merged): a redraw paints and presents each on its own, so a few
  // small dirty controls far apart do not repaint everything between them.
  std::vector<IRECT> DirtyRects() const;
  // Paints region now: controls intersecting it in list order (but those
  // under the last control whose OpaqueBounds hold all of the region), then
  // the grip, tool tip, menu, entry and message. Clears the dirty flags.
  void Draw(const IRECT& region);

 protected:
  // Drawing back-end hooks around one redraw of region (clip, present).
  virtual void BeginRedraw(const IRECT& region) { (void)region; }
  virtual void EndRedraw(const IRECT& region) { (void)region; }
  // The draw scale changed: a new surface of WindowWidth x WindowHeight.
  virtual void OnDrawScaleChanged() {}
  // Window-side effects of a resize and the cursor; the X11 back end fills them.
  virtual void PlatformResizeWindow(int widthPx, int heightPx) { (void)widthPx; (void)heightPx; }
  virtual void PlatformSetCursor(ECursor cursor, bool lock) { (void)cursor; (void)lock; }

  IEditorDelegate* delegate_ = nullptr;
  int base_w_ = 664;
  int base_h_ = 462;
  int fps_ = 60;
  float draw_scale_ = 1.0f;
  IDrawObserver* observer_ = nullptr;

 private:
  friend struct UiState;
  std::unique_ptr<UiState> ui_;
};

// GraphicsWindowOps::send_value for the window back end.
void GraphicsSendValue(IGraphics* graphics, int paramIdx, double value, bool normalized);

}  // namespace igraphics
}  // namespace iplug
