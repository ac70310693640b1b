// The engine over a run of frames whose selectors do not change.
#include <cstdint>
#include <cstring>

#include "engine/comp_engine.h"
#include "engine/cpu_features.h"
#include "engine/delay_taps.h"
#include "engine/filter_block.h"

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

// Selector values outside the table act as Stereo.
inline int ValidMode(int mode) noexcept {
  return static_cast<unsigned>(mode) <= static_cast<unsigned>(kChanSide) ? mode : kChanStereo;
}

// The pair a channel selector makes of (l, r), as ProcessSample routes it:
// the inputs themselves where the mode only picks channels, else computed
// into (ta, tb).
[[gnu::always_inline]] inline void RouteLoops(int mode, const double* l, const double* r,
                                              double* ta, double* tb, const double*& a,
                                              const double*& b, int n) noexcept {
  switch (mode) {
    case kChanLeft:
      a = b = l;
      return;
    case kChanRight:
      a = b = r;
      return;
    case kChanMidSide:
      for (int i = 0; i < n; ++i) ta[i] = (l[i] + r[i]) * 0.5;
      for (int i = 0; i < n; ++i) tb[i] = (l[i] - r[i]) * 0.5;
      a = ta;
      b = tb;
      return;
    case kChanMid:
      for (int i = 0; i < n; ++i) ta[i] = (l[i] + r[i]) * 0.5;
      a = b = ta;
      return;
    case kChanSide:
      for (int i = 0; i < n; ++i) ta[i] = (l[i] - r[i]) * 0.5;
      a = b = ta;
      return;
    default:
      a = l;
      b = r;
      return;
  }
}

// ProcessSample's channel decode of the normal output, for a run, in the
// modes that mix the processed pair with itself or the input (Stereo, Left
// and Right pass channels through: the engine writes them directly).
[[gnu::always_inline]] inline void DecodeLoops(int mode, const double* pa, const double* pb,
                                               const double* main_l, const double* main_r,
                                               double* out_l, double* out_r, int n) noexcept {
  switch (mode) {
    case kChanMidSide:
      for (int i = 0; i < n; ++i) {
        const double x = pa[i], y = pb[i];
        out_l[i] = x + y;
        out_r[i] = x - y;
      }
      return;
    case kChanMid:
      for (int i = 0; i < n; ++i) {
        const double side = (main_l[i] - main_r[i]) * 0.5, x = pa[i];
        out_l[i] = x + side;
        out_r[i] = x - side;
      }
      return;
    case kChanSide:
      for (int i = 0; i < n; ++i) {
        const double mid = (main_l[i] + main_r[i]) * 0.5, x = pa[i];
        out_l[i] = mid + x;
        out_r[i] = mid - x;
      }
      return;
    default:
      return;
  }
}

// The routing and decode loops built twice, for plain x86-64 and for AVX2
// (the same operations per frame, so the same bits), chosen at run time.
void RoutePlain(int mode, const double* l, const double* r, double* ta, double* tb,
                const double*& a, const double*& b, int n) noexcept {
  RouteLoops(mode, l, r, ta, tb, a, b, n);
}

