// Doubly linked list that owns its payloads, with a cursor that makes walking
// to a neighbouring index cheap.
#pragma once

#include <cstdint>

namespace kolvane {

// How the list releases its payloads when it is destroyed.
enum ListOwnership : int {
  kListKeepsPayloads = 0,   // any value other than the two below does the same
  kListDeletesPayloads = 1,  // plain delete
  kListCallsDestroy = 2,     // the destroy callback
};

template <typename T>
class OwnedItemList {
 public:
  using DestroyFn = void (*)(T*);

  OwnedItemList(int ownership, DestroyFn destroy) noexcept
      : ownership_(ownership), destroy_(destroy) {}
  OwnedItemList(const OwnedItemList&) = delete;
  OwnedItemList& operator=(const OwnedItemList&) = delete;

  ~OwnedItemList() {
    Node* node = head_;
    while (node != nullptr) {
      Node* next = node->next;
      if (ownership_ == kListDeletesPayloads) {
        delete node->payload;
      } else if (ownership_ == kListCallsDestroy && destroy_ != nullptr) {
        destroy_(node->payload);
      }
      delete node;
      node = next;
    }
  }

  // Appends at the tail and leaves the cursor there; returns the new count.
  int Append(T* payload) {
    Node* node = new Node{payload, nullptr, tail_};
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    cursor_ = node;
    cursor_index_ = static_cast<int>(count_);
    ++count_;
    return static_cast<int>(count_);
  }

  // Walks the cursor node by node to `index`. An index past either end stops
  // at that end and yields its payload; an empty list yields null.
  T* At(int index) noexcept {
    if (cursor_index_ < 0) return nullptr;
    while (cursor_index_ < index && cursor_->next != nullptr) {
      cursor_ = cursor_->next;
      ++cursor_index_;
    }
    while (cursor_index_ > index && cursor_->prev != nullptr) {
      cursor_ = cursor_->prev;
      --cursor_index_;
    }
    return cursor_->payload;
  }

  int Count() const noexcept { return static_cast<int>(count_); }
  int CursorIndex() const noexcept { return cursor_index_; }

  // Calls fn(payload) for every item from head to tail; leaves the cursor alone.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (const Node* node = head_; node != nullptr; node = node->next) fn(node->payload);
  }

 private:
  struct Node {
    T* payload;
    Node* next;
    Node* prev;
  };

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  int cursor_index_ = -1;  // -1 while the list is empty
  std::uint32_t count_ = 0;
  int ownership_;
  DestroyFn destroy_;
};

}  // namespace kolvane
