/*
 * A bitmap button that opens the plug-in popup menu and carries out the chosen entry. Each press
 * rebuilds the menu and records the position of every entry, and OnMenuChoice matches the selected
 * index against those positions. Commands go to the plugin handler through Send, links open
 * through the graphics context, and the tooltip entry flips its parameter through
 * SetParamFromMenu, which updates the parameter, the bound controls and the host. Each extra
 * parameter gets a submenu of its value texts; choosing entry i stores i in that parameter and
 * sends its id.
 */
#include "editor/plugin_menu.h"

#include "editor/manual_path.h"
#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"
#include "plugin/kolvane2.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

IBInfoMenuQZ::IBInfoMenuQZ(Kolvane2* plugin_, float x, float y, const BitmapStrip& bitmap,
                           int aboutCmd, int updateCmd, const char* folder_,
                           const char* changelogUrl, int tooltipsParam, int resetScaleCmd,
                           int minScaleCmd, const WDL_PtrList<iplug::IParam>& extraParams,
                           int firstExtraId)
    : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())), -1),
      IBitmapBase(bitmap),
      changelog_url(changelogUrl ? changelogUrl : ""),
      folder(folder_ ? folder_ : ""),
      plugin(plugin_),
      cmd_about(aboutCmd),
      cmd_update(updateCmd),
      tooltips_param(tooltipsParam),
      cmd_reset_scale(resetScaleCmd),
      cmd_min_scale(minScaleCmd),
      first_extra_id(firstExtraId) {
  AttachIControl(this);
  // Pointers are copied as given, nulls included; menu building skips the nulls.
  for (int k = 0; k < extraParams.GetSize(); ++k) extra_params.push_back(extraParams.Get(k));
}

void IBInfoMenuQZ::Send(int cmd) {
  if (cmd >= 0 && plugin) plugin->HandleParamOrCommand(cmd, iplug::kSourceEditor, -1);
}

bool IBInfoMenuQZ::TooltipsOn() const {
  const iplug::IParam* param = plugin ? plugin->ParameterAt(tooltips_param) : nullptr;
  // A null plugin or parameter reads as off; otherwise the value truncated to int must be exactly
  // 1.
  return param && static_cast<int>(param->CurrentValue()) == 1;
}

void IBInfoMenuQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  MarkDirty(false, -1);
  BuildPluginMenu();
}

void IBInfoMenuQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  MarkDirty(false, -1);
}

void IBInfoMenuQZ::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  hover = true;
  MarkDirty(false, -1);
}

void IBInfoMenuQZ::OnHoverEnd() {
  hover = false;
  MarkDirty(false, -1);
}

// Frame 2 while the pointer is over the button, frame 1 otherwise.
void IBInfoMenuQZ::Paint(IGraphics& g) { g.RenderBitmapFrame(mBitmap, Bounds(), hover ? 2 : 1, &Blend()); }

void IBInfoMenuQZ::OnScaleChanged() {
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
}

