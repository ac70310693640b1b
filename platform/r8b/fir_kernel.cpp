/*
 * Runs the FIR filters of the resampler's stages: FirBranch turns input x into y[p] = sum of tap j
 * times x[p - j], so x must carry history before its first sample. Prepare picks a width (AVX-512,
 * AVX2 with FMA, or portable), scales the taps, regroups them for the vector kernels and sizes
 * every scratch array; after that, Run and RunInterleaved only fill preallocated buffers. Short
 * filters, and every filter on the portable path, run in direct form. From 128 taps a vector path
 * splits input and taps into even and odd halves and forms each output pair from three half-length
 * filters. BestSimdWidth probes the CPU once, LimitSimdWidth can cap it, and the free helpers
 * dispatch on it at every call.
 */
#include "platform/r8b/fir_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace r8b {
namespace detail {
namespace {

// The vector kernels keep one coefficient per step and slide a window of
// input vectors through registers. Explicit FMA is a deliberate choice for
// speed; every output is summed in the same order whatever path computes
// it, so the direct form's results do not depend on the block length.

// A tile of nb blocks of 8 outputs. At step k block b needs the input vector
// block b-1 used at step k-1: the window lives in w[] under a rotation that
// repeats every nb steps, so a fully unrolled group of nb steps needs no
// register moves and each step is one load, one broadcast and nb
// multiply-adds. Up to 8 independent accumulators cover the multiply-add
// latency. Loads are masked to the valid lanes of a last, partial block.
template <int nb>
__attribute__((target("avx512f,fma"))) inline void TileAvx512(const double* x, const double* c,
                                                              int steps, double* y, __mmask8 mask) {
  __m512d a[nb];
  for (int b = 0; b < nb; ++b) a[b] = _mm512_setzero_pd();
  for (int r = 0; r < 8; ++r) {
    const double* base = x - r;
    const double* cr = c + r * steps;
    __m512d w[nb];
    // Initial window: slot b holds the vector that block b reads at step 0. Masked-out lanes load
    // as zero and are not read from memory.
    for (int b = 0; b < nb; ++b) w[b] = _mm512_maskz_loadu_pd(mask, base + 8 * b);
    // k moves in whole groups of nb steps, so slot positions depend only on s.
    for (int k = 0; k < steps; k += nb) {
#pragma GCC unroll 8
      for (int s = 0; s < nb; ++s) {
        // Ends the last, partial group when steps is not a multiple of nb.
        if (k + s >= steps) break;
        const __m512d g = _mm512_set1_pd(cr[k + s]);
#pragma GCC unroll 8
        // At step t, block b reads the vector 8 * (b - t) doubles from base, kept in slot (b - t)
        // mod nb. Adding 8 * nb keeps the left operand of % non-negative.
        for (int b = 0; b < nb; ++b) a[b] = _mm512_fmadd_pd(g, w[(b - s + 8 * nb) % nb], a[b]);
        // The slot block nb - 1 just used is not read again, so it takes the vector block 0 needs
        // next. Example with nb = 4, s = 0: slot 3 receives base - 8, which block 0 reads from
        // slot (0 - 1) mod 4 = 3 at the next step.
        w[(nb - 1 - s + 8 * nb) % nb] = _mm512_maskz_loadu_pd(mask, base - 8 * (k + s + 1));
      }
    }
  }
  // The masked store writes only the valid outputs of a partial block.
  for (int b = 0; b < nb; ++b) _mm512_mask_storeu_pd(y + 8 * b, mask, a[b]);
}

// The full tile, written out: the generic one above keeps its arrays in
// memory when nb is 8.
#define KOLVANE_FIR512_STEP(K)                                    \
  {                                                               \
    const __m512d g = _mm512_set1_pd(cr[k + (K)]);                \
    a0 = _mm512_fmadd_pd(g, w[(0 - (K)) & 7], a0);                \
    a1 = _mm512_fmadd_pd(g, w[(1 - (K)) & 7], a1);                \
    a2 = _mm512_fmadd_pd(g, w[(2 - (K)) & 7], a2);                \
    a3 = _mm512_fmadd_pd(g, w[(3 - (K)) & 7], a3);                \
    a4 = _mm512_fmadd_pd(g, w[(4 - (K)) & 7], a4);                \
    a5 = _mm512_fmadd_pd(g, w[(5 - (K)) & 7], a5);                \
    a6 = _mm512_fmadd_pd(g, w[(6 - (K)) & 7], a6);                \
    a7 = _mm512_fmadd_pd(g, w[(7 - (K)) & 7], a7);                \
    w[(7 - (K)) & 7] = _mm512_loadu_pd(base - 8 * (k + (K) + 1)); \
  }

// Stores a full tile's outputs: to y, or (with `other`) interleaved with
// other's samples as out[2p] = y[p], out[2p + 1] = other[p], so an upsampling
// stage writes its two phases in the pass that makes them.
__attribute__((target("avx512f"))) inline void StoreBlock(__m512d a, const double* other,
                                                          double* y) {
  if (other == nullptr) {
    _mm512_storeu_pd(y, a);
    return;
  }
  // Indices 0-7 pick lanes of a and 8-15 lanes of b, so lo gives a0 b0 a1 b1 a2 b2 a3 b3 and hi
  // the same pattern for lanes 4-7.
  const __m512i lo = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i hi = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
  const __m512d b = _mm512_loadu_pd(other);
  _mm512_storeu_pd(y, _mm512_permutex2var_pd(a, lo, b));
  _mm512_storeu_pd(y + 8, _mm512_permutex2var_pd(a, hi, b));
}

// Block b's outputs go to y + 8b, or with `other` to y + 16b, interleaved
// with other + 8b.
__attribute__((target("avx512f,fma"))) void Tile8Avx512(const double* x, const double* c, int steps,
                                                        double* y, const double* other) {
  __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
  for (int r = 0; r < 8; ++r) {
    const double* base = x - r;
    const double* cr = c + r * steps;
    __m512d w[8];
    for (int b = 0; b < 8; ++b) w[b] = _mm512_loadu_pd(base + 8 * b);
    int k = 0;
    // Whole groups of eight steps, fully unrolled. k stays a multiple of 8, so the macro's slot
    // indices (& 7) stay correct.
    for (; k + 8 <= steps; k += 8) {
      KOLVANE_FIR512_STEP(0)
      KOLVANE_FIR512_STEP(1)
      KOLVANE_FIR512_STEP(2) KOLVANE_FIR512_STEP(3) KOLVANE_FIR512_STEP(4) KOLVANE_FIR512_STEP(5)
          KOLVANE_FIR512_STEP(6) KOLVANE_FIR512_STEP(7)
    }
    // At most seven steps remain. Each uses the same macro with the group's k, so the rotation
    // carries on unbroken.
    const int left = steps - k;
    if (left > 0) KOLVANE_FIR512_STEP(0)
    if (left > 1) KOLVANE_FIR512_STEP(1)
    if (left > 2) KOLVANE_FIR512_STEP(2)
    if (left > 3) KOLVANE_FIR512_STEP(3)
    if (left > 4) KOLVANE_FIR512_STEP(4)
    if (left > 5) KOLVANE_FIR512_STEP(5)
    if (left > 6) KOLVANE_FIR512_STEP(6)
  }
  // With other, each block takes 16 doubles: its 8 outputs, each followed by other's sample.
  const int out_step = other == nullptr ? 8 : 16;
  StoreBlock(a0, other, y);
  StoreBlock(a1, other ? other + 8 : nullptr, y + out_step);
  StoreBlock(a2, other ? other + 16 : nullptr, y + 2 * out_step);
  StoreBlock(a3, other ? other + 24 : nullptr, y + 3 * out_step);
  StoreBlock(a4, other ? other + 32 : nullptr, y + 4 * out_step);
  StoreBlock(a5, other ? other + 40 : nullptr, y + 5 * out_step);
  StoreBlock(a6, other ? other + 48 : nullptr, y + 6 * out_step);
  StoreBlock(a7, other ? other + 56 : nullptr, y + 7 * out_step);
}
#undef KOLVANE_FIR512_STEP

__attribute__((target("avx512f,fma"))) void FirAvx512(const double* x, const double* c, int padded,
                                                      double* y, int count) {
  // Prepare makes every padded length a multiple of 8, so steps * 8 covers every tap.
  const int steps = padded / 8;
  int p = 0;
  // Tiles shrink from 64 to 32, 16 and 8 outputs, then end with one masked block. For example,
  // count = 100 runs one 64-tile, one 32-tile and a 4-lane block with mask 0xF.
  for (; p + 64 <= count; p += 64) Tile8Avx512(x + p, c, steps, y + p, nullptr);
  if (p + 32 <= count) {
    TileAvx512<4>(x + p, c, steps, y + p, 0xFF);
    p += 32;
  }
  if (p + 16 <= count) {
    TileAvx512<2>(x + p, c, steps, y + p, 0xFF);
    p += 16;
  }
  if (p + 8 <= count) {
    TileAvx512<1>(x + p, c, steps, y + p, 0xFF);
    p += 8;
  }
  // (1 << (count - p)) - 1 sets one bit per remaining output, from 1 to 7 of them.
  if (p < count) TileAvx512<1>(x + p, c, steps, y + p, __mmask8((1u << (count - p)) - 1u));
}

// Eight blocks of four outputs; each step is one broadcast and eight
// multiply-adds that take their inputs straight from memory (a window kept
// in registers needs more than AVX2's sixteen of them).
__attribute__((target("avx2,fma"))) void FirAvx2(const double* x, const double* c, int padded,
                                                 double* y, int count) {
  // steps groups of four taps: grouped holds tap r + 4k at index r * steps + k.
  const int steps = padded / 4;
  int p = 0;
  for (; p + 32 <= count; p += 32) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    for (int r = 0; r < 4; ++r) {
      const double* base = x + p - r;
      const double* cr = c + r * steps;
#pragma GCC unroll 4
      // Output q adds tap r + 4k times x[q - r - 4k], r outer and k inner. The smaller paths below
      // repeat this order.
      for (int k = 0; k < steps; ++k) {
        const __m256d g = _mm256_broadcast_sd(cr + k);
        const double* v = base - 4 * k;  // block b reads v + 4b
        a0 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v), a0);
        a1 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 4), a1);
        a2 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 8), a2);
        a3 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 12), a3);
        a4 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 16), a4);
        a5 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 20), a5);
        a6 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 24), a6);
        a7 = _mm256_fmadd_pd(g, _mm256_loadu_pd(v + 28), a7);
      }
    }
    _mm256_storeu_pd(y + p, a0);
    _mm256_storeu_pd(y + p + 4, a1);
    _mm256_storeu_pd(y + p + 8, a2);
    _mm256_storeu_pd(y + p + 12, a3);
    _mm256_storeu_pd(y + p + 16, a4);
    _mm256_storeu_pd(y + p + 20, a5);
    _mm256_storeu_pd(y + p + 24, a6);
    _mm256_storeu_pd(y + p + 28, a7);
  }
  for (; p + 4 <= count; p += 4) {
    __m256d a = _mm256_setzero_pd();
    for (int r = 0; r < 4; ++r) {
      const double* cr = c + r * steps;
      for (int k = 0; k < steps; ++k)
        a = _mm256_fmadd_pd(_mm256_set1_pd(cr[k]), _mm256_loadu_pd(x + p - r - 4 * k), a);
    }
    _mm256_storeu_pd(y + p, a);
  }
  for (; p < count; ++p) {  // same order as one lane above
    // _mm_fmadd_sd rounds once per step, as the vector FMA does, so a tail output gets the value
    // it would have had as a lane.
    __m128d a = _mm_setzero_pd();
    for (int r = 0; r < 4; ++r) {
      const double* cr = c + r * steps;
      for (int k = 0; k < steps; ++k)
        a = _mm_fmadd_sd(_mm_set_sd(cr[k]), _mm_set_sd(x[p - r - 4 * k]), a);
    }
    y[p] = _mm_cvtsd_f64(a);
  }
}

