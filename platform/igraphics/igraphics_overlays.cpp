// The overlays other than the menu: the in-editor text entry for parameter
// values, tool tips after a resting hover, and the modal message with its
// OK button. UI thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"
#include "platform/iplug/editor_delegate.h"
#include "platform/igraphics/overlay_palette.h"
#include "platform/iplug/iparam.h"

namespace iplug {
namespace igraphics {

namespace {
// Byte cap on the entry text: the starting value is cut to this length on open, and typing stops
// adding characters once it is reached.
constexpr size_t kEntryMaxBytes = 64;
const IColor kSelection(255, 170, 215, 230);
const IColor kTipPanel(255, 250, 250, 240);
// IColor takes alpha first, so this is black at about half opacity, used to dim the editor behind
// a message.
const IColor kShade(128, 0, 0, 0);
const IColor kButton(255, 220, 222, 226);

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the previous codepoint;
// at 0 it stays 0. For "aé" (61 C3 A9) and pos 3 it skips A9, stops on C3 and returns 1.
size_t PrevCodepoint(const std::string& s, size_t pos) {
  while (pos > 0) {
    --pos;
    if ((static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) break;
  }
  return pos;
}

// Skips the lead byte and any continuation bytes after it; a pos at or past the end returns
// size(). For "éb" from 0 it returns 2.
size_t NextCodepoint(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  ++pos;
  while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// Each edge is drawn half a point inside the rect, so a one-point line falls within the bounds
// instead of straddling them.
void StrokeRect(IGraphics& g, const IColor& c, const IRECT& r) {
  g.StrokeLine(c, r.L, r.T + 0.5f, r.R, r.T + 0.5f);
  g.StrokeLine(c, r.L, r.B - 0.5f, r.R, r.B - 0.5f);
  g.StrokeLine(c, r.L + 0.5f, r.T, r.L + 0.5f, r.B);
  g.StrokeLine(c, r.R - 0.5f, r.T, r.R - 0.5f, r.B);
}
}  // namespace

// ---------------------------------------------------------------- helpers

float UiState::MeasureText(IGraphics& g, const IText& style, const char* utf8) {
  // Null or empty text measures 0 without asking the graphics context.
  if (!utf8 || !*utf8) return 0.f;
  IRECT extent;
  g.TextExtent(style, utf8, extent);
  // When TextExtent reports no width, the estimate counts codepoints (bytes that are not
  // continuations) at 0.55 of the font size each: "abc" at 14 gives 23.1.
  if (extent.W() > 0.f) return extent.W();
  // A context that cannot measure (no fonts): an average glyph width.
  int codepoints = 0;
  for (const char* p = utf8; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++codepoints;
  return 0.55f * style.size * static_cast<float>(codepoints);
}

// Keeps the menu style's font but forces black, unrotated text at the given size, so every overlay
// shares one look.
IText UiState::OverlayStyle(const IGraphics& g, float size) {
  IText t = Of(g).menu_style;
  t.size = size;
  t.fgColor = COLOR_BLACK;
  t.angle = 0.f;
  return t;
}

void UiState::MarkOverlay(IGraphics& g, const IRECT& r) {
  UiState& ui = Of(g);
  // Only rects with area widen overlay_dirty; the redraw resets it to empty after painting.
  if (HasArea(r)) ui.overlay_dirty = ui.overlay_dirty.Union(r);
}

// Resets every overlay and the pointer state to defaults. The message's done handler and a
// prompt's on_text are discarded without being called.
void UiState::DropOverlays(IGraphics& g) {
  UiState& ui = Of(g);
  ui.menu.levels.clear();
  ui.menu.owner = nullptr;
  ui.menu.scroll_dir = 0;
  ui.entry = EntryState();
  ui.tooltip = TooltipState();
  ui.message = MessageState();
  ui.captured = nullptr;
  ui.captured_edit_param = -1;
  ui.hovered = nullptr;
  ui.ignore_release = false;
  ui.resize_in_progress = false;
  ui.overlay_dirty = IRECT();
}

// Reports only the topmost overlay, in the order message, text entry, menu, tool tip.
EOverlay IGraphics::OpenOverlay() const {
  const UiState& ui = *ui_;
  if (ui.message.open) return EOverlay::Message;
  if (ui.entry.open) return EOverlay::TextEntry;
  if (!ui.menu.levels.empty()) return EOverlay::Menu;
  if (ui.tooltip.shown) return EOverlay::Tooltip;
  return EOverlay::None;
}

// ------------------------------------------------------------- text entry

void IGraphics::PromptForParameterValue(IControl* control, const IRECT& r, int valIdx) {
  UiState& ui = *ui_;
  // Without a control or a parameter for valIdx, nothing opens and no other overlay is disturbed.
  if (!control) return;
  const IParam* param = control->ParameterOf(valIdx);
  if (!param) return;
  // Any open menu, entry or tool tip is closed first, so at most one entry exists at a time.
  if (!ui.menu.levels.empty()) UiState::DismissOpenMenu(*this);
  if (ui.entry.open) UiState::CancelEntry(*this);
  UiState::HideTooltip(*this);
  char text[128];
  // The parameter's current value is formatted into a 128-byte buffer and then cut to
  // kEntryMaxBytes.
  param->FormatValue(param->CurrentValue(), text, static_cast<int>(sizeof(text)));
  EntryState& e = ui.entry;
  e.open = true;
  e.control = control;
  e.val_idx = valIdx;
  e.rect = r;
  e.style = control->Text();
  // When the control's text style names no font, the menu font is borrowed so the entry can be
  // measured and drawn.
  if (!e.style.fontID[0]) std::memcpy(e.style.fontID, ui.menu_style.fontID, sizeof(e.style.fontID));
  e.text = text;
  if (e.text.size() > kEntryMaxBytes) e.text.resize(kEntryMaxBytes);
  e.caret = e.text.size();
  e.all_selected = true;  // typing replaces the value
  // Without a label, EntryPanel is just r, so marking r covers the whole panel.
  UiState::MarkOverlay(*this, r);
}

bool IGraphics::TextEntryShowing() const { return ui_->entry.open; }
const char* IGraphics::TextEntryText() const { return ui_->entry.open ? ui_->entry.text.c_str() : ""; }

// The panel is marked before the reset because afterwards EntryPanel would return the empty
// default rect and the old area would never be repainted.
void UiState::CancelEntry(IGraphics& g) {
  UiState& ui = Of(g);
  if (!ui.entry.open) return;
  MarkOverlay(g, EntryPanel(ui.entry));
  ui.entry = EntryState();
}

// Opens a labelled free-text prompt with no control. Its result reaches onText only through
// CommitEntry; cancelling drops the callback. Nothing is preselected, so typing appends to the
// given text.
void UiState::PromptForText(IGraphics& g, const IRECT& r, const char* label, const char* text,
                            std::function<void(const std::string&)> onText) {
  UiState& ui = Of(g);
  if (!ui.menu.levels.empty()) DismissOpenMenu(g);
  if (ui.entry.open) CancelEntry(g);
  HideTooltip(g);
  EntryState& e = ui.entry;
  e.open = true;
  e.rect = r;
  e.style = OverlayStyle(g, 14.f);
  e.style.align = EAlign::Near;
  e.style.valign = EVAlign::Middle;
  e.text = text ? text : "";
  if (e.text.size() > kEntryMaxBytes) e.text.resize(kEntryMaxBytes);
  e.caret = e.text.size();
  e.all_selected = false;
  e.label = label ? label : "";
  e.on_text = std::move(onText);
  MarkOverlay(g, EntryPanel(e));
}

// With a label, the panel grows 8 points left, right and below and 28 above for the label: rect
// (100,100,200,120) gives (92,72,208,128).
IRECT UiState::EntryPanel(const EntryState& e) {
  if (e.label.empty()) return e.rect;
  return IRECT(e.rect.L - 8.f, e.rect.T - 28.f, e.rect.R + 8.f, e.rect.B + 8.f);
}

// The text and callback are copied out before CancelEntry resets the state. The callback runs
// after the entry has closed, so it may open a new prompt.
void UiState::CommitEntry(IGraphics& g) {
  UiState& ui = Of(g);
  if (!ui.entry.open) return;
  if (!ui.entry.control) {  // a free text prompt
    auto onText = std::move(ui.entry.on_text);
    const std::string text = ui.entry.text;
    CancelEntry(g);
    if (onText) onText(text);
    return;
  }
  IControl* c = ui.entry.control;
  const int valIdx = ui.entry.val_idx;
  const std::string text = ui.entry.text;
  CancelEntry(g);  // closes it either way
  const IParam* param = c->ParameterOf(valIdx);
  double v = 0.0;
  // Unparsable or non-finite input, or a parameter that is gone, is dropped silently; the entry
  // has already closed.
  if (!param || !param->StringToValue(text.c_str(), &v) || !std::isfinite(v)) return;
  // The value is constrained to the parameter's range before it is normalized.
  const double norm = param->ToNormalized(param->Constrain(v));
  const int paramIdx = c->ParamIdx(valIdx);
  // BeginEdit and EndEdit bracket the single change, so it arrives as one edit gesture.
  BeginEdit(g, paramIdx);
  c->ApplyUserValue(norm, valIdx);
  EndEdit(g, paramIdx);
}

// Returns true when the entry used the key; false hands it back to the host.
bool UiState::EntryKey(IGraphics& g, int keysym, const char* utf8) {
  EntryState& e = Of(g).entry;
  char ch = 0;
  // Only a single printable ASCII byte counts as a character, taken from utf8 or, when utf8 is
  // empty, from keysym. Typed text therefore adds one byte per character.
  if (utf8 && utf8[0] && !utf8[1] && utf8[0] >= 0x20 && utf8[0] <= 0x7e) ch = utf8[0];
  else if ((!utf8 || !utf8[0]) && keysym >= 0x20 && keysym <= 0x7e) ch = static_cast<char>(keysym);

  if (keysym == keys::kReturn || keysym == keys::kKPEnter) {
    CommitEntry(g);
    return true;
  }
  if (keysym == keys::kEscape) {
    CancelEntry(g);
    return true;
  }
  if (ch) {
    // The first character typed replaces a preselected value.
    if (e.all_selected) {
      e.text.clear();
      e.caret = 0;
      e.all_selected = false;
    }
    // At the cap, further characters are ignored, yet the key still counts as used.
    if (e.text.size() < kEntryMaxBytes) {
      e.text.insert(e.caret, 1, ch);
      ++e.caret;
    }
  } else if (keysym == keys::kBackSpace || keysym == keys::kDelete) {
    // With everything selected, Backspace or Delete clears the whole text.
    if (e.all_selected) {
      e.text.clear();
      e.caret = 0;
      e.all_selected = false;
    } else if (keysym == keys::kBackSpace && e.caret > 0) {
      const size_t from = PrevCodepoint(e.text, e.caret);
      e.text.erase(from, e.caret - from);
      e.caret = from;
    } else if (keysym == keys::kDelete && e.caret < e.text.size()) {
      e.text.erase(e.caret, NextCodepoint(e.text, e.caret) - e.caret);
    }
  } else if (keysym == keys::kLeft) {
    // With everything selected, Left collapses the selection to the start and Right to the end;
    // otherwise each moves by one codepoint.
    e.caret = e.all_selected ? 0 : PrevCodepoint(e.text, e.caret);
    e.all_selected = false;
  } else if (keysym == keys::kRight) {
    e.caret = e.all_selected ? e.text.size() : NextCodepoint(e.text, e.caret);
    e.all_selected = false;
  } else if (keysym == keys::kHome) {
    e.caret = 0;
    e.all_selected = false;
  } else if (keysym == keys::kEnd) {
    e.caret = e.text.size();
    e.all_selected = false;
  } else {
    return false;  // the host's
  }
  // Every key the entry uses repaints the panel, label included.
  MarkOverlay(g, EntryPanel(e));
  return true;
}

// The press position is ignored. Any press drops the selection and puts the caret at the end.
void UiState::EntryPress(IGraphics& g, float x, float y) {
  (void)x; (void)y;
  EntryState& e = Of(g).entry;
  e.all_selected = false;
  e.caret = e.text.size();
  MarkOverlay(g, e.rect);
}

void UiState::DrawEntry(IGraphics& g) {
  const EntryState& e = Of(g).entry;
  // Skipped when the panel lies outside the region being redrawn.
  if (!e.open || !EntryPanel(e).Intersects(Of(g).draw_region)) return;
  if (!e.label.empty()) {
    const IRECT panel = EntryPanel(e);
    g.FillArea(kOverlayPanel, panel);
    StrokeRect(g, kOverlayLine, panel);
    IText label = OverlayStyle(g, 13.f);
    label.align = EAlign::Near;
    label.valign = EVAlign::Middle;
    // The label sits in the band from 4 points below the panel top to 4 points above the entry.
    g.RenderText(label, e.label.c_str(), IRECT(e.rect.L, panel.T + 4.f, e.rect.R, e.rect.T - 4.f));
  }
  IText style = e.style;
  // Text and caret use the entry foreground colour, since the caret stroke below reads
  // style.fgColor.
  style.fgColor = style.textEntryFGColor;
  g.FillArea(style.textEntryBGColor, e.rect);
  const float w = MeasureText(g, style, e.text.c_str());
  // Near text keeps clear of the frame; centred text (value boxes) keeps its place.
  const float pad = style.align == EAlign::Center ? 2.f : 5.f;
  float x0 = e.rect.L + pad;
  IRECT textRect(e.rect.L + pad, e.rect.T, e.rect.R - pad, e.rect.B);
  // x0 follows RenderText's alignment so the highlight and caret line up with the text. For L=100,
  // R=200, centred, w=40: pad is 2, textRect spans 102 to 198, its middle is 150, and x0 is 130.
  if (style.align == EAlign::Center) x0 = textRect.MW() - 0.5f * w;
  else if (style.align == EAlign::Far) x0 = textRect.R - w;
  if (e.all_selected && w > 0.f)
    g.FillArea(kSelection, IRECT(x0, e.rect.T + 2.f, x0 + w, e.rect.B - 2.f));
  if (!e.text.empty()) g.RenderText(style, e.text.c_str(), textRect);
  if (!e.all_selected) {
    // The caret's x is the measured width of the bytes before the caret.
    const float cx = x0 + MeasureText(g, style, e.text.substr(0, e.caret).c_str());
    g.StrokeLine(style.fgColor, cx, e.rect.T + 3.f, cx, e.rect.B - 3.f);
  }
  StrokeRect(g, kOverlayAccent, e.rect);
}

// ---------------------------------------------------------------- tool tip

bool IGraphics::TooltipShowing() const { return ui_->tooltip.shown; }
const char* IGraphics::ShownTooltipText() const { return ui_->tooltip.shown ? ui_->tooltip.text.c_str() : ""; }

// Marking the rect lets the next redraw erase the tip.
void UiState::HideTooltip(IGraphics& g) {
  TooltipState& t = Of(g).tooltip;
  if (!t.shown) return;
  t.shown = false;
  MarkOverlay(g, t.rect);
}

void UiState::TooltipIdle(IGraphics& g, int64_t now) {
  UiState& ui = Of(g);
  TooltipState& t = ui.tooltip;
  // A tip needs the tips enabled, an armed rest, the pointer in the window, no capture and no
  // other overlay open.
  if (!ui.tooltips_enabled || t.shown || !t.armed || !ui.pointer_in_window || ui.captured) return;
  if (ui.message.open || ui.entry.open || !ui.menu.levels.empty()) return;
  if (now - ui.last_motion_ms < kTooltipDelayMs) return;
  // Disarmed before the hit tests, so a rest over nothing, over the grip or over a control without
  // a tip also uses up the rest.
  t.armed = false;  // one per rest
  const float s = g.CurrentDrawScale();
  // The stored pointer position is divided by the draw scale into the units controls are
  // hit-tested in.
  const float x = ui.last_px / s, y = ui.last_py / s;
  if (HitGrip(g, x, y)) return;
  const int index = HitControl(g, x, y);
  if (index < 0) return;
  const char* text = ui.controls[static_cast<size_t>(index)]->TooltipText();
  if (!text || !*text) return;
  const IText style = OverlayStyle(g, 12.f);
  const float w = std::ceil(MeasureText(g, style, text)) + 10.f;
  const float h = 20.f;
  const IRECT area = EditorArea(g);
  // The tip starts 10 right of and 18 below the pointer. It shifts left when it would cross the
  // right edge and flips above the pointer when it would cross the bottom, then is clamped to the
  // top-left. With R=400, x=380 and w=60, left goes from 390 to 340.
  float left = x + 10.f, top = y + 18.f;
  if (left + w > area.R) left = area.R - w;
  if (top + h > area.B) top = y - h - 4.f;
  left = std::max(area.L, left);
  top = std::max(area.T, top);
  t.text = text;
  t.rect = IRECT(left, top, left + w, top + h);
  t.shown = true;
  MarkOverlay(g, t.rect);
}

void UiState::DrawTooltip(IGraphics& g) {
  const TooltipState& t = Of(g).tooltip;
  if (!t.shown || !t.rect.Intersects(Of(g).draw_region)) return;
  g.FillArea(kTipPanel, t.rect);
  StrokeRect(g, kOverlayLine, t.rect);
  IText style = OverlayStyle(g, 12.f);
  style.align = EAlign::Center;
  style.valign = EVAlign::Middle;
  g.RenderText(style, t.text.c_str(), t.rect);
}

// ----------------------------------------------------------------- message

namespace {
// Message layout in points: padding, height of a body line and height of the caption row.
constexpr float kMsgPad = 16.f;
constexpr float kMsgLine = 18.f;
constexpr float kMsgCaption = 24.f;

// Lines of text wrapped at spaces to maxW (a word wider than that stands alone).
std::vector<std::string> WrapLines(IGraphics& g, const IText& style, const std::string& text, float maxW) {
  std::vector<std::string> out;
  size_t start = 0;
  // Splits at '\n'. The <= test makes empty text, or a trailing newline, add one empty line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    const std::string para = text.substr(start, nl - start);
    std::string line;
    size_t pos = 0;
    // Words are split at single spaces, so doubled spaces give empty words that keep the spacing.
    while (pos <= para.size()) {
      size_t sp = para.find(' ', pos);
      if (sp == std::string::npos) sp = para.size();
      const std::string word = para.substr(pos, sp - pos);
      const std::string tryLine = line.empty() ? word : line + " " + word;
      // A line breaks only when it already holds a word, so a word wider than maxW stands alone
      // and overflows.
      if (!line.empty() && UiState::MeasureText(g, style, tryLine.c_str()) > maxW) {
        out.push_back(line);
        line = word;
      } else {
        line = tryLine;
      }
      pos = sp + 1;
    }
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}
}  // namespace

// Reports the message to the sink first, then closes any message, menu, entry, capture, tool tip
// and hover. It returns 0 at once; the choice arrives later as done(0) when OK is pressed.
int IGraphics::ShowMessageDialog(const char* text, const char* caption, EMsgBoxType buttons,
                                 IMsgBoxCompletionHandlerFunc done) {
  (void)buttons;  // OK only
  UiState& ui = *ui_;
  if (ui.message_sink) ui.message_sink->OnMessage(text ? text : "", caption ? caption : "");
  // Replacing an open message runs that message's done handler first.
  if (ui.message.open) UiState::CloseMessage(*this);
  if (!ui.menu.levels.empty()) UiState::DismissOpenMenu(*this);
  if (ui.entry.open) UiState::CancelEntry(*this);
  EndMouseCapture();
  UiState::HideTooltip(*this);
  UiState::ClearHover(*this);

  MessageState& m = ui.message;
  m.open = true;
  m.text = text ? text : "";
  m.caption = caption ? caption : "";
  m.done = std::move(done);
  const IRECT area = EditorArea(*this);
  const IText style = UiState::OverlayStyle(*this, 13.f);
  // Body text wraps at the editor width minus 40 and both pads, at least 120 and at most 420
  // points.
  const float maxTextW = std::max(120.f, area.W() - 40.f - 2.f * kMsgPad);
  m.lines = WrapLines(*this, style, m.text, std::min(maxTextW, 420.f));
  // The caption is measured at its own 14-point size, so the panel is wide enough for it.
  float textW = UiState::MeasureText(*this, UiState::OverlayStyle(*this, 14.f), m.caption.c_str());
  for (const std::string& line : m.lines) textW = std::max(textW, UiState::MeasureText(*this, style, line.c_str()));
  // Width is the widest line plus both pads, at least 240 and at most the editor width minus 20: a
  // widest line of 300 gives 332.
  const float w = std::min(area.W() - 20.f, std::max(240.f, std::ceil(textW) + 2.f * kMsgPad));
  // Height is padding, caption row, 18 per line, a 12 gap, the 26-point button and padding: a
  // caption with two lines gives 130.
  const float h = std::min(area.H() - 20.f, kMsgPad + (m.caption.empty() ? 0.f : kMsgCaption) +
                                                  kMsgLine * static_cast<float>(m.lines.size()) + 12.f + 26.f + kMsgPad);
  // Centred in the editor, rounded to whole points.
  const float left = std::round(area.MW() - 0.5f * w), top = std::round(area.MH() - 0.5f * h);
  m.panel = IRECT(left, top, left + w, top + h);
  // The OK button is 72 by 26, centred, kMsgPad above the panel bottom.
  m.ok = IRECT(m.panel.MW() - 36.f, m.panel.B - kMsgPad - 26.f, m.panel.MW() + 36.f, m.panel.B - kMsgPad);
  UiState::MarkOverlay(*this, area);  // the shade covers the editor
  return 0;
}

bool IGraphics::MessageShowing() const { return ui_->message.open; }
const char* IGraphics::MessageText() const { return ui_->message.open ? ui_->message.text.c_str() : ""; }
void IGraphics::SetMessageSink(IMessageSink* sink) { ui_->message_sink = sink; }

// Presses outside OK do nothing, which keeps the message modal.
void UiState::MessagePress(IGraphics& g, float x, float y) {
  if (Of(g).message.ok.Contains(x, y)) CloseMessage(g);
}

// done is moved out and the state reset before it is called, so the handler can show another
// message.
void UiState::CloseMessage(IGraphics& g) {
  UiState& ui = Of(g);
  if (!ui.message.open) return;
  IMsgBoxCompletionHandlerFunc done = std::move(ui.message.done);
  ui.message = MessageState();
  MarkOverlay(g, EditorArea(g));
  if (done) done(0);
}

void UiState::DrawMessage(IGraphics& g) {
  const MessageState& m = Of(g).message;
  // Unlike the other overlays, this draws whatever the region, because the shade covers the whole
  // editor.
  if (!m.open) return;
  g.FillArea(kShade, EditorArea(g));
  g.FillArea(kOverlayPanel, m.panel);
  StrokeRect(g, kOverlayLine, m.panel);
  float y = m.panel.T + kMsgPad;
  const IRECT inner(m.panel.L + kMsgPad, y, m.panel.R - kMsgPad, m.panel.B - kMsgPad);
  if (!m.caption.empty()) {
    IText cap = OverlayStyle(g, 14.f);
    cap.align = EAlign::Near;
    cap.valign = EVAlign::Middle;
    g.RenderText(cap, m.caption.c_str(), IRECT(inner.L, y, inner.R, y + kMsgCaption));
    y += kMsgCaption;
  }
  IText body = OverlayStyle(g, 13.f);
  body.align = EAlign::Near;
  body.valign = EVAlign::Middle;
  for (const std::string& line : m.lines) {
    // Empty lines are not rendered but still advance y, which keeps blank lines between
    // paragraphs.
    if (!line.empty()) g.RenderText(body, line.c_str(), IRECT(inner.L, y, inner.R, y + kMsgLine));
    y += kMsgLine;
  }
  g.FillArea(kButton, m.ok);
  StrokeRect(g, kOverlayLine, m.ok);
  IText ok = OverlayStyle(g, 13.f);
  ok.align = EAlign::Center;
  ok.valign = EVAlign::Middle;
  g.RenderText(ok, "OK", m.ok);
}

}  // namespace igraphics
}  // namespace iplug
