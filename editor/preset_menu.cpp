/*
 * A preset bar: one rectangle holding a name box and previous and next buttons. A press on the
 * name asks the plugin to rescan the preset files, then opens a popup with load, reset, save and
 * save-as-default entries, plus Factory and User lists when they are non-empty. The buttons step
 * through the factory list, and factory_index is shared with the Factory list so that stepping
 * continues from the last choice. A preset is applied by copying its record into slot 0 and
 * loading that slot. Paint shows the active slot's name, shortened by code points and shrunk to
 * fit its box.
 */
#include "editor/preset_menu.h"

#include <vector>

#include "platform/igraphics/igraphics.h"
#include "plugin/kolvane2.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::EFileAction;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {

// True for bytes of the form 10xxxxxx, which only continue a UTF-8 sequence.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits s into its code points; a byte that does not start a well-formed
// sequence stands alone.
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    // The lead byte gives the length: C2..DF means two bytes, E0..EF three and F0..F4 four; any
    // other byte counts as one.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    if (len > 1) {
      bool whole = i + len <= s.size();
      for (size_t k = 1; whole && k < len; ++k)
        whole = IsContinuation(static_cast<unsigned char>(s[i + k]));
      // A sequence cut off by the end of the string, or by a byte that is not a continuation,
      // falls back to its lead byte alone, so C3 followed by 'x' yields two entries.
      if (!whole) len = 1;
    }
    out.emplace_back(s, i, len);
    i += len;
  }
  return out;
}

// Eighteen wide characters of the bold name face run past the name box (and
// onto the buttons beside it): a name wider than the box, less a margin, is
// drawn smaller until it fits, but never below kMinNameSize.
constexpr float kNameMargin = 4.f;
constexpr float kMinNameSize = 9.f;

void FitTextSize(IGraphics& g, IText& style, const char* text, const IRECT& box) {
  IRECT extent;
  g.TextExtent(style, text, extent);
  const float room = box.W() - 2.f * kNameMargin;
  // Nothing changes when the text already fits or the box is no wider than the two margins; the
  // negated comparisons also return on NaN.
  if (!(extent.W() > room) || !(room > 0.f)) return;
  // Scales the size by room over width: size 14, width 200 and room 150 give 10.5. A result under
  // 9 is raised to 9.
  float size = style.size * room / extent.W();
  style.size = size < kMinNameSize ? kMinNameSize : size;
}

}  // namespace

IBPresetMenuQZ::IBPresetMenuQZ(Kolvane2* plugin_, const IRECT& bounds, const IRECT& nameRect,
                               const IRECT& textRect, float prevX, float prevY, const IText& style,
                               const BitmapStrip& prevBitmap, float nextX, float nextY,
                               const BitmapStrip& nextBitmap, int cmdLoad, int cmdSave,
                               int cmdSaveDefault, int cmdScan, PresetLists* presets_,
                               const char* folder_, const char* extension_, int nameChars)
    : IControl(bounds, -1, nullptr),
      folder(folder_ ? folder_ : ""),
      extension(extension_ ? extension_ : ""),
      cmd_save(cmdSave),
      cmd_save_default(cmdSaveDefault),
      cmd_load(cmdLoad),
      cmd_scan(cmdScan),
      plugin(plugin_),
      presets(presets_),
      name_chars(nameChars),
      name_rect(nameRect),
      text_rect(textRect),
      prev_rect(FrameRectAt(prevX, prevY, prevBitmap)),
      next_rect(FrameRectAt(nextX, nextY, nextBitmap)),
      prev_bitmap(prevBitmap),
      next_bitmap(nextBitmap) {
  SetDoubleClickAsClick(true);  // a double click on a button steps twice
  SetText(style);
}

void IBPresetMenuQZ::Send(int cmd) {
  if (cmd >= 0 && plugin) plugin->HandleParamOrCommand(cmd, iplug::kSourceEditor, -1);
}