// Portable path: the taps are symmetric, so pairs of inputs share one multiply.
void FirPlain(const double* x, const double* g, int taps, double* y, int count) {
  // Tap j is paired with tap taps - 1 - j. For taps = 5: x[p] with x[p-4], x[p-1] with x[p-3],
  // then the middle tap times x[p-2]. Input is read back to x[p - (taps - 1)].
  const int half = taps / 2;
  for (int p = 0; p < count; ++p) {
    const double* newest = x + p;
    const double* oldest = x + p - (taps - 1);
    double acc = 0.0;
    for (int j = 0; j < half; ++j) acc += g[j] * (newest[-j] + oldest[j]);
    if (taps % 2 != 0) acc += g[half] * newest[-half];
    y[p] = acc;
  }
}

__attribute__((target("avx512f"))) void InterleaveAvx512(const double* a, const double* b,
                                                         double* out, int n) {
  // Same lane pattern as StoreBlock: a and b alternate in each output vector.
  const __m512i lo = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i hi = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
  int p = 0;
  for (; p + 8 <= n; p += 8) {
    const __m512d va = _mm512_loadu_pd(a + p), vb = _mm512_loadu_pd(b + p);
    _mm512_storeu_pd(out + 2 * p, _mm512_permutex2var_pd(va, lo, vb));
    _mm512_storeu_pd(out + 2 * p + 8, _mm512_permutex2var_pd(va, hi, vb));
  }
  for (; p < n; ++p) {
    out[2 * p] = a[p];
    out[2 * p + 1] = b[p];
  }
}

