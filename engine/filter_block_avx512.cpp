// Skewed section pipelines on eight lanes (see filter_block.h for the idea).
//
// A lane is one section of one cascade; a vector holds eight of them and
// every vector takes one step per frame. Two rules keep the pipelines at the
// speed of one section's own recursion:
// - A lane whose input comes from a lane of another vector in the same
//   position takes that vector's output of the step before (no shuffle).
// - Where a vector holds two stages of one chain (the upper lanes run
//   sections fed by the lower lanes of the pipeline's last vector), the
//   upper lanes take that output D steps late, D > the vectors on the loop.
//   Without the delay, each step would wait on a whole section's latency
//   around the loop instead of on one recursion.
// Each section still takes exactly the steps Biquad::Process gives it, in
// order: lanes whose frame is outside the run (while the pipeline fills and
// drains) keep their history, so the bits are the per-frame path's.
// Only separate multiplies and adds (the build has -ffp-contract=off).
#include "engine/filter_block_avx512.h"

#include "engine/comp_engine_filters.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f")

namespace kolvane {

namespace {

typedef double V8 __attribute__((vector_size(64)));
typedef long long I8 __attribute__((vector_size(64)));

// Eight sections side by side: coefficients (read from memory in the
// loops) and history (kept in registers where the count allows).
struct Coef8 {
  V8 nb0, nb1, nb2, na1, na2;
};
struct Hist8 {
  V8 x1, x2, y1, y2;
};

// Gathers eight sections (a null one is a silent lane that no output reads).
void Load(Coef8& c, Hist8& h, Biquad* const (&s)[8]) noexcept {
  for (int k = 0; k < 8; ++k) {
    const Biquad z{};
    const Biquad& q = s[k] ? *s[k] : z;
    c.nb0[k] = q.nb0;
    c.nb1[k] = q.nb1;
    c.nb2[k] = q.nb2;
    c.na1[k] = q.na1;
    c.na2[k] = q.na2;
    h.x1[k] = q.x1;
    h.x2[k] = q.x2;
    h.y1[k] = q.y1;
    h.y2[k] = q.y2;
  }
}

// Writes the history back; after a section's last step x0 equals x1 and y0
// equals y1.
void Store(const Hist8& h, Biquad* const (&s)[8]) noexcept {
  for (int k = 0; k < 8; ++k) {
    if (!s[k]) continue;
    Biquad& q = *s[k];
    q.x1 = q.x0 = h.x1[k];
    q.x2 = h.x2[k];
    q.y1 = q.y0 = h.y1[k];
    q.y2 = h.y2[k];
  }
}

constexpr V8 kOffset = {Biquad::kOffset, Biquad::kOffset, Biquad::kOffset, Biquad::kOffset,
                        Biquad::kOffset, Biquad::kOffset, Biquad::kOffset, Biquad::kOffset};

// Biquad::Process on eight lanes: the same operations in the same order.
[[gnu::always_inline]] inline V8 Step(const Coef8& c, Hist8& h, V8 in) noexcept {
  const V8 xo = in + kOffset;
  V8 y = (((c.nb0 * xo + c.nb1 * h.x1) + c.nb2 * h.x2) - c.na1 * h.y1) - c.na2 * h.y2;
  y = y + kOffset;
  h.x2 = h.x1;
  h.x1 = xo;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

// Step with the feed-forward product of two steps before taken over: where
// a section's nb2 equals its nb0 (every high- and low-pass design), nb2 * x2
// is nb0 * x0 of two steps earlier, the same product of the same numbers.
// p1 and p2 hold nb0 * x0 of the last two steps.
[[gnu::always_inline]] inline V8 StepReusing(const Coef8& c, Hist8& h, V8& p1, V8& p2,
                                             V8 in) noexcept {
  const V8 xo = in + kOffset;
  const V8 p0 = c.nb0 * xo;
  V8 y = (((p0 + c.nb1 * h.x1) + p2) - c.na1 * h.y1) - c.na2 * h.y2;
  y = y + kOffset;
  h.x2 = h.x1;
  h.x1 = xo;
  h.y2 = h.y1;
  h.y1 = y;
  p2 = p1;
  p1 = p0;
  return y;
}

// Whether nb2 equals nb0 on every lane (bit for bit; both zero while a
// section is not designed).
inline bool SameEnds(const Coef8& c) noexcept {
  return std::memcmp(&c.nb0, &c.nb2, sizeof c.nb0) == 0;
}

// Step on the lanes of `mask`; the others keep their history.
[[gnu::always_inline]] inline V8 StepMasked(const Coef8& c, Hist8& h, V8 in,
                                            __mmask8 mask) noexcept {
  const V8 xo = in + kOffset;
  V8 y = (((c.nb0 * xo + c.nb1 * h.x1) + c.nb2 * h.x2) - c.na1 * h.y1) - c.na2 * h.y2;
  y = y + kOffset;
  h.x2 = _mm512_mask_mov_pd(h.x2, mask, h.x1);
  h.x1 = _mm512_mask_mov_pd(h.x1, mask, xo);
  h.y2 = _mm512_mask_mov_pd(h.y2, mask, h.y1);
  h.y1 = _mm512_mask_mov_pd(h.y1, mask, y);
  return y;
}

// The lanes whose frame t - skew[k] lies in 0 .. n - 1.
inline __mmask8 LiveLanes(const int (&skew)[8], int t, int n) noexcept {
  unsigned mask = 0;
  for (int k = 0; k < 8; ++k) {
    const int f = t - skew[k];
    if (f >= 0 && f < n) mask |= 1u << k;
  }
  return static_cast<__mmask8>(mask);
}

constexpr int kRing = 16;  // steps a delayed output is kept; more than any delay

// The band split's last outputs are kept by frame for kRows frames; the mid
// and bypass of four frames are taken out together kLag frames after the
// last of them is stored, so that this work overlaps the pipeline's
// recursions (taken out 32 frames at a time, it stalled them: measured
// 7-9 % of the 24 dB/oct kernel). Four frames at once are eight shuffles
// and two vector adds instead of sixteen scalar adds.
constexpr int kRows = 32;
constexpr int kLag = 16;
constexpr int kTake = 4;  // frames taken out together, from a multiple of kTake
static_assert(kLag % kTake == 0 && kRows % kTake == 0, "a group's rows lie in one piece");
static_assert(kLag + kTake <= kRows, "a group's rows are still there when it is taken out");

// ---- Band split. Vector in[p] (p < H = S/2): lanes 0-3 section p of
// a.lo_lp, a.lo_hp, b.lo_lp, b.lo_hp at frame t - L p; lanes 4-7 section
// p + H of the same at frame t - L p - E, fed by lanes 0-3 of in[H - 1]
// D steps late; in[p] takes in[p - 1]'s output L steps late. Vector band[q]
// (q < S): section q of a.allpass.hp, a.allpass.lp, a.hi_lp, a.hi_hp and
// the same of b, at frame t - kBand0 - L q; band[0] takes the upper lanes
// of in[H - 1] and band[q] the output of band[q - 1], L steps late.
template <int S>
struct SplitPlan {
  static constexpr int H = S / 2;
  // Each vector takes its feeder's output L steps late: with two instead of
  // one, a step's vectors wait less on each other (a bare pipeline of three
  // vectors measured ~10 % faster, of four ~8 %).
  static constexpr int L = 2;
  static constexpr int D = H + 1;
  static constexpr int E = D + L * (H - 1);
  static constexpr int kBand0 = L * (H - 1) + E + L;  // skew of band[0]
  static constexpr int kLast = kBand0 + L * (S - 1);  // skew of the outputs
};

template <int S>
struct SplitRun {
  using Plan = SplitPlan<S>;
  static constexpr int H = Plan::H;

  Coef8 cin[H];
  Coef8 cband[S];
  Hist8 in[H];
  Hist8 band[S];
  V8 out_in[H];  // each vector's output of the step before
  V8 out_band[S];
  V8 out_in2[H];  // and of the step before that
  V8 out_band2[S];
  alignas(64) double ring[kRing][8];  // in[H - 1]'s output, by step
  alignas(64) double rows[kRows][8];  // band[S - 1]'s output, by frame
  const double* xa;
  const double* xb;
  double* mid_a;
  double* mid_b;
  double* bypass_a;
  double* bypass_b;
  int n;
  int direct_to = 0;  // the frames before it went out straight from BusyRounds
  bool same_ends;  // SameEnds of every vector: the steps may reuse products

  // Mid and bypass of frame f out of its row. (The outputs may be the inputs,
  // in place: frame f's inputs were read long before.)
  [[gnu::always_inline]] inline void Column(int f) noexcept {
    ColumnInto(rows[static_cast<unsigned>(f) % kRows], mid_a, mid_b, bypass_a, bypass_b, f);
  }
  [[gnu::always_inline]] static inline void ColumnInto(const double* y, double* ma, double* mb,
                                                       double* ba, double* bb, int f) noexcept {
    ma[f] = y[2];
    ba[f] = (y[0] + y[1]) + y[3];
    mb[f] = y[6];
    bb[f] = (y[4] + y[5]) + y[7];
  }

  // Column of frames g .. g + 3 (g a multiple of kTake): the rows turned
  // into one vector per lane pair, then the same adds in the same order.
  [[gnu::always_inline]] static inline void ColumnsInto(const double (*y)[8], double* ma,
                                                        double* mb, double* ba, double* bb,
                                                        int g) noexcept {
    const __m512d r0 = _mm512_load_pd(y[0]), r1 = _mm512_load_pd(y[1]);
    const __m512d r2 = _mm512_load_pd(y[2]), r3 = _mm512_load_pd(y[3]);
    // Lanes 0, 4, 1, 5 (and 3, 7, 2, 6) of two rows, row by row.
    const __m512i pick_015 = _mm512_set_epi64(13, 5, 9, 1, 12, 4, 8, 0);
    const __m512i pick_326 = _mm512_set_epi64(14, 6, 10, 2, 15, 7, 11, 3);
    const __m512d a01 = _mm512_permutex2var_pd(r0, pick_015, r1);
    const __m512d a23 = _mm512_permutex2var_pd(r2, pick_015, r3);
    const __m512d c01 = _mm512_permutex2var_pd(r0, pick_326, r1);
    const __m512d c23 = _mm512_permutex2var_pd(r2, pick_326, r3);
    // Then lane k of the four frames in a quarter each: [k | k + 4].
    const __m512i lower = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i upper = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const V8 y04 = _mm512_permutex2var_pd(a01, lower, a23);
    const V8 y15 = _mm512_permutex2var_pd(a01, upper, a23);
    const V8 y37 = _mm512_permutex2var_pd(c01, lower, c23);
    const V8 y26 = _mm512_permutex2var_pd(c01, upper, c23);
    const V8 bypass = (y04 + y15) + y37;
    StoreHalves(bypass, ba + g, bb + g);
    StoreHalves(y26, ma + g, mb + g);
  }
  // (The extract's unused merge source trips GCC's uninitialised warning.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  [[gnu::always_inline]] static inline void StoreHalves(V8 v, double* lo, double* hi) noexcept {
    _mm256_storeu_pd(lo, _mm512_extractf64x4_pd(v, 0));
    _mm256_storeu_pd(hi, _mm512_extractf64x4_pd(v, 1));
  }
#pragma GCC diagnostic pop

  // Frames taken out by groups of kTake: where the steps run in passes. In
  // the two-section loop, whose steps are few, the group's shuffles cost
  // more than they save (measured ~3 % slower), so frames go one by one
  // there, or in pairs straight from the registers in its busy rounds
  // (EmitPair).
  static constexpr bool kByGroup = S > 2;

  // Into its row, the last band vector's output for frame f; then the frame
  // kLag before goes out (unless BusyRounds took it out: before `from`), or
  // with the last frame of a group the group kLag frames before.
  [[gnu::always_inline]] static inline void EmitInto(double (*rows_of)[8], double* ma, double* mb,
                                                     double* ba, double* bb, int f, V8 y,
                                                     int from) noexcept {
    _mm512_store_pd(rows_of[static_cast<unsigned>(f) % kRows], y);
    if constexpr (kByGroup) {
      if (f % kTake == kTake - 1 && f >= kLag + kTake - 1) {
        const int g = f - kLag - (kTake - 1);
        ColumnsInto(rows_of + static_cast<unsigned>(g) % kRows, ma, mb, ba, bb, g);
      }
    } else if (f - kLag >= from) {
      const int g = f - kLag;
      ColumnInto(rows_of[static_cast<unsigned>(g) % kRows], ma, mb, ba, bb, g);
    }
  }
  [[gnu::always_inline]] inline void Emit(int f, V8 y) noexcept {
    EmitInto(rows, mid_a, mid_b, bypass_a, bypass_b, f, y, direct_to);
  }

  // Mid and bypass of frames f and f + 1 from the last band vector's
  // outputs for them, y and z: lanes 0 and 1 of both frames and both
  // channels side by side in one vector, lanes 3 and 2 in another, then the
  // same adds in the same order as ColumnInto, four sums per instruction.
  // Five vector operations for two frames instead of eight scalar adds,
  // where the two-section loop is bound by its vector operations; the
  // stores take no arithmetic unit. (In place too: frames f and f + 1 were
  // read kLast steps before.) The extracts' merge sources: as StoreHalves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  [[gnu::always_inline]] static inline void EmitPair(double* ma, double* mb, double* ba,
                                                     double* bb, int f, V8 y, V8 z) noexcept {
    // p: lane 0 of y, of z, lane 4 of y, of z; then the same of lanes 1, 5.
    // q: the same of lanes 3, 7; then of lanes 2, 6 (the mids).
    const __m512i pick_01 = _mm512_set_epi64(13, 5, 9, 1, 12, 4, 8, 0);
    const __m512i pick_32 = _mm512_set_epi64(14, 6, 10, 2, 15, 7, 11, 3);
    const __m512d p = _mm512_permutex2var_pd(y, pick_01, z);
    const __m512d q = _mm512_permutex2var_pd(y, pick_32, z);
    const __m256d low = _mm256_add_pd(_mm512_castpd512_pd256(p), _mm512_extractf64x4_pd(p, 1));
    const __m256d bypass = _mm256_add_pd(low, _mm512_castpd512_pd256(q));
    _mm_storeu_pd(ba + f, _mm256_castpd256_pd128(bypass));
    _mm_storeu_pd(bb + f, _mm256_extractf128_pd(bypass, 1));
    // Quarters 2 and 3 of q (no AVX-512 DQ needed for the extract).
    const __m512 mids = _mm512_castpd_ps(q);
    _mm_storeu_ps(reinterpret_cast<float*>(ma + f), _mm512_extractf32x4_ps(mids, 2));
    _mm_storeu_ps(reinterpret_cast<float*>(mb + f), _mm512_extractf32x4_ps(mids, 3));
  }
#pragma GCC diagnostic pop

