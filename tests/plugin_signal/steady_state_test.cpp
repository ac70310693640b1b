// Steady-state processing through the real module allocates nothing and takes
// no lock but the DSP lock: this binary counts every operator new and every
// mutex lock made on the processing thread while a block runs.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "signal_helpers.h"

namespace {

// Set only on the thread that runs a block, so locks and allocations made by other threads at the
// same time are not counted.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_mutex_locks{0};

} // namespace

using MutexLockFn = int (*)(pthread_mutex_t*);
MutexLockFn RealMutexLock()
{
  // RTLD_NEXT finds the next definition after this binary, so the libc function is called and not
  // this file's own wrapper. The static resolves it once, on the first call.
  static MutexLockFn real = reinterpret_cast<MutexLockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return real;
}

// Interposed for the module too (the test exports its symbols).
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
  // This replaces the libc symbol for the whole process. Only calls made while the current thread
  // has t_counting set are counted, and every call is still passed on to the real lock.
  if (t_counting) ++g_mutex_locks;
  return RealMutexLock()(mutex);
}

// A replacement pair: new takes from malloc, delete gives back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* CountedAlloc(size_t size, size_t align)
{
  // The plain new operators pass an alignment of 0, so they take the malloc branch below.
  if (t_counting) ++g_allocations;
  // A zero-byte request becomes one byte, so operator new still gets a usable non-null pointer.
  size = size ? size : 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up. For
  // example, size 100 with alignment 64 gives (100 + 63) / 64 * 64 = 128.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* operator new(size_t size)
{
  // A null result from malloc becomes std::bad_alloc, as the throwing form of new requires.
  if (void* p = CountedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms return the null pointer unchanged instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new(size_t size, std::align_val_t align)
{
  if (void* p = CountedAlloc(size, static_cast<size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
  return CountedAlloc(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
  return CountedAlloc(size, static_cast<size_t>(align));
}
// Every delete form goes to free. That is valid for both malloc and aligned_alloc memory, which is
// why the mismatch warning is turned off.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Counts {
  long allocations, mutex_locks;
};

// Inputs are filled while counting is off. Only the process call itself is measured, and the
// totals cover all `blocks` calls.
Counts CountWhileProcessing(khost::PluginHost& host, bool use_double, int blocks, int block)
{
  PinBuffers pins(block);
  // Seed 1 gives the same noise on every run. The next value uses the top 24 bits of the state
  // divided by 2^24, so it lies in [-0.5, 0.5).
  uint32_t noise = 1;
  auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
  };
  // The counters are reset here, so a warm-up call does not add to a later measured call.
  g_allocations = 0;
  g_mutex_locks = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < block; ++i) pins.SetInput(k, i, next());
    t_counting = true;
    if (use_double)
      host.ProcessDouble(pins.in_ptr.data(), pins.out_ptr.data(), block);
    else
      host.ProcessFloat(pins.in_f_ptr.data(), pins.out_f_ptr.data(), block);
    t_counting = false;
  }
  return {g_allocations.load(), g_mutex_locks.load()};
}

TEST(SteadyState, ProcessingAllocatesNothingAndTakesOnlyTheDspLock)
{
  // Points XDG_DATA_HOME at a fresh folder, so no user preset changes the instance under test.
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  // The 4 inputs and 2 outputs match the pin counts that PinBuffers provides.
  host->Start(48000.0, 512, 4, 2);
  host->SetParamText(18, "-30");
  host->SetParamText(9, "SideChain");

  // The probe sees the module's allocations: a rebuild makes many.
  g_allocations = 0;
  t_counting = true;
  host->SetBlockSize(256);
  host->SetBlockSize(512);
  t_counting = false;
  ASSERT_GT(g_allocations.load(), 10);

  // Parameter 2 takes the texts "1x", "2x" and "8x". Each setting is measured with both process
  // calls.
  for (const char* os : {"1x", "2x", "8x"}) {
    ASSERT_TRUE(host->SetParamText(2, os));
    for (bool use_double : {true, false}) {
      SCOPED_TRACE(std::string(os) + (use_double ? " double" : " float"));
      // The warm-up blocks are not checked, so any first-use allocation after a mode change is not
      // counted.
      CountWhileProcessing(*host, use_double, 8, 512);  // warm up
      const Counts counts = CountWhileProcessing(*host, use_double, 50, 512);
      EXPECT_EQ(counts.allocations, 0);
      // Exactly one lock per block is allowed, so 50 blocks must give exactly 50.
      EXPECT_EQ(counts.mutex_locks, 50);  // the DSP lock, once per block
    }
  }
}

} // namespace
