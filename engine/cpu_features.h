// What the CPU running the plug-in offers, for the few loops built a second
// time for wider vectors ([[gnu::target]]) and chosen at run time: the .so
// itself is built for plain x86-64 and runs on any of them.
#pragma once

namespace kolvane {

// Any thread; asked once per process (a function-local static).
// A build with KOLVANE_FORCE_PLAIN defined answers false, so every kernel runs
// its plain form (the identity tests check that form on an AVX2 machine).
inline bool CpuHasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KOLVANE_FORCE_PLAIN)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// Any thread; asked once per process. AVX-512 Foundation, with the OS saving
// the wide registers (libgcc checks both). False in a KOLVANE_FORCE_PLAIN
// build, like CpuHasAvx2.
inline bool CpuHasAvx512() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KOLVANE_FORCE_PLAIN)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return has;
#else
  return false;
#endif
}

// Any thread; asked once per process. AVX-512 Foundation and its 64-bit
// integer products and conversions (DQ). False in a KOLVANE_FORCE_PLAIN build.
inline bool CpuHasAvx512Dq() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KOLVANE_FORCE_PLAIN)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace kolvane
