#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace iplug {

// A thread of our own that calls a function every period until stopped.
// Stop() wakes it, joins it and returns once the function no longer runs.
class IdleTimer {
 public:
  IdleTimer() = default;
  ~IdleTimer() { Stop(); }
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // False when the thread cannot be started (the caller keeps working without it).
  bool Start(int periodMs, std::function<void()> tick);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace iplug
