// The preset menu and the plug-in menu: the items at their positions and what
// each does, the factory stepping at both ends and after a menu choice, the
// shortened preset name, and the data folder, manual and change-log links.

#include <sys/stat.h>

#include <fstream>

#include "editor/manual_path.h"
#include "tests/editor_controls/editor_fixture.h"

namespace kolvane_test {
namespace {

using iplug::igraphics::IPopupMenu;

// Lists item texts in order, writing separators as "--", so tests can compare whole menu layouts
// as string lists.
std::vector<std::string> Texts(const IPopupMenu& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu.NItems(); ++i)
    out.push_back(menu.GetItem(i)->IsSeparator() ? "--" : menu.GetItemText(i));
  return out;
}

// True when stat succeeds, that is, when some entry exists at the path.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class PresetMenuTest : public EditorTest {
 protected:
  // Opens the preset menu by clicking the centre of the name rectangle and requires it to appear.
  void OpenMenu() {
    Click(CX(L::kPresetNameRect), CY(L::kPresetNameRect));
    ASSERT_TRUE(ui->PopupMenuShowing());
  }
  // A path indexes the top level, then submenus; for example, {8, 5} is the sixth entry of the
  // Factory submenu. One idle tick follows the choice.
  void Choose(std::vector<int> path) {
    OpenMenu();
    ASSERT_TRUE(ui->ChooseMenuItem(path));
    Idle();
  }
  void Previous() { Click(L::kPresetPreviousRect.MW(), L::kPresetPreviousRect.MH()); }
  void Next() { Click(L::kPresetNextRect.MW(), L::kPresetNextRect.MH()); }
  // The active slot's name, which is what the menu shows.
  std::string Shown() const { return plugin->PresetSlotName(plugin->ActivePresetSlotIndex()); }
  std::string Factory(int i) const { return plugin->presets.factory.Get(i)->Name(); }
  // Handler calls a restore made (every parameter once, from the preset).
  int Restores() const {
    int n = 0;
    // Counts calls marked with the preset source; zero means no preset was applied.
    for (const HandlerCall& call : plugin->calls) n += call.source == iplug::kSourcePreset;
    return n;
  }
};

// Checks the layout with no user presets, the item indices the control keeps for its actions, and
// the 20 factory records listed unchecked with Init first.
TEST_F(PresetMenuTest, ItemsAtTheirPositions) {
  Open();
  OpenMenu();
  const IPopupMenu& menu = c.preset_menu->menu;
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{">> Preset menu <<", "--", "Load preset ...",
                                                    "Reset to default", "--", "Save preset ...",
                                                    "Save as default", "--", "Factory"}))
      << "no user presets: no \"User\" and no trailing separator";
  EXPECT_EQ(c.preset_menu->item_load, 2);
  EXPECT_EQ(c.preset_menu->item_reset, 3);
  EXPECT_EQ(c.preset_menu->item_save, 5);
  EXPECT_EQ(c.preset_menu->item_save_default, 6);
  // Item 8 is the Factory entry, and its submenu holds the factory records in order.
  const IPopupMenu* factory = menu.GetItem(8)->GetSubmenu();
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->NItems(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(factory->GetItemText(i), Factory(i));
    EXPECT_FALSE(factory->GetItem(i)->GetChecked());
  }
  EXPECT_EQ(Factory(0), "Init");

  // Choosing the title only redraws.
  plugin->calls.clear();
  ASSERT_TRUE(ui->ChooseMenuItem({0}));
  EXPECT_EQ(Restores(), 0);
  EXPECT_TRUE(plugin->Commands().empty());
}

