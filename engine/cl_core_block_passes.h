// The core over a block: the per-frame steps of cl_core_process.h regrouped
// into passes over chunks of frames.
// - Pass 0, per chunk, has no frame-to-frame chain of its own apart from
//   the level detectors' averages: guard, noise, the current and look-ahead
//   levels and the look-ahead lines, each as a loop over the chunk that the
//   compiler vectorises (the lines through one shared DelayTaps plan).
// - Pass 1 (peak-hold, envelope) and pass 3 (smoothing, mix, meters) each
//   carry a serial chain from frame to frame.
// - Pass 2, the static curve, has no chain (vector kernels take four frames
//   at once).
// One loop takes pass 1 of a chunk, pass 3 of the chunk before and pass 2 of
// the frames pass 1 finished a few steps earlier, so the two chains and the
// curve's logarithms and exponentials overlap.
// With loudness detection the output level only feeds its meter, so it is
// measured after pass 3, as a pass of its own, which the next pass 0 takes
// along where it can (the K-weighting of both in one loop).
//
// Every value is computed with the same expressions as ProcessSample, in the
// same order per state, so the results are bit-identical. The usual settings
// have steppers of their own, with the state in locals and without the
// branches they never take; the automatic release runs ProcessSample's own
// steps frame by frame. Scratch: chunks on the stack, nothing allocated.
//
// Private to the block path: cl_core_process_block.cpp (ProcessBlock, which
// picks the style) and one file per envelope style (cl_core_block_<style>.cpp)
// include it. Each of those builds RunStyle for its own style only, so the
// three builds of the passes for every measure and mixer of a style compile
// in parallel with the other styles' (in one file they took most of a build).
#pragma once

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/cl_core.h"
#include "engine/cpu_features.h"
#include "engine/delay_taps.h"
#include "engine/filter_block.h"
#include "engine/filter_lanes.h"
#include "engine/rms_hold.h"
#include "engine/static_gain_simd.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include "engine/static_gain_avx2.h"
#include "engine/static_gain_avx512.h"
#endif

// The four-lane vectors of filter_lanes.h are only passed to always-inlined
// helpers, so the calling convention of 32-byte vectors (which differs with
// and without AVX) never applies to them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolvane {

