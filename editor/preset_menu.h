#pragma once
// The preset control: a name box showing the preset in force, with
// "previous" and "next" buttons that step through the factory presets. A
// press on the name box opens the preset menu: load or save a preset file,
// reset to the "Init" record, save the default preset, or pick any factory or
// user preset. UI thread only, while the editor is open.

#include <string>

#include "platform/igraphics/icontrols.h"
#include "platform/iplug/wdl_string.h"
#include "plugin/editor_commands.h"

class Kolvane2;
struct PresetLists;

class IBPresetMenuQZ : public iplug::igraphics::IControl, public IPresetPathSource {
 public:
  IBPresetMenuQZ(Kolvane2* plugin, const iplug::igraphics::IRECT& bounds,
                 const iplug::igraphics::IRECT& nameRect, const iplug::igraphics::IRECT& textRect,
                 float prevX, float prevY, const iplug::igraphics::IText& style,
                 const iplug::igraphics::BitmapStrip& prevBitmap, float nextX, float nextY,
                 const iplug::igraphics::BitmapStrip& nextBitmap, int cmdLoad, int cmdSave,
                 int cmdSaveDefault, int cmdScan, PresetLists* presets, const char* folder,
                 const char* extension, int nameChars);
  ~IBPresetMenuQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverStart(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverEnd() override;
  void OnBoundsChanged() override;
  void OnMenuChoice(iplug::igraphics::IPopupMenu* chosen, int slot) override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;

  // Fills the menu (items, then the "Factory" and "User" submenus when their
  // lists hold records) and shows it.
  void BuildPresetMenu();
  // At most n characters of s (UTF-8 code points; an invalid byte counts as
  // one): a name of n or more loses its middle to " ... ". n < 7 keeps s.
  static std::string ShortenName(const std::string& s, int n);

  // The file chosen in the last open or save dialog (read by the handler).
  const WDL_String& ChosenPath() const override { return path; }

  WDL_String folder;     // start folder of the dialogs
  WDL_String path;       // emptied before each dialog: empty after a cancel
  WDL_String extension;  // file-type filter, "qzs"
  iplug::igraphics::IPopupMenu menu;
  iplug::igraphics::IPopupMenu* factory_menu = nullptr;  // owned by their items in menu
  iplug::igraphics::IPopupMenu* user_menu = nullptr;
  int cmd_save, cmd_save_default, cmd_load, cmd_scan;
  int item_save = -1, item_load = -1, item_reset = -1, item_save_default = -1;
  Kolvane2* plugin;
  PresetLists* presets;
  int name_chars;
  int factory_index = 0;  // the buttons' own position in the factory list
  bool prev_pressed = false, next_pressed = false;
  iplug::igraphics::IRECT name_rect, text_rect, prev_rect, next_rect;
  iplug::igraphics::BitmapStrip prev_bitmap, next_bitmap;
  bool hover = false;

 private:
  void Send(int cmd);
  // Copies the record into slot 0 and restores it, touching only the
  // parameters of the preset key table.
  void ApplyWithKeyRestriction(const iplug::PresetSlot* record);
};