// Saving goes through the dialog into the data folder with the qzs extension. The next opening
// lists the file under User at index 10, after a separator at 9.
TEST_F(PresetMenuTest, SaveLoadAndTheUserList) {
  Open();
  const std::string file = plugin->data_folder + "/Mine.qzs";
  SetFromHost(kThreshold_db, -21.0);
  dialogs.answers = {file};
  Choose({5});  // "Save preset ..."
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].action, iplug::igraphics::EFileAction::Save);
  EXPECT_EQ(dialogs.calls[0].folder, plugin->data_folder);
  EXPECT_EQ(dialogs.calls[0].extension, "qzs");
  EXPECT_TRUE(FileExists(file));

  // A file added while the editor is open is listed at the next opening.
  OpenMenu();
  EXPECT_EQ(Texts(c.preset_menu->menu).back(), "User");
  const IPopupMenu* user = c.preset_menu->menu.GetItem(10)->GetSubmenu();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(Texts(*user), std::vector<std::string>{"Mine"});
  ui->DismissMenu();

  SetFromHost(kThreshold_db, 0.0);
  dialogs.answers = {file};
  Choose({2});  // "Load preset ..."
  EXPECT_EQ(dialogs.calls.back().action, iplug::igraphics::EFileAction::Open);
  EXPECT_EQ(dialogs.calls.back().file_on_entry, "") << "the path is emptied before the dialog";
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), -21.0);
  EXPECT_EQ(Shown(), "Mine");

  // A cancelled dialog sends the command with an empty path: nothing happens.
  SetFromHost(kThreshold_db, 3.0);
  dialogs.answers = {""};
  plugin->calls.clear();
  Choose({2});
  // After the cancel the chosen path is empty and the threshold keeps 3.0.
  EXPECT_TRUE(c.preset_menu->ChosenPath().Empty());
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), 3.0);

  // The "User" item applies the record of the scan; then "next" starts again
  // from the first factory record after "Init".
  Choose({10, 0});
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), -21.0);
  Next();
  EXPECT_EQ(Shown(), Factory(1));
}

// Save as default writes default.qzs in the data folder's VST2 folder without a dialog. Reset then
// applies the built-in Init, which also brings tooltips and GUI scale back.
TEST_F(PresetMenuTest, SaveAsDefaultAndResetToDefault) {
  Open();
  SetFromHost(kThreshold_db, -30.0);
  SetFromHost(ktooltips, 0);
  SetFromHost(kgui_scale, 1.5);
  Choose({6});  // "Save as default": no dialog
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(FileExists(plugin->data_folder + "/VST2/default.qzs"));

  // "Reset to default" restores the built-in "Init", GUI parameters included.
  Choose({3});
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), 0.0);
  EXPECT_DOUBLE_EQ(Value(ktooltips), 1.0);
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 1.0);
  EXPECT_FALSE(plugin->presets.restrict_to_keys);
}

// At record 0, previous paints pressed while held but applies nothing. Next then walks records 1
// to 19 and stops at 19, and previous goes back one.
TEST_F(PresetMenuTest, FactoryStepsStopAtBothEnds) {
  Open();
  const IRECT prev = Rect(L::kPresetPreviousRect);
  // "previous" at the first record applies nothing but shows its pressed frame.
  plugin->calls.clear();
  Press(prev.MW(), prev.MH());
  EXPECT_EQ(Restores(), 0);
  PaintNow(prev);
  EXPECT_EQ(probe.FramesOf(L::kButtonPrevious.file), std::vector<int>{2});
  Release(prev.MW(), prev.MH());
  PaintNow(prev);
  EXPECT_EQ(probe.FramesOf(L::kButtonPrevious.file), std::vector<int>{1});
  // Half a second of idle keeps the first Next below from pairing with this press as a double
  // click.
  Idle(25);

  for (int i = 1; i < 20; ++i) {
    Next();
    EXPECT_EQ(Shown(), Factory(i));
    EXPECT_EQ(c.preset_menu->factory_index, i);
  }
  plugin->calls.clear();
  Next();  // at the last record: nothing more
  EXPECT_EQ(Restores(), 0);
  EXPECT_EQ(c.preset_menu->factory_index, 19);
  Previous();
  EXPECT_EQ(Shown(), Factory(18));

  // A double click on "next" steps two records; the buttons never wrap.
  Choose({8, 5});
  EXPECT_EQ(Shown(), Factory(5));
  Next();
  EXPECT_EQ(Shown(), Factory(6)) << "the buttons go on from the chosen preset";
  DoubleClick(L::kPresetNextRect.MW(), L::kPresetNextRect.MH());
  EXPECT_EQ(Shown(), Factory(8));
  EXPECT_FALSE(plugin->presets.restrict_to_keys);
}

