#pragma once
// A value shared between threads without a lock: one word, loaded and stored
// whole with relaxed order. Used for the caches the audio thread reads per frame
// and the request flags the idle work serves.

#include <atomic>

template <typename T>
class Relaxed {
public:
  constexpr Relaxed(T initial = T()) noexcept : value_(initial) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
  Relaxed& operator=(T v) noexcept
  {
    value_.store(v, std::memory_order_relaxed);
    return *this;
  }
  // Sets the value and reports the previous one (for flags served once).
  T Exchange(T v) noexcept { return value_.exchange(v, std::memory_order_relaxed); }

private:
  std::atomic<T> value_;
  static_assert(std::atomic<T>::is_always_lock_free, "must be lock-free on the audio thread");
};