void DecodePlain(int mode, const double* pa, const double* pb, const double* main_l,
                 const double* main_r, double* out_l, double* out_r, int n) noexcept {
  DecodeLoops(mode, pa, pb, main_l, main_r, out_l, out_r, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void RouteAvx2(int mode, const double* l, const double* r, double* ta,
                                       double* tb, const double*& a, const double*& b,
                                       int n) noexcept {
  RouteLoops(mode, l, r, ta, tb, a, b, n);
}

[[gnu::target("avx2")]] void DecodeAvx2(int mode, const double* pa, const double* pb,
                                        const double* main_l, const double* main_r,
                                        double* out_l, double* out_r, int n) noexcept {
  DecodeLoops(mode, pa, pb, main_l, main_r, out_l, out_r, n);
}
#endif

inline void RoutePair(int mode, const double* l, const double* r, double* ta, double* tb,
                      const double*& a, const double*& b, int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return RouteAvx2(mode, l, r, ta, tb, a, b, n);
#endif
  RoutePlain(mode, l, r, ta, tb, a, b, n);
}

inline void Decode(int mode, const double* pa, const double* pb, const double* main_l,
                   const double* main_r, double* out_l, double* out_r, int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx2()) return DecodeAvx2(mode, pa, pb, main_l, main_r, out_l, out_r, n);
#endif
  DecodePlain(mode, pa, pb, main_l, main_r, out_l, out_r, n);
}

// The bands the core leaves alone, added back to its output: to[i] += x[i]
// for both channels. Four frames per instruction (two halves without AVX2),
// eight with AVX-512; one add per sample either way, so the same bits.
// Without the vectors the compiler keeps these loops scalar (the arrays
// could overlap).
typedef double Add4 __attribute__((vector_size(32)));
typedef double Add8 __attribute__((vector_size(64)));

template <class Lanes>
[[gnu::always_inline]] inline void AddBandsLoops(double* to_a, const double* x_a, double* to_b,
                                                 const double* x_b, int n) noexcept {
  constexpr int kLanes = sizeof(Lanes) / sizeof(double);
  for (int c = 0; c < 2; ++c) {
    double* const to = c == 0 ? to_a : to_b;
    const double* const x = c == 0 ? x_a : x_b;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
      Lanes y, b;
      std::memcpy(&y, to + i, sizeof y);
      std::memcpy(&b, x + i, sizeof b);
      y += b;
      std::memcpy(to + i, &y, sizeof y);
    }
    for (; i < n; ++i) to[i] += x[i];
  }
}

void AddBandsPlain(double* to_a, const double* x_a, double* to_b, const double* x_b,
                   int n) noexcept {
  AddBandsLoops<Add4>(to_a, x_a, to_b, x_b, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void AddBandsAvx2(double* to_a, const double* x_a, double* to_b,
                                          const double* x_b, int n) noexcept {
  AddBandsLoops<Add4>(to_a, x_a, to_b, x_b, n);
}

[[gnu::target("avx512f")]] void AddBandsAvx512(double* to_a, const double* x_a, double* to_b,
                                               const double* x_b, int n) noexcept {
  AddBandsLoops<Add8>(to_a, x_a, to_b, x_b, n);
}
#endif

inline void AddBands(double* to_a, const double* x_a, double* to_b, const double* x_b,
                     int n) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx512()) return AddBandsAvx512(to_a, x_a, to_b, x_b, n);
  if (CpuHasAvx2()) return AddBandsAvx2(to_a, x_a, to_b, x_b, n);
#endif
  AddBandsPlain(to_a, x_a, to_b, x_b, n);
}

// A bypass line's output added to the core's, to[i] += late[i]: through the
// plan in the same pass as its reads where the line fits it, else frame by
// frame into `late` first.
inline void AddDelayedBand(const DelayTaps& taps, bool planned, DelayLine& line, const double* x,
                           double* late, double* to, int n) noexcept {
  if (planned && taps.Fits(line)) {
    taps.ApplyAdding(line, x, to);
    return;
  }
  line.SettleShadow();
  for (int i = 0; i < n; ++i) late[i] = line.Process(x[i]);
  for (int i = 0; i < n; ++i) to[i] += late[i];
}

// Both bypass lines' outputs added to the core's (AddDelayedBand), in one
// pass where both fit the plan.
inline void AddDelayedBands(const DelayTaps& taps, bool planned, DelayLine& line_a,
                            DelayLine& line_b, const double* x_a, const double* x_b, double* late_a,
                            double* late_b, double* to_a, double* to_b, int n) noexcept {
  if (planned && taps.Fits(line_a) && taps.Fits(line_b)) {
    taps.ApplyPairAdding(line_a, line_b, x_a, x_b, to_a, to_b);
    return;
  }
  AddDelayedBand(taps, planned, line_a, x_a, late_a, to_a, n);
  AddDelayedBand(taps, planned, line_b, x_b, late_b, to_b, n);
}

