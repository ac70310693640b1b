// A popup menu: items with flags, owned submenus, and the position chosen.
// Positions count every item, separators included. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace iplug {
namespace igraphics {

// Owns its items and, through them, each submenu; positions are vector indexes, so inserting or
// removing shifts later positions.
class IPopupMenu {
 public:
  class Item {
   public:
    // Bit flags combined with OR; an item may be checked and disabled at once, and kTitle has no
    // accessor here.
    enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };
    Item(const char* text, int flags = kNoFlags, int tag = -1)
        : text_(text ? text : ""), flags_(flags), tag_(tag) {}
    const char* GetText() const { return text_.c_str(); }
    void SetText(const char* t) { text_ = t ? t : ""; }
    int GetFlags() const { return flags_; }
    bool GetEnabled() const { return (flags_ & kDisabled) == 0; }
    bool GetChecked() const { return (flags_ & kChecked) != 0; }
    bool IsSeparator() const { return (flags_ & kSeparator) != 0; }
    // Sets or clears only the kChecked bit, keeping the other flags.
    void SetChecked(bool c) { flags_ = c ? (flags_ | kChecked) : (flags_ & ~kChecked); }
    void SetEnabled(bool e) { flags_ = e ? (flags_ & ~kDisabled) : (flags_ | kDisabled); }
    int GetTag() const { return tag_; }
    IPopupMenu* GetSubmenu() const { return submenu_.get(); }
    // Deletes any submenu held before and takes ownership of sub; null drops it.
    void SetSubmenu(IPopupMenu* sub) { submenu_.reset(sub); }

   private:
    std::string text_;
    int flags_;
    int tag_;
    std::unique_ptr<IPopupMenu> submenu_;
  };

  explicit IPopupMenu(const char* title = "") : title_(title ? title : "") {}

  // flags: 0 plain, 8 separator, 4 checked, 1 disabled. index -1 appends.
  Item* AppendItem(const char* text, int index = -1, int flags = Item::kNoFlags);
  // A separator is an item with empty text, so it still takes a position.
  Item* AddSeparator(int index = -1) { return AppendItem("", index, Item::kSeparator); }
  // Takes ownership of sub.
  Item* AppendSubmenu(const char* text, IPopupMenu* sub, int index = -1);
  // Also resets the prefix and the check mode.
  void RemoveAllItems();
  int NItems() const { return static_cast<int>(items_.size()); }
  // Out-of-range positions give null, and GetItemText turns that into an empty string.
  Item* GetItem(int i) const {
    return i >= 0 && i < NItems() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  const char* GetItemText(int i) const { Item* it = GetItem(i); return it ? it->GetText() : ""; }
  void CheckItem(int i, bool c) { if (Item* it = GetItem(i)) it->SetChecked(c); }
  // Checks position i and unchecks every other one; an out-of-range i unchecks all.
  void CheckItemAlone(int i) { for (int k = 0; k < NItems(); ++k) CheckItem(k, k == i); }

  // Set on the menu holding the choice; -1 otherwise.
  int SelectedItemIndex() const { return chosen_; }
  // Stores i unchecked; a bad value shows only as a null GetChosenItem.
  void SetChosenItemIdx(int i) { chosen_ = i; }
  // Null while chosen_ is -1 or outside the items.
  Item* GetChosenItem() const { return GetItem(chosen_); }

  const char* Title() const { return title_.c_str(); }
  void SetTitle(const char* t) { title_ = t ? t : ""; }
  void SetPrefix(int prefix) { prefix_ = prefix; }
  int Prefix() const { return prefix_; }
  void SetMultiCheck(bool m) { multi_check_ = m; }
  bool MultiCheck() const { return multi_check_; }

 private:
  std::string title_;
  std::vector<std::unique_ptr<Item>> items_;
  // -1 means nothing chosen; RemoveAllItems puts it back.
  int chosen_ = -1;
  int prefix_ = 0;
  bool multi_check_ = false;
};

}  // namespace igraphics
}  // namespace iplug