__attribute__((target("avx512f"))) void DeinterleaveAvx512(const double* in, double* even,
                                                           double* odd, int pairs) {
  // ev picks the even-indexed doubles of v0 followed by v1 (indices 8-15 are v1), and od picks the
  // odd-indexed ones.
  const __m512i ev = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i od = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  int k = 0;
  for (; k + 8 <= pairs; k += 8) {
    const __m512d v0 = _mm512_loadu_pd(in + 2 * k), v1 = _mm512_loadu_pd(in + 2 * k + 8);
    _mm512_storeu_pd(even + k, _mm512_permutex2var_pd(v0, ev, v1));
    _mm512_storeu_pd(odd + k, _mm512_permutex2var_pd(v0, od, v1));
  }
  for (; k < pairs; ++k) {
    even[k] = in[2 * k];
    odd[k] = in[2 * k + 1];
  }
}

__attribute__((target("avx512f"))) void DeinterleaveHalfSumAvx512(const double* s, const double* c,
                                                                  double* even, double* odd,
                                                                  int pairs) {
  const __m512i ev = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i od = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  // Each value is s + 0.5 * c at the same index, then split into even and odd indices as
  // Deinterleave does.
  const __m512d half = _mm512_set1_pd(0.5);
  int k = 0;
  for (; k + 8 <= pairs; k += 8) {
    const __m512d v0 = _mm512_add_pd(_mm512_loadu_pd(s + 2 * k),
                                     _mm512_mul_pd(half, _mm512_loadu_pd(c + 2 * k)));
    const __m512d v1 = _mm512_add_pd(_mm512_loadu_pd(s + 2 * k + 8),
                                     _mm512_mul_pd(half, _mm512_loadu_pd(c + 2 * k + 8)));
    _mm512_storeu_pd(even + k, _mm512_permutex2var_pd(v0, ev, v1));
    _mm512_storeu_pd(odd + k, _mm512_permutex2var_pd(v0, od, v1));
  }
  for (; k < pairs; ++k) {
    even[k] = s[2 * k] + 0.5 * c[2 * k];
    odd[k] = s[2 * k + 1] + 0.5 * c[2 * k + 1];
  }
}