namespace block_passes {

constexpr int kChunk = CLCore::kBlockChunk;
static_assert(kChunk <= DelayTaps::kMaxFrames, "a chunk's look-ahead is planned at once");

// One chunk's values between the passes.
struct Chunk {
  double a[kChunk];  // guarded (noised, delayed) main pair
  double b[kChunk];
  // Input and detector levels: Peak levels before the peak-hold after pass 0
  // (the detector's after it after pass 1); with mean-square detection the
  // sums of squares of the current frames after pass 0, the levels after
  // pass 1.
  double in_lv[kChunk];
  double det_lv[kChunk];
  double in_la[kChunk];  // mean square: the sums of the look-ahead detectors
  double det_la[kChunk];
  double curve[kChunk];    // envelope, then static gain
  double release[kChunk];  // release coefficient of the frame (automatic release only)
};

constexpr double kGuard = CLCore::kLevelGuard;

inline double Guard(double x) noexcept { return std::fabs(x) < kGuard ? kGuard : x; }

// ---- Pass 0 pieces, each a loop over a chunk.

inline void GuardInto(const double* __restrict x, double* __restrict to, int m) noexcept {
  for (int i = 0; i < m; ++i) to[i] = Guard(x[i]);
}

// lv[i] = the peak level of the pair, as MeasureFrame takes it.
inline void PeakLevels(const double* __restrict x, const double* __restrict y,
                       double* __restrict lv, int m) noexcept {
  for (int i = 0; i < m; ++i) lv[i] = core_detail::Max(std::fabs(x[i]), std::fabs(y[i]));
}

// lv[i] = Max(lv[i], the peak level of the pair).
inline void MaxPeaksInto(double* __restrict lv, const double* __restrict x,
                         const double* __restrict y, int m) noexcept {
  for (int i = 0; i < m; ++i)
    lv[i] = core_detail::Max(lv[i], core_detail::Max(std::fabs(x[i]), std::fabs(y[i])));
}

// RmsDetector::Process up to its average: the sums of squares of a chunk
// (the weighting filters move on, the average does not).
inline void MeanSquareSums(RmsDetector& d, const double* x_in, const double* y_in, double* sums,
                    int m) noexcept {
  if (d.mode == RmsDetector::kModeKWeighted) {
    KWeightSums(d, x_in, y_in, sums, m);
  } else {
    int i = 0;
    for (; i + 2 <= m; i += 2) {
      const __m128d x = HoldSamples2(_mm_loadu_pd(x_in + i));
      const __m128d y = HoldSamples2(_mm_loadu_pd(y_in + i));
      _mm_storeu_pd(sums + i, _mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
    }
    for (; i < m; ++i) {
      const double x = HoldSample(x_in[i]), y = HoldSample(y_in[i]);
      sums[i] = x * x + y * y;
    }
  }
}

// lv[i] = sqrt(ms[i])·scale, the detector's level of each mean square:
// correctly rounded square roots, two per instruction (std::sqrt's bits).
inline void MeanSquareRoots(const RmsDetector& d, const double* ms, double* lv, int m) noexcept {
  const __m128d scale = _mm_set1_pd(d.scale);
  int i = 0;
  for (; i + 2 <= m; i += 2)
    _mm_storeu_pd(lv + i, _mm_mul_pd(_mm_sqrt_pd(_mm_loadu_pd(ms + i)), scale));
  for (; i < m; ++i) lv[i] = std::sqrt(ms[i]) * d.scale;
}

// RmsDetector::Process over a chunk, then lv[i] = sqrt(ms)·scale of each frame.
// The K-weighting and the average run in one loop, so their recursions
// overlap.
inline void MeanSquareLevels(RmsDetector& d, const double* x_in, const double* y_in, double* lv,
                      int m) noexcept {
  if (d.mode == RmsDetector::kModeKWeighted) {
    KWeightAverages(d, x_in, y_in, lv, m);
  } else {
    MeanSquareSums(d, x_in, y_in, lv, m);
    double ms = d.ms;
    const double coef = d.coef;
    for (int i = 0; i < m; ++i) {
      ms = RmsDetector::Averaged(ms, lv[i], coef);
      lv[i] = ms;
    }
    d.ms = ms;
  }
  MeanSquareRoots(d, lv, lv, m);
}

// Whether two detectors' filters fed the same frames give the same sums:
// then one runs and the other takes its state. Detectors started together
// and fed the same pair (the input and detector ones while the detector
// listens to the main pair) stay twins. Compared bit for bit (the four
// sections lie side by side): equal bits give equal results whatever they
// hold, and states that are equal in value but not in bits (+0 and -0)
// merely run both.
inline bool Twins(const RmsDetector& x, const RmsDetector& y) noexcept {
  static_assert(offsetof(RmsDetector, hp_a) == offsetof(RmsDetector, shelf_a) +
                                                   sizeof(KWeightFilter) &&
                    offsetof(RmsDetector, shelf_b) == offsetof(RmsDetector, hp_a) +
                                                          sizeof(KWeightFilter) &&
                    offsetof(RmsDetector, hp_b) == offsetof(RmsDetector, shelf_b) +
                                                       sizeof(KWeightFilter),
                "the four sections are one span");
  return x.mode == y.mode &&
         std::memcmp(&x.shelf_a, &y.shelf_a, 4 * sizeof(KWeightFilter)) == 0;
}

// Twins whose averages also hold the same bits (and average alike): fed
// the same frames, they give the same levels frame after frame, so one
// detector can stand for both over a block.
inline bool SameDetectors(const RmsDetector& x, const RmsDetector& y) noexcept {
  return Twins(x, y) && std::memcmp(&x.ms, &y.ms, sizeof x.ms) == 0 &&
         std::memcmp(&x.coef, &y.coef, sizeof x.coef) == 0 &&
         std::memcmp(&x.scale, &y.scale, sizeof x.scale) == 0;
}

inline void CopySectionState(KWeightFilter& to, const KWeightFilter& from) noexcept {
  to.x1 = from.x1;
  to.x2 = from.x2;
  to.x0 = from.x0;
  to.y1 = from.y1;
  to.y2 = from.y2;
  to.y0 = from.y0;
}

inline void CopyFilterState(RmsDetector& to, const RmsDetector& from) noexcept {
  CopySectionState(to.shelf_a, from.shelf_a);
  CopySectionState(to.hp_a, from.hp_a);
  CopySectionState(to.shelf_b, from.shelf_b);
  CopySectionState(to.hp_b, from.hp_b);
}

// Whether two runs of samples hold the same bits.
inline bool SameFrames(const double* x, const double* y, int m) noexcept {
  return x == y || std::memcmp(x, y, sizeof(double) * static_cast<size_t>(m)) == 0;
}

// An earlier chunk of the output detector, handed to the next SumPair of
// the current-level detectors: with K-weighting both run in one loop (their
// recursions overlap), the output's averages into `ms`, and `done` is set.
struct OutChunk {
  RmsDetector* detector;
  const double* a;
  const double* b;
  int m;
  bool done;
  double ms[kChunk];
};

// Sums of two detectors over the same or different pairs; twins fed the
// same frames run once. `out`, if given, may be taken along (see OutChunk).
inline void SumPair(RmsDetector& main, const double* a, const double* b, double* main_sums,
             RmsDetector& det, const double* da, const double* db, double* det_sums, int m,
             OutChunk* out = nullptr) noexcept {
  const bool twin = Twins(main, det) && SameFrames(a, da, m) && SameFrames(b, db, m);
  if (twin && out && main.mode == RmsDetector::kModeKWeighted &&
      out->detector->mode == main.mode) {
    KWeightSumsAndAverages(main, a, b, main_sums, m, *out->detector, out->a, out->b, out->ms,
                           out->m);
    out->done = true;
    CopyFilterState(det, main);
    std::memcpy(det_sums, main_sums, sizeof(double) * static_cast<size_t>(m));
  } else if (twin) {
    MeanSquareSums(main, a, b, main_sums, m);
    CopyFilterState(det, main);
    std::memcpy(det_sums, main_sums, sizeof(double) * static_cast<size_t>(m));
  } else if (main.mode == RmsDetector::kModeKWeighted && det.mode == main.mode) {
    KWeightSumsOfTwo(main, a, b, main_sums, det, da, db, det_sums, m);
  } else {
    MeanSquareSums(main, a, b, main_sums, m);
    MeanSquareSums(det, da, db, det_sums, m);
  }
}

// Guard of the main pair into (ga, gb), then the K-weighted sums of
// squares of `d`, taking `out` along where it can (see OutChunk).
inline void GuardedKWeightSums(RmsDetector& d, const double* x, const double* y, double* ga,
                        double* gb, double* sums, int m, OutChunk* out) noexcept {
  GuardInto(x, ga, m);
  GuardInto(y, gb, m);
  if (out && out->detector->mode == d.mode) {
    KWeightSumsAndAverages(d, ga, gb, sums, m, *out->detector, out->a, out->b, out->ms, out->m);
    out->done = true;
  } else {
    KWeightSums(d, ga, gb, sums, m);
  }
}

// Envelope and mixing shapes with steppers of their own.
enum class Style {
  kClassicNoHold,  // Classic, hold under one frame: the hold ends at once
  kClassic,        // Classic with a hold
  kClean,
  kAny,  // the pass-through between Init and Update
};

// Pass 0 of the fast measure: guard, noise, levels and look-ahead of a chunk,
// into k.a, k.b, k.in_lv and k.det_lv (before the peak-hold). The flags are
// per block, so their branches cost nothing per frame.
struct Front {
  CLCore& c;
  const double* ia;
  const double* ib;
  const double* da;
  const double* db;
  bool same_det;   // the detector pair is the main pair (same arrays)
  bool noise;      // Vintage noise
  bool lookahead;  // the core's lines run
  bool peak;       // Peak detection, else mean square
  // The caller's plans for the block, or null: plan p covers frames from
  // p·shared_frames on (a multiple of the chunk, so no chunk straddles two).
  const DelayTaps* shared;
  int shared_frames;
  // The frame up to which the caller's plan has run on all four lines: they
  // fit it there (Apply leaves them in the plan's state).
  mutable int shared_to = -1;
  // An output chunk for the next Prepare's mean squares to take along, or null.
  mutable OutChunk* out_chunk = nullptr;

  void Prepare(Chunk& k, int at, int m) const noexcept;

  // The caller's plan over frames at .. at + m - 1, and its frame `from` for
  // `at`; null where there is none.
  const DelayTaps* SharedAt(int at, int m, int& from) const noexcept {
    if (!shared) return nullptr;
    const DelayTaps* plan = shared + at / shared_frames;
    from = at % shared_frames;
    return plan->Frames() >= from + m ? plan : nullptr;
  }
  // Whether the four lines fit `plan` at `from` (known without asking where
  // the last chunk left them in the same plan).
  bool SharedFits(const DelayTaps& plan, DelayLine* const* lines, int at, int from) const noexcept {
    if (shared_to == at && from != 0) return true;
    for (int l = 0; l < 4; ++l)
      if (!plan.Fits(*lines[l], from)) return false;
    return true;
  }

 private:
  // Prepare's work, built three times, as the passes are: for plain x86-64
  // and, where the CPU has them, for AVX2 (its loops then take four frames
  // per instruction) and AVX-512 (wider loops, mask registers for the
  // picks); the same operations, so the same bits.
  // kLanes: the frames its own vector loops take at once (8 in the AVX-512
  // build, else 4: wider vectors than the build has split into pieces).
  template <int kLanes>
  [[gnu::always_inline]] inline void PrepareWith(Chunk& k, int at, int m) const noexcept;
  // The usual look-ahead in one go; false where it does not apply.
  template <int kLanes>
  [[gnu::always_inline]] inline bool TwinPairsAhead(Chunk& k, int at, int m) const noexcept;
#if defined(__x86_64__) && defined(__GNUC__)
  [[gnu::target("avx2")]] void PrepareAvx2(Chunk& k, int at, int m) const noexcept;
  [[gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw")]] void PrepareAvx512(
      Chunk& k, int at, int m) const noexcept;
#endif
};

// kLanes doubles (4 or 8) and their bits, for a loop whose width its caller
// picks by the build.
template <int kLanes>
struct LanesOf;
template <>
struct LanesOf<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef long long Bits __attribute__((vector_size(32)));
};
template <>
struct LanesOf<8> {
  typedef double Doubles __attribute__((vector_size(64)));
  typedef long long Bits __attribute__((vector_size(64)));
};

// Four doubles for the loops below, in whichever vector width the build of
// the passes has (two halves without AVX2). Only in locals: as an argument
// or result it would change the calling convention between the builds.
typedef double Lanes4 __attribute__((vector_size(32)));
typedef long long Bits4 __attribute__((vector_size(32)));

// Four frames of a pair from x and y at i, and their magnitudes (the sign
// bit cleared: exact, and a NaN stays a NaN).
[[gnu::always_inline]] inline void LoadPair(const double* __restrict x,
                                            const double* __restrict y, int i, Lanes4& a,
                                            Lanes4& b, Lanes4& abs_a, Lanes4& abs_b) noexcept {
  constexpr long long kMagnitude = 0x7fffffffffffffffll;
  std::memcpy(&a, x + i, sizeof a);
  std::memcpy(&b, y + i, sizeof b);
  abs_a = reinterpret_cast<Lanes4>(reinterpret_cast<Bits4>(a) & kMagnitude);
  abs_b = reinterpret_cast<Lanes4>(reinterpret_cast<Bits4>(b) & kMagnitude);
}

// Guard and peak levels of a pair straight from the inputs: MeasureFrame's
// first steps with neither noise nor look-ahead. Four frames at once with
// exact operations: |Guard(x)| is |x| < kGuard ? kGuard : |x|, that is
// kGuard > |x| ? kGuard : |x| (a NaN stays), and Max(p, q) is q > p ? q : p.
// kKeepGuarded: also store the guarded samples (the main pair; the detector
// pair only needs its levels, and gx, gy are then unused).
template <bool kKeepGuarded>
[[gnu::always_inline]] inline void GuardedPeaks(const double* __restrict x,
                                                const double* __restrict y, double* __restrict gx,
                                                double* __restrict gy, double* __restrict lv,
                                                int m) noexcept {
  const Lanes4 guard = {kGuard, kGuard, kGuard, kGuard};
  int i = 0;
  for (; i + 4 <= m; i += 4) {
    Lanes4 a, b, abs_a, abs_b;
    LoadPair(x, y, i, a, b, abs_a, abs_b);
    if constexpr (kKeepGuarded) {
      const Lanes4 guarded_a = abs_a < guard ? guard : a, guarded_b = abs_b < guard ? guard : b;
      std::memcpy(gx + i, &guarded_a, sizeof a);
      std::memcpy(gy + i, &guarded_b, sizeof b);
    }
    const Lanes4 level_a = guard > abs_a ? guard : abs_a, level_b = guard > abs_b ? guard : abs_b;
    const Lanes4 level = level_b > level_a ? level_b : level_a;
    std::memcpy(lv + i, &level, sizeof level);
  }
  for (; i < m; ++i) {
    const double a = Guard(x[i]), b = Guard(y[i]);
    if constexpr (kKeepGuarded) {
      gx[i] = a;
      gy[i] = b;
    }
    lv[i] = core_detail::Max(std::fabs(a), std::fabs(b));
  }
}

// Guard of the main pair and the sums of squares of the plain mean-square
// detector (its hold on huge samples, then x·x + y·y), straight from the
// inputs, four frames at once with the same operations.
[[gnu::always_inline]] inline void GuardedSquares(const double* __restrict x,
                                                  const double* __restrict y,
                                                  double* __restrict gx, double* __restrict gy,
                                                  double* __restrict sums, int m) noexcept {
  const Lanes4 guard = {kGuard, kGuard, kGuard, kGuard};
  constexpr double kMax = RmsDetector::kMaxSample;
  const Lanes4 high = {kMax, kMax, kMax, kMax}, low = -high;
  int i = 0;
  for (; i + 4 <= m; i += 4) {
    Lanes4 a, b, abs_a, abs_b;
    LoadPair(x, y, i, a, b, abs_a, abs_b);
    a = abs_a < guard ? guard : a;
    b = abs_b < guard ? guard : b;
    std::memcpy(gx + i, &a, sizeof a);
    std::memcpy(gy + i, &b, sizeof b);
    const Lanes4 ha = a > high ? high : (a < low ? low : a);
    const Lanes4 hb = b > high ? high : (b < low ? low : b);
    const Lanes4 sum = ha * ha + hb * hb;
    std::memcpy(sums + i, &sum, sizeof sum);
  }
  for (; i < m; ++i) {
    const double a = Guard(x[i]), b = Guard(y[i]);
    gx[i] = a;
    gy[i] = b;
    const double ha = HoldSample(a), hb = HoldSample(b);
    sums[i] = ha * ha + hb * hb;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
inline bool CpuHasAvx512Passes() noexcept;
#endif

// The build that matches the passes'.
inline void Front::Prepare(Chunk& k, int at, int m) const noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2() && CpuHasAvx512Passes()) return PrepareAvx512(k, at, m);
  if (CpuHasAvx2()) return PrepareAvx2(k, at, m);
#endif
  PrepareWith<4>(k, at, m);
}

#if defined(__x86_64__) && defined(__GNUC__)
inline void Front::PrepareAvx2(Chunk& k, int at, int m) const noexcept {
  PrepareWith<4>(k, at, m);
}
inline void Front::PrepareAvx512(Chunk& k, int at, int m) const noexcept {
  PrepareWith<8>(k, at, m);
}
#endif

// Peak detection of the main pair with the look-ahead, the caller's plan
// fitting all four lines and the detector's lines mirroring the main ones:
// in one loop, kLanes frames at a time, the guard and the current levels as
// the plain path takes them, the main lines' ring writes, their reads, and
// the levels of the frames leaving them (GuardedPeaks, then the lines, then
// the larger level: the same operations frame by frame).
template <int kLanes>
inline bool Front::TwinPairsAhead(Chunk& k, int at, int m) const noexcept {
  DelayLine* const lines[4] = {&c.la_lines[0], &c.la_lines[1], &c.la_lines[2], &c.la_lines[3]};
  int from = 0;
  const DelayTaps* const plan = SharedAt(at, m, from);
  if (!plan || !SharedFits(*plan, lines, at, from)) return false;
  const double* const x = ia + at;
  const double* const y = ib + at;
  double* const out_a = k.a;
  double* const out_b = k.b;
  double* const in_lv = k.in_lv;
  double* const det_lv = k.det_lv;
  // Forced inline, so the loop takes the build of the passes.
  auto loop = [x, y, out_a, out_b, in_lv, det_lv,
               m](const DelayTaps::TwinRun& r) __attribute__((always_inline)) {
    typedef typename LanesOf<kLanes>::Doubles Lanes;
    typedef typename LanesOf<kLanes>::Bits Bits;
    constexpr long long kMagnitude = 0x7fffffffffffffffll;
    Lanes guard;
    for (int j = 0; j < kLanes; ++j) guard[j] = kGuard;
    int i = 0;
    for (; i + kLanes <= m; i += kLanes) {
      Lanes a, b;
      std::memcpy(&a, x + i, sizeof a);
      std::memcpy(&b, y + i, sizeof b);
      const Lanes abs_a = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(a) & kMagnitude);
      const Lanes abs_b = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(b) & kMagnitude);
      const Lanes guarded_a = abs_a < guard ? guard : a, guarded_b = abs_b < guard ? guard : b;
      // The writes before the reads: a tap may reach these frames.
      std::memcpy(r.write0 + i, &guarded_a, sizeof a);
      std::memcpy(r.write1 + i, &guarded_b, sizeof b);
      const Lanes level_a = guard > abs_a ? guard : abs_a, level_b = guard > abs_b ? guard : abs_b;
      const Lanes level = level_b > level_a ? level_b : level_a;
      Lanes a0, b0, a1, b1, gain_a, gain_b;
      std::memcpy(&a0, r.a0 + i, sizeof a0);
      std::memcpy(&b0, r.b0 + i, sizeof b0);
      std::memcpy(&a1, r.a1 + i, sizeof a1);
      std::memcpy(&b1, r.b1 + i, sizeof b1);
      std::memcpy(&gain_a, r.gain_a + i, sizeof gain_a);
      std::memcpy(&gain_b, r.gain_b + i, sizeof gain_b);
      const Lanes v0 = a0 * gain_a + b0 * gain_b;
      const Lanes v1 = a1 * gain_a + b1 * gain_b;
      std::memcpy(out_a + i, &v0, sizeof v0);
      std::memcpy(out_b + i, &v1, sizeof v1);
      const Lanes abs0 = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v0) & kMagnitude);
      const Lanes abs1 = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v1) & kMagnitude);
      const Lanes leaving = abs0 < abs1 ? abs1 : abs0;
      const Lanes lv = level < leaving ? leaving : level;
      std::memcpy(in_lv + i, &lv, sizeof lv);
      std::memcpy(det_lv + i, &lv, sizeof lv);
    }
    for (; i < m; ++i) {
      const double a = Guard(x[i]), b = Guard(y[i]);
      r.write0[i] = a;
      r.write1[i] = b;
      const double level = core_detail::Max(std::fabs(a), std::fabs(b));
      const double v0 = r.a0[i] * r.gain_a[i] + r.b0[i] * r.gain_b[i];
      const double v1 = r.a1[i] * r.gain_a[i] + r.b1[i] * r.gain_b[i];
      out_a[i] = v0;
      out_b[i] = v1;
      const double lv = core_detail::Max(level, core_detail::Max(std::fabs(v0), std::fabs(v1)));
      in_lv[i] = lv;
      det_lv[i] = lv;
    }
  };
  // Guarded samples are never +0.
  if (!plan->ApplyTwinPairsThrough(*lines[0], *lines[1], *lines[2], *lines[3], 0, 0, from, m,
                                   loop))
    return false;
  shared_to = at + m;
  return true;
}

