// Running and clearing the resampler must not allocate: this binary replaces
// the global operator new to count every allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/r8b/CDSPResampler.h"

// The replacements pair malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using Resampler = r8b::CDSPResampler24_44k;

TEST(ResamplerStream, NothingIsAllocatedWhileRunningOrClearing) {
  Resampler up(44100.0, 8 * 44100.0, 512, 3.0, 136.32, true);
  Resampler down(8 * 44100.0, 44100.0, 8 * 512, 3.0, 136.32, true);
  std::vector<double> in(512, 0.1);
  g_allocations = 0;
  g_counting = true;
  for (int len : {1, 37, 512, 5, 512}) {
    double* out = nullptr;
    double* raised = nullptr;
    const int n = up.ResampleBlock(in.data(), len, raised);
    down.ResampleBlock(raised, n, out);
  }
  up.ClearHistory();
  down.ClearHistory();
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
