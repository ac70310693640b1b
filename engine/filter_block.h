// The engine's band split and detector filter over a run of frames.
//
// Each cascade is a chain of sections, and each section a recursion from
// frame to frame, so neither can run several frames at once. What can run
// side by side are independent sections: four or eight per vector
// instruction, and every section of every cascade at once when the sections
// work skewed in time (in one step, section j takes frame t - j, whose
// input section j - 1 produced in the step before). Each section still takes exactly the steps Biquad::Process
// would give it, frame by frame and in its own order, so the results are
// bit-identical to CrossoverBank::Split and BiquadCascade::ProcessLR.
#pragma once

#include "engine/biquad_cascade.h"
#include "engine/rms_detector.h"

namespace kolvane {

// Audio thread: n frames of CrossoverBank::Split(slope, xa[i]) on bank_a and
// (slope, xb[i]) on bank_b. Per frame: mid = band_mid, bypass = band_low +
// band_high, as the engine takes them; the banks' band values end as the last
// Split leaves them. An output may be the input array of the same channel
// (in place); allocates nothing.
void SplitBlock(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                const double* xb, double* mid_a, double* mid_b, double* bypass_a,
                double* bypass_b, int n) noexcept;

// Audio thread: n frames of the detector band filter: y = low-pass
// (high-pass (x)) per channel, each cascade over the sections of `slope` as
// BiquadCascade::ProcessLR runs them. ya may be xa and yb xb (in place).
// Allocates nothing.
void BandLimitBlock(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                    BiquadCascade& lp_b, int slope, const double* xa, const double* xb,
                    double* ya, double* yb, int n) noexcept;

// The kernels, by vector width. The block functions above take the widest
// the CPU has; tests and benchmarks name one to compare them.
enum class FilterKernel { kPlain, kAvx2, kAvx512 };
FilterKernel BestFilterKernel() noexcept;
bool FilterKernelSupported(FilterKernel kernel) noexcept;
// Any thread: makes the block functions take at most `widest` (for tests
// that run the whole engine on each kernel).
void LimitFilterKernels(FilterKernel widest) noexcept;

// SplitBlock and BandLimitBlock on a given kernel (one the CPU supports).
void SplitBlockWith(FilterKernel kernel, CrossoverBank& bank_a, CrossoverBank& bank_b, int slope,
                    const double* xa, const double* xb, double* mid_a, double* mid_b,
                    double* bypass_a, double* bypass_b, int n) noexcept;
void BandLimitBlockWith(FilterKernel kernel, BiquadCascade& hp_a, BiquadCascade& lp_a,
                        BiquadCascade& hp_b, BiquadCascade& lp_b, int slope, const double* xa,
                        const double* xb, double* ya, double* yb, int n) noexcept;

// Audio thread: RmsDetector::Process of a K-weighted detector over n frames
// of a pair up to the average: sums[i] = the sum of squares of frame i (the
// filters move on, the average does not). Allocates nothing.
void KWeightSums(RmsDetector& detector, const double* xa, const double* xb, double* sums,
                 int n) noexcept;

// Audio thread: KWeightSums of two K-weighted detectors over their own
// pairs, in one loop (their filters' recursions overlap). Allocates nothing.
void KWeightSumsOfTwo(RmsDetector& d1, const double* xa1, const double* xb1, double* sums1,
                      RmsDetector& d2, const double* xa2, const double* xb2, double* sums2,
                      int n) noexcept;

// Audio thread: KWeightSums of one K-weighted detector (n1 frames) and
// KWeightAverages of another (n2 frames), in one loop. Allocates nothing.
void KWeightSumsAndAverages(RmsDetector& d1, const double* xa1, const double* xb1,
                            double* sums1, int n1, RmsDetector& d2, const double* xa2,
                            const double* xb2, double* ms2, int n2) noexcept;

// Audio thread: RmsDetector::Process of a K-weighted detector over n frames
// of a pair; ms[i] = its mean square after frame i. Allocates nothing.
void KWeightAverages(RmsDetector& detector, const double* xa, const double* xb, double* ms,
                     int n) noexcept;

}  // namespace kolvane
