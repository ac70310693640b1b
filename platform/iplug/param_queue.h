// Fixed lock-free queue of parameter changes (bounded, many producers, many
// consumers; cell sequence numbers as in the classic bounded MPMC design).
// Push and Pop never allocate and never block: a full queue drops the change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace iplug {

struct ParamChange {
  int index = 0;
  double value = 0.0;  // normalised
};

template <size_t N>
class ParamChangeQueue {
  // The cell index pos & (N - 1) equals pos % N only when N is a power of two.
  static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");

 public:
  // Cell i starts with sequence i, free for the push at position i. Example with N = 4: a push at
  // 0 finds seq 0, fills the cell and sets seq 1; the pop at 0 sees seq 1 = pos + 1, reads, and
  // sets seq 4, so the push at position 4 may reuse cell 0.
  ParamChangeQueue() {
    for (size_t i = 0; i < N; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  }

  bool Push(const ParamChange& item) noexcept {
    size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos & (N - 1)];
      size_t seq = cell.seq.load(std::memory_order_acquire);
      // The difference is signed: negative when the cell still holds an unread item from one lap
      // earlier, positive when another producer has already taken this position.
      intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
      if (diff == 0) {
        // On failure the exchange reloads pos with the current tail and the loop retries. A
        // spurious failure retries the same position.
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.index.store(item.index, std::memory_order_relaxed);
          cell.value.store(item.value, std::memory_order_relaxed);
          // This release store publishes index and value to the consumer whose acquire load sees
          // pos + 1.
          cell.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  bool Pop(ParamChange& out) noexcept {
    size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos & (N - 1)];
      size_t seq = cell.seq.load(std::memory_order_acquire);
      // A filled cell holds pos + 1. A seq still equal to pos means not yet written, so the
      // difference is -1, which reads as empty.
      intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          out.index = cell.index.load(std::memory_order_relaxed);
          out.value = cell.value.load(std::memory_order_relaxed);
          // pos + N frees the cell for the producer one lap later.
          cell.seq.store(pos + N, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // empty
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }

  static constexpr size_t Capacity() { return N; }

 private:
  struct Cell {
    std::atomic<size_t> seq{0};
    std::atomic<int> index{0};
    std::atomic<double> value{0.0};
  };
  // Each counter starts on its own 64-byte boundary, so head and tail do not share a 64-byte line.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
  Cell cells_[N];
};

}  // namespace iplug