void IBPresetMenuQZ::ApplyWithKeyRestriction(const iplug::PresetSlot* record) {
  // The flag is raised only while the record is copied into slot 0, loaded and reported to the
  // host. It is cleared afterwards, so other loads restore every parameter.
  if (!plugin || !presets || !record) return;
  // Only here, on the UI thread: the restore that follows sees the flag.
  presets->restrict_to_keys = true;
  plugin->CopyPresetToSlot(record, 0);
  plugin->LoadPresetSlot(0);
  plugin->NotifyHostDisplayChanged();
  presets->restrict_to_keys = false;
}

void IBPresetMenuQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)mod;
  if (name_rect.Contains(x, y)) {
    Send(cmd_scan);  // the menu lists the preset files present now
    MarkDirty(true, -1);
    BuildPresetMenu();
    MarkDirty(true, -1);
    return;
  }
  const int factory_count = presets ? presets->factory.GetSize() : 0;
  if (prev_rect.Contains(x, y)) {
    // At the first factory preset the previous button loads nothing but still shows as pressed.
    if (factory_index <= 0) {
      factory_index = 0;
    } else {
      --factory_index;
      ApplyWithKeyRestriction(presets->factory.Get(factory_index));
    }
    prev_pressed = true;
    MarkDirty(true, -1);
    return;
  }
  if (next_rect.Contains(x, y)) {
    ++factory_index;
    // Past the end the index stays on the last preset and nothing loads. With 5 factory presets,
    // next at index 4 goes to 5 and is put back to 4; with none it stays at 0.
    if (factory_index >= factory_count) {
      factory_index = factory_count > 0 ? factory_count - 1 : 0;  // no wrap-around
    } else {
      ApplyWithKeyRestriction(presets->factory.Get(factory_index));
    }
    next_pressed = true;
    MarkDirty(true, -1);
  }
}

void IBPresetMenuQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // Release clears both pressed states wherever it happens.
  prev_pressed = false;
  next_pressed = false;
  MarkDirty(true, -1);
}

void IBPresetMenuQZ::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  hover = true;
  MarkDirty(false, -1);
}

void IBPresetMenuQZ::OnHoverEnd() {
  hover = false;
  MarkDirty(false, -1);
}

void IBPresetMenuQZ::OnBoundsChanged() { MarkDirty(false, -1); }

void IBPresetMenuQZ::OnScaleChanged() {
  IGraphics* g = Graphics();
  if (!g) return;
  // Both button bitmaps are refetched for the new scale; without a graphics context they are kept.
  prev_bitmap = g->RefetchBitmap(prev_bitmap);
  next_bitmap = g->RefetchBitmap(next_bitmap);
}

void IBPresetMenuQZ::BuildPresetMenu() {
  menu.RemoveAllItems();
  factory_menu = nullptr;
  user_menu = nullptr;
  item_save = item_load = item_reset = item_save_default = -1;

  menu.AppendItem(">> Preset menu <<");
  menu.AppendItem("", -1, IPopupMenu::Item::kSeparator);
  // Each position is read before the append that creates it: header 0, separator 1, load 2, reset
  // 3, separator 4, save 5, save as default 6.
  item_load = menu.NItems();
  menu.AppendItem("Load preset ...");
  item_reset = menu.NItems();
  menu.AppendItem("Reset to default");
  menu.AppendItem("", -1, IPopupMenu::Item::kSeparator);
  item_save = menu.NItems();
  menu.AppendItem("Save preset ...");
  item_save_default = menu.NItems();
  menu.AppendItem("Save as default");

  auto add_list = [this](const char* title, const WDL_PtrList<iplug::PresetSlot>& list) -> IPopupMenu* {
    // An empty list gets no separator and no submenu, and its pointer stays null so OnMenuChoice
    // never matches it.
    if (list.GetSize() < 1) return nullptr;
    auto* sub = new IPopupMenu("");
    for (int i = 0; i < list.GetSize(); ++i) {
      const iplug::PresetSlot* record = list.Get(i);
      sub->AppendItem(record ? record->Name() : "");
    }
    menu.AppendItem("", -1, IPopupMenu::Item::kSeparator);
    menu.AppendSubmenu(title, sub);  // the item owns it now
    return sub;
  };
  if (presets) {
    factory_menu = add_list("Factory", presets->factory);
    user_menu = add_list("User", presets->user);
  }

  if (IGraphics* g = Graphics()) g->ShowMenuAtControl(this, menu, Bounds(), 0);
}