  // The first frame no group has taken out once frames 0 .. n - 1 are in
  // their rows (the frames from there on go out one by one), BusyRounds's
  // frames aside.
  int TakenOut() const noexcept {
    // After BusyRounds's rounds: kLast or kLast + 1 frames, all still in their rows.
    if (direct_to > 0) return direct_to;
    if (n < kLag) return 0;
    return kByGroup ? (n - kLag) / kTake * kTake : n - kLag;
  }

  // The live lanes of in[p] at step t (LiveLanes for its two skews, in two
  // comparisons): the lower four at frame t - L p, the upper four at
  // t - L p - E.
  [[gnu::always_inline]] inline __mmask8 InLive(int p, int t) const noexcept {
    const bool lower = static_cast<unsigned>(t - Plan::L * p) < static_cast<unsigned>(n);
    const bool upper =
        static_cast<unsigned>(t - Plan::L * p - Plan::E) < static_cast<unsigned>(n);
    return static_cast<__mmask8>((lower ? 0x0Fu : 0u) | (upper ? 0xF0u : 0u));
  }

  [[gnu::always_inline]] inline V8 FirstInput(int t) noexcept {
    const double a = t < n ? xa[t] : 0.0;
    const double b = t < n ? xb[t] : 0.0;
    const __m512d x = _mm512_mask_broadcastsd_pd(_mm512_set1_pd(a), 0x0C, _mm_set_sd(b));
    return _mm512_mask_broadcast_f64x4(x, 0xF0, _mm256_load_pd(ring[(t - Plan::D) & (kRing - 1)]));
  }