void IBInfoMenuQZ::BuildPluginMenu() {
  menu.RemoveAllItems();
  extra_menus.clear();
  extra_ids.clear();
  // Reset so that an entry not appended this time can never match a selected index.
  item_about = item_update = item_manual = item_changelog = item_data_folder = item_tooltips =
      item_reset_scale = item_min_scale = -1;

  auto item = [this](const char* text, int flags = IPopupMenu::Item::kNoFlags) {
    // The position is read before appending, so it is the index the new entry gets. Because the
    // header and separators are counted, About lands at 2, the manual at 4, Tooltips at 10 and Set
    // min GUI scale at 13.
    const int position = menu.NItems();
    menu.AppendItem(text, -1, flags);
    return position;
  };
  auto separator = [this]() { menu.AppendItem("", -1, IPopupMenu::Item::kSeparator); };

  item(">> Plugin menu <<");
  separator();
  item_about = item("About ...");
  separator();
  item_manual = item("Open manual ...");
  item_changelog = item("Changelog ...");
  item_update = item("Check for update ...");
  separator();
  item_data_folder = item("Open data folder ...");
  separator();
  // The check mark reflects the tooltip parameter at the moment the menu opens.
  item_tooltips = item("Tooltips", TooltipsOn() ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
  separator();
  item_reset_scale = item("Reset GUI scale");
  item_min_scale = item("Set min GUI scale");

  if (!extra_params.empty()) separator();
  for (size_t k = 0; k < extra_params.size(); ++k) {
    const iplug::IParam* param = extra_params[k];
    if (!param) continue;
    // Every value text of the parameter; the one in force is not marked.
    auto* sub = new IPopupMenu("");
    for (int i = 0; i < param->ValueTextCount(); ++i) sub->AppendItem(param->ValueTextFor(i));
    menu.AppendSubmenu(param->NameText(), sub);  // the item owns it now
    extra_menus.push_back(sub);
    // Ids follow k, not the number of submenus made: with firstExtraId 100 and a null at k = 1,
    // the two submenus send 100 and 102.
    extra_ids.push_back(first_extra_id + static_cast<int>(k));
  }

  // The choice comes back through OnMenuChoice.
  if (IGraphics* g = Graphics()) g->ShowMenuAtControl(this, menu, Bounds(), 0);
}

void IBInfoMenuQZ::OnMenuChoice(IPopupMenu* chosen, int slot) {
  (void)slot;
  MarkDirty(true, -1);  // the button redraws whatever happened
  // A null menu means the menu was dismissed.
  if (!chosen) return;
  IGraphics* g = Graphics();

  if (chosen == &menu) {
    const int item = menu.SelectedItemIndex();
    if (item < 0) return;
    if (item == item_about) {
      Send(cmd_about);
    } else if (item == item_update) {
      Send(cmd_update);
    } else if (item == item_manual) {
      // The manual path comes from the build's format, not from folder, but both file entries need
      // folder to be set.
      if (g && !folder.Empty()) g->OpenLink(ManualPath().Get());
    } else if (item == item_changelog) {
      if (g) g->OpenLink(changelog_url.Get());
    } else if (item == item_data_folder) {
      if (g && !folder.Empty()) {
        WDL_String target;
        // Copies at most 4096 characters of the folder.
        target.SetFormatted(4096, "%s", folder.Get());
        g->OpenLink(target.Get());
      }
    } else if (item == item_tooltips) {
      SetParamFromMenu(tooltips_param, TooltipsOn() ? 0.0 : 1.0);
    } else if (item == item_reset_scale) {
      Send(cmd_reset_scale);
    } else if (item == item_min_scale) {
      Send(cmd_min_scale);
    }
    return;
  }

  for (size_t k = 0; k < extra_menus.size(); ++k) {
    if (chosen != extra_menus[k]) continue;
    const int i = chosen->SelectedItemIndex();
    // Recovers k from the stored id and checks it against the bounds before indexing.
    const int index = extra_ids[k] - first_extra_id;
    iplug::IParam* param =
        index >= 0 && index < static_cast<int>(extra_params.size()) ? extra_params[static_cast<size_t>(index)]
                                                                    : nullptr;
    if (!param || i < 0) return;
    // No host parameter: the host is not told and no control is bound.
    param->ExchangeCurrentValue(param->Constrain(static_cast<double>(i)));
    Send(extra_ids[k]);  // also when the entry was already in force
    return;
  }
}

void IBInfoMenuQZ::SetParamFromMenu(int p, double v) {
  iplug::IParam* param = plugin ? plugin->ParameterAt(p) : nullptr;
  // Stops early when the current value already equals the raw v exactly, so nothing reaches the
  // controls or the host.
  if (!param || param->CurrentValue() == v) return;
  const double plain = param->Constrain(v);
  param->ExchangeCurrentValue(plain);
  if (IGraphics* g = Graphics()) g->SendValueToControls(p, v, false);
  // The host gets the normalized form of the constrained value. The two checks clamp it to 0..1,
  // and a NaN becomes 0 because it fails n >= 0.
  double n = param->UnitFromValue(plain);
  if (!(n >= 0.0)) n = 0.0;
  if (n > 1.0) n = 1.0;
  plugin->SetParameterFromEditor(p, n);
}
