/*
 * Runs a tick function on a thread of its own at a fixed period. Start first stops any earlier
 * thread. Stop sets the flag under the mutex, wakes the wait and joins.
 */
#include "platform/iplug/idle_timer.h"

#include <chrono>
#include <system_error>

namespace iplug {

bool IdleTimer::Start(int periodMs, std::function<void()> tick) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  try {
    thread_ = std::thread([this, periodMs, tick = std::move(tick)] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stop_) {
        // The period is counted from the end of the previous tick; a stop set during the wait ends
        // it at once.
        if (wake_.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return stop_; })) break;
        lock.unlock();
        tick();
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void IdleTimer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // stopped from its own tick: it ends after that tick
    return;
  }
  thread_.join();
}

}  // namespace iplug