template <int kLanes>
inline void Front::PrepareWith(Chunk& k, int at, int m) const noexcept {
  if (lookahead && peak && !noise && same_det && TwinPairsAhead<kLanes>(k, at, m)) return;
  GuardInto(ia + at, k.a, m);
  GuardInto(ib + at, k.b, m);
  // The detector pair: the guarded main pair itself while nothing sets the
  // two apart; with noise it gets its own draws.
  double ga[kChunk], gb[kChunk];
  const double* det_a = k.a;
  const double* det_b = k.b;
  if (noise) {
    if (same_det) {
      for (int i = 0; i < m; ++i) ga[i] = k.a[i];
      for (int i = 0; i < m; ++i) gb[i] = k.b[i];
    } else {
      GuardInto(da + at, ga, m);
      GuardInto(db + at, gb, m);
    }
    c.AddNoise(k.a, k.b, ga, gb, m);
    det_a = ga;
    det_b = gb;
  } else if (!same_det) {
    GuardInto(da + at, ga, m);
    GuardInto(db + at, gb, m);
    det_a = ga;
    det_b = gb;
  }
  const bool det_is_main = det_a == k.a;  // and det_b == k.b

  if (peak) {
    PeakLevels(k.a, k.b, k.in_lv, m);
    if (!det_is_main) {
      PeakLevels(det_a, det_b, k.det_lv, m);
    } else if (!lookahead) {
      for (int i = 0; i < m; ++i) k.det_lv[i] = k.in_lv[i];
    }
  } else {
    SumPair(c.in_rms, k.a, k.b, k.in_lv, c.det_rms, det_a, det_b, k.det_lv, m, out_chunk);
  }
  if (!lookahead) return;

  // The four lines, the detector's first: its input may be k.a and k.b,
  // which the main lines overwrite with their outputs.
  double la_buf_a[kChunk], la_buf_b[kChunk];
  const double* la_a = la_buf_a;
  const double* la_b = la_buf_b;
  DelayLine* const lines[4] = {&c.la_lines[2], &c.la_lines[3], &c.la_lines[0], &c.la_lines[1]};
  const double* const x[4] = {det_a, det_b, k.a, k.b};
  double* const y[4] = {la_buf_a, la_buf_b, k.a, k.b};
  // One plan for all four: the caller's, else one of the chunk's own.
  DelayTaps taps;
  const DelayTaps* plan = nullptr;
  int from = 0;
  auto all_fit = [&lines](const DelayTaps& p, int at_frame) {
    for (DelayLine* line : lines)
      if (!p.Fits(*line, at_frame)) return false;
    return true;
  };
  int shared_from = 0;
  const DelayTaps* const caller_plan = SharedAt(at, m, shared_from);
  if (caller_plan && SharedFits(*caller_plan, lines, at, shared_from)) {
    plan = caller_plan;
    from = shared_from;
    shared_to = at + m;
  } else if (taps.Plan(*lines[0], m) && all_fit(taps, 0)) {
    plan = &taps;
  }
  // While the detector listens to the main pair its lines hold what the
  // main lines hold, so where they read the same samples they give the
  // same frames, and they leave their samples in the main lines' rings.
  // Where the detector goes its own way in one plan, its lines read those
  // samples there until their own writes pass them; frame by frame they
  // first take them into their own rings.
  if (plan && !det_is_main) {
    c.la_lines[2].Part(c.la_lines[0]);
    c.la_lines[3].Part(c.la_lines[1]);
  } else if (!plan) {
    c.la_lines[2].SettleFrom(c.la_lines[0]);
    c.la_lines[3].SettleFrom(c.la_lines[1]);
  }
  bool twins = false;
  if (plan && det_is_main) {
    const bool twin_a = plan->ApplyTwins(*lines[2], *lines[0], k.a, k.a, la_buf_a, from, m);
    const bool twin_b = plan->ApplyTwins(*lines[3], *lines[1], k.b, k.b, la_buf_b, from, m);
    if (twin_a) la_a = k.a;
    if (twin_b) la_b = k.b;
    twins = twin_a && twin_b;
  } else if (plan) {
    plan->ApplyPair(*lines[0], *lines[1], x[0], x[1], y[0], y[1], from, m);
    plan->ApplyPair(*lines[2], *lines[3], x[2], x[3], y[2], y[3], from, m);
  } else {
    // Lines out of step: those that fit the caller's plan take it, the rest
    // a plan of their own or frame by frame.
    int fitted = 0;
    if (caller_plan) {
      for (int l = 0; l < 4; ++l) fitted += caller_plan->Fits(*lines[l], shared_from) ? 1 << l : 0;
      for (int l = 0; l < 4; ++l)
        if (fitted >> l & 1) caller_plan->Apply(*lines[l], x[l], y[l], shared_from, m);
    }
    int lead = 0;
    while (fitted >> lead & 1) ++lead;
    const bool planned = taps.Plan(*lines[lead], m);
    for (int l = 0; l < 4; ++l) {
      if (fitted >> l & 1) continue;
      if (planned && taps.Fits(*lines[l])) {
        taps.Apply(*lines[l], x[l], y[l]);
      } else {
        for (int i = 0; i < m; ++i) y[l][i] = lines[l]->Process(x[l][i]);
      }
    }
  }
  if (peak) {
    // The level now against the level leaving the lines.
    if (twins) {
      MaxPeaksInto(k.in_lv, k.a, k.b, m);
      for (int i = 0; i < m; ++i) k.det_lv[i] = k.in_lv[i];
    } else {
      if (det_is_main)
        for (int i = 0; i < m; ++i) k.det_lv[i] = k.in_lv[i];
      MaxPeaksInto(k.in_lv, k.a, k.b, m);
      MaxPeaksInto(k.det_lv, la_a, la_b, m);
    }
  } else {
    SumPair(c.in_rms_la, k.a, k.b, k.in_la, c.det_rms_la, la_a, la_b, k.det_la, m);
  }
}