__attribute__((target("avx512f"))) void AddHalfOfAvx512(double* y, const double* c, int n) {
  const __m512d half = _mm512_set1_pd(0.5);
  int p = 0;
  for (; p + 8 <= n; p += 8)
    _mm512_storeu_pd(
        y + p, _mm512_add_pd(_mm512_loadu_pd(y + p), _mm512_mul_pd(half, _mm512_loadu_pd(c + p))));
  for (; p < n; ++p) y[p] += 0.5 * c[p];
}

__attribute__((target("avx512f"))) void AddIntoAvx512(const double* a, const double* b, double* sum,
                                                      int n) {
  int p = 0;
  for (; p + 8 <= n; p += 8)
    _mm512_storeu_pd(sum + p, _mm512_add_pd(_mm512_loadu_pd(a + p), _mm512_loadu_pd(b + p)));
  for (; p < n; ++p) sum[p] = a[p] + b[p];
}

__attribute__((target("avx512f,fma"))) double DotAvx512(const double* a, const double* b, int n) {
  // Four accumulators over 32-double blocks, then leftover 8-blocks into s0, then a pairwise lane
  // sum and a scalar tail. This order differs from the portable loop, so Dot's result can differ
  // in its last bits by width.
  __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    s0 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i), _mm512_loadu_pd(b + i), s0);
    s1 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 8), _mm512_loadu_pd(b + i + 8), s1);
    s2 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 16), _mm512_loadu_pd(b + i + 16), s2);
    s3 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i + 24), _mm512_loadu_pd(b + i + 24), s3);
  }
  for (; i + 8 <= n; i += 8)
    s0 = _mm512_fmadd_pd(_mm512_loadu_pd(a + i), _mm512_loadu_pd(b + i), s0);
  // The aligned store below needs the 64-byte alignment.
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, _mm512_add_pd(_mm512_add_pd(s0, s1), _mm512_add_pd(s2, s3)));
  double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
               ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// The plumbing for AVX2 (no FMA: AddHalfOf rounds the product as the