  // Steps t0 .. t1 - 1 of the two-section split, masked while the pipeline
  // fills or drains; the history and outputs in locals meanwhile, so they
  // can stay in registers.
  template <bool kMasked>
  [[gnu::always_inline]] inline void Steps(int t0, int t1) noexcept {
    static_assert(H == 1 && Plan::L == 2, "the passes below run the steeper slopes");
    Hist8 hin = in[0], hband[S];
    V8 oin = out_in[0], oband[S], oband2[S];
    for (int q = 0; q < S; ++q)
      hband[q] = band[q], oband[q] = out_band[q], oband2[q] = out_band2[q];
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int q = S - 1; q >= 0; --q) {
        // The feeder's output two steps before (oband2 is not moved on yet).
        const V8 feed = q == 0 ? V8(_mm512_load_pd(ring[(t - 2) & (kRing - 1)])) : oband2[q - 1];
        oband2[q] = oband[q];
        // Every lane of a band vector is at the same frame: it steps or waits.
        const int fq = t - (Plan::kBand0 + 2 * q);
        if (kMasked && (fq < 0 || fq >= n)) continue;
        const V8 x = q == 0 ? __builtin_shuffle(feed, I8{4, 4, 5, 5, 6, 6, 7, 7}) : feed;
        oband[q] = Step(cband[q], hband[q], x);
      }
      const int f = t - Plan::kLast;
      if (!kMasked || (f >= 0 && f < n)) {
        Emit(f, oband[S - 1]);
      }
      const V8 x = FirstInput(t);
      oin = kMasked ? StepMasked(cin[0], hin, x, InLive(0, t)) : Step(cin[0], hin, x);
      _mm512_store_pd(ring[t & (kRing - 1)], oin);
    }
    in[0] = hin;
    out_in[0] = oin;
    for (int q = 0; q < S; ++q)
      band[q] = hband[q], out_band[q] = oband[q], out_band2[q] = oband2[q];
  }

  // Steps<false> of the two-section split (the usual slope) where the
  // steps may reuse their products (same_ends), with every carried value in
  // registers. Every vector takes its input from step t - 2 (the in-stage's
  // late lanes and both band vectors' feeders), so the outputs of the two
  // steps before trade places with each step's own, and a round of two
  // steps brings every value back to its register; each round's two frames
  // go out together (EmitPair). Not inlined, so the pointers stay in
  // registers too. Steps t0 .. t1 - 1 in whole rounds, called before any
  // frame went out; returns the step it stopped at.
  [[gnu::noinline]] int BusyRounds(int t0, int t1) noexcept {
    static_assert(S == 2 && Plan::D == 2 && Plan::L == 2, "inputs of step t - 2");
    constexpr int kMask = kRing - 1;
    Hist8 hi = in[0], h0 = band[0], h1 = band[1];
    V8 pi1 = cin[0].nb0 * hi.x1, pi2 = cin[0].nb0 * hi.x2;
    V8 p01 = cband[0].nb0 * h0.x1, p02 = cband[0].nb0 * h0.x2;
    V8 p11 = cband[1].nb0 * h1.x1, p12 = cband[1].nb0 * h1.x2;
    V8 o1 = out_band[1];
    // The outputs of the in-stage and band[0]: "even" of step t - 2 and
    // "odd" of step t - 1 at the start of each round.
    V8 in_even = _mm512_load_pd(ring[(t0 - 2) & kMask]);
    V8 in_odd = _mm512_load_pd(ring[(t0 - 1) & kMask]);
    V8 b0_even = out_band2[0], b0_odd = out_band[0];
    const double* const pa = xa;
    const double* const pb = xb;
    double* const ma = mid_a;
    double* const mb = mid_b;
    double* const ba = bypass_a;
    double* const bb = bypass_b;
    // One step: `in_out` and `b0_out` hold the in-stage's and band[0]'s
    // outputs of step t - 2 and take those of step t.
    auto step = [&](int t, V8& in_out, V8& b0_out) {
      o1 = StepReusing(cband[1], h1, p11, p12, b0_out);
      b0_out = StepReusing(cband[0], h0, p01, p02,
                           __builtin_shuffle(in_out, I8{4, 4, 5, 5, 6, 6, 7, 7}));
      // The in-stage's input: the new frame in the lower lanes, the late
      // output's lower lanes in the upper ones (FirstInput).
      const __m512d fresh =
          _mm512_mask_broadcastsd_pd(_mm512_set1_pd(pa[t]), 0x0C, _mm_load_sd(pb + t));
      const V8 now = fresh, before = in_out;
      const V8 x = __builtin_shuffle(now, before, I8{0, 1, 2, 3, 8, 9, 10, 11});
      in_out = StepReusing(cin[0], hi, pi1, pi2, x);
    };
    int t = t0;
    for (; t + 2 <= t1; t += 2) {
      step(t, in_even, b0_even);
      const V8 y_even = o1;
      step(t + 1, in_odd, b0_odd);
      EmitPair(ma, mb, ba, bb, t - Plan::kLast, y_even, o1);
    }
    if (t > t0) direct_to = t - Plan::kLast;
    _mm512_store_pd(ring[(t - 2) & kMask], in_even);
    _mm512_store_pd(ring[(t - 1) & kMask], in_odd);
    in[0] = hi;
    band[0] = h0;
    band[1] = h1;
    out_in[0] = in_odd;
    out_band2[0] = b0_even;
    out_band[0] = b0_odd;
    out_band[1] = o1;
    return t;
  }

  // ---- The same steps in passes, for the steeper slopes: every vector in
  // one loop would hold more history than there are registers. A pass runs
  // the in-stage, or kGroup band vectors, over a segment of steps; buffers
  // hand each pass's last output on, buf[k] the output of step t0 - L + k.
  static constexpr int kSeg = 32;   // steps per segment
  static constexpr int kGroup = 4;  // band vectors per pass
  static constexpr int L = Plan::L;
  static_assert(L == 2, "a pass's vectors read o2, their feeders' outputs of step t - 2");

  // One vector of a pass: o2 holds its output of step t - 2 and o that of
  // step t - 1 (o2 is read by the vector it feeds before this moves it on).
  template <bool kReuse>
  [[gnu::always_inline]] static inline void PassStep(const Coef8& c, Hist8& h, V8& o, V8& o2,
                                                     V8& p1, V8& p2, V8 x) noexcept {
    o2 = o;
    o = kReuse ? StepReusing(c, h, p1, p2, x) : Step(c, h, x);
  }

  template <bool kMasked>
  [[gnu::always_inline]] inline void InPass(int t0, int t1, V8* to) noexcept {
    constexpr bool kReuse = !kMasked;  // only called so while same_ends holds
    Hist8 h[H];
    V8 o[H], o2[H], p1[H], p2[H];
    for (int p = 0; p < H; ++p) {
      h[p] = in[p], o[p] = out_in[p], o2[p] = out_in2[p];
      // The products of the two steps before, as those steps made them.
      if (kReuse) p1[p] = cin[p].nb0 * h[p].x1, p2[p] = cin[p].nb0 * h[p].x2;
    }
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int p = H - 1; p >= 0; --p) {
        const V8 x = p == 0 ? FirstInput(t) : o2[p - 1];
        if (kMasked) {
          o2[p] = o[p];
          o[p] = StepMasked(cin[p], h[p], x, InLive(p, t));
        } else {
          PassStep<kReuse>(cin[p], h[p], o[p], o2[p], p1[p], p2[p], x);
        }
      }
      _mm512_store_pd(ring[t & (kRing - 1)], o[H - 1]);
      to[t - t0 + L] = o[H - 1];
    }
    for (int p = 0; p < H; ++p) in[p] = h[p], out_in[p] = o[p], out_in2[p] = o2[p];
  }

  template <bool kMasked, int Q0>
  [[gnu::always_inline]] inline void BandPass(int t0, int t1, const V8* from, V8* to) noexcept {
    constexpr bool kReuse = !kMasked;
    constexpr int Q1 = Q0 + kGroup < S ? Q0 + kGroup : S;
    constexpr int G = Q1 - Q0;
    Hist8 h[G];
    V8 o[G], o2[G], p1[G], p2[G];
    for (int g = 0; g < G; ++g) {
      h[g] = band[Q0 + g], o[g] = out_band[Q0 + g], o2[g] = out_band2[Q0 + g];
      if (kReuse) p1[g] = cband[Q0 + g].nb0 * h[g].x1, p2[g] = cband[Q0 + g].nb0 * h[g].x2;
    }
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int g = G - 1; g >= 0; --g) {
        V8 x;
        if (g > 0)
          x = o2[g - 1];
        else if (Q0 == 0)
          x = __builtin_shuffle(from[t - t0], I8{4, 4, 5, 5, 6, 6, 7, 7});
        else
          x = from[t - t0];
        // Every lane of a band vector is at the same frame: it steps or waits.
        const int fq = t - (Plan::kBand0 + L * (Q0 + g));
        if (kMasked && (fq < 0 || fq >= n)) {
          o2[g] = o[g];
          continue;
        }
        PassStep<kReuse>(cband[Q0 + g], h[g], o[g], o2[g], p1[g], p2[g], x);
      }
      if (Q1 == S) {
        const int f = t - Plan::kLast;
        if (!kMasked || (f >= 0 && f < n)) {
          Emit(f, o[G - 1]);
        }
      } else {
        to[t - t0 + L] = o[G - 1];
      }
    }
    for (int g = 0; g < G; ++g)
      band[Q0 + g] = h[g], out_band[Q0 + g] = o[g], out_band2[Q0 + g] = o2[g];
  }

  template <bool kMasked, int Q0>
  [[gnu::always_inline]] inline void BandPasses(int t0, int t1, V8* from, V8* to) noexcept {
    if constexpr (Q0 < S) {
      constexpr int Q1 = Q0 + kGroup < S ? Q0 + kGroup : S;
      // Before the pass moves them on.
      to[0] = out_band2[Q1 - 1];
      to[L - 1] = out_band[Q1 - 1];
      BandPass<kMasked, Q0>(t0, t1, from, to);
      BandPasses<kMasked, Q0 + kGroup>(t0, t1, to, from);
    }
  }

  // Steps t0 .. t1 - 1 (at most kSeg) in passes.
  template <bool kMasked>
  void StagedSteps(int t0, int t1) noexcept {
    V8 a[kSeg + L], b[kSeg + L];
    a[0] = out_in2[H - 1];
    a[1] = out_in[H - 1];
    InPass<kMasked>(t0, t1, a);
    BandPasses<kMasked, 0>(t0, t1, a, b);
  }
};

