// The engine over a run of frames whose selectors do not change.
#include <cstdint>
#include <cstring>

#include "engine/comp_engine.h"
#include "engine/cpu_features.h"

namespace kolvane {

namespace {

// Infinity and NaN have every exponent bit set; integer tests vectorise.
inline bool NonFinite(double x) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Whether any sample of the pairs is not finite: adding one exponent step to
// the exponent bits carries into the top bit only for an all-ones exponent.
inline bool AnyNonFiniteLoop(const double* x, const double* y, int n) noexcept {
  std::uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t bx, by;
    std::memcpy(&bx, x + i, sizeof bx);
    std::memcpy(&by, y + i, sizeof by);
    carry |= ((bx & 0x7FF0000000000000ull) + 0x0010000000000000ull) |
             ((by & 0x7FF0000000000000ull) + 0x0010000000000000ull);
  }
  return (carry >> 63) != 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] bool AnyNonFiniteAvx2(const double* x, const double* y, int n) noexcept {
  return AnyNonFiniteLoop(x, y, n);
}
#endif

// The scan runs over every input frame, so it takes the wider vectors where
// the CPU has them (integer operations only: the same answer either way).
inline bool AnyNonFinite(const double* x, const double* y, int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return AnyNonFiniteAvx2(x, y, n);
#endif
  return AnyNonFiniteLoop(x, y, n);
}

// ProcessSample's replacement of non-finite input by 0, for a chunk.
inline void CopyFinite(const double* x, double* to, int n) noexcept {
  for (int i = 0; i < n; ++i) to[i] = NonFinite(x[i]) ? 0.0 : x[i];
}

}  // namespace

void CompEngine::ProcessBlock(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode,
                              const double* inL, const double* inR, const double* scL,
                              const double* scR, double dryWetPercent, int detFltOn, int detSlope,
                              int monitor, double* outL, double* outR, int nFrames) noexcept {
  if (nFrames <= 0) return;
  // The condition of ProcessSample's shortcut: there the engine adds nothing
  // to the core but the input check.
  const bool shortcut = inChanMode == kChanStereo && detChanMode == kChanStereo && mbOn != 1 &&
                        detFltOn != 1 && lookahead_samples <= 0 &&
                        static_cast<unsigned>(monitor) >= static_cast<unsigned>(kMonitorOut);
  if (!shortcut) {
    for (int i = 0; i < nFrames; ++i) {
      ProcessSample(scOn, inChanMode, mbOn, mbSlope, detChanMode, inL[i], inR[i], scL[i], scR[i],
                    dryWetPercent, detFltOn, detSlope, monitor);
      outL[i] = out_l;
      outR[i] = out_r;
    }
    return;
  }

  ClearBandsOnce();
  const double* dl = scOn != 0 ? scL : inL;
  const double* dr = scOn != 0 ? scR : inR;
  // Finite input, the usual case, goes to the core as one run.
  const bool bad = AnyNonFinite(inL, inR, nFrames) || (scOn != 0 && AnyNonFinite(dl, dr, nFrames));
  if (__builtin_expect(!bad, 1)) {
    core.ProcessBlock(inL, inR, dl, dr, dryWetPercent, outL, outR, nFrames);
  } else {
    // Otherwise chunk by chunk, the non-finite samples replaced by 0.
    constexpr int kChunk = CLCore::kBlockChunk;
    double clean[4][kChunk];
    for (int start = 0; start < nFrames; start += kChunk) {
      const int m = nFrames - start < kChunk ? nFrames - start : kChunk;
      CopyFinite(inL + start, clean[0], m);
      CopyFinite(inR + start, clean[1], m);
      CopyFinite(dl + start, clean[2], m);
      CopyFinite(dr + start, clean[3], m);
      core.ProcessBlock(clean[0], clean[1], scOn != 0 ? clean[2] : clean[0],
                        scOn != 0 ? clean[3] : clean[1], dryWetPercent, outL + start,
                        outR + start, m);
    }
  }
  out_l = core.out_a;
  out_r = core.out_b;
}

}  // namespace kolvane