// What every pass 1 reads besides the chunk: the core and the envelope,
// carried in a local across the block.
struct MeasureBase {
  CLCore& c;
  double env;
  explicit MeasureBase(CLCore& core) noexcept : c(core), env(core.env_level) {}
};

// A mean-square average carried through pass 1.
struct Average1 {
  double ms, coef, scale;
  explicit Average1(const RmsDetector& d) noexcept : ms(d.ms), coef(d.coef), scale(d.scale) {}
};

// How pass 1 takes the levels: as pass 0 left them (Peak), or as the
// averages of pass 0's sums, without or with the look-ahead detectors.
// kPeakInline: Peak levels straight from the inputs (no noise, no
// look-ahead) taken in pass 1 itself, where they overlap the envelope's
// chain; kPeakInlineSame the same when the detector pair is the main pair.
// kMeanSquareSame: the detector pair is the main pair and the two
// detectors are alike (SameDetectors), so the input detector alone runs and
// its levels are the detector's too. kKWeightedSame: the same with loudness
// detection, the input's and the output's K-weighting inside the passes'
// loop (kKInLoop).
enum class Levels {
  kPeak,
  kMeanSquare,
  kMeanSquareAhead,
  kPeakInline,
  kPeakInlineSame,
  kMeanSquareSame,
  kKWeightedSame
};

// The loudness detectors' K-weighting run step by step inside the passes'
// loop (Levels::kKWeightedSame): the input's and the output's, each carried
// from chunk to chunk, and the output's average.
struct LoopWeighting {
  filter_lanes::KPipe in, out;
  double out_ms;
  int n = 0;  // frames in the block
};
struct NoLoopWeighting {};

// Pass 0 through Front, then pass 1: the averages, peak-hold and envelope.
template <bool kHoldPeaks, Style kStyle, Levels kLevels = Levels::kPeak>
struct FastMeasure : MeasureBase {
  // No automatic release here: every frame releases with release_coef.
  static constexpr bool kFixedRelease = true;
  const Front front;
  const double window, attack, release, clean;
  double count1, count2, max1, max2, stage;
  int hold_state;
  bool fell_from_rest = false;
  Average1 in_avg, det_avg, in_la_avg, det_la_avg;
  static constexpr bool kKInLoop = kLevels == Levels::kKWeightedSame;
  std::conditional_t<kKInLoop, LoopWeighting, NoLoopWeighting> weighing;

  FastMeasure(CLCore& core, const Front& f) noexcept
      : MeasureBase(core), front(f), window(core.peak_window), attack(core.attack_coef),
        release(core.release_coef), clean(core.clean_coef), count1(core.peak_count1),
        count2(core.peak_count2), max1(core.peak_max1), max2(core.peak_max2),
        stage(core.clean_stage), hold_state(core.hold_state), in_avg(core.in_rms),
        det_avg(core.det_rms), in_la_avg(core.in_rms_la), det_la_avg(core.det_rms_la) {
    if constexpr (kKInLoop) {
      weighing.in.Load(core.in_rms);
      weighing.out.Load(core.out_rms);
      weighing.out_ms = core.out_rms.ms;
    }
  }

  // sqrt(ms)·scale of the detector after the frame's sum; `twin` is a
  // detector whose average and scale gave `twin_level` (the same bits).
  [[gnu::always_inline]] static double Level(Average1& a, double sum, const Average1& twin,
                                             double twin_level) noexcept {
    a.ms = RmsDetector::Averaged(a.ms, sum, a.coef);
    if (a.ms == twin.ms && a.scale == twin.scale) return twin_level;
    return std::sqrt(a.ms) * a.scale;
  }

  static constexpr bool kInline =
      kLevels == Levels::kPeakInline || kLevels == Levels::kPeakInlineSame;

  static constexpr bool kSame =
      kLevels == Levels::kMeanSquareSame || kLevels == Levels::kKWeightedSame;

