// The context's input, overlay and redraw state. Private to the graphics
// layer's sources. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/igraphics/igraphics.h"

namespace iplug {
namespace igraphics {

// One open level of the in-editor menu (0 = the root).
struct MenuLevel {
  IPopupMenu* menu = nullptr;
  IRECT rect;             // the whole panel, scroll zones included (points)
  bool scrolls = false;   // taller than the area: arrow zones top and bottom
  int first_row = 0;      // first item shown
  int visible_rows = 0;
  int hover_row = -1;     // item under the pointer, -1 for none
  int open_sub_row = -1;  // item whose submenu is the next level
};

struct MenuState {
  std::vector<MenuLevel> levels;  // empty: no menu showing
  IControl* owner = nullptr;
  int val_idx = 0;
  int scroll_dir = 0;    // -1 up, +1 down while the pointer rests on a zone
  int scroll_level = -1;
  int64_t last_scroll_ms = 0;
};

struct EntryState {
  bool open = false;
  IControl* control = nullptr;
  int val_idx = 0;
  IRECT rect;
  IText style;
  std::string text;
  size_t caret = 0;        // byte offset (the entry holds ASCII)
  bool all_selected = false;
  // A free text prompt (no control): its label and what Enter hands over.
  std::string label;
  std::function<void(const std::string&)> on_text;
};

struct TooltipState {
  bool shown = false;
  bool armed = false;      // a rest since the last motion may still show one
  std::string text;
  IRECT rect;
};

struct MessageState {
  bool open = false;
  std::string text;
  std::string caption;
  std::vector<std::string> lines;
  IRECT panel;
  IRECT ok;
  IMsgBoxCompletionHandlerFunc done;
};

struct UiState {
  // ---- control list
  std::vector<std::unique_ptr<IControl>> controls;
  std::vector<std::pair<int, IControl*>> tags;  // first registration wins
  std::unique_ptr<ICornerResizerControl> grip;
  EUIResizerMode drag_mode = EUIResizerMode::Scale;
  bool layout_on_resize = false;
  bool resize_in_progress = false;
  float min_scale = kMinDrawScale;
  float max_scale = kMaxDrawScale;
  bool track_mouse_over = false;
  bool per_touch_capture = false;
  bool tooltips_enabled = false;
  bool text_entry_enabled = false;
  bool menus_enabled = false;
  IText menu_style;
  IRECT menu_bounds;
  std::string bundle_id;
  std::string shared_folder;

  // ---- pointer and capture
  float last_px = 0.f, last_py = 0.f;  // window pixels
  bool pointer_in_window = false;
  IControl* captured = nullptr;
  int captured_edit_param = -1;  // begin edit sent for this parameter, or -1
  bool ignore_release = false;   // the press that opened an overlay
  int64_t last_press_ms = std::numeric_limits<int64_t>::min() / 2;
  float last_press_px = 0.f, last_press_py = 0.f;
  int last_press_button = 0;     // 1 left, 2 right
  IControl* hovered = nullptr;   // a control or the grip
  ECursor cursor = ECursor::Arrow;
  ECursor shown_cursor = ECursor::Arrow;  // when not hidden
  bool cursor_locked = false;
  float lock_x = 0.f, lock_y = 0.f;  // points
  int64_t last_motion_ms = 0;

  // ---- overlays
  MenuState menu;
  EntryState entry;
  TooltipState tooltip;
  MessageState message;
  IRECT overlay_dirty;  // overlays that opened, moved or closed
  IRECT draw_region;    // the region Draw is painting (overlays outside it are skipped)

  // ---- clock and redraw
  std::function<int64_t()> clock;
  bool manual_clock = false;
  int64_t manual_now_ms = 0;
  int64_t last_draw_ms = std::numeric_limits<int64_t>::min() / 2;
  int64_t last_editor_idle_ms = std::numeric_limits<int64_t>::min() / 2;

