// The in-editor menu (positions, submenus, dismissal, placement, scrolling)
// and the text entry (parse, clamp, cancel).
#include <cmath>

#include "platform/iplug/iparam.h"
#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

// 0 Title, 1 One, 2 ---, 3 Two (checked), 4 Off (disabled), 5 More > {A, ---, B}, 6 Last
void BuildMenu(IPopupMenu& m) {
  // Clears first, so a menu that is reused is rebuilt from scratch.
  m.RemoveAllItems();
  m.AppendItem("Title");
  m.AppendItem("One");
  m.AddSeparator();
  m.AppendItem("Two", -1, IPopupMenu::Item::kChecked);
  m.AppendItem("Off", -1, IPopupMenu::Item::kDisabled);
  auto* sub = new IPopupMenu();
  sub->AppendItem("A");
  sub->AddSeparator();
  sub->AppendItem("B");
  m.AppendSubmenu("More", sub);
  m.AppendItem("Last");
}

// Positions count separators; {5, 2} reaches B through the submenu (A=0, separator=1, B=2), while
// separators, the disabled row, the submenu header and position 7, which lies past the end, are
// refused and leave the menu open with no callback.
TEST(Menu, ChoicePositionsCountSeparatorsAndReachIntoSubmenus) {
  struct Case { std::vector<int> path; bool chosen; int level; int index; };
  const Case cases[] = {
      {{0}, true, 0, 0},  {{6}, true, 0, 6},  {{3}, true, 0, 3},    {{2}, false, 0, -1},
      {{4}, false, 0, -1}, {{5}, false, 0, -1}, {{5, 2}, true, 1, 2}, {{5, 1}, false, 0, -1},
      {{7}, false, 0, -1},
  };
  for (const Case& c : cases) {
    // The trace shows the first step, with "+" when the path goes into the submenu.
    SCOPED_TRACE(testing::Message() << "path " << c.path[0] << (c.path.size() > 1 ? "+" : ""));
    // Each case gets a fresh editor, so no menu state carries over between cases.
    Editor e;
    Probe* owner = e.Add(IRECT(100, 100, 200, 124));
    IPopupMenu menu;
    BuildMenu(menu);
    e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
    ASSERT_TRUE(e.g.PopupMenuShowing());
    EXPECT_EQ(e.g.ChooseMenuItem(c.path), c.chosen);
    if (!c.chosen) {
      EXPECT_TRUE(e.g.PopupMenuShowing());
      EXPECT_EQ(owner->Take(), "");
      continue;
    }
    EXPECT_FALSE(e.g.PopupMenuShowing());
    // A choice inside the submenu is recorded there, and the top menu keeps -1 (checked below).
    IPopupMenu* holder = c.level == 0 ? &menu : menu.GetItem(5)->GetSubmenu();
    EXPECT_EQ(holder->SelectedItemIndex(), c.index);
    EXPECT_EQ(owner->Take(), "p.menu " + std::to_string(c.index));  // exactly one callback
    if (c.level == 1) {
      EXPECT_EQ(menu.SelectedItemIndex(), -1);
    }
  }
}