template <int S>
void SplitFor(CrossoverBank& a, CrossoverBank& b, const double* xa, const double* xb, double* mid_a,
              double* mid_b, double* bypass_a, double* bypass_b, int n) noexcept {
  using Plan = SplitPlan<S>;
  constexpr int H = Plan::H;
  SplitRun<S> r;
  r.xa = xa;
  r.xb = xb;
  r.mid_a = mid_a;
  r.mid_b = mid_b;
  r.bypass_a = bypass_a;
  r.bypass_b = bypass_b;
  r.n = n;
  for (int p = 0; p < H; ++p) {
    Biquad* const in[8] = {&a.lo_lp.sections[p],     &a.lo_hp.sections[p],
                           &b.lo_lp.sections[p],     &b.lo_hp.sections[p],
                           &a.lo_lp.sections[p + H], &a.lo_hp.sections[p + H],
                           &b.lo_lp.sections[p + H], &b.lo_hp.sections[p + H]};
    Load(r.cin[p], r.in[p], in);
    r.out_in[p] = r.out_in2[p] = V8{};
  }
  for (int q = 0; q < S; ++q) {
    Biquad* const band[8] = {&a.allpass.hp.sections[q], &a.allpass.lp.sections[q],
                             &a.hi_lp.sections[q],      &a.hi_hp.sections[q],
                             &b.allpass.hp.sections[q], &b.allpass.lp.sections[q],
                             &b.hi_lp.sections[q],      &b.hi_hp.sections[q]};
    Load(r.cband[q], r.band[q], band);
    r.out_band[q] = r.out_band2[q] = V8{};
  }
  for (auto& slot : r.ring)
    for (double& v : slot) v = 0.0;
  r.same_ends = true;
  for (int p = 0; p < H; ++p) r.same_ends = r.same_ends && SameEnds(r.cin[p]);
  for (int q = 0; q < S; ++q) r.same_ends = r.same_ends && SameEnds(r.cband[q]);

  // Every lane busy from step kLast to step n - 1.
  const int steps = n + Plan::kLast;
  const int busy_from = n > Plan::kLast ? Plan::kLast : steps;
  const int busy_to = n > Plan::kLast ? n : steps;
  if constexpr (S <= 2) {
    r.template Steps<true>(0, busy_from);
    const int t = r.same_ends ? r.BusyRounds(busy_from, busy_to) : busy_from;
    r.template Steps<false>(t, busy_to);
    r.template Steps<true>(busy_to, steps);
  } else {
    // Segments cut where the lanes become busy and where they stop, so only
    // the fill and drain steps take masks (on a grid from step 0, the busy
    // steps sharing a segment with kLast took them too: at 96 dB/oct and
    // 512 frames, 97 masked steps of 545 instead of 66).
    constexpr int kSeg = SplitRun<S>::kSeg;
    for (int t = 0; t < steps;) {
      int t1 = steps - t < kSeg ? steps : t + kSeg;
      if (t < busy_from && t1 > busy_from)
        t1 = busy_from;
      else if (t < busy_to && t1 > busy_to)
        t1 = busy_to;
      if (t >= busy_from && t1 <= busy_to && r.same_ends)
        r.template StagedSteps<false>(t, t1);
      else
        r.template StagedSteps<true>(t, t1);
      t = t1;
    }
  }
  for (int f = r.TakenOut(); f < n; ++f) r.Column(f);

  for (int p = 0; p < H; ++p) {
    Biquad* const in[8] = {&a.lo_lp.sections[p],     &a.lo_hp.sections[p],
                           &b.lo_lp.sections[p],     &b.lo_hp.sections[p],
                           &a.lo_lp.sections[p + H], &a.lo_hp.sections[p + H],
                           &b.lo_lp.sections[p + H], &b.lo_hp.sections[p + H]};
    Store(r.in[p], in);
  }
  for (int q = 0; q < S; ++q) {
    Biquad* const band[8] = {&a.allpass.hp.sections[q], &a.allpass.lp.sections[q],
                             &a.hi_lp.sections[q],      &a.hi_hp.sections[q],
                             &b.allpass.hp.sections[q], &b.allpass.lp.sections[q],
                             &b.hi_lp.sections[q],      &b.hi_hp.sections[q]};
    Store(r.band[q], band);
  }
  StoreBands(a, b, r.rows[(n - 1) % kRows]);
}