// Unlike Reset to default, a factory record changes the threshold back to Init's 0 while tooltips,
// GUI scale and update check keep the values the host set.
TEST_F(PresetMenuTest, FactoryRecordsLeaveTheGuiParameters) {
  Open();
  SetFromHost(ktooltips, 0);
  SetFromHost(kgui_scale, 2.0);
  SetFromHost(kupdate_check, 0);
  SetFromHost(kThreshold_db, -40.0);
  Choose({8, 0});  // the factory "Init"
  EXPECT_DOUBLE_EQ(Value(kThreshold_db), 0.0);
  EXPECT_DOUBLE_EQ(Value(ktooltips), 0.0);
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 2.0);
  EXPECT_DOUBLE_EQ(Value(kupdate_check), 0.0);
}

// The name is shortened to 18 code points, drawn in the preset-name colour and given whole in the
// tooltip. It turns white while the pointer is over the menu or its buttons.
TEST_F(PresetMenuTest, NameIsShortenedWhiteUnderThePointerAndWholeInTheTooltip) {
  Open();
  Choose({8, 0});
  // Find a factory record of at least 18 characters.
  int longest = 0;
  // Takes the longest name, the first on ties, and requires 18 characters or more so that
  // shortening happens.
  for (int i = 0; i < 20; ++i)
    if (std::string(Factory(i)).size() > std::string(Factory(longest)).size()) longest = i;
  ASSERT_GE(std::string(Factory(longest)).size(), 18u);
  Choose({8, longest});
  const std::string full = Factory(longest);
  const IRECT text_rect = Rect(L::kPresetNameRect);
  // Paints the whole menu and returns the text drawn exactly in the name rectangle, or an empty
  // record when there was none.
  auto name_text = [&]() -> PaintedText {
    PaintNow(Rect(L::kPresetMenuRect));
    for (const PaintedText& t : probe.texts)
      if (t.rect == text_rect) return t;
    return PaintedText{};
  };
  PaintedText shown = name_text();
  EXPECT_EQ(shown.text, IBPresetMenuQZ::ShortenName(full, 18));
  EXPECT_EQ(shown.colour, kColorPresetName);
  EXPECT_EQ(std::string(c.preset_menu->TooltipText()), "Preset menu: " + full);

  // Every factory name fits its box (less a margin), wide ones drawn smaller.
  for (int i = 0; i < 20; ++i) {
    Choose({8, i});
    const PaintedText t = name_text();
    EXPECT_EQ(t.text, IBPresetMenuQZ::ShortenName(Factory(i), 18));
    IText style = kTextPresetName;
    style.size = t.size;
    IRECT extent;
    // Measured at the drawn size, the text must fit the box width less 8 points, with 0.01 allowed
    // for rounding. Its size may shrink, but it stays above 80% of the style's size.
    ui->TextExtent(style, t.text.c_str(), extent);
    EXPECT_LE(extent.W(), text_rect.W() - 8.f + 0.01f) << t.text;
    EXPECT_LE(t.size, kTextPresetName.size);
    EXPECT_GT(t.size, 0.8f * kTextPresetName.size) << t.text;
  }

  Move(L::kPresetNextRect.MW(), L::kPresetNextRect.MH());  // the buttons count as over it
  Idle();
  EXPECT_EQ(name_text().colour, IColor(255, 255, 255, 255));
  // (10, 440) lies away from the menu, so the colour returns.
  Move(10.f, 440.f);
  Idle();
  EXPECT_EQ(name_text().colour, kColorPresetName);
}