TEST(Menu, PressesChooseRowsOpenSubmenusAndIgnoreSeparatorsAndTheOpeningRelease) {
  Editor e;
  Probe* owner = e.Add(IRECT(100, 100, 200, 124));
  IPopupMenu menu;
  BuildMenu(menu);
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  // The menu opens under the anchor at its left edge, with 24 points per row: seven items make it
  // 168 high.
  const IRECT r = e.g.MenuBounds();
  EXPECT_EQ(r.T, 124.f);  // under the anchor
  EXPECT_EQ(r.L, 100.f);
  EXPECT_EQ(r.H(), 7 * 24.f);
  // Row centre: row 5 lies at 124 + 120 + 12 = 256.
  auto rowY = [&](int i) { return r.T + 24.f * i + 12.f; };
  // Pressing a separator or the disabled row does nothing, so the menu stays open.
  e.Click(r.MW(), rowY(2));  // separator
  e.Click(r.MW(), rowY(4));  // disabled
  EXPECT_TRUE(e.g.PopupMenuShowing());
  e.Click(r.MW(), rowY(5));  // submenu
  ASSERT_EQ(e.g.MenuLevels(), 2);
  const IRECT sub = e.g.MenuBounds(1);
  EXPECT_EQ(sub.L, r.R);  // cascades to the right
  // The submenu's top lines up with its header row, row 5.
  EXPECT_EQ(sub.T, r.T + 5 * 24.f);
  e.g.Tick(500);
  e.Click(sub.MW(), sub.T + 2 * 24.f + 12.f);
  EXPECT_FALSE(e.g.PopupMenuShowing());
  EXPECT_EQ(menu.GetItem(5)->GetSubmenu()->SelectedItemIndex(), 2);
  EXPECT_EQ(owner->Take(), "p.menu 2");

  // A control's press that opens a menu: its release is not delivered.
  class Opener : public Probe {
   public:
    using Probe::Probe;
    // Logs the press through Probe first, then opens its menu while the press is still being
    // handled.
    void OnMouseDown(float x, float y, const IMouseMod& m) override {
      Probe::OnMouseDown(x, y, m);
      Graphics()->ShowMenuAtControl(this, menu_, Bounds());
    }
    IPopupMenu menu_{""};
  };
  auto* opener = static_cast<Opener*>(e.g.AddControl(new Opener(IRECT(300, 300, 400, 324), kMode, "o")));
  BuildMenu(opener->menu_);
  e.g.Tick(500);
  // The anchor ends at 324, and 324 + 168 = 492 exceeds the 462-point height, so the menu is
  // placed above with its bottom at 300.
  e.Click(310, 310);
  EXPECT_TRUE(e.g.PopupMenuShowing());
  EXPECT_EQ(opener->Take(), "o.down@310,310");
  // The delegate still sees one begin/end pair for kMode, while the opener's log holds only the
  // press.
  EXPECT_EQ(e.delegate.Take(), "begin 2; end 2");
  EXPECT_EQ(e.g.MenuBounds().B, 300.f);  // no room below: above the anchor
}

TEST(Menu, PressOutsideDismissesThenDispatchesEscapeAndASecondMenuDismissToo) {
  Editor e;
  Probe* owner = e.Add(IRECT(100, 100, 200, 124), -1, "owner");
  Probe* other = e.Add(IRECT(400, 10, 500, 40), -1, "other");
  IPopupMenu menu, second;
  BuildMenu(menu);
  BuildMenu(second);
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  // The press outside both dismisses the menu with a null choice and reaches the control under it.
  e.Click(450, 20);
  EXPECT_FALSE(e.g.PopupMenuShowing());
  EXPECT_EQ(owner->Take(), "owner.menu null");
  EXPECT_EQ(other->Take(), "other.down@450,20 other.up@450,20");

  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  e.Key(keys::kEscape);
  EXPECT_EQ(owner->Take(), "owner.menu null");

  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  // Opening a second menu dismisses the first, whose owner gets a null choice.
  e.g.ShowMenuAtControl(other, second, other->Bounds());
  EXPECT_EQ(owner->Take(), "owner.menu null");
  EXPECT_TRUE(e.g.PopupMenuShowing());
  e.g.DismissMenu();
  EXPECT_EQ(other->Take(), "other.menu null");
  e.g.DismissMenu();  // nothing open: nothing more
  EXPECT_EQ(other->Take(), "");

  // Closing the editor drops a menu without a callback.
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  // Removing all controls closes the menu without calling its owner.
  e.g.RemoveAllControls();
  EXPECT_FALSE(e.g.PopupMenuShowing());
}

TEST(Menu, ValueTextMenuSetsTheBoundParameterInOneGesture) {
  Editor e;
  Probe* p = e.Add(IRECT(10, 10, 80, 34), kMode);
  // For this enum parameter the prompt is a menu; choosing item 2 produces begin, set, handle and
  // end in one gesture.
  p->PromptForValue(0);
  ASSERT_TRUE(e.g.PopupMenuShowing());
  EXPECT_TRUE(e.g.ChooseMenuItem({2}));
  EXPECT_EQ(e.delegate.Take(), "begin 2; set 2 0.666667; handle 2 src3 -1; end 2");
  EXPECT_DOUBLE_EQ(e.delegate.GetParam(kMode)->Value(), 2.0);
}