// The unprocessed channel of Left or Right: nothing to do in place.
inline void CopyUnlessSame(const double* from, double* to, int n) noexcept {
  if (from != to) std::memcpy(to, from, sizeof(double) * static_cast<size_t>(n));
}

// Lines through one plan where they are in step, frame by frame otherwise.
// y[l] may be null when only the line's state must move on, x[l] when the
// line is fed silence. shadow[l], where not null, is a line that takes the
// same frames right after, guarded (the core's): line l then shadows it
// where it can (DelayTaps::ApplyShadow) when y[l] is null.
// `planned`: whether `taps` holds a plan of n frames for them.
inline void DelayRun(const DelayTaps& taps, bool planned, DelayLine* const* lines,
                     const double* const* x, double* const* y, const DelayLine* const* shadow,
                     int count, int n) noexcept {
  for (int l = 0; l < count; ++l) {
    DelayLine& line = *lines[l];
    if (planned && taps.Fits(line)) {
      if (shadow[l] && !y[l] && taps.ApplyShadow(line, *shadow[l], CLCore::kLevelGuard, x[l]))
        continue;
      taps.Apply(line, x[l], y[l]);
      continue;
    }
    line.SettleShadow();
    if (y[l]) {
      for (int i = 0; i < n; ++i) y[l][i] = line.Process(x[l] ? x[l][i] : 0.0);
    } else {
      for (int i = 0; i < n; ++i) line.Process(x[l] ? x[l][i] : 0.0);
    }
  }
}

}  // namespace

