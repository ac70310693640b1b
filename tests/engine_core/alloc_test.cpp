// The per-sample path and Update must not allocate: this binary replaces the
// global operator new to count every allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "tests/engine_core/core_settings.h"

namespace {
// Counts every allocation in this binary through the replaced operators. The relaxed order is
// enough because only the total is read.
std::atomic<long> g_allocations{0};

void* CountedAlloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, so at least one byte is asked for. operator new must return a
  // usable pointer even for size 0.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc needs a size that is a multiple of the alignment: 10 bytes at 64 rounds to 64,
  // and 0 becomes one alignment unit.
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
// The nothrow forms count too but return null instead of throwing when malloc fails.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) {
  return CountedAlignedAlloc(size, align);
}
// Every form frees with free, which matches both malloc and aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace kolvane::test {
namespace {

// Shows that the replacement is in effect: one new and delete raises the counter by exactly one.
TEST(CountingAllocator, SeesAnAllocation) {
  const long before = g_allocations.load();
  delete new int(3);
  EXPECT_EQ(g_allocations.load() - before, 1);
}

TEST(Allocation, ProcessSampleAndUpdateAllocateNothingInAnyMode) {
  CoreSettings s;
  s.lookahead_samples = 48;
  // With look-ahead asked for, the core's lines are allocated inside MakeCore. Counting starts
  // only after it returns.
  auto core = MakeCore(s);  // the lines are allocated here, before counting

  const long before = g_allocations.load();
  for (int det : {CLCore::kDetPeak, CLCore::kDetRms, CLCore::kDetLoudness})
    for (int env : {CLCore::kEnvClassic, CLCore::kEnvClean})
      for (int stage : {CLCore::kGainModern, CLCore::kGainVintage, CLCore::kGainVintageClean})
        for (int auto_release : {0, 1})
          for (int lookahead : {0, 48})
            for (double knee : {0.0, 6.0}) {
              s.det_mode = det;
              s.env_mode = env;
              s.gainstage = stage;
              s.auto_release = auto_release;
              s.lookahead_samples = lookahead;
              s.knee_db = knee;
              s.hold_ms = 1.0;
              // Apply ends with Update, so the counted region covers Update for each combination,
              // as well as the samples.
              Apply(s, *core);
              for (int i = 0; i < 256; ++i) {
                // A ramp from 0 to 1.55 that repeats every 32 frames crosses the -20 dB threshold,
                // so the gain paths actually run.
                const double x = (i % 32) * 0.05;
                core->ProcessSample(x, -x, 0.5 * x, x, 70.0);
              }
              // ResetMeters between combinations is counted as well.
              core->ResetMeters();
            }
  EXPECT_EQ(g_allocations.load() - before, 0);
}

}  // namespace
}  // namespace kolvane::test
