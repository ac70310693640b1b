// List of pointers (WDL-style names). Ownership is the caller's unless a call
// says it deletes. Used off the audio thread only.
#pragma once

#include <vector>

template <class T>
class WDL_PtrList {
 public:
  WDL_PtrList() = default;
  WDL_PtrList(const WDL_PtrList&) = delete;
  WDL_PtrList& operator=(const WDL_PtrList&) = delete;

  T* Add(T* item) {
    items_.push_back(item);
    return item;
  }
  T* Get(int index) const {
    return (index >= 0 && index < GetSize()) ? items_[static_cast<size_t>(index)] : nullptr;
  }
  int GetSize() const { return static_cast<int>(items_.size()); }
  int Find(const T* item) const {
    for (int i = 0; i < GetSize(); ++i)
      if (items_[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  // Removes entry index; deletes the object when wantDelete.
  void Delete(int index, bool wantDelete = false) {
    if (index < 0 || index >= GetSize()) return;
    T* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    if (wantDelete) delete item;
  }
  // Empties the list; deletes the objects (last to first) when wantDelete.
  void Empty(bool wantDelete = false) {
    if (wantDelete)
      for (int i = GetSize() - 1; i >= 0; --i) delete items_[static_cast<size_t>(i)];
    items_.clear();
  }
  // Empties the list and deletes every object.
  void ClearAll() { Empty(true); }
  T* const* GetList() const { return items_.data(); }

 private:
  std::vector<T*> items_;
};
