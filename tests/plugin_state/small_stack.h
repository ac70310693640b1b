#pragma once
// Runs a function on a thread with a small stack, as some hosts give their
// worker threads, to show that hostile nesting cannot overflow it.

#include <pthread.h>

#include <cstddef>
#include <functional>

inline bool RunOnSmallStack(std::size_t stack_bytes,
                            const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const bool started =
      pthread_create(&thread, &attr, entry,
                     const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}