// Forty rows do not fit: (462 - 32) / 24 = 17.9 rounds down to 17 visible rows.
TEST(Menu, FortyItemsScrollInsideTheEditor) {
  Editor e;
  Probe* owner = e.Add(IRECT(300, 200, 400, 224));
  IPopupMenu menu;
  for (int i = 0; i < 40; ++i) menu.AppendItem(("Preset " + std::to_string(i)).c_str());
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  const IRECT r = e.g.MenuBounds();
  EXPECT_GE(r.T, 0.f);
  EXPECT_LE(r.B, 462.f);
  const int rows = e.g.MenuVisibleRows();
  EXPECT_EQ(rows, 17);  // (462 - two 16-pt arrow zones) / 24
  EXPECT_EQ(e.g.MenuFirstVisibleRow(), 0);

  // A negative delta scrolls down one row per notch: two down and one up leave row 1.
  e.g.OnMouseWheel(r.MW(), r.MH(), IMouseMod(), -1.f);  // one notch down
  e.g.OnMouseWheel(r.MW(), r.MH(), IMouseMod(), -1.f);
  EXPECT_EQ(e.g.MenuFirstVisibleRow(), 2);
  e.g.OnMouseWheel(r.MW(), r.MH(), IMouseMod(), 1.f);
  EXPECT_EQ(e.g.MenuFirstVisibleRow(), 1);

  // Four points above the bottom edge lies inside the bottom arrow zone; four 50 ms ticks move the
  // first row from 1 to 5.
  e.Move(r.MW(), r.B - 4.f);  // rest on the bottom zone: one row per 50 ms
  for (int i = 0; i < 4; ++i) e.g.Tick(50);
  EXPECT_EQ(e.g.MenuFirstVisibleRow(), 5);
  // Enough ticks to pass the end; scrolling stops at 40 - 17 = 23.
  for (int i = 0; i < 40; ++i) e.g.Tick(50);
  EXPECT_EQ(e.g.MenuFirstVisibleRow(), 40 - rows);  // stops at the end

  // Rows begin below the 16-point top zone; the fourth visible row is item 23 + 3 = 26.
  e.Click(r.MW(), r.T + 16.f + 24.f * 3 + 12.f);  // the fourth row shown
  EXPECT_EQ(menu.SelectedItemIndex(), 40 - rows + 3);
}

// An owner in the bottom-right corner: the menu shifts left to fit, opens above at 440, and its
// submenu cascades to the left.
TEST(Menu, StaysInsideTheEditorAndSubmenusCascadeToTheSideWithRoom) {
  Editor e;
  Probe* owner = e.Add(IRECT(600, 440, 664, 462));
  IPopupMenu menu;
  BuildMenu(menu);
  e.g.ShowMenuAtControl(owner, menu, owner->Bounds());
  const IRECT r = e.g.MenuBounds();
  EXPECT_LE(r.R, 664.f);
  EXPECT_EQ(r.B, 440.f);
  e.Click(r.MW(), r.T + 5 * 24.f + 12.f);
  ASSERT_EQ(e.g.MenuLevels(), 2);
  EXPECT_EQ(e.g.MenuBounds(1).R, e.g.MenuBounds(0).L);  // to the left
}

// ------------------------------------------------------------- text entry

// A probe that keeps the base double click (the value prompt).
class EntryBox : public Probe {
 public:
  using Probe::Probe;
  // Calls IControl's default instead of Probe's logging, so a double click opens the value prompt.
  void OnDoubleClick(float x, float y, const IMouseMod& m) override { IControl::OnDoubleClick(x, y, m); }
};