// ---- Detector filter. Per channel one chain of 2S sections (the high-pass
// cascade, then the low-pass one); level l of it is section l of the
// high-pass for l < S, else section l - S of the low-pass. Vector v[p]
// (p < P = S/2): lanes 2k, 2k + 1 run level p + kP of channels a and b at
// frame t - p - kE; lanes 2k, 2k + 1 of v[0] (k > 0) take lanes 2k - 2,
// 2k - 1 of v[P - 1] D steps late.
template <int S>
struct BandPlan {
  static constexpr int P = S / 2;
  // One vector feeding itself takes a step more (measured: the loop's
  // latency over two steps still shows).
  static constexpr int D = P == 1 ? 3 : P + 1;
  static constexpr int E = P - 1 + D;
  static constexpr int kLast = P - 1 + 3 * E;  // skew of the outputs
};

template <int S>
struct BandRun {
  using Plan = BandPlan<S>;
  static constexpr int P = Plan::P;

  Coef8 c[P];
  Hist8 v[P];
  V8 out[P];
  alignas(64) double ring[kRing][8];  // v[P - 1]'s output, by step
  const double* xa;
  const double* xb;
  double* ya;  // may be xa (and yb xb): frame f is written after step f read it
  double* yb;
  int n;
  int skew[P][8];