// A name of fewer than n code points, or any name when n is below 7, stays whole. Otherwise n - 5
// code points are kept around " ... ", with the head taking the larger half. For n = 18 that is 7
// before and 6 after; for n = 8 it is 2 before and 1 after.
TEST(ShortenName, CodePointsAndTheLimit) {
  struct Row {
    const char* in;
    int n;
    const char* out;
  } rows[] = {
      {"Drums: Toms Round", 18, "Drums: Toms Round"},                 // 17: whole
      {"ABCDEFGHIJKLMNOPQR", 18, "ABCDEFG ... MNOPQR"},                // exactly 18: shortened
      {"Drums: Bus Parallel", 18, "Drums:  ... rallel"},               // a space in 7th place
      {"Vocals: Gentle Leveller", 18, "Vocals: ... veller"},
      {"", 18, ""},
      {"ABCDEFGHIJ", 6, "ABCDEFGHIJ"},                                 // n below 7
      {"ABCDEFGHIJ", 7, "A ... J"},
      {"ABCDEFGHIJ", 8, "AB ... J"},
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       18,
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84 ... "
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},            // 20 x U+00C4
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       18,
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},     // 17 code points: whole
      {"\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B"
       "\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9BxxxxxxxxxxxZ",
       18, "\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B"
           "\xF0\x9F\x8E\x9B\xF0\x9F\x8E\x9B ... xxxxxZ"},
      // Invalid bytes count one each; a cut-off sequence is two stray bytes.
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 18,
       "\xFF\xFF\xFF\xFF\xFF\xFF\xFF ... \xFF\xFF\xFF\xFF\xFF\xFF"},
      {"abcdefghijklmnopq\xE2\x82", 18, "abcdefg ... nopq\xE2\x82"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(IBPresetMenuQZ::ShortenName(row.in, row.n), row.out) << row.in << " / " << row.n;
}

// Opens the plug-in menu with a click on its button, chooses along the path, then idles once.
class PluginMenuTest : public EditorTest {
 protected:
  void Choose(std::vector<int> path) {
    Click(CX(L::kPluginMenuRect), CY(L::kPluginMenuRect));
    ASSERT_TRUE(ui->PopupMenuShowing());
    ASSERT_TRUE(ui->ChooseMenuItem(path));
    Idle();
  }
};

// Checks the plug-in menu's layout, the tooltips check on by default, and the eleven fixed-scale
// entries from 50% to 300%, all unchecked. Choosing the title must send nothing and open no link.
TEST_F(PluginMenuTest, ItemsAtTheirPositions) {
  Open();
  Click(CX(L::kPluginMenuRect), CY(L::kPluginMenuRect));
  ASSERT_TRUE(ui->PopupMenuShowing());
  const IPopupMenu& menu = c.plugin_menu->menu;
  EXPECT_EQ(Texts(menu),
            (std::vector<std::string>{">> Plugin menu <<", "--", "About ...", "--", "Open manual ...",
                                      "Changelog ...", "Check for update ...", "--",
                                      "Open data folder ...", "--", "Tooltips", "--",
                                      "Reset GUI scale", "Set min GUI scale", "--", "Fixed GUI Scale"}));
  EXPECT_TRUE(menu.GetItem(10)->GetChecked()) << "tool tips are on by default";
  const IPopupMenu* fixed = menu.GetItem(15)->GetSubmenu();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(Texts(*fixed), (std::vector<std::string>{"50%", "75%", "100%", "125%", "150%", "175%",
                                                      "200%", "225%", "250%", "275%", "300%"}));
  for (int i = 0; i < fixed->NItems(); ++i) EXPECT_FALSE(fixed->GetItem(i)->GetChecked());
  ui->DismissMenu();

  // Dismissed, or the title chosen: only the button redraws.
  plugin->calls.clear();
  Choose({0});
  EXPECT_TRUE(plugin->calls.empty());
  EXPECT_TRUE(links.opened.empty());
}

// The manual, the change log and the data folder open through the link opener in that order,
// without reaching the parameter handler. With the folder cleared, the manual and folder items
// open nothing, while the change log still does.
TEST_F(PluginMenuTest, LinksOpenTheManualTheChangeLogAndTheDataFolder) {
  Open();
  Choose({4});
  Choose({5});
  Choose({8});
  ASSERT_FALSE(plugin->data_folder.empty());
  EXPECT_EQ(links.opened, (std::vector<std::string>{ManualPath().Get(), kChangelogUrl,
                                                    plugin->data_folder}));
  EXPECT_TRUE(plugin->calls.empty()) << "links are the editor's own business";

  // With no data folder neither the manual nor the folder opens.
  links.opened.clear();
  c.plugin_menu->folder.Clear();
  Choose({4});
  Choose({8});
  EXPECT_TRUE(links.opened.empty());
  Choose({5});
  EXPECT_EQ(links.opened, std::vector<std::string>{kChangelogUrl});
}

TEST(ManualPath, DefaultDocumentsFolder) {
  EXPECT_STREQ(ManualPath().Get(), "/usr/share/doc/Kolvane2/Kolvane2 manual.pdf");
}

