// CLCore::AddNoise: the Vintage noise of a block, eight or four frames per
// step where the processor has the instructions, in the per-frame order of
// draws.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/cl_core.h"
#include "engine/cpu_features.h"

namespace kolvane {

namespace {

constexpr double kRandMax = 2147483647.0;
static_assert(kRandMax == 0x1p31 - 1.0, "the noise kernel divides by 2^31 - 1 without a division");
constexpr std::uint64_t kNoiseStep = 0x9E3779B97F4A7C15ull;  // CLCore::NextNoiseInt's

#if defined(__x86_64__) && defined(__GNUC__)
// 64-bit products of four lanes from 32-bit ones (AVX2 has no 64-bit multiply).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mul64(__m256i a, __m256i b,
                                                                __m256i b_hi) noexcept {
  const __m256i lo = _mm256_mul_epu32(a, b);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b),
                                         _mm256_mul_epu32(a, b_hi));
  return _mm256_add_epi64(lo, _mm256_slli_epi64(cross, 32));
}

// NextNoiseInt's mixing of four generator states, and the noise term of
// each: (2·r / kRandMax − 1)·amp, with the same bits.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d NoiseTerms(__m256i z,
                                                                     __m256d amp) noexcept {
  const __m256i m1 = _mm256_set1_epi64x(static_cast<long long>(0xBF58476D1CE4E5B9ull));
  const __m256i m2 = _mm256_set1_epi64x(static_cast<long long>(0x94D049BB133111EBull));
  z = Mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), m1, _mm256_srli_epi64(m1, 32));
  z = Mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), m2, _mm256_srli_epi64(m2, 32));
  // NextNoiseInt's last step, z ^= z >> 31, flips bit k by bit k + 31, so
  // bits 33 and up stay as they are; r is those bits: the step is skipped.
  const __m256i r = _mm256_srli_epi64(z, 33);  // 31 bits
  // r as a double, exactly: 2^52 + r less 2^52.
  const __m256d magic = _mm256_set1_pd(0x1p52);
  const __m256d rd =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(r, _mm256_castpd_si256(magic))), magic);
  // 2·r / kRandMax without the division (whose throughput bounded this
  // loop): kRandMax is 2^31 - 1, so the quotient is
  // r·2^-30·(1 + 2^-31 + 2^-62 + ...). The first two terms do not overlap,
  // so their sum and its rounding error are exact; the third term settles
  // the one case the rounded sum gets wrong (an exact tie, which the rest of
  // the series breaks upwards). Equal to the correctly rounded division for
  // every r from 0 to kRandMax (checked exhaustively).
  const __m256d a = _mm256_mul_pd(rd, _mm256_set1_pd(0x1p-30));
  const __m256d b = _mm256_mul_pd(rd, _mm256_set1_pd(0x1p-61));
  const __m256d c = _mm256_mul_pd(rd, _mm256_set1_pd(0x1p-92));
  const __m256d sum = _mm256_add_pd(a, b);
  const __m256d error = _mm256_sub_pd(b, _mm256_sub_pd(sum, a));
  const __m256d scaled = _mm256_add_pd(sum, _mm256_add_pd(error, c));
  return _mm256_mul_pd(_mm256_sub_pd(scaled, _mm256_set1_pd(1.0)), amp);
}

// The noise of frames 0 .. 4·groups − 1, four frames per instruction: lane
// j of slot d is draw 4·(i + j) + d of the run. Returns the state after them.
[[gnu::target("avx2")]] std::uint64_t AddNoiseAvx2(std::uint64_t state, double amp,
                                                   double* const (&to)[4],
                                                   int groups) noexcept {
  const __m256d amp4 = _mm256_set1_pd(amp);
  __m256i st[4];
  for (int d = 0; d < 4; ++d) {
    st[d] = _mm256_set_epi64x(static_cast<long long>(state + (13 + d) * kNoiseStep),
                              static_cast<long long>(state + (9 + d) * kNoiseStep),
                              static_cast<long long>(state + (5 + d) * kNoiseStep),
                              static_cast<long long>(state + (1 + d) * kNoiseStep));
  }
  const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(16 * kNoiseStep));
  for (int g = 0; g < groups; ++g) {
    for (int d = 0; d < 4; ++d) {
      double* x = to[d] + 4 * g;
      _mm256_storeu_pd(x, _mm256_add_pd(_mm256_loadu_pd(x), NoiseTerms(st[d], amp4)));
      st[d] = _mm256_add_epi64(st[d], advance);
    }
  }
  return state + static_cast<std::uint64_t>(groups) * 16 * kNoiseStep;
}