void IBPresetMenuQZ::OnMenuChoice(IPopupMenu* chosen, int slot) {
  (void)slot;
  if (!chosen) return;  // dismissed: not even a redraw
  IGraphics* g = Graphics();
  if (chosen == &menu) {
    const int item = menu.SelectedItemIndex();
    if (item < 0) {
      // nothing chosen
    } else if (item == item_load) {
      // The path is cleared first so that a cancelled dialog leaves it empty for the handler.
      path.Clear();
      if (g) g->AskForFile(path, folder, EFileAction::Open, extension.Get());
      Send(cmd_load);  // the handler ignores an empty path (a cancel)
    } else if (item == item_reset) {
      // No key restriction: the GUI parameters return to "Init" too.
      if (plugin && presets) {
        plugin->CopyPresetToSlot(&presets->init, 0);
        plugin->LoadPresetSlot(0);
        plugin->NotifyHostDisplayChanged();
      }
    } else if (item == item_save) {
      path.Clear();
      if (g) g->AskForFile(path, folder, EFileAction::Save, extension.Get());
      Send(cmd_save);
    } else if (item == item_save_default) {
      Send(cmd_save_default);
    }
  } else if (chosen == factory_menu && presets) {
    const int i = chosen->SelectedItemIndex();
    if (i >= 0 && i < presets->factory.GetSize()) {
      factory_index = i;  // the buttons go on from here
      ApplyWithKeyRestriction(presets->factory.Get(i));
    }
  } else if (chosen == user_menu && presets) {
    const int i = chosen->SelectedItemIndex();
    if (i >= 0 && i < presets->user.GetSize()) {
      // Choosing a user preset puts the factory stepping back at 0.
      factory_index = 0;
      ApplyWithKeyRestriction(presets->user.Get(i));  // the record of the last scan
    }
  }
  MarkDirty(true, -1);
}

void IBPresetMenuQZ::Paint(IGraphics& g) {
  g.RenderBitmapFrame(prev_bitmap, prev_rect, prev_pressed ? 2 : 1, &Blend());
  g.RenderBitmapFrame(next_bitmap, next_rect, next_pressed ? 2 : 1, &Blend());

  WDL_String name;
  if (plugin) {
    const char* slot_name = plugin->PresetSlotName(plugin->ActivePresetSlotIndex());
    // The name is capped at 255 characters.
    name.SetFormatted(255, "%s", slot_name ? slot_name : "");
  }
  IText style = Text();
  if (hover) {
    style.fgColor.R = 255;
    style.fgColor.G = 255;
    style.fgColor.B = 255;
  }
  const std::string shown = ShortenName(name.Get(), name_chars);
  FitTextSize(g, style, shown.c_str(), text_rect);
  g.RenderText(style, shown.c_str(), text_rect, nullptr);

  // The tooltip carries the full name, not the shortened one.
  std::string tip = "Preset menu: ";
  tip += name.Get();
  SetTooltipText(tip.c_str());
}

std::string IBPresetMenuQZ::ShortenName(const std::string& s, int n) {
  // Limits under 7 and empty names come back unchanged, as do names of fewer than n code points.
  if (n < 7 || s.empty()) return s;
  const std::vector<std::string> chars = CodePoints(s);
  const int length = static_cast<int>(chars.size());
  if (length < n) return s;

  const int h = n / 2;
  std::vector<std::string> kept(chars.begin(), chars.begin() + h);
  kept.insert(kept.end(), chars.end() - (n - h), chars.end());
  // With n = 10 and a name of 20 code points, h is 5 and the first 5 and last 5 are kept. Places 3
  // to 7 of those ten then become " ... ", leaving 3 leading and 2 trailing characters. Since n is
  // at least 7, h - 2 never falls below 0.
  if (h + 3 < n) {
    static const char* const kDots[5] = {" ", ".", ".", ".", " "};
    for (int k = 0; k < 5; ++k) kept[static_cast<size_t>(h - 2 + k)] = kDots[k];
  }
  std::string out;
  for (const std::string& c : kept) out += c;
  return out;
}