// Typed text replaces the prefilled "-3.0" (otherwise "100" could not give 12); unparseable input
// sends nothing, and an empty entry commits the unchanged -3.
TEST(TextEntry, ParsesClampsAndCancels) {
  enum End { kEnter, kEscape, kPressOutside };
  struct Case { const char* typed; End end; double expect_db; bool applied; };
  const Case cases[] = {
      {"-12", kEnter, -12.0, true},   {"100", kEnter, 12.0, true},   {"-99 dB", kEnter, -60.0, true},
      {"abc", kEnter, -3.0, false},   {"nan", kEnter, -3.0, false},  {"", kEnter, -3.0, true},
      {"-6", kEscape, -3.0, false},   {"-6", kPressOutside, -3.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Editor e;
    auto* p = static_cast<EntryBox*>(e.g.AddControl(new EntryBox(IRECT(10, 10, 80, 34), kGain, "box")));
    Probe* other = e.Add(IRECT(300, 300, 400, 400), -1, "other");
    e.delegate.GetParam(kGain)->Set(-3.0);
    // Stores the normalized value in the box so the prompt shows "-3.0".
    p->StoreValue(e.delegate.GetParam(kGain)->NormalizedValue());
    // Two presses at the same spot, 100 ms apart, make the double click.
    e.Click(20, 20);
    e.g.Tick(100);
    e.Click(20, 20);  // double click: the entry
    ASSERT_TRUE(e.g.TextEntryShowing());
    EXPECT_STREQ(e.g.TextEntryText(), "-3.0");
    // Discards the log from the clicks so that only the commit is checked.
    e.delegate.Take();
    p->calls.clear();
    e.Type(c.typed);
    if (c.end == kEnter) e.Key(keys::kReturn);
    if (c.end == kEscape) e.Key(keys::kEscape);
    if (c.end == kPressOutside) e.Click(350, 350);
    EXPECT_FALSE(e.g.TextEntryShowing());
    EXPECT_NEAR(e.delegate.GetParam(kGain)->Value(), c.expect_db, 1e-9);
    const std::string log = e.delegate.Take();
    if (c.applied) {
      // Only the prefix and the tail are checked, because the normalized digits differ from case
      // to case.
      EXPECT_EQ(log.substr(0, 13), "begin 0; set ");
      EXPECT_NE(log.find("handle 0 src3 -1; end 0"), std::string::npos);
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(other->Take(), c.end == kPressOutside ? "other.down@350,350 other.up@350,350" : "");
    // The typed keys and the outside press went to the entry, not to the box.
    EXPECT_EQ(p->Take(), "");  // the box saw no keys and no presses
  }
}

// Trace from "2.00": End and Backspace give "2.0", Home and Delete give ".0", typing "1" gives
// "1.0", Right moves past the dot, and "5" gives "1.50".
TEST(TextEntry, EditingKeysAndKeysLeftToTheHost) {
  Editor e;
  Probe* p = e.Add(IRECT(10, 10, 80, 34), kRatio);
  p->PromptForValue(0);
  ASSERT_TRUE(e.g.TextEntryShowing());
  EXPECT_STREQ(e.g.TextEntryText(), "2.00");
  e.Key(keys::kEnd);
  e.Key(keys::kBackSpace);
  e.Key(keys::kHome);
  e.Key(keys::kDelete);
  e.Type("1");
  e.Key(keys::kRight);
  e.Type("5");
  EXPECT_STREQ(e.g.TextEntryText(), "1.50");
  // An unused key returns false, so the host can handle it.
  EXPECT_FALSE(e.g.OnKeyDown(0xffbe /* F1 */, nullptr, IMouseMod()));
  e.Key(keys::kReturn);
  EXPECT_NEAR(e.delegate.GetParam(kRatio)->Value(), 1.5, 1e-9);
  EXPECT_FALSE(e.g.OnKeyDown('a', "a", IMouseMod()));  // closed: keys go to the host

  // A control that asks for no prompt gets none.
  p->SetNoValuePrompt(true);
  // With the flag set, the call opens no prompt.
  p->PromptForValue(0);
  EXPECT_FALSE(e.g.TextEntryShowing());
}

}  // namespace
}  // namespace eventstest