// NoiseTerms on eight lanes, for CPUs with AVX-512 F and DQ: the 64-bit
// products in one instruction each, r converted in one; the rest as there.
// (Vector extensions rather than the intrinsics, whose shifts set off a
// false uninitialised-value warning in GCC 12.)
typedef std::uint64_t U64x8 __attribute__((vector_size(64)));
typedef long long I64x8 __attribute__((vector_size(64)));
typedef double F64x8 __attribute__((vector_size(64)));

[[gnu::target("avx512f,avx512dq"), gnu::always_inline]] inline F64x8 NoiseTerms8(
    U64x8 z, F64x8 amp) noexcept {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // (z ^ z >> 31) >> 33 is z >> 33: NoiseTerms skips that step too.
  const F64x8 rd = __builtin_convertvector(reinterpret_cast<I64x8>(z >> 33), F64x8);  // exact
  const F64x8 a = rd * 0x1p-30;
  const F64x8 b = rd * 0x1p-61;
  const F64x8 c = rd * 0x1p-92;
  const F64x8 sum = a + b;
  const F64x8 error = b - (sum - a);
  const F64x8 scaled = sum + (error + c);
  return (scaled - 1.0) * amp;
}

// AddNoiseAvx2 with eight frames per instruction: lane j of slot d is draw
// 4·(i + j) + d of the run.
[[gnu::target("avx512f,avx512dq")]] std::uint64_t AddNoiseAvx512(std::uint64_t state, double amp,
                                                                 double* const (&to)[4],
                                                                 int groups) noexcept {
  F64x8 amp8;
  U64x8 st[4];
  for (int j = 0; j < 8; ++j) {
    amp8[j] = amp;
    for (int d = 0; d < 4; ++d) st[d][j] = state + static_cast<std::uint64_t>(4 * j + d + 1) * kNoiseStep;
  }
  for (int g = 0; g < groups; ++g) {
    for (int d = 0; d < 4; ++d) {
      double* x = to[d] + 8 * g;
      F64x8 v;
      std::memcpy(&v, x, sizeof v);
      v += NoiseTerms8(st[d], amp8);
      std::memcpy(x, &v, sizeof v);
      st[d] += 32 * kNoiseStep;
    }
  }
  return state + static_cast<std::uint64_t>(groups) * 32 * kNoiseStep;
}
#endif

}  // namespace

// The Vintage noise of n frames in MeasureFrame's order of draws (a, b,
// detector a, detector b of each frame in turn).
void CLCore::AddNoise(double* a, double* b, double* det_a, double* det_b, int n) noexcept {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (CpuHasAvx512Dq() && n >= 8) {
    double* const to[4] = {a, b, det_a, det_b};
    rng_state_ = AddNoiseAvx512(rng_state_, noise_amp, to, n / 8);
    i = n / 8 * 8;
  }
  if (CpuHasAvx2() && n - i >= 4) {
    double* const to[4] = {a + i, b + i, det_a + i, det_b + i};
    rng_state_ = AddNoiseAvx2(rng_state_, noise_amp, to, (n - i) / 4);
    i += (n - i) / 4 * 4;
  }
#endif
  for (; i < n; ++i) {
    a[i] += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    b[i] += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    det_a[i] += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    det_b[i] += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
  }
}

}  // namespace kolvane