  // ---- services (not owned; null = the real ones)
  ILinkOpener* link_opener = nullptr;
  IFileDialogProvider* file_provider = nullptr;
  IMessageSink* message_sink = nullptr;
  // The in-editor file fallback's menu and the owner that receives it.
  std::unique_ptr<IControl> file_menu_owner;
  std::unique_ptr<IPopupMenu> file_menu;

  // ---- the context's internal steps (each defined beside its feature)
  static UiState& Of(const IGraphics& g) { return *g.ui_; }
  // Dispatch (igraphics_events.cpp).
  static int HitControl(const IGraphics& g, float x, float y);
  static bool HitGrip(const IGraphics& g, float x, float y);
  static void UpdateHover(IGraphics& g, float x, float y, const IMouseMod& mod);
  static void ClearHover(IGraphics& g);
  static void BeginEdit(IGraphics& g, int paramIdx);
  static void EndEdit(IGraphics& g, int paramIdx);
  // Menus (igraphics_menu.cpp).
  static void OpenMenuLevel(IGraphics& g, IPopupMenu* menu, const IRECT& anchor, bool submenu);
  static void CloseMenu(IGraphics& g);
  static void DismissOpenMenu(IGraphics& g);
  static void ChooseFromMenu(IGraphics& g, int level, int item);
  static int MenuLevelAt(const IGraphics& g, float x, float y);
  static void MenuPress(IGraphics& g, int level, float x, float y);
  static void MenuPointer(IGraphics& g, float x, float y);
  static void MenuWheel(IGraphics& g, float x, float y, float d);
  static void MenuIdle(IGraphics& g, int64_t now);
  static void DrawMenu(IGraphics& g);
  // Entry, tool tip and message (igraphics_overlays.cpp).
  static void CancelEntry(IGraphics& g);
  static void CommitEntry(IGraphics& g);
  static bool EntryKey(IGraphics& g, int keysym, const char* utf8);
  static void EntryPress(IGraphics& g, float x, float y);
  // A free text prompt over r; Enter hands the text to onText.
  static void PromptForText(IGraphics& g, const IRECT& r, const char* label, const char* text,
                            std::function<void(const std::string&)> onText);
  static void DrawEntry(IGraphics& g);
  static IRECT EntryPanel(const EntryState& e);  // the entry with its label
  static void HideTooltip(IGraphics& g);
  static void TooltipIdle(IGraphics& g, int64_t now);
  static void DrawTooltip(IGraphics& g);
  static void MessagePress(IGraphics& g, float x, float y);
  static void CloseMessage(IGraphics& g);
  static void DrawMessage(IGraphics& g);
  // Drops every overlay without callbacks (the editor is going away).
  static void DropOverlays(IGraphics& g);
  // Text width in points; an estimate when the context cannot measure.
  static float MeasureText(IGraphics& g, const IText& style, const char* utf8);
  // The style overlays write in: the menu style, else a plain default.
  static IText OverlayStyle(const IGraphics& g, float size);
  static void MarkOverlay(IGraphics& g, const IRECT& r);
};

// Helpers shared by the context's sources.
// The editor area in points.
inline IRECT EditorArea(const IGraphics& g) {
  return IRECT(0.f, 0.f, static_cast<float>(g.BaseWidth()), static_cast<float>(g.BaseHeight()));
}
// The overlap of two rectangles; IRECT() when they do not overlap.
inline IRECT Intersection(const IRECT& a, const IRECT& b) {
  IRECT r(a.L > b.L ? a.L : b.L, a.T > b.T ? a.T : b.T, a.R < b.R ? a.R : b.R, a.B < b.B ? a.B : b.B);
  return (r.R > r.L && r.B > r.T) ? r : IRECT();
}
inline bool HasArea(const IRECT& r) { return r.R > r.L && r.B > r.T; }

}  // namespace igraphics
}  // namespace iplug