// Each pass checks the mark at opening against the current value, then the choice flips it. The
// parameter, the plug-in field and the hidden binder at index 1 must follow, and an automation
// event for the new value must reach the host.
TEST_F(PluginMenuTest, TooltipsItemTogglesParameterOne) {
  Open();
  for (double expected : {0.0, 1.0, 0.0}) {
    HostEvents().clear();
    Click(CX(L::kPluginMenuRect), CY(L::kPluginMenuRect));
    EXPECT_EQ(c.plugin_menu->menu.GetItem(10)->GetChecked(), expected == 0.0)
        << "the check mark shows the value at opening";
    ASSERT_TRUE(ui->ChooseMenuItem({10}));
    Idle(2);
    EXPECT_DOUBLE_EQ(Value(ktooltips), expected);
    EXPECT_EQ(plugin->tooltips, static_cast<int>(expected));
    EXPECT_DOUBLE_EQ(ui->ControlAt(1)->ValueOf(0), expected) << "the hidden binder follows";
    bool automated = false;
    // Any one matching automate event is enough; other events from the gesture are ignored.
    for (const HostEvent& e : HostEvents())
      automated |= e.opcode == vst2::audioMasterAutomate && e.index == ktooltips &&
                   e.value == static_cast<float>(expected);
    EXPECT_TRUE(automated) << "the host is told";
  }
}

// Entry 4 of the fixed-scale submenu stores 4 in the first extra parameter and sets the GUI scale
// to 1.5. Choosing it again still sends one command from the editor. Items 13 and 12 set the scale
// to 0.5 and back to 1.0.
TEST_F(PluginMenuTest, ScaleItems) {
  Open();
  Choose({15, 4});  // "150%"
  EXPECT_DOUBLE_EQ(plugin->extra_params.Get(0)->CurrentValue(), 4.0);
  EXPECT_DOUBLE_EQ(plugin->gui_scale, 1.5);
  EXPECT_DOUBLE_EQ(Value(kgui_scale), 1.5);
  plugin->calls.clear();
  Choose({15, 4});  // the entry in force still sends
  EXPECT_EQ(plugin->Commands(), (std::vector<HandlerCall>{{kfixed_gui_scale, iplug::kSourceEditor, -1}}));

  Choose({13});
  EXPECT_DOUBLE_EQ(plugin->gui_scale, 0.5);
  Choose({12});
  EXPECT_DOUBLE_EQ(plugin->gui_scale, 1.0);
}

// About and update only raise flags. The editor's idle work clears the about flag and shows a
// message, and Return is sent to close it before the next click.
TEST_F(PluginMenuTest, AboutAndUpdateAreAskedOfTheIdleWork) {
  Open();
  plugin->about_requested = false;
  plugin->update_requested = false;
  Click(CX(L::kPluginMenuRect), CY(L::kPluginMenuRect));
  ASSERT_TRUE(ui->ChooseMenuItem({2}));
  EXPECT_TRUE(plugin->about_requested);
  Idle(25);
  // Served by the editor's idle work: the about box shows; close it.
  EXPECT_FALSE(plugin->about_requested);
  ASSERT_TRUE(ui->MessageShowing());
  ui->OnKeyDown(iplug::igraphics::keys::kReturn, nullptr, IMouseMod());
  Click(CX(L::kPluginMenuRect), CY(L::kPluginMenuRect));
  ASSERT_TRUE(ui->ChooseMenuItem({6}));
  EXPECT_TRUE(plugin->update_requested);
}

// The button paints frame 1 normally and frame 2 while the pointer is over it, each checked after
// one idle tick.
TEST_F(PluginMenuTest, ButtonLightsOnlyUnderThePointer) {
  Open();
  const IRECT r = Rect(L::kPluginMenuRect);
  auto frames = [&]() {
    PaintNow(r);
    return probe.FramesOf(L::kPluginMenu.file);
  };
  EXPECT_EQ(frames(), std::vector<int>{1});
  Move(r.MW(), r.MH());
  Idle();
  EXPECT_EQ(frames(), std::vector<int>{2});
  Move(10.f, 440.f);
  Idle();
  EXPECT_EQ(frames(), std::vector<int>{1});
}

}  // namespace
}  // namespace kolvane_test