  // Whether Prepare can take an output chunk along (PrepareWith).
  static constexpr bool kTakesOut =
      kLevels == Levels::kMeanSquare || kLevels == Levels::kMeanSquareSame;

  // Prepare, K-weighting `out` in the same loop where it can (out.done).
  void PrepareWith(Chunk& k, int at, int m, OutChunk& out) const noexcept {
    if (kSame) return PrepareSame(k, at, m, &out);
    front.out_chunk = &out;
    front.Prepare(k, at, m);
    front.out_chunk = nullptr;
  }

  // kSame's pass 0: the guarded main pair and its sums of squares.
  [[gnu::always_inline]] void PrepareSame(Chunk& k, int at, int m, OutChunk* out) const noexcept {
    if (c.in_rms.mode != RmsDetector::kModeKWeighted)
      return GuardedSquares(front.ia + at, front.ib + at, k.a, k.b, k.in_lv, m);
    GuardedKWeightSums(c.in_rms, front.ia + at, front.ib + at, k.a, k.b, k.in_lv, m, out);
  }

  // kKInLoop: the guarded main pair of a chunk whose sums of squares the
  // loop computes (WeighIn4).
  [[gnu::always_inline]] void PrepareGuarded(Chunk& k, int at, int m) const noexcept {
    GuardInto(front.ia + at, k.a, m);
    GuardInto(front.ib + at, k.b, m);
  }

  // kKInLoop: the K-weighting as steps of a block of n frames
  // (filter_lanes::KPipe): the input's from the main pair guarded, its sums
  // into the chunk k that holds frames from `at`; the output's from the
  // output pair, its averages into `out`.
  void SetFrames(int n) noexcept { weighing.n = n; }
  [[gnu::always_inline]] void WeighIn(Chunk& k, int at, int s, int to) noexcept {
    filter_lanes::KeepSums4 sums{k.in_lv, at};
    weighing.in.Run(front.ia, front.ib, weighing.n, s, to, kGuard, sums);
  }
  [[gnu::always_inline]] void WeighOut(OutChunk& out, int at, int s, int to) noexcept {
    filter_lanes::Average4 average{weighing.out_ms, c.out_rms.coef, out.ms, at};
    weighing.out.Run(out.a - at, out.b - at, weighing.n, s, to, 0.0, average);
  }
  // The input's first steps (KPipe::Fill).
  void FillIn() noexcept {
    filter_lanes::KeepSums4 none{nullptr, 0};
    weighing.in.Fill(front.ia, front.ib, weighing.n, kGuard, none);
  }
  // The output's first steps, once frames 0 and 1 are out.
  void FillOut(const OutChunk& first) noexcept {
    filter_lanes::Average4 none{weighing.out_ms, 0.0, nullptr, 0};
    weighing.out.Fill(first.a, first.b, weighing.n, 0.0, none);
  }
  // Steps s .. s + 3, all busy (see KPipe::Steps4), of the input's
  // K-weighting into the chunk k that holds frames from `at`, or of the
  // output's into `out`.
  [[gnu::always_inline]] void WeighIn4(Chunk& k, int at, int s) noexcept {
    filter_lanes::KeepSums4 sums{k.in_lv, at};
    weighing.in.Steps4(front.ia, front.ib, s, kGuard, sums);
  }
  [[gnu::always_inline]] void WeighOut4(OutChunk& out, int at, int s) noexcept {
    filter_lanes::Average4 average{weighing.out_ms, c.out_rms.coef, out.ms, at};
    weighing.out.Steps4(out.a - at, out.b - at, s, 0.0, average);
  }

  // Forced inline, so the loops take the build of the passes (AVX2 or not).
  [[gnu::always_inline]] void Prepare(Chunk& k, int at, int m) noexcept {
    if constexpr (kKInLoop) return PrepareGuarded(k, at, m);  // the loop weighs (WeighIn4)
    if (kSame) return PrepareSame(k, at, m, nullptr);
    if (!kInline) return front.Prepare(k, at, m);
    GuardedPeaks<true>(front.ia + at, front.ib + at, k.a, k.b, k.in_lv, m);
    if (kLevels == Levels::kPeakInline)
      GuardedPeaks<false>(front.da + at, front.db + at, nullptr, nullptr, k.det_lv, m);
  }