  // Steps t0 .. t1 - 1 (see SplitRun::Steps).
  template <bool kMasked>
  [[gnu::always_inline]] inline void Steps(int t0, int t1) noexcept {
    Hist8 h[P];
    V8 o[P];
    for (int p = 0; p < P; ++p) h[p] = v[p], o[p] = out[p];
    for (int t = t0; t < t1; ++t) {
#pragma GCC unroll 16
      for (int p = P - 1; p >= 0; --p) {
        V8 x;
        if (p == 0) {
          // Lanes 0, 1 the new frame; lanes 2-7 lanes 0-5 of the late output.
          const double a = !kMasked || t < n ? xa[t] : 0.0;
          const double b = !kMasked || t < n ? xb[t] : 0.0;
          const __m512d fresh = _mm512_mask_broadcastsd_pd(_mm512_set1_pd(a), 0x02, _mm_set_sd(b));
          const __m512d late = _mm512_load_pd(ring[(t - Plan::D) & (kRing - 1)]);
          x = __builtin_shuffle(V8(fresh), V8(late), I8{0, 1, 8, 9, 10, 11, 12, 13});
        } else {
          x = o[p - 1];
        }
        o[p] = kMasked ? StepMasked(c[p], h[p], x, LiveLanes(skew[p], t, n)) : Step(c[p], h[p], x);
      }
      _mm512_store_pd(ring[t & (kRing - 1)], o[P - 1]);
      const int f = t - Plan::kLast;
      if (!kMasked || (f >= 0 && f < n)) {
        ya[f] = o[P - 1][6];
        yb[f] = o[P - 1][7];
      }
    }
    for (int p = 0; p < P; ++p) v[p] = h[p], out[p] = o[p];
  }
};

