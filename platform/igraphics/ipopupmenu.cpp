/*
 * Inserts owned items into a menu, lets AppendSubmenu reuse that path, and clears items together
 * with their chosen position, prefix and check mode.
 */
#include "platform/igraphics/ipopupmenu.h"

namespace iplug {
namespace igraphics {

IPopupMenu::Item* IPopupMenu::AppendItem(const char* text, int index, int flags) {
  auto item = std::make_unique<Item>(text, flags);
  Item* raw = item.get();
  // Any negative or past-the-end index appends; 0 through NItems()-1 inserts before that item.
  if (index < 0 || index >= NItems()) {
    items_.push_back(std::move(item));
  } else {
    items_.insert(items_.begin() + index, std::move(item));
  }
  return raw;
}

IPopupMenu::Item* IPopupMenu::AppendSubmenu(const char* text, IPopupMenu* sub, int index) {
  Item* item = AppendItem(text, index);
  item->SetSubmenu(sub);
  return item;
}

void IPopupMenu::RemoveAllItems() {
  items_.clear();
  chosen_ = -1;
  prefix_ = 0;
  multi_check_ = false;
}

}  // namespace igraphics
}  // namespace iplug