// portable loop does).
__attribute__((target("avx2"))) void InterleaveAvx2(const double* a, const double* b, double* out,
                                                    int n) {
  int p = 0;
  for (; p + 4 <= n; p += 4) {
    const __m256d va = _mm256_loadu_pd(a + p), vb = _mm256_loadu_pd(b + p);
    const __m256d lo = _mm256_unpacklo_pd(va, vb);  // a0 b0 a2 b2
    const __m256d hi = _mm256_unpackhi_pd(va, vb);  // a1 b1 a3 b3
    // 0x20 joins the low 128-bit halves (a0 b0 a1 b1) and 0x31 the high halves (a2 b2 a3 b3).
    _mm256_storeu_pd(out + 2 * p, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(out + 2 * p + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
  }
  for (; p < n; ++p) {
    out[2 * p] = a[p];
    out[2 * p + 1] = b[p];
  }
}

__attribute__((target("avx2"))) void DeinterleaveAvx2(const double* in, double* even, double* odd,
                                                      int pairs) {
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m256d v0 = _mm256_loadu_pd(in + 2 * k), v1 = _mm256_loadu_pd(in + 2 * k + 4);
    const __m256d t0 = _mm256_permute2f128_pd(v0, v1, 0x20);  // i0 i1 i4 i5
    const __m256d t1 = _mm256_permute2f128_pd(v0, v1, 0x31);  // i2 i3 i6 i7
    // unpacklo takes the first double of each 128-bit half from t0 and t1, giving i0 i2 i4 i6;
    // unpackhi gives i1 i3 i5 i7.
    _mm256_storeu_pd(even + k, _mm256_unpacklo_pd(t0, t1));
    _mm256_storeu_pd(odd + k, _mm256_unpackhi_pd(t0, t1));
  }
  for (; k < pairs; ++k) {
    even[k] = in[2 * k];
    odd[k] = in[2 * k + 1];
  }
}

__attribute__((target("avx2"))) void DeinterleaveHalfSumAvx2(const double* s, const double* c,
                                                             double* even, double* odd,
                                                             int pairs) {
  const __m256d half = _mm256_set1_pd(0.5);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m256d v0 = _mm256_add_pd(_mm256_loadu_pd(s + 2 * k),
                                     _mm256_mul_pd(half, _mm256_loadu_pd(c + 2 * k)));
    const __m256d v1 = _mm256_add_pd(_mm256_loadu_pd(s + 2 * k + 4),
                                     _mm256_mul_pd(half, _mm256_loadu_pd(c + 2 * k + 4)));
    const __m256d t0 = _mm256_permute2f128_pd(v0, v1, 0x20);
    const __m256d t1 = _mm256_permute2f128_pd(v0, v1, 0x31);
    _mm256_storeu_pd(even + k, _mm256_unpacklo_pd(t0, t1));
    _mm256_storeu_pd(odd + k, _mm256_unpackhi_pd(t0, t1));
  }
  for (; k < pairs; ++k) {
    even[k] = s[2 * k] + 0.5 * c[2 * k];
    odd[k] = s[2 * k + 1] + 0.5 * c[2 * k + 1];
  }
}

