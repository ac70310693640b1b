#pragma once
// The plug-in menu button: about box, manual, change log, version check,
// data folder, tool tips on or off, and the GUI scale (reset, minimum, or one
// of the fixed scales of the extra parameters). UI thread only, while the
// editor is open.

#include <vector>

#include "platform/igraphics/icontrols.h"
#include "platform/iplug/wdl_ptrlist.h"
#include "platform/iplug/wdl_string.h"

class Kolvane2;
namespace iplug {
class IParam;
}

class IBInfoMenuQZ : public iplug::igraphics::IControl, public iplug::igraphics::IBitmapBase {
 public:
  // Bounds: one frame of the bitmap at (x, y). The extra parameters are
  // copied (the pointers; the instance owns them); extra parameter k has the
  // id firstExtraId + k.
  IBInfoMenuQZ(Kolvane2* plugin, float x, float y, const iplug::igraphics::BitmapStrip& bitmap,
               int aboutCmd, int updateCmd, const char* folder, const char* changelogUrl,
               int tooltipsParam, int resetScaleCmd, int minScaleCmd,
               const WDL_PtrList<iplug::IParam>& extraParams, int firstExtraId);
  ~IBInfoMenuQZ() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverStart(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverEnd() override;
  void OnMenuChoice(iplug::igraphics::IPopupMenu* chosen, int slot) override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;

  // Fills the menu and shows it at the button.
  void BuildPluginMenu();
  // Sets host parameter p to v (its own units) as if the editor had: the
  // bound controls, the host and the handler all hear of it. Nothing when the
  // value is already v.
  void SetParamFromMenu(int p, double v);

  WDL_String changelog_url;
  WDL_String folder;  // the data folder; empty: the manual and the folder stay shut
  Kolvane2* plugin;
  iplug::igraphics::IPopupMenu menu;
  int cmd_about, cmd_update, tooltips_param, cmd_reset_scale, cmd_min_scale;
  int item_about = -1, item_update = -1, item_manual = -1, item_changelog = -1,
      item_data_folder = -1, item_tooltips = -1, item_reset_scale = -1, item_min_scale = -1;
  std::vector<iplug::IParam*> extra_params;
  int first_extra_id;
  std::vector<iplug::igraphics::IPopupMenu*> extra_menus;  // owned by their items in menu
  std::vector<int> extra_ids;
  bool hover = false;

 private:
  void Send(int cmd);
  bool TooltipsOn() const;
};
