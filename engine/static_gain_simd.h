// The static gain curve over an array of levels, four frames per instruction
// when the processor has AVX2 (the library itself is built for plain x86-64,
// so the width is chosen at run time). Every lane goes through the same
// operations, in the same order, as CLCore::StaticGain, so each result has the
// same bits as the per-frame path's.
#pragma once

#include "engine/cl_core.h"

namespace kolvane {

// kAvx2 runs a chunk in three passes (the fastest alone); kAvx2Groups takes
// four levels at a time in one pass, the form the block path's loop uses
// between its other steps; kAvx512Groups is that form as the loop's AVX-512
// build runs it.
enum class CurveKernel { kPlain, kAvx2, kAvx2Groups, kAvx512Groups };

// The widest kernel this processor runs; picked once, at load time.
CurveKernel BestCurveKernel() noexcept;
bool CurveKernelSupported(CurveKernel kernel) noexcept;

// Audio thread (or whichever thread owns the core): levels[i] =
// core.StaticGain(knee_enabled, levels[i]) for i < n, in place. Allocates
// nothing, takes no lock.
void StaticGains(const CLCore& core, bool knee_enabled, double* levels, int n) noexcept;

// The same with a given kernel (tests compare the widths with it); one the
// processor lacks runs as kPlain.
void StaticGainsWith(CurveKernel kernel, const CLCore& core, bool knee_enabled, double* levels,
                     int n) noexcept;

}  // namespace kolvane
