// The band split and detector filter on eight-lane vectors, for CPUs with
// AVX-512 (chosen at run time by filter_block.cpp). Same contract and bits
// as SplitBlock and BandLimitBlock.
#pragma once

#include "engine/biquad_cascade.h"

namespace kolvane {

// Audio thread. Only call when CpuHasAvx512() holds; n >= 1.
void SplitAvx512(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                 const double* xb, double* mid_a, double* mid_b, double* bypass_a, double* bypass_b,
                 int n) noexcept;

// Audio thread. Only call when CpuHasAvx512() holds, for slopes of more
// than two sections per cascade (the two-section filter runs on four
// lanes); n >= 1.
void BandLimitAvx512(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                     BiquadCascade& lp_b, int slope, const double* xa, const double* xb,
                     double* ya, double* yb, int n) noexcept;

}  // namespace kolvane