void CompEngine::ProcessBlock(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode,
                              const double* inL, const double* inR, const double* scL,
                              const double* scR, double dryWetPercent, int detFltOn, int detSlope,
                              int monitor, double* outL, double* outR, int nFrames,
                              bool mainFinite) noexcept {
  if (nFrames <= 0) return;
  // The monitors are for listening while setting up: frame by frame.
  if (static_cast<unsigned>(monitor) < static_cast<unsigned>(kMonitorOut)) {
    for (int i = 0; i < nFrames; ++i) {
      ProcessSample(scOn, inChanMode, mbOn, mbSlope, detChanMode, inL[i], inR[i], scL[i], scR[i],
                    dryWetPercent, detFltOn, detSlope, monitor);
      outL[i] = out_l;
      outR[i] = out_r;
    }
    return;
  }
  // The condition of ProcessSample's shortcut: there the engine adds nothing
  // to the core but the input check.
  const bool shortcut = inChanMode == kChanStereo && detChanMode == kChanStereo && mbOn != 1 &&
                        detFltOn != 1 && lookahead_samples <= 0;
  if (!shortcut) {
    ProcessFeatures(scOn, inChanMode, mbOn, mbSlope, detChanMode, inL, inR, scL, scR,
                    dryWetPercent, detFltOn, detSlope, outL, outR, nFrames, mainFinite);
    return;
  }

  ClearBandsOnce();
  const double* dl = scOn != 0 ? scL : inL;
  const double* dr = scOn != 0 ? scR : inR;
  // Finite input, the usual case, goes to the core as one run.
  const bool bad = (!mainFinite && AnyNonFinite(inL, inR, nFrames)) ||
                   (scOn != 0 && AnyNonFinite(dl, dr, nFrames));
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

void CompEngine::ProcessFeatures(int scOn, int inChanMode, int mbOn, int mbSlope,
                                 int detChanMode, const double* inL, const double* inR,
                                 const double* scL, const double* scR, double dryWetPercent,
                                 int detFltOn, int detSlope, double* outL, double* outR,
                                 int nFrames, bool mainFinite) noexcept {
  const int in_mode = ValidMode(inChanMode);
  const int det_mode = ValidMode(detChanMode);
  const bool split = mbOn == 1;
  const bool det_filter = detFltOn == 1;
  const bool delayed = lookahead_samples > 0;
  const bool side = scOn != 0;

  // Routing, filters, lines, core and decode over runs of up to kFeatureRun
  // frames, in the engine's scratch (the filter pipelines fill and drain
  // once per run, and the core overlaps its chunks across the run). The
  // look-ahead lines take one plan per piece of kPiece frames, all made
  // before the core runs, which takes them in turn.
  constexpr int kRun = kFeatureRun;
  constexpr int kPiece = kLookaheadPiece;
  static_assert(kPiece <= DelayTaps::kMaxFrames, "a piece's look-ahead is planned at once");
  static_assert(kPiece % CLCore::kBlockChunk == 0, "no core chunk straddles two plans");
  // The core takes each run right after the lines: a line that shadows one
  // of the core's is a run, and so a piece, ahead of it at most.
  static_assert(kPiece == kRun, "the main lines shadow the core's one piece ahead at most");
  FeatureScratch& w = feature_scratch_;

  for (int run = 0; run < nFrames; run += kRun) {
    const int r = nFrames - run < kRun ? nFrames - run : kRun;
    const double* in_l = inL + run;
    const double* in_r = inR + run;
    const double* sc_l = scL + run;
    const double* sc_r = scR + run;
    if (__builtin_expect((!mainFinite && AnyNonFinite(in_l, in_r, r)) ||
                             (side && AnyNonFinite(sc_l, sc_r, r)),
                         0)) {
      CopyFinite(in_l, w.clean[0], r);
      CopyFinite(in_r, w.clean[1], r);
      in_l = w.clean[0];
      in_r = w.clean[1];
      if (side) {
        CopyFinite(sc_l, w.clean[2], r);
        CopyFinite(sc_r, w.clean[3], r);
        sc_l = w.clean[2];
        sc_r = w.clean[3];
      }
    }

    // Routing: the main pair, and the detector pair (the same arrays when
    // the detector routes the main input the same way).
    const double *ca, *cb, *da, *db;
    RoutePair(in_mode, in_l, in_r, w.route[0], w.route[1], ca, cb, r);
    if (!side && det_mode == in_mode) {
      da = ca;
      db = cb;
    } else {
      RoutePair(det_mode, side ? sc_l : in_l, side ? sc_r : in_r, w.det[0], w.det[1], da, db, r);
    }
    if (det_filter) {
      BandLimitBlock(det_hp_a, det_lp_a, det_hp_b, det_lp_b, detSlope, da, db, w.det[0],
                     w.det[1], r);
      da = w.det[0];
      db = w.det[1];
    }

    // Where the decode passes a processed channel on unchanged (stereo, and
    // the one channel Left or Right keeps) the core writes it to the output
    // itself (it reads each chunk's inputs before writing its outputs); the
    // other channel of Left or Right is the input's.
    const bool direct_a = in_mode == kChanStereo || in_mode == kChanLeft;
    const bool direct_b = in_mode == kChanStereo || in_mode == kChanRight;
    double* const proc_a = direct_a ? outL + run : w.proc[0];
    double* const proc_b = direct_b ? outR + run : w.proc[1];
    if (split) {
      bands_cleared_ = false;
      // The mids go where the core writes, and the core runs on them in
      // place (it reads each chunk before writing it): it writes the lines
      // it has just read, and the engine's mid arrays stay out of the cache.
      // Not where an output is an input still to be read (the host's
      // buffers in place).
      const bool mid_in_proc = proc_a != in_l && proc_a != in_r && proc_b != in_l &&
                               proc_b != in_r && (!side || (proc_a != sc_l && proc_a != sc_r &&
                                                            proc_b != sc_l && proc_b != sc_r));
      double* const mid_a = mid_in_proc ? proc_a : w.mid[0];
      double* const mid_b = mid_in_proc ? proc_b : w.mid[1];
      SplitBlock(bank_a, bank_b, mbSlope, ca, cb, mid_a, mid_b, w.bypass[0], w.bypass[1], r);
      ca = mid_a;
      cb = mid_b;
    } else {
      ClearBandsOnce();
    }

    // The lines that run beside the core read the inputs first, so the
    // outputs may overwrite them.
    const double* main_l = in_l;
    const double* main_r = in_r;
    // Whether each piece's plan holds (the bypass lines take theirs after
    // the core, their reads added straight to its output).
    bool planned[kRun / kPiece] = {};
    if (delayed) {
      // The bypass lines are fed silence (null) while the split is off.
      const bool decode_reads_main = in_mode != kChanStereo;
      DelayLine* const lines_run[4] = {&lines[kLineBypassA], &lines[kLineBypassB],
                                       &lines[kLineMainL], &lines[kLineMainR]};
      // With stereo routing and no noise, a pair of the core's lines takes
      // the main pair itself right after these, guarded: its main lines
      // without the split, else its detector lines where the detector hears
      // the main pair unfiltered (the detector's lines then store their
      // own samples, as they part from the main lines). The main lines
      // leave the pair in those rings (storing only what the guard hides)
      // while nothing reads them.
      const DelayLine* core_pair = nullptr;
      if (!decode_reads_main && core.noise_on == 0 && core.lookahead_samples > 0) {
        if (!split) {
          core_pair = &core.la_lines[0];
        } else if (!side && det_mode == kChanStereo && !det_filter) {
          core_pair = &core.la_lines[2];
        }
      }
      const DelayLine* const shadow[4] = {nullptr, nullptr, core_pair,
                                          core_pair ? core_pair + 1 : nullptr};
      for (int start = 0, p = 0; start < r; start += kPiece, ++p) {
        const int m = r - start < kPiece ? r - start : kPiece;
        const double* const x[4] = {nullptr, nullptr, in_l + start, in_r + start};
        double* const y[4] = {nullptr, nullptr, decode_reads_main ? w.ahead[0] + start : nullptr,
                              decode_reads_main ? w.ahead[1] + start : nullptr};
        DelayTaps& taps = lookahead_plans_[p];
        planned[p] = taps.Plan(*lines_run[0], m, &fades);
        // Without the split the bypass lines only move on, fed silence.
        const int first = split ? 2 : 0;
        DelayRun(taps, planned[p], lines_run + first, x + first, y + first, shadow + first,
                 4 - first, m);
      }
      main_l = w.ahead[0];
      main_r = w.ahead[1];
    }

    // The core's lines have run in step with the engine's: the same plans.
    core.ProcessBlock(ca, cb, da, db, dryWetPercent, proc_a, proc_b, r,
                      delayed ? lookahead_plans_ : nullptr, kPiece);
    if (split && delayed) {
      for (int start = 0, p = 0; start < r; start += kPiece, ++p) {
        const int m = r - start < kPiece ? r - start : kPiece;
        const DelayTaps& taps = lookahead_plans_[p];
        AddDelayedBands(taps, planned[p], lines[kLineBypassA], lines[kLineBypassB],
                        w.bypass[0] + start, w.bypass[1] + start, w.late[0] + start,
                        w.late[1] + start, proc_a + start, proc_b + start, m);
      }
    } else if (split) {
      AddBands(proc_a, w.bypass[0], proc_b, w.bypass[1], r);
    }
    if (!direct_a && !direct_b) {
      Decode(in_mode, w.proc[0], w.proc[1], main_l, main_r, outL + run, outR + run, r);
    } else if (!direct_b) {
      CopyUnlessSame(main_r, outR + run, r);
    } else if (!direct_a) {
      CopyUnlessSame(main_l, outL + run, r);
    }
  }
  out_l = outL[nFrames - 1];
  out_r = outR[nFrames - 1];
}

}  // namespace kolvane
