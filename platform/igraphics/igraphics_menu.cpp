// The in-editor popup menu: one at a time, placed under (or above) its
// anchor inside the editor, 24-point rows with check marks and submenu
// arrows, cascading submenus, arrow zones that scroll a menu taller than the
// editor, and exactly one OnMenuChoice per showing. UI thread.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"
#include "platform/igraphics/overlay_palette.h"

namespace iplug {
namespace igraphics {

namespace {
// kZone is the height of each scroll-arrow strip at the top and bottom of a level that scrolls.
constexpr float kRow = kMenuRowHeight;
constexpr float kZone = 16.f;      // scroll arrow zone height
constexpr float kCheckCol = 22.f;  // check mark column
constexpr float kArrowCol = 22.f;  // submenu arrow column
// While the pointer rests on an arrow zone, MenuIdle scrolls one row every 50 ms.
constexpr int kScrollRepeatMs = 50;

// Colours for disabled rows, separators, and scroll arrows that cannot go further.
const IColor kDisabledText(255, 150, 152, 156);
const IColor kSeparator(255, 190, 192, 196);
const IColor kFaint(255, 200, 202, 205);

IRECT MenuArea(const IGraphics& g) {
  const IRECT& b = UiState::Of(g).menu_bounds;
  // Menus stay inside menu_bounds clipped to the editor when menu_bounds has area, otherwise
  // inside the whole editor.
  return HasArea(b) ? Intersection(b, EditorArea(g)) : EditorArea(g);
}

// The menu style's font, size and colour, left-aligned in the row.
IText RowStyle(const IGraphics& g) {
  IText t = UiState::Of(g).menu_style;
  // A missing, non-positive or NaN size falls back to 19 points. Alignment and angle are forced so
  // every row reads left to right.
  if (!(t.size > 0.f)) t.size = 19.f;
  t.align = EAlign::Near;
  t.valign = EVAlign::Middle;
  t.angle = 0.f;
  return t;
}

// When the level scrolls, rows start below the top arrow zone.
float RowsTop(const MenuLevel& lv) { return lv.rect.T + (lv.scrolls ? kZone : 0.f); }

// The rectangle of item i at its place in the scrolled list.
IRECT RowRect(const MenuLevel& lv, int i) {
  // Rows are placed relative to first_row. With first_row 3, item 5 sits two rows below RowsTop,
  // and items above first_row get rectangles above the list.
  const float top = RowsTop(lv) + static_cast<float>(i - lv.first_row) * kRow;
  return IRECT(lv.rect.L, top, lv.rect.R, top + kRow);
}

int RowAt(const MenuLevel& lv, float x, float y) {
  if (!lv.rect.Contains(x, y)) return -1;
  // Returns -1 outside the level, in the top zone, past the visible rows (which covers the bottom
  // zone), or past the last item. With 24-point rows, 50 points below RowsTop is visible row 2.
  const float rel = y - RowsTop(lv);
  if (rel < 0.f) return -1;
  const int r = static_cast<int>(rel / kRow);
  if (r >= lv.visible_rows) return -1;
  const int i = lv.first_row + r;
  return i < lv.menu->NItems() ? i : -1;
}

// -1 on the top arrow zone, +1 on the bottom one, 0 elsewhere.
int ZoneAt(const MenuLevel& lv, float x, float y) {
  if (!lv.scrolls || !lv.rect.Contains(x, y)) return 0;
  if (y < lv.rect.T + kZone) return -1;
  if (y >= lv.rect.B - kZone) return 1;
  return 0;
}

void ResetChoices(IPopupMenu& menu) {
  // Clears the chosen index here and, recursively, in every submenu, so a reused menu reports only
  // this showing's choice.
  menu.SetChosenItemIdx(-1);
  for (int i = 0; i < menu.NItems(); ++i)
    if (IPopupMenu* sub = menu.GetItem(i)->GetSubmenu()) ResetChoices(*sub);
}

size_t CodepointStart(const std::string& s, size_t end) {
  // Steps back from end over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last code
  // point, so trimming never splits a character. Returns 0 at the start.
  size_t i = end;
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

// The text, shortened to end in "…" when wider than maxW.
std::string FitText(IGraphics& g, const IText& style, const char* text, float maxW) {
  // A null text is treated as empty. Whole code points are removed one at a time, and the text is
  // measured again with the ellipsis appended until it fits. When nothing fits, the ellipsis alone
  // is returned.
  std::string s = text ? text : "";
  if (UiState::MeasureText(g, style, s.c_str()) <= maxW) return s;
  static const char kEllipsis[] = "\xE2\x80\xA6";
  while (!s.empty()) {
    s.erase(CodepointStart(s, s.size()));
    const std::string shown = s + kEllipsis;
    if (UiState::MeasureText(g, style, shown.c_str()) <= maxW) return shown;
  }
  return kEllipsis;
}

void ScrollLevel(IGraphics& g, size_t level, int dir) {
  UiState& ui = UiState::Of(g);
  MenuLevel& lv = ui.menu.levels[level];
  // first_row is clamped to 0..NItems - visible_rows; 30 items with 10 visible allow 0..20. When
  // nothing changes, nothing is redrawn.
  const int maxFirst = std::max(0, lv.menu->NItems() - lv.visible_rows);
  const int first = std::clamp(lv.first_row + dir, 0, maxFirst);
  if (first == lv.first_row) return;
  lv.first_row = first;
  UiState::MarkOverlay(g, lv.rect);
  if (ui.menu.levels.size() > level + 1) {  // a submenu hangs off a row that moved
    // The deeper levels' areas are marked for redraw before they are removed.
    for (size_t k = level + 1; k < ui.menu.levels.size(); ++k) UiState::MarkOverlay(g, ui.menu.levels[k].rect);
    ui.menu.levels.resize(level + 1);
    ui.menu.levels[level].open_sub_row = -1;
  }
}

void CloseLevelsAbove(IGraphics& g, size_t level) {
  // Closes every level deeper than level and clears its open-submenu mark. The level itself stays.
  UiState& ui = UiState::Of(g);
  for (size_t k = level + 1; k < ui.menu.levels.size(); ++k) UiState::MarkOverlay(g, ui.menu.levels[k].rect);
  if (ui.menu.levels.size() > level + 1) ui.menu.levels.resize(level + 1);
  ui.menu.levels[level].open_sub_row = -1;
}

void OpenSubmenu(IGraphics& g, size_t level, int item) {
  UiState& ui = UiState::Of(g);
  // Deeper levels close first, so opening another row's submenu replaces the old cascade. A
  // missing or empty submenu leaves nothing open. The row's rectangle anchors the cascade.
  CloseLevelsAbove(g, level);
  IPopupMenu* sub = ui.menu.levels[level].menu->GetItem(item)->GetSubmenu();
  if (!sub || sub->NItems() == 0) return;
  ui.menu.levels[level].open_sub_row = item;
  const IRECT anchor = RowRect(ui.menu.levels[level], item);
  UiState::OpenMenuLevel(g, sub, anchor, true);
}

void DrawChevron(IGraphics& g, const IColor& c, float cx, float cy, int dir) {
  // dir: 0 right, -1 up, +1 down
  if (dir == 0) {
    // The right chevron is 5 points wide and 10 tall. Up and down chevrons are 10 wide and 6 tall,
    // each made of two 1.5-point strokes.
    g.StrokeLine(c, cx - 2.5f, cy - 5.f, cx + 2.5f, cy, nullptr, 1.5f);
    g.StrokeLine(c, cx + 2.5f, cy, cx - 2.5f, cy + 5.f, nullptr, 1.5f);
  } else {
    const float d = 3.f * static_cast<float>(dir);
    g.StrokeLine(c, cx - 5.f, cy - d, cx, cy + d, nullptr, 1.5f);
    g.StrokeLine(c, cx, cy + d, cx + 5.f, cy - d, nullptr, 1.5f);
  }
}
}  // namespace

// ---------------------------------------------------------------- showing

void UiState::OpenMenuLevel(IGraphics& g, IPopupMenu* menu, const IRECT& anchor, bool submenu) {
  // Lays out one level and pushes it onto the stack. Callers close any deeper levels first.
  UiState& ui = Of(g);
  const IRECT area = MenuArea(g);
  const IText style = RowStyle(g);
  const int n = menu->NItems();

  // Width comes from the widest item text; separators do not count.
  float textW = 0.f;
  bool anyChecks = false, anySubs = false;
  for (int i = 0; i < n; ++i) {
    const IPopupMenu::Item* item = menu->GetItem(i);
    if (item->IsSeparator()) continue;
    textW = std::max(textW, MeasureText(g, style, item->GetText()));
    anyChecks = anyChecks || item->GetChecked();
    anySubs = anySubs || item->GetSubmenu() != nullptr;
  }
  (void)anyChecks;
  (void)anySubs;
  // Text 100.3 points wide gives 101 + 22 + 22 = 145 points. A top level is at least as wide as
  // its anchor, and any level is capped at the area's width.
  float w = std::ceil(textW) + kCheckCol + kArrowCol;
  if (!submenu) w = std::max(w, anchor.W());
  w = std::min(w, area.W());

  MenuLevel lv;
  lv.menu = menu;
  const float fullH = static_cast<float>(n) * kRow;
  float h = fullH;
  lv.visible_rows = n;
  // A list taller than the area scrolls, showing as many whole rows as fit between the two zones,
  // and at least one. A 300-point area with 24-point rows and 16-point zones gives (300 - 32) / 24
  // = 11 rows, 296 points tall.
  if (fullH > area.H()) {
    lv.scrolls = true;
    lv.visible_rows = std::max(1, static_cast<int>((area.H() - 2.f * kZone) / kRow));
    h = static_cast<float>(lv.visible_rows) * kRow + 2.f * kZone;
    // Show the checked item when there is one.
    for (int i = 0; i < n; ++i) {
      if (menu->GetItem(i)->GetChecked()) {
        // Centres the first checked item, clamped to the list's ends. Item 40 of 50 with 11
        // visible gives first_row min(35, 39) = 35.
        lv.first_row = std::clamp(i - lv.visible_rows / 2, 0, n - lv.visible_rows);
        break;
      }
    }
  }

  float top;
  if (!submenu) {
    // A top level opens below the anchor, otherwise above it, otherwise as close under the anchor
    // as the area allows.
    if (anchor.B + h <= area.B)
      top = anchor.B;  // under the anchor
    else if (anchor.T - h >= area.T)
      top = anchor.T - h;  // above it
    else
      top = std::max(area.T, std::min(anchor.B, area.B - h));
  } else {
    // A submenu's top aligns with its anchor row and moves up to stay inside the area.
    top = std::max(area.T, std::min(anchor.T, area.B - h));
  }
  float left;
  if (!submenu) {
    // A top level aligns with the anchor's left edge and is pushed in from the area's right edge.
    left = std::max(area.L, std::min(anchor.L, area.R - w));
  } else if (anchor.R + w <= area.R) {
    left = anchor.R;  // cascade to the right
  } else if (anchor.L - w >= area.L) {
    left = anchor.L - w;
  } else {
    // When neither side fits, the submenu is pinned to the edge on the side with more room.
    left = (area.R - anchor.R >= anchor.L - area.L) ? area.R - w : area.L;
  }
  lv.rect = IRECT(left, top, left + w, top + h);
  ui.menu.levels.push_back(lv);
  // The new level's area is marked so the next redraw paints it.
  MarkOverlay(g, lv.rect);
}

void IGraphics::ShowMenuAtControl(IControl* owner, IPopupMenu& menu, const IRECT& anchor, int valIdx) {
  UiState& ui = *ui_;
  // One menu at a time: an open one is dismissed, so its owner gets a null choice. The entry is
  // cancelled, and tooltip and hover are cleared. An empty menu answers the owner with a null
  // choice at once.
  if (!ui.menu.levels.empty()) UiState::DismissOpenMenu(*this);  // one at a time
  if (ui.entry.open) UiState::CancelEntry(*this);
  UiState::HideTooltip(*this);
  UiState::ClearHover(*this);
  if (menu.NItems() == 0) {  // nothing to show: dismissed at once
    if (owner) owner->OnMenuChoice(nullptr, valIdx);
    return;
  }
  ResetChoices(menu);
  ui.menu.owner = owner;
  ui.menu.val_idx = valIdx;
  ui.menu.scroll_dir = 0;
  UiState::OpenMenuLevel(*this, &menu, anchor, false);
}

bool IGraphics::PopupMenuShowing() const { return !ui_->menu.levels.empty(); }
int IGraphics::MenuLevels() const { return static_cast<int>(ui_->menu.levels.size()); }

IRECT IGraphics::MenuBounds(int level) const {
  const auto& levels = ui_->menu.levels;
  // Out-of-range levels give an empty rectangle, and the two row queries below give 0.
  return level >= 0 && level < static_cast<int>(levels.size()) ? levels[static_cast<size_t>(level)].rect : IRECT();
}

int IGraphics::MenuFirstVisibleRow(int level) const {
  const auto& levels = ui_->menu.levels;
  return level >= 0 && level < static_cast<int>(levels.size()) ? levels[static_cast<size_t>(level)].first_row : 0;
}

int IGraphics::MenuVisibleRows(int level) const {
  const auto& levels = ui_->menu.levels;
  return level >= 0 && level < static_cast<int>(levels.size()) ? levels[static_cast<size_t>(level)].visible_rows : 0;
}

// ------------------------------------------------------ choosing, closing

void UiState::CloseMenu(IGraphics& g) {
  UiState& ui = Of(g);
  // Marks every level for redraw and clears the levels and the owner without notifying anyone.
  // val_idx is left as it is.
  for (const MenuLevel& lv : ui.menu.levels) MarkOverlay(g, lv.rect);
  ui.menu.levels.clear();
  ui.menu.owner = nullptr;
  ui.menu.scroll_dir = 0;
  ui.menu.scroll_level = -1;
}

void UiState::DismissOpenMenu(IGraphics& g) {
  UiState& ui = Of(g);
  if (ui.menu.levels.empty()) return;
  // Owner and index are copied before CloseMenu clears them, so OnMenuChoice runs with the menu
  // already closed.
  IControl* owner = ui.menu.owner;
  const int valIdx = ui.menu.val_idx;
  CloseMenu(g);
  if (owner) owner->OnMenuChoice(nullptr, valIdx);
}

void UiState::ChooseFromMenu(IGraphics& g, int level, int item) {
  UiState& ui = Of(g);
  IPopupMenu* menu = ui.menu.levels[static_cast<size_t>(level)].menu;
  // The chosen index is stored on the menu, where the owner reads it. The choice is bracketed as
  // an edit gesture on the owner's parameter for valIdx.
  menu->SetChosenItemIdx(item);
  IControl* owner = ui.menu.owner;
  const int valIdx = ui.menu.val_idx;
  CloseMenu(g);
  if (!owner) return;
  const int param = owner->ParamIdx(valIdx);
  BeginEdit(g, param);
  owner->OnMenuChoice(menu, valIdx);
  EndEdit(g, param);
}

bool IGraphics::ChooseMenuItem(const std::vector<int>& path) {
  UiState& ui = *ui_;
  // Follows item indices from the top level down, opening each submenu the way a press would.
  // False for a separator or disabled item, a path that ends on a submenu, or a middle step that
  // is not one.
  if (ui.menu.levels.empty() || path.empty()) return false;
  IPopupMenu* menu = ui.menu.levels[0].menu;
  for (size_t k = 0; k < path.size(); ++k) {
    const IPopupMenu::Item* item = menu->GetItem(path[k]);
    if (!item || item->IsSeparator() || !item->GetEnabled()) return false;
    if (k + 1 < path.size()) {
      if (!item->GetSubmenu()) return false;
      OpenSubmenu(*this, k, path[k]);
      // OpenSubmenu leaves k + 1 levels and adds one. Any other count means the submenu was empty
      // and did not open.
      if (ui.menu.levels.size() != k + 2) return false;
      menu = item->GetSubmenu();
    } else {
      if (item->GetSubmenu()) return false;
      UiState::ChooseFromMenu(*this, static_cast<int>(k), path[k]);
      return true;
    }
  }
  return false;
}

void IGraphics::DismissMenu() { UiState::DismissOpenMenu(*this); }

// ------------------------------------------------------------------ input

int UiState::MenuLevelAt(const IGraphics& g, float x, float y) {
  const auto& levels = Of(g).menu.levels;
  // Searches the deepest level first, since submenus come later in the stack and can overlap their
  // parents.
  for (int k = static_cast<int>(levels.size()) - 1; k >= 0; --k)
    if (levels[static_cast<size_t>(k)].rect.Contains(x, y)) return k;
  return -1;
}

void UiState::MenuPress(IGraphics& g, int level, float x, float y) {
  UiState& ui = Of(g);
  const size_t k = static_cast<size_t>(level);
  const MenuLevel& lv = ui.menu.levels[k];
  // Arrow zones scroll one row per press. A submenu row opens its submenu, and separators,
  // disabled rows and gaps do nothing. Any other row is chosen, which closes the menu.
  if (const int zone = ZoneAt(lv, x, y)) {
    ScrollLevel(g, k, zone);
    return;
  }
  const int i = RowAt(lv, x, y);
  if (i < 0) return;
  const IPopupMenu::Item* item = lv.menu->GetItem(i);
  if (item->IsSeparator() || !item->GetEnabled()) return;
  if (item->GetSubmenu()) {
    OpenSubmenu(g, k, i);
    return;
  }
  ChooseFromMenu(g, level, i);
}

void UiState::MenuPointer(IGraphics& g, float x, float y) {
  UiState& ui = Of(g);
  // Hover rows update on every level, and only the level under the pointer can have one. A level
  // is redrawn only when its hover row changed.
  const int at = MenuLevelAt(g, x, y);
  ui.menu.scroll_dir = 0;
  for (size_t k = 0; k < ui.menu.levels.size(); ++k) {
    MenuLevel& lv = ui.menu.levels[k];
    const int row = static_cast<int>(k) == at ? RowAt(lv, x, y) : -1;
    if (row != lv.hover_row) {
      lv.hover_row = row;
      MarkOverlay(g, lv.rect);
    }
    if (static_cast<int>(k) == at) {
      const int zone = ZoneAt(lv, x, y);
      if (zone != 0) {
        // Entering a zone, or a different one, restarts the repeat timer. Leaving every zone stops
        // scrolling.
        if (ui.menu.scroll_level != at || ui.menu.scroll_dir != zone) ui.menu.last_scroll_ms = g.NowMs();
        ui.menu.scroll_dir = zone;
        ui.menu.scroll_level = at;
      }
    }
  }
  if (ui.menu.scroll_dir == 0) ui.menu.scroll_level = -1;
}

void UiState::MenuWheel(IGraphics& g, float x, float y, float d) {
  const int at = MenuLevelAt(g, x, y);
  if (at < 0 || d == 0.f) return;
  // Positive d scrolls toward the first row, one row per event.
  ScrollLevel(g, static_cast<size_t>(at), d > 0.f ? -1 : 1);
}

void UiState::MenuIdle(IGraphics& g, int64_t now) {
  UiState& ui = Of(g);
  if (ui.menu.levels.empty() || ui.menu.scroll_dir == 0) return;
  // scroll_level is checked against the current stack before use. Repeats wait at least
  // kScrollRepeatMs.
  if (ui.menu.scroll_level < 0 || ui.menu.scroll_level >= static_cast<int>(ui.menu.levels.size())) return;
  if (now - ui.menu.last_scroll_ms < kScrollRepeatMs) return;
  ui.menu.last_scroll_ms = now;
  ScrollLevel(g, static_cast<size_t>(ui.menu.scroll_level), ui.menu.scroll_dir);
}

// ---------------------------------------------------------------- drawing

void UiState::DrawMenu(IGraphics& g) {
  UiState& ui = Of(g);
  const IText base = RowStyle(g);
  // Levels are drawn in stack order, so submenus paint over their parents. Levels outside the draw
  // region are skipped.
  for (const MenuLevel& lv : ui.menu.levels) {
    const IRECT& r = lv.rect;
    if (!r.Intersects(ui.draw_region)) continue;
    g.FillArea(kOverlayPanel, r);
    // Half-point offsets put each 1-point border line just inside the edge.
    g.StrokeLine(kOverlayLine, r.L, r.T + 0.5f, r.R, r.T + 0.5f);
    g.StrokeLine(kOverlayLine, r.L, r.B - 0.5f, r.R, r.B - 0.5f);
    g.StrokeLine(kOverlayLine, r.L + 0.5f, r.T, r.L + 0.5f, r.B);
    g.StrokeLine(kOverlayLine, r.R - 0.5f, r.T, r.R - 0.5f, r.B);
    const int n = lv.menu->NItems();
    // Only the visible slice of rows is drawn.
    const int last = std::min(n, lv.first_row + lv.visible_rows);
    for (int i = lv.first_row; i < last; ++i) {
      const IPopupMenu::Item* item = lv.menu->GetItem(i);
      const IRECT row = RowRect(lv, i);
      if (item->IsSeparator()) {
        g.StrokeLine(kSeparator, row.L + 6.f, row.MH(), row.R - 6.f, row.MH());
        continue;
      }
      // A row lights up under the pointer or while its submenu is open, and never when it is
      // disabled.
      const bool lit = item->GetEnabled() && (i == lv.hover_row || i == lv.open_sub_row);
      if (lit) g.FillArea(kOverlayAccent, IRECT(row.L + 1.f, row.T, row.R - 1.f, row.B));
      IText style = base;
      if (!item->GetEnabled()) style.fgColor = kDisabledText;
      else if (lit) style.fgColor = COLOR_WHITE;
      if (item->GetChecked()) {
        // The check mark is two strokes in the check column, in the row's text colour.
        const float cx = row.L + 11.f, cy = row.MH();
        g.StrokeLine(style.fgColor, cx - 5.f, cy, cx - 1.5f, cy + 4.f, nullptr, 2.f);
        g.StrokeLine(style.fgColor, cx - 1.5f, cy + 4.f, cx + 5.f, cy - 5.f, nullptr, 2.f);
      }
      if (item->GetSubmenu()) DrawChevron(g, style.fgColor, row.R - 11.f, row.MH(), 0);
      // Text sits between the check and arrow columns and is shortened to fit.
      const IRECT textRect(row.L + kCheckCol, row.T, row.R - kArrowCol, row.B);
      const std::string shown = FitText(g, style, item->GetText(), textRect.W());
      g.RenderText(style, shown.c_str(), textRect);
    }
    if (lv.scrolls) {
      // A scroll arrow is drawn faint when the list is already at that end.
      const bool canUp = lv.first_row > 0;
      const bool canDown = lv.first_row + lv.visible_rows < n;
      DrawChevron(g, canUp ? kOverlayLine : kFaint, r.MW(), r.T + 0.5f * kZone, -1);
      DrawChevron(g, canDown ? kOverlayLine : kFaint, r.MW(), r.B - 0.5f * kZone, 1);
    }
  }
}

}  // namespace igraphics
}  // namespace iplug