__attribute__((target("avx2"))) void AddHalfOfAvx2(double* y, const double* c, int n) {
  const __m256d half = _mm256_set1_pd(0.5);
  int p = 0;
  for (; p + 4 <= n; p += 4)
    _mm256_storeu_pd(
        y + p, _mm256_add_pd(_mm256_loadu_pd(y + p), _mm256_mul_pd(half, _mm256_loadu_pd(c + p))));
  for (; p < n; ++p) y[p] += 0.5 * c[p];
}

__attribute__((target("avx2"))) void AddIntoAvx2(const double* a, const double* b, double* sum,
                                                 int n) {
  int p = 0;
  for (; p + 4 <= n; p += 4)
    _mm256_storeu_pd(sum + p, _mm256_add_pd(_mm256_loadu_pd(a + p), _mm256_loadu_pd(b + p)));
  for (; p < n; ++p) sum[p] = a[p] + b[p];
}

}  // namespace

double Dot(const double* a, const double* b, int n) noexcept {
  // Only AVX-512 has a vector dot product; every other width uses the in-order loop.
  if (BestSimdWidth() == 8) return DotAvx512(a, b, n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// Each helper rereads BestSimdWidth, so a later LimitSimdWidth affects them at once. A FirBranch
// keeps the width it chose in Prepare.
void Interleave(const double* a, const double* b, double* out, int n) noexcept {
  if (BestSimdWidth() == 8) return InterleaveAvx512(a, b, out, n);
  if (BestSimdWidth() == 4) return InterleaveAvx2(a, b, out, n);
  for (int p = 0; p < n; ++p) {
    out[2 * p] = a[p];
    out[2 * p + 1] = b[p];
  }
}

void Deinterleave(const double* in, double* even, double* odd, int pairs) noexcept {
  if (BestSimdWidth() == 8) return DeinterleaveAvx512(in, even, odd, pairs);
  if (BestSimdWidth() == 4) return DeinterleaveAvx2(in, even, odd, pairs);
  for (int k = 0; k < pairs; ++k) {
    even[k] = in[2 * k];
    odd[k] = in[2 * k + 1];
  }
}

void AddInto(const double* a, const double* b, double* sum, int n) noexcept {
  if (BestSimdWidth() == 8) return AddIntoAvx512(a, b, sum, n);
  if (BestSimdWidth() == 4) return AddIntoAvx2(a, b, sum, n);
  for (int p = 0; p < n; ++p) sum[p] = a[p] + b[p];
}

void DeinterleaveHalfSum(const double* s, const double* c, double* even, double* odd,
                         int pairs) noexcept {
  if (BestSimdWidth() == 8) return DeinterleaveHalfSumAvx512(s, c, even, odd, pairs);
  if (BestSimdWidth() == 4) return DeinterleaveHalfSumAvx2(s, c, even, odd, pairs);
  for (int k = 0; k < pairs; ++k) {
    even[k] = s[2 * k] + 0.5 * c[2 * k];
    odd[k] = s[2 * k + 1] + 0.5 * c[2 * k + 1];
  }
}

void AddHalfOf(double* y, const double* c, int n) noexcept {
  if (BestSimdWidth() == 8) return AddHalfOfAvx512(y, c, n);
  if (BestSimdWidth() == 4) return AddHalfOfAvx2(y, c, n);
  for (int p = 0; p < n; ++p) y[p] += 0.5 * c[p];
}

void AlignedArray::Assign(size_t n) {
  // Eight spare doubles cover the shift to a 64-byte boundary. If the storage starts 16 bytes past
  // one, the shift is 48 bytes, or 6 doubles; at most 7 are skipped. assign also zeroes every
  // element.
  storage_.assign(n + 8, 0.0);
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(storage_.data());
  data_ = storage_.data() + ((64u - p % 64u) % 64u) / sizeof(double);
  size_ = n;
}

void AlignedArray::Zero() noexcept {
  // Clears only the n usable values, not the alignment slack.
  std::fill(data_, data_ + size_, 0.0);
}

namespace {
// 8 is the widest width, so by default nothing is capped.
std::atomic<int> g_width_limit{8};
}  // namespace

int BestSimdWidth() {
  // Probed on the first call only. A function-local static is initialised once, even with
  // concurrent first callers.
  static const int width = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    // AVX2 counts only together with FMA, because the AVX2 kernels use fused multiply-adds.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 4;
    return 1;
  }();
  // Example: a limit of 2 on an AVX-512 machine returns 2, which every dispatch treats as the
  // portable case.
  return std::min(width, g_width_limit.load(std::memory_order_relaxed));
}

void LimitSimdWidth(int width) {
  // A relaxed store: the limit orders nothing else and only affects later width choices.
  g_width_limit.store(width, std::memory_order_relaxed);
}

std::vector<double> FirBranch::Grouped(const std::vector<double>& natural) const {
  std::vector<double> grouped(natural.size(), 0.0);
  // With width 1 the result stays all zero; the portable path reads natural_ instead.
  if (width_ > 1) {
    // Step k of residue r reads index r * steps + k, which is tap r + width * k. For width 4 and 8
    // taps this gives t0 t4 t1 t5 t2 t6 t3 t7.
    const int steps = int(natural.size()) / width_;
    for (int r = 0; r < width_; ++r)
      for (int k = 0; k < steps; ++k)
        grouped[size_t(r * steps + k)] = natural[size_t(r + width_ * k)];
  }
  return grouped;
}

void FirBranch::Prepare(const std::vector<double>& taps, double gain, int max_count,
                        int simd_width) {
  // 0 asks for the CPU's best width.
  width_ = simd_width == 0 ? BestSimdWidth() : simd_width;
  // Any width other than 1, 4 or 8, or wider than the machine allows, falls to 1. So asking for 8
  // on an AVX2 machine gives 1, not 4.
  if ((width_ != 1 && width_ != 4 && width_ != 8) || width_ > BestSimdWidth()) width_ = 1;
  taps_ = int(taps.size());
  // The even/odd split is used only on a vector path and from 128 taps.
  fast_ = width_ > 1 && taps_ >= 128;
  // Half length rounded up to a multiple of 8. For taps = 129: 65, then 72, and padded_ = 144.
  // Direct-form filters pad to a multiple of 8, at least 8.
  half_padded_ = ((taps_ + 1) / 2 + 7) / 8 * 8;
  padded_ = fast_ ? 2 * half_padded_ : std::max(8, (taps_ + 7) / 8 * 8);
  natural_.assign(size_t(padded_), 0.0);
  // The gain is folded into the taps. Padding stays zero, so it adds nothing to any sum.
  for (int j = 0; j < taps_; ++j) natural_[size_t(j)] = gain * taps[size_t(j)];
  grouped_ = Grouped(natural_);
  if (!fast_) return;

  const size_t half = size_t(half_padded_);
  std::vector<double> g0(half, 0.0), g1(half, 0.0), g01(half, 0.0);
  // g0 holds the even taps, g1 the odd taps and g01 their sum: the three half-length filters of
  // the split.
  for (int i = 0; i < half_padded_; ++i) {
    g0[size_t(i)] = natural_[size_t(2 * i)];
    g1[size_t(i)] = natural_[size_t(2 * i + 1)];
    g01[size_t(i)] = g0[size_t(i)] + g1[size_t(i)];
  }
  // The reversed copies let Dot compute a single output: a dot product of reversed taps with the
  // oldest-first input equals the sum of tap j times x[newest - j].
  g1_reversed_.assign(g1.rbegin(), g1.rend());
  reversed_.assign(natural_.rbegin(), natural_.rend());
  g0_ = Grouped(g0);
  g1_ = Grouped(g1);
  g01_ = Grouped(g01);
  // These sizes hold only while Run is given at most max_count outputs.
  const size_t pairs = size_t(max_count) / 2 + 1;
  // Each stream gets the same aligned origin that Run computes, then room for pairs new samples
  // after it.
  const size_t stream = size_t(kLead + half_padded_ + 1 + 7) / 8 * 8 + pairs;
  even_.Assign(stream);
  odd_.Assign(stream);
  sum_.Assign(stream);
  a_.Assign(pairs + 1);
  b_.Assign(pairs + 1);
  c_.Assign(pairs + 1);
  y_even_.Assign(pairs);
  y_odd_.Assign(pairs);
}

void FirBranch::RunDirect(const double* x, const std::vector<double>& grouped, int padded,
                          double* y, int count) const noexcept {
  if (count <= 0) return;
  switch (width_) {
    case 8:
      FirAvx512(x, grouped.data(), padded, y, count);
      break;
    case 4:
      FirAvx2(x, grouped.data(), padded, y, count);
      break;
    // Reached only when fast_ is off, since fast_ needs width 4 or 8. Here the full natural taps
    // are run, and grouped and padded are not used.
    default:
      FirPlain(x, natural_.data(), taps_, y, count);
      break;
  }
}

void FirBranch::RunInterleaved(const double* x, const double* other, double* out, int count,
                               double* scratch) const noexcept {
  int p = 0;
  // Whole tiles of the AVX-512 direct form store interleaved as they finish;
  // the rest (and every other form) goes through scratch. Every output is
  // summed the same way whichever tile computes it, so the bits are Run's.
  if (width_ == 8 && !fast_) {
    const int steps = padded_ / 8;
    for (; p + 64 <= count; p += 64)
      Tile8Avx512(x + p, grouped_.data(), steps, out + 2 * p, other + p);
  }
  if (p == count) return;
  // scratch must hold count - p outputs. Run computes the remainder and Interleave merges it with
  // other.
  Run(x + p, scratch, count - p);
  Interleave(scratch, other + p, out + 2 * p, count - p);
}

void FirBranch::Run(const double* x, double* y, int count) const noexcept {
  if (count <= 0) return;
  // With count < 2 there is no pair for the split.
  if (!fast_ || count < 2) {
    RunDirect(x, grouped_, padded_, y, count);
    return;
  }
  const int h = half_padded_;
  // y[2n] = (G0*E)[n] + (G1*O)[n - 1] and y[2n + 1] = (G0*O)[n] + (G1*E)[n], where E and O are x's
  // even and odd samples. The odd term equals ((G0+G1)*(E+O))[n] - (G0*E)[n] - (G1*O)[n], so three
  // half-length filters replace four.
  const int pairs = count / 2;
  // Streams are indexed from this origin, so the history at negative indices stays inside the
  // arrays.
  const int origin = (kLead + h + 1 + 7) / 8 * 8;  // index of stream sample 0, aligned
  double* e = even_.data() + origin;
  double* o = odd_.data() + origin;
  double* s = sum_.data() + origin;
  // e[n] = x[2n], o[n] = x[2n + 1] back to the oldest sample each filter reads.
  o[-h] = x[-2 * h + 1];
  // E and O are filled from index -(h - 1), the oldest sample each half filter reads at n = 0.
  // o[-h] was set just above, because only b[0] reaches that far.
  Deinterleave(x - 2 * (h - 1), e - (h - 1), o - (h - 1), h - 1 + pairs);
  AddInto(e - (h - 1), o - (h - 1), s - (h - 1), h - 1 + pairs);
  double* a = a_.data();
  double* b = b_.data();
  double* c = c_.data();
  // Single outputs go through dot products: the kernels' tail path is a
  // long dependency chain.
  RunDirect(e, g0_, h, a, pairs);             // (G0*E)[n]
  b[0] = Dot(g1_reversed_.data(), o - h, h);  // b[n] = (G1*O)[n - 1]
  RunDirect(o, g1_, h, b + 1, pairs);
  RunDirect(s, g01_, h, c, pairs);  // ((G0+G1)*(E+O))[n]
  double* ye = y_even_.data();
  double* yo = y_odd_.data();
  for (int n = 0; n < pairs; ++n) {
    ye[n] = a[n] + b[n];
    // (G1*O)[n] is b[n + 1]. For n = 0: yo[0] = c[0] - a[0] - b[1].
    yo[n] = (c[n] - a[n]) - b[n + 1];
  }
  // Even outputs go to y[2n] and odd outputs to y[2n + 1].
  Interleave(ye, yo, y, pairs);
  // An odd count leaves y[count - 1] outside the pairs. It is the direct sum of tap j times
  // x[count - 1 - j], read from padded_ samples back.
  if (count % 2 != 0) y[count - 1] = Dot(reversed_.data(), x + count - padded_, padded_);
}

}  // namespace detail
}  // namespace r8b