template <int S>
void BandFor(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b, BiquadCascade& lp_b,
             const double* xa, const double* xb, double* ya, double* yb, int n) noexcept {
  using Plan = BandPlan<S>;
  constexpr int P = Plan::P;
  BandRun<S> r;
  r.xa = xa;
  r.xb = xb;
  r.ya = ya;
  r.yb = yb;
  r.n = n;
  auto section = [&](int level, bool b) -> Biquad* {
    BiquadCascade& hp = b ? hp_b : hp_a;
    BiquadCascade& lp = b ? lp_b : lp_a;
    return level < S ? &hp.sections[level] : &lp.sections[level - S];
  };
  for (int p = 0; p < P; ++p) {
    Biquad* s[8];
    for (int k = 0; k < 4; ++k) {
      s[2 * k] = section(p + k * P, false);
      s[2 * k + 1] = section(p + k * P, true);
      r.skew[p][2 * k] = r.skew[p][2 * k + 1] = p + k * Plan::E;
    }
    Load(r.c[p], r.v[p], s);
    r.out[p] = V8{};
  }
  for (auto& slot : r.ring)
    for (double& x : slot) x = 0.0;

  const int steps = n + Plan::kLast;
  const int busy_from = n > Plan::kLast ? Plan::kLast : steps;
  const int busy_to = n > Plan::kLast ? n : steps;
  r.template Steps<true>(0, busy_from);
  r.template Steps<false>(busy_from, busy_to);
  r.template Steps<true>(busy_to, steps);

  for (int p = 0; p < P; ++p) {
    Biquad* s[8];
    for (int k = 0; k < 4; ++k) {
      s[2 * k] = section(p + k * P, false);
      s[2 * k + 1] = section(p + k * P, true);
    }
    Store(r.v[p], s);
  }
}