  // Slots i .. i + 3 of k. With one detector for both (kSame) the four
  // averages come first, then their square roots two per instruction: a
  // two-lane root occupies the divider about as long as a one-lane root, so
  // this halves its time, which bounds the loop here. Each root is
  // correctly rounded either way: the same bits.
  [[gnu::always_inline]] void Step4(Chunk& k, int i, int at) noexcept {
    if constexpr (kSame) {
      double ms[4];
      for (int j = 0; j < 4; ++j) {
        in_avg.ms = RmsDetector::Averaged(in_avg.ms, k.in_lv[i + j], in_avg.coef);
        ms[j] = in_avg.ms;
      }
      const __m128d scale = _mm_set1_pd(in_avg.scale);
      const __m128d lo = _mm_mul_pd(_mm_sqrt_pd(_mm_set_pd(ms[1], ms[0])), scale);
      const __m128d hi = _mm_mul_pd(_mm_sqrt_pd(_mm_set_pd(ms[3], ms[2])), scale);
      _mm_storeu_pd(k.in_lv + i, lo);
      _mm_storeu_pd(k.in_lv + i + 2, hi);
      _mm_storeu_pd(k.det_lv + i, lo);
      _mm_storeu_pd(k.det_lv + i + 2, hi);
      Follow(k, i, _mm_cvtsd_f64(lo));
      Follow(k, i + 1, _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
      Follow(k, i + 2, _mm_cvtsd_f64(hi));
      Follow(k, i + 3, _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
    } else {
      for (int j = 0; j < 4; ++j) Step(k, i + j, at + j);
    }
  }

  // Slot i of k. Forced inline: as a call it costs more than its work.
  [[gnu::always_inline]] void Step(Chunk& k, int i, int) noexcept {
    double d = kLevels == Levels::kPeakInlineSame || kSame ? k.in_lv[i] : k.det_lv[i];
    if (kLevels == Levels::kPeakInlineSame && !kHoldPeaks) k.det_lv[i] = d;
    if (kSame) {
      in_avg.ms = RmsDetector::Averaged(in_avg.ms, k.in_lv[i], in_avg.coef);
      d = std::sqrt(in_avg.ms) * in_avg.scale;
      k.in_lv[i] = d;
      k.det_lv[i] = d;
    }
    if (kLevels == Levels::kMeanSquare || kLevels == Levels::kMeanSquareAhead) {
      // MeasureFrame's levels from the averages: now, and leaving the line.
      in_avg.ms = RmsDetector::Averaged(in_avg.ms, k.in_lv[i], in_avg.coef);
      double in = std::sqrt(in_avg.ms) * in_avg.scale;
      d = Level(det_avg, d, in_avg, in);
      if (kLevels == Levels::kMeanSquareAhead) {
        in_la_avg.ms = RmsDetector::Averaged(in_la_avg.ms, k.in_la[i], in_la_avg.coef);
        const double in_la = std::sqrt(in_la_avg.ms) * in_la_avg.scale;
        const double det_la = Level(det_la_avg, k.det_la[i], in_la_avg, in_la);
        in = core_detail::Max(in, in_la);
        d = core_detail::Max(d, det_la);
      }
      k.in_lv[i] = in;
      k.det_lv[i] = d;
    }
    if (kHoldPeaks) {
      d = core_detail::HoldPeak(count1, max1, count2, max2, window, d);
      k.det_lv[i] = d;
    }
    Follow(k, i, d);
  }

  // The envelope's step on the detector level d of slot i.
  [[gnu::always_inline]] void Follow(Chunk& k, int i, double d) noexcept {
    if (kStyle == Style::kClassicNoHold) {
      // The hold ends on the first falling frame, which releases at once.
      if (d >= env) {
        hold_state = 0;
        env = d + (env - d) * attack;
      } else {
        fell_from_rest |= hold_state == 0;
        hold_state = 2;
        env = d + (env - d) * release;
      }
    } else if (kStyle == Style::kClean) {
      stage = d >= stage ? d : d + (stage - d) * clean;
      env = stage >= env ? stage : stage + (env - stage) * clean;
    } else {
      env = c.Envelope(env, d);
    }
    k.curve[i] = env;
  }

  void Finish() noexcept {
    c.env_level = env;
    if constexpr (kKInLoop) {
      weighing.in.Store(c.in_rms);
      weighing.out.Store(c.out_rms);
      c.out_rms.ms = weighing.out_ms;
    }
    if (kSame) {
      c.in_rms.ms = in_avg.ms;
      c.det_rms.ms = in_avg.ms;
      CopyFilterState(c.det_rms, c.in_rms);
    }
    if (kLevels == Levels::kMeanSquare || kLevels == Levels::kMeanSquareAhead) {
      c.in_rms.ms = in_avg.ms;
      c.det_rms.ms = det_avg.ms;
      if (kLevels == Levels::kMeanSquareAhead) {
        c.in_rms_la.ms = in_la_avg.ms;
        c.det_rms_la.ms = det_la_avg.ms;
      }
    }
    if (kHoldPeaks) {
      c.peak_count1 = count1;
      c.peak_count2 = count2;
      c.peak_max1 = max1;
      c.peak_max2 = max2;
    }
    if (kStyle == Style::kClassicNoHold) {
      c.hold_state = hold_state;
      if (fell_from_rest) c.hold_count = 1.0;
    } else if (kStyle == Style::kClean) {
      c.clean_stage = stage;
    }
  }
};

// Pass 1 with the automatic release: ProcessSample's own steps.
template <Style kStyle>
struct AnyMeasure : MeasureBase {
  static constexpr bool kFixedRelease = false;  // k.release holds each frame's
  static constexpr bool kTakesOut = false;
  static constexpr bool kKInLoop = false;
  const double* ia;
  const double* ib;
  const double* da;
  const double* db;

  AnyMeasure(CLCore& core, const Front& f) noexcept
      : MeasureBase(core), ia(f.ia), ib(f.ib), da(f.da), db(f.db) {}

  void Prepare(Chunk&, int, int) const noexcept {}

  [[gnu::always_inline]] void Step4(Chunk& k, int i, int at) noexcept {
    for (int j = 0; j < 4; ++j) Step(k, i + j, at + j);
  }

  [[gnu::always_inline]] void Step(Chunk& k, int i, int at) noexcept {
    double x = ia[at], y = ib[at];
    double lv;
    const double d = c.MeasureFrame(x, y, da[at], db[at], lv);
    k.a[i] = x;
    k.b[i] = y;
    k.in_lv[i] = lv;
    k.det_lv[i] = d;
    env = c.Envelope(env, d);
    k.curve[i] = env;
    k.release[i] = c.release_coef;
  }

  void Finish() noexcept { c.env_level = env; }
};

// Four meter runs side by side (input, detector, gain, output), one frame
// per step, for the AVX2 build of the passes: PeakMeter::Run's steps lane by
// lane. The gain meter follows minima; its lane holds the negated values, so
// every lane takes the maxima steps (negation is exact and turns each
// comparison round).
struct MeterLanes {
  Lanes4 hold, bar, step;

  static MeterLanes Begin(const CLCore& c) noexcept {
    const PeakMeter::Run in = c.in_meter.BeginRun(), det = c.det_meter.BeginRun(),
                         gain = c.gain_meter.BeginRun(), out = c.out_meter.BeginRun();
    return {Lanes4{in.hold, det.hold, -gain.hold, out.hold},
            Lanes4{in.bar, det.bar, -gain.bar, out.bar},
            Lanes4{in.step, det.step, gain.step, out.step}};
  }
  // The output lane only when `with_out`.
  void End(CLCore& c, bool with_out) const noexcept {
    c.in_meter.EndRun(PeakMeter::Run{hold[0], bar[0], step[0]});
    c.det_meter.EndRun(PeakMeter::Run{hold[1], bar[1], step[1]});
    c.gain_meter.EndRun(PeakMeter::Run{-hold[2], -bar[2], step[2]});
    if (with_out) c.out_meter.EndRun(PeakMeter::Run{hold[3], bar[3], step[3]});
  }
  [[gnu::always_inline]] void Max(double in, double det, double gain, double out) noexcept {
    Max(Lanes4{in, det, -gain, out});
  }
  // One frame as lanes: input, detector, negated gain, output.
  [[gnu::always_inline]] void Max(const Lanes4& x) noexcept {
    hold = x > hold ? x : hold;
    bar = x > bar ? x : bar * step;
  }
};

// How pass 3 takes the output level: the peak of the pair; the mean square
// frame by frame (plain RMS); or the mean square per chunk after the
// frames (the K-weighted one, whose filters run over a chunk at once).
enum class OutLevel { kPeak, kMeanSquare, kDeferred };

// Pass 3: smoothing, limit, mix and the meters. kWide: the meters as
// MeterLanes (the AVX2 build of the passes), else four PeakMeter::Runs.
template <Style kStyle, OutLevel kOut, bool kWide>
struct Mixer {
  static constexpr bool kDeferOut = kOut == OutLevel::kDeferred;
  // Whether the output lane of the meter lanes may take the output levels
  // of an earlier chunk (TakeLaneLevels), instead of a serial run after
  // each chunk.
  static constexpr bool kOutLane = kDeferOut && kWide;
  CLCore& c;
  double* oa_buf;
  double* ob_buf;
  const double dry, wet, floor, attack, fixed_release;
  double state;
  MeterLanes meters;
  PeakMeter::Run in_run, det_run, gain_run, out_run;
  double g = 1.0, out_lv = 0.0;
  Average1 out_avg;  // kMeanSquare
  // kOutLane: what the output lane takes frame by frame in the current
  // chunk: the levels of an earlier chunk (lane_lv, lane_m of them), or,
  // while there are none, the input's again (unpublished). While lane_on,
  // the output meter's run lives in the lane, else in out_run.
  const double* out_src = nullptr;
  double* lane_lv = nullptr;
  int lane_m = 0;
  bool lane_on = false;

  Mixer(CLCore& core, double* out_a, double* out_b, double dry_wet_percent) noexcept
      : c(core), oa_buf(out_a), ob_buf(out_b), dry(1.0 - dry_wet_percent / 100.0),
        wet(dry_wet_percent / 100.0 * core.makeup_gain), floor(core.maxgr_floor),
        attack(core.attack_coef), fixed_release(core.release_coef), state(core.gain_state),
        meters(MeterLanes::Begin(core)), in_run(core.in_meter.BeginRun()),
        det_run(core.det_meter.BeginRun()),
        gain_run(core.gain_meter.BeginRun()),
        out_run(core.out_meter.BeginRun()), g(core.gain), out_lv(core.out_level),
        out_avg(core.out_rms) {}

  // Whether the loop may take four frames at a time: the smoothing frame by
  // frame (Chain), then the mix, output levels and meters of the four as
  // vectors (Out4).
  static constexpr bool kByFour = kWide;

  // kFixedRelease: the measure left k.release unset, every frame releases
  // with release_coef.
  template <bool kFixedRelease>
  [[gnu::always_inline]] void Step(const Chunk& k, int i, int at) noexcept {
    Chain<kFixedRelease>(k, i);
    const double wet_gain = wet * g;
    const double oa = dry * k.a[i] + wet_gain * k.a[i];
    const double ob = dry * k.b[i] + wet_gain * k.b[i];
    oa_buf[at] = oa;
    ob_buf[at] = ob;
    if (kOut == OutLevel::kPeak) {
      out_lv = core_detail::Max(std::fabs(oa), std::fabs(ob));
    } else if (kOut == OutLevel::kMeanSquare) {
      // RmsDetector::Process and Level of the output detector.
      const double x = HoldSample(oa), y = HoldSample(ob);
      out_avg.ms = RmsDetector::Averaged(out_avg.ms, x * x + y * y, out_avg.coef);
      out_lv = std::sqrt(out_avg.ms) * out_avg.scale;
    }
    if (kWide) {
      // With kDeferOut the output lane takes out_src (see there).
      meters.Max(k.in_lv[i], k.det_lv[i], g, kDeferOut ? out_src[i] : out_lv);
    } else {
      if (!kDeferOut) out_run.Max(out_lv);
      in_run.Max(k.in_lv[i]);
      det_run.Max(k.det_lv[i]);
      gain_run.Min(g);
    }
  }

  // Frames i .. i + 3 of k (at .. at + 3 of the block) after their Chain,
  // with their gains: ProcessSample's mix, output levels and meter updates,
  // the same operations four frames at once.
  [[gnu::always_inline]] void Out4(const Chunk& k, int i, int at, const double (&gains)[4]) noexcept {
    constexpr long long kMagnitude = 0x7fffffffffffffffll;
    const Lanes4 g4 = {gains[0], gains[1], gains[2], gains[3]};
    Lanes4 a, b, in, det;
    std::memcpy(&a, k.a + i, sizeof a);
    std::memcpy(&b, k.b + i, sizeof b);
    const Lanes4 wet_gain = wet * g4;
    const Lanes4 oa = dry * a + wet_gain * a;
    const Lanes4 ob = dry * b + wet_gain * b;
    std::memcpy(oa_buf + at, &oa, sizeof oa);
    std::memcpy(ob_buf + at, &ob, sizeof ob);
    Lanes4 out;
    if (kDeferOut) {
      // The output lane takes out_src (see there); the output level is set
      // where the levels are made.
      std::memcpy(&out, out_src + i, sizeof out);
    } else if (kOut == OutLevel::kPeak) {
      const Lanes4 abs_a = reinterpret_cast<Lanes4>(reinterpret_cast<Bits4>(oa) & kMagnitude);
      const Lanes4 abs_b = reinterpret_cast<Lanes4>(reinterpret_cast<Bits4>(ob) & kMagnitude);
      out = abs_b > abs_a ? abs_b : abs_a;  // Max(|oa|, |ob|)
    } else {
      // RmsDetector::Process of the output detector: its hold on huge
      // samples and the sums four frames at once, the average frame by
      // frame, then Level.
      constexpr double kMax = RmsDetector::kMaxSample;
      const Lanes4 high = {kMax, kMax, kMax, kMax}, low = -high;
      const Lanes4 x = oa > high ? high : (oa < low ? low : oa);
      const Lanes4 y = ob > high ? high : (ob < low ? low : ob);
      const Lanes4 sums = x * x + y * y;
      // The roots two per instruction, as in FastMeasure::Step4.
      double ms[4];
      for (int j = 0; j < 4; ++j) {
        out_avg.ms = RmsDetector::Averaged(out_avg.ms, sums[j], out_avg.coef);
        ms[j] = out_avg.ms;
      }
      const __m128d scale = _mm_set1_pd(out_avg.scale);
      double levels[4];
      _mm_storeu_pd(levels, _mm_mul_pd(_mm_sqrt_pd(_mm_set_pd(ms[1], ms[0])), scale));
      _mm_storeu_pd(levels + 2, _mm_mul_pd(_mm_sqrt_pd(_mm_set_pd(ms[3], ms[2])), scale));
      std::memcpy(&out, levels, sizeof out);
    }
    if (!kDeferOut) out_lv = out[3];
    // The four frames' meter lanes: a 4x4 transpose of in, det, -g, out.
    std::memcpy(&in, k.in_lv + i, sizeof in);
    std::memcpy(&det, k.det_lv + i, sizeof det);
    const Lanes4 gain = -g4;
    const Lanes4 even_lo = __builtin_shuffle(in, det, Bits4{0, 4, 2, 6});
    const Lanes4 odd_lo = __builtin_shuffle(in, det, Bits4{1, 5, 3, 7});
    const Lanes4 even_hi = __builtin_shuffle(gain, out, Bits4{0, 4, 2, 6});
    const Lanes4 odd_hi = __builtin_shuffle(gain, out, Bits4{1, 5, 3, 7});
    meters.Max(__builtin_shuffle(even_lo, even_hi, Bits4{0, 1, 4, 5}));
    meters.Max(__builtin_shuffle(odd_lo, odd_hi, Bits4{0, 1, 4, 5}));
    meters.Max(__builtin_shuffle(even_lo, even_hi, Bits4{2, 3, 6, 7}));
    meters.Max(__builtin_shuffle(odd_lo, odd_hi, Bits4{2, 3, 6, 7}));
  }

  // The smoothing and limit of slot i: g.
  template <bool kFixedRelease>
  [[gnu::always_inline]] double Chain(const Chunk& k, int i) noexcept {
    const double g_static = k.curve[i];
    const double release = kFixedRelease ? fixed_release : k.release[i];
    if (kStyle == Style::kClassicNoHold || kStyle == Style::kClassic) {
      state = g_static;
    } else if (kStyle == Style::kClean) {
      // Both candidates, then the pick: the comparison runs beside the
      // products instead of before them (the chain is one frame's latency).
      const double diff = state - g_static;
      const double up = g_static + diff * attack, down = g_static + diff * release;
      state = state > g_static ? up : down;
    } else {
      state = c.NextGainState(state, g_static, release);
    }
    g = core_detail::Max(floor, state);
    return g;
  }

  // After the chunk's frames from `at`: the mean-square output level.
  void AfterChunk(int at, int m) noexcept {
    if (!kDeferOut) return;
    double lv[kChunk];
    MeanSquareLevels(c.out_rms, oa_buf + at, ob_buf + at, lv, m);
    OutLevels(lv, m);
  }

  // AfterChunk in two halves, so the mean squares can run with the next
  // chunk's (OutChunk): the chunk to measure, then its levels.
  void OutChunkOf(int at, int m, OutChunk& out) noexcept {
    out = {&c.out_rms, oa_buf + at, ob_buf + at, m, false, {}};
  }
  void AfterOutChunk(OutChunk& out) noexcept {
    if (!out.done) return AfterChunk(static_cast<int>(out.a - oa_buf), out.m);
    double lv[kChunk];
    MeanSquareRoots(c.out_rms, out.ms, lv, out.m);
    OutLevels(lv, out.m);
  }

  void OutLevels(const double* lv, int m) noexcept {
    for (int i = 0; i < m; ++i) out_run.Max(lv[i]);
    out_lv = lv[m - 1];
  }

  // kOutLane: the output lane's frames are those of an earlier chunk, so
  // the output meter takes them in the meter lanes' work of the chunks
  // after, at no cost of its own, in the same order. `levels` holds a
  // chunk's levels between the chunk that makes them and the one that
  // takes them.
  void UseLane(double* levels) noexcept {
    lane_lv = levels;
    lane_m = 0;
  }
  // Before the steps of chunk k: the lane takes the waiting levels, else
  // the input's.
  void BeginLane(const Chunk& k) noexcept {
    if (!kDeferOut) return;
    out_src = lane_m > 0 ? lane_lv : k.in_lv;
    if (kOutLane && lane_m > 0 && !lane_on) {
      meters.hold[3] = out_run.hold;
      meters.bar[3] = out_run.bar;
      lane_on = true;
    }
  }
  // After the steps of a chunk of m frames: the waiting levels the lane
  // did not take run on their own, and the meter's run leaves the lane.
  void EndLane(int m) noexcept {
    if (!lane_on) return;
    out_run.hold = meters.hold[3];
    out_run.bar = meters.bar[3];
    for (int i = m; i < lane_m; ++i) out_run.Max(lane_lv[i]);
    lane_on = false;
    lane_m = 0;
  }
  // The levels of `out` wait for the lane in the next chunk, after the m
  // frames of the current one (whose steps took the levels waiting till now).
  void TakeLaneLevels(OutChunk& out, int m) noexcept {
    // Left over from a longer chunk: their turn comes first.
    if (lane_m > m || !kOutLane || !lane_lv || !out.done) EndLane(m);
    if (!kOutLane || !lane_lv || !out.done) return AfterOutChunk(out);
    MeanSquareRoots(c.out_rms, out.ms, lane_lv, out.m);
    lane_m = out.m;
    out_lv = lane_lv[out.m - 1];
  }

  // The meters once per chunk, so readers see them move during a block.
  void Publish() noexcept {
    if (kOutLane && lane_on) {
      out_run.hold = meters.hold[3];
      out_run.bar = meters.bar[3];
    }
    if (kWide) {
      meters.End(c, !kDeferOut);
    } else {
      c.in_meter.EndRun(in_run);
      c.det_meter.EndRun(det_run);
      c.gain_meter.EndRun(gain_run);
    }
    if (!kWide || kDeferOut) c.out_meter.EndRun(out_run);
  }

  void Finish(const Chunk& last, int i, int at) noexcept {
    Publish();
    c.gain_state = state;
    c.gain = g;
    c.out_level = out_lv;
    if (kOut == OutLevel::kMeanSquare) c.out_rms.ms = out_avg.ms;
    c.in_level = last.in_lv[i];
    c.det_level = last.det_lv[i];
    c.out_a = oa_buf[at];
    c.out_b = ob_buf[at];
  }
};

// Pass 2, the static curve, four frames at a time (Group) or over the
// rest of a chunk (Rest): independent frames, so the passes' loop takes it
// between the chained steps of passes 1 and 3. Same bits as StaticGain.
struct PlainCurve {
  const CLCore& c;
  bool knee;
  [[gnu::noinline]] void Group(double* levels) const noexcept {
    for (int j = 0; j < 4; ++j) levels[j] = c.StaticGain(knee, levels[j]);
  }
  // Groups are done when Group returns.
  void Flush() const noexcept {}
  void Rest(double* levels, int m) const noexcept { StaticGains(c, knee, levels, m); }
};

// Set by tests that check the AVX2 build of the passes on an AVX-512 CPU.
inline std::atomic<bool> passes_at_most_avx2{false};

#if defined(__x86_64__) && defined(__GNUC__)
struct Avx2Curve {
  curve_avx2::Ready k;
  [[gnu::target("avx2"), gnu::always_inline]] void Group(double* levels) const noexcept {
    curve_avx2::Gains4(k, levels);
  }
  void Flush() const noexcept {}
  void Rest(double* levels, int m) const noexcept {
    StaticGains(*k.s.core, k.s.knee, levels, m);
  }
};

// The curve of the AVX-512 build: the same values with fewer instructions
// (see static_gain_avx512.h), its constants made once per block. A group's
// exponentials wait for the next Group (or Flush): one group's divide,
// logarithm and exponential are one long chain of latencies, which held the
// loop's retirement up; split over two steps they overlap the steps' work.
struct Avx512Curve {
  curve_avx512::Ready r;
  __m256d held_y = {};        // the exponents of the group at held_at
  double* held_at = nullptr;  // null: no group waits
  [[gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw"), gnu::always_inline]] void Group(
      double* levels) noexcept {
    Flush();
    __m256d y;
    if (curve_avx512::Powers4(r, levels, y)) {
      held_y = y;
      held_at = levels;
    }
  }
  // Every group's gains stored.
  [[gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw"), gnu::always_inline]] void
  Flush() noexcept {
    if (held_at) _mm256_storeu_pd(held_at, curve_avx512::Exp4(r, held_y));
    held_at = nullptr;
  }
  void Rest(double* levels, int m) const noexcept {
    StaticGains(*r.avx2->s.core, r.avx2->s.knee, levels, m);
  }
};

// Whether the block path runs the AVX-512 build of the passes.
inline bool CpuHasAvx512Passes() noexcept {
  static const bool has = CpuHasAvx512() && __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw");
  return has && !passes_at_most_avx2.load(std::memory_order_relaxed);
}
#endif

#define PASSES_BODY PassesBody
#include "engine/cl_core_passes.inc"
#undef PASSES_BODY

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define PASSES_BODY PassesBodyAvx2
#include "engine/cl_core_passes.inc"
#undef PASSES_BODY
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl,avx512bw")
#define PASSES_BODY PassesBodyAvx512
#include "engine/cl_core_passes.inc"
#undef PASSES_BODY
#pragma GCC pop_options
#endif

// The passes built three times: for plain x86-64, for AVX2 (the same scalar
// steps in three-operand form, the curve and the meters four frames at
// once) and for AVX-512 (the same again with 32 vector registers and mask
// registers for the picks, so the loop's values stay in registers: about
// 5 % faster here), chosen at run time. The same operations every way, so
// the same bits.
template <class Measure, class Mix>
void RunPasses(const CLCore& c, bool knee, const Measure& measure, const Mix& mix,
               int n) noexcept {
  PassesBody(PlainCurve{c, knee}, measure, mix, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class Measure, class Mix>
[[gnu::target("avx2")]] void RunPassesAvx2(const CLCore& c, bool knee, const Measure& measure,
                                           const Mix& mix, int n) noexcept {
  PassesBodyAvx2(Avx2Curve{curve_avx2::Ready::Of(curve_avx2::Settings::Of(c, knee))}, measure,
                 mix, n);
}

template <class Measure, class Mix>
[[gnu::target("avx2,avx512f,avx512dq,avx512vl,avx512bw")]] void RunPassesAvx512(
    const CLCore& c, bool knee, const Measure& measure, const Mix& mix, int n) noexcept {
  const curve_avx2::Ready k = curve_avx2::Ready::Of(curve_avx2::Settings::Of(c, knee));
  PassesBodyAvx512(Avx512Curve{curve_avx512::Ready::Of(k)}, measure, mix, n);
}

// The widest build of the passes the processor runs.
template <class Measure, class Mix>
void RunPassesWide(const CLCore& c, bool knee, const Measure& measure, const Mix& mix,
                   int n) noexcept {
  if (CpuHasAvx512Passes())
    RunPassesAvx512(c, knee, measure, mix, n);
  else
    RunPassesAvx2(c, knee, measure, mix, n);
}
#endif

template <class Measure, Style kStyle>
void RunMeasure(CLCore& c, bool knee, const Measure& measure, double* out_a, double* out_b,
                double dry_wet_percent, int n) noexcept {
  constexpr OutLevel kPeak = OutLevel::kPeak, kNow = OutLevel::kMeanSquare,
                     kLater = OutLevel::kDeferred;
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) {
    if (c.det_mode == CLCore::kDetPeak) {
      RunPassesWide(c, knee, measure, Mixer<kStyle, kPeak, true>(c, out_a, out_b, dry_wet_percent),
                    n);
    } else if (c.det_mode == CLCore::kDetRms) {
      RunPassesWide(c, knee, measure, Mixer<kStyle, kNow, true>(c, out_a, out_b, dry_wet_percent),
                    n);
    } else {
      RunPassesWide(c, knee, measure,
                    Mixer<kStyle, kLater, true>(c, out_a, out_b, dry_wet_percent), n);
    }
    return;
  }
#endif
  if (c.det_mode == CLCore::kDetPeak) {
    RunPasses(c, knee, measure, Mixer<kStyle, kPeak, false>(c, out_a, out_b, dry_wet_percent), n);
  } else if (c.det_mode == CLCore::kDetRms) {
    RunPasses(c, knee, measure, Mixer<kStyle, kNow, false>(c, out_a, out_b, dry_wet_percent), n);
  } else {
    RunPasses(c, knee, measure, Mixer<kStyle, kLater, false>(c, out_a, out_b, dry_wet_percent),
              n);
  }
}

template <Style kStyle>
void RunStyle(CLCore& c, bool fast, bool hold_peaks, bool knee, const Front& front,
              double* out_a, double* out_b, double dry_wet_percent, int n) noexcept {
  const auto run = [&](const auto& measure) {
    RunMeasure<std::decay_t<decltype(measure)>, kStyle>(c, knee, measure, out_a, out_b,
                                                        dry_wet_percent, n);
  };
  if (!fast) {
    run(AnyMeasure<kStyle>(c, front));
  } else if (front.peak && !front.noise && !front.lookahead) {
    constexpr Levels kOwn = Levels::kPeakInline, kSame = Levels::kPeakInlineSame;
    if (hold_peaks && front.same_det) {
      run(FastMeasure<true, kStyle, kSame>(c, front));
    } else if (hold_peaks) {
      run(FastMeasure<true, kStyle, kOwn>(c, front));
    } else if (front.same_det) {
      run(FastMeasure<false, kStyle, kSame>(c, front));
    } else {
      run(FastMeasure<false, kStyle, kOwn>(c, front));
    }
  } else if (hold_peaks) {
    run(FastMeasure<true, kStyle>(c, front));
  } else if (!front.peak) {
    constexpr Levels kNow = Levels::kMeanSquare, kAhead = Levels::kMeanSquareAhead,
                     kSame = Levels::kMeanSquareSame;
    const bool same =
        !front.lookahead && !front.noise && front.same_det && SameDetectors(c.in_rms, c.det_rms);
    if (same && c.det_mode == CLCore::kDetLoudness &&
        c.in_rms.mode == RmsDetector::kModeKWeighted &&
        c.out_rms.mode == RmsDetector::kModeKWeighted) {
      constexpr Levels kWeighed = Levels::kKWeightedSame;
      run(FastMeasure<false, kStyle, kWeighed>(c, front));
    } else if (same) {
      run(FastMeasure<false, kStyle, kSame>(c, front));
    } else if (front.lookahead) {
      run(FastMeasure<false, kStyle, kAhead>(c, front));
    } else {
      run(FastMeasure<false, kStyle, kNow>(c, front));
    }
  } else {
    run(FastMeasure<false, kStyle>(c, front));
  }
}

// Each style is built in its own file (see the top of this file).
using RunStyleFn = void(CLCore& c, bool fast, bool hold_peaks, bool knee, const Front& front,
                        double* out_a, double* out_b, double dry_wet_percent, int n) noexcept;
extern template RunStyleFn RunStyle<Style::kClassicNoHold>;
extern template RunStyleFn RunStyle<Style::kClassic>;
extern template RunStyleFn RunStyle<Style::kClean>;
extern template RunStyleFn RunStyle<Style::kAny>;

}  // namespace block_passes
}  // namespace kolvane