inline int SectionsFor(int slope) noexcept {
  const int s = slope < 0 ? 0 : (slope > kMaxSlope ? kMaxSlope : slope);
  return 2 * (s + 1);
}

using SplitFn = void (*)(CrossoverBank&, CrossoverBank&, const double*, const double*, double*,
                         double*, double*, double*, int) noexcept;
using BandFn = void (*)(BiquadCascade&, BiquadCascade&, BiquadCascade&, BiquadCascade&,
                        const double*, const double*, double*, double*, int) noexcept;

}  // namespace

void SplitAvx512(CrossoverBank& bank_a, CrossoverBank& bank_b, int slope, const double* xa,
                 const double* xb, double* mid_a, double* mid_b, double* bypass_a, double* bypass_b,
                 int n) noexcept {
  static constexpr SplitFn kBySlope[8] = {SplitFor<2>,  SplitFor<4>,  SplitFor<6>,  SplitFor<8>,
                                          SplitFor<10>, SplitFor<12>, SplitFor<14>, SplitFor<16>};
  kBySlope[SectionsFor(slope) / 2 - 1](bank_a, bank_b, xa, xb, mid_a, mid_b, bypass_a, bypass_b, n);
}

void BandLimitAvx512(BiquadCascade& hp_a, BiquadCascade& lp_a, BiquadCascade& hp_b,
                     BiquadCascade& lp_b, int slope, const double* xa, const double* xb,
                     double* ya, double* yb, int n) noexcept {
  static constexpr BandFn kBySlope[7] = {BandFor<4>,  BandFor<6>,  BandFor<8>, BandFor<10>,
                                         BandFor<12>, BandFor<14>, BandFor<16>};
  kBySlope[SectionsFor(slope) / 2 - 2](hp_a, lp_a, hp_b, lp_b, xa, xb, ya, yb, n);
}

}  // namespace kolvane

#pragma GCC pop_options

#endif
