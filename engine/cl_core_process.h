// Per-sample path of CLCore, kept inline so the engine's frame loop can fold
// it in: it runs once per frame at up to eight times the host rate.
// Included from cl_core.h only.
#pragma once

#include <cmath>

#include "engine/gain_math.h"
#include "engine/silence_level.h"

namespace kolvane {

namespace core_detail {
// Plain compare-and-pick: cheaper than fmax, and a NaN second operand keeps
// the first.
inline double Max(double x, double y) noexcept { return x < y ? y : x; }

// Peak-hold step: two partial maxima restart half a window apart, so a peak
// is held for between half a window and a whole one. Forced inline: it runs
// once a frame in the block loop, where a call costs more than its work.
[[gnu::always_inline]] inline double HoldPeak(double& count1, double& max1, double& count2,
                                              double& max2, double window, double d) noexcept {
  count1 += 1.0;
  if (count1 > window) {
    count1 = 0.0;
    max1 = 0.0;
  }
  max1 = Max(max1, d);
  count2 += 1.0;
  if (count2 > window) {
    count2 = 0.0;
    max2 = 0.0;
  }
  max2 = Max(max2, d);
  return Max(max1, max2);
}
}  // namespace core_detail

inline double CLCore::StaticGain(bool knee_enabled, double x) const noexcept {
  // Comparisons are strict and ordered so a NaN level falls through to 1.0.
  // Powers are exp(ln(base)·exponent) with the curve's own inline functions;
  // the block path's vector kernels (static_gain_simd.cpp) repeat these
  // steps lane by lane, so keep the two in step.
  const double t = threshold_lin;
  if (knee_enabled) {
    if (x > knee_hi) {
      if (gainstage == kGainVintage || gainstage == kGainVintageClean)
        return ((1.0 - vintage_slope) * (x - t) + t) / x * vintage_factor;
      if (infinite_ratio) return t / x;
      return gain_math::Pow(t / x, slope);
    }
    if (x > knee_lo) {
      const double p =
          gain_math::Pow((x - knee_lo) / (knee_hi - knee_lo), knee_shape) * slope / 2.0;
      return gain_math::Pow(knee_lo / x, p);
    }
    return 1.0;
  }
  if (x > t) {
    if (gainstage == kGainVintage || gainstage == kGainVintageClean)
      return ((1.0 - vintage_slope) * (x - t) + t) / x;
    if (infinite_ratio) return t / x;
    return gain_math::Pow(t / x, slope);
  }
  return 1.0;
}

inline double CLCore::Envelope(double prev, double x) noexcept {
  if (env_mode == kEnvClassic) {
    if (x >= prev) {
      hold_state = 0;
      return x + (prev - x) * attack_coef;
    }
    if (hold_state == 0) {
      // The first falling frame counts as one held frame.
      hold_count = 1.0;
      hold_state = 1;
    } else if (hold_state == 1) {
      hold_count += 1.0;
    }
    if (hold_state == 1) {
      if (hold_count > hold_samples) {
        hold_state = 2;
      } else {
        return prev;
      }
    }
    return x + (prev - x) * release_coef;
  }
  if (env_mode == kEnvClean) {
    // Instant attack; the release decays through two stages.
    double s = clean_stage;
    s = x >= s ? x : x + (s - x) * clean_coef;
    clean_stage = s;
    return s >= prev ? s : s + (prev - s) * clean_coef;
  }
  return x;
}

inline std::uint32_t CLCore::NextNoiseInt() noexcept {
  // splitmix64: any seed (0 included) gives a full-period stream.
  std::uint64_t z = (rng_state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<std::uint32_t>(z >> 33);  // 31 bits: 0..2147483647
}

inline double CLCore::MeasureFrame(double& a, double& b, double det_a, double det_b,
                                   double& in_lv) noexcept {
  // Guard: every level stays strictly positive, even on digital silence.
  constexpr double kGuard = kLevelGuard;
  if (std::fabs(a) < kGuard) a = kGuard;
  if (std::fabs(b) < kGuard) b = kGuard;
  if (std::fabs(det_a) < kGuard) det_a = kGuard;
  if (std::fabs(det_b) < kGuard) det_b = kGuard;

  if (noise_on) {
    constexpr double kRandMax = 2147483647.0;
    a += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    b += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    det_a += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
    det_b += (2.0 * NextNoiseInt() / kRandMax - 1.0) * noise_amp;
  }

  const bool peak = det_mode == kDetPeak;
  double det_lv;
  if (peak) {
    in_lv = core_detail::Max(std::fabs(a), std::fabs(b));
    det_lv = core_detail::Max(std::fabs(det_a), std::fabs(det_b));
  } else {
    in_rms.Process(a, b);
    in_lv = std::sqrt(in_rms.ms) * in_rms.scale;
    det_rms.Process(det_a, det_b);
    det_lv = std::sqrt(det_rms.ms) * det_rms.scale;
  }

  if (la_active_) {
    // The detector sees a peak while it is in the line; the signal to be
    // compressed is the delayed one. The block path may have left the
    // detector's lines holding their latest samples in the main lines'.
    la_lines[2].SettleFrom(la_lines[0]);
    la_lines[3].SettleFrom(la_lines[1]);
    a = la_lines[0].Process(a);
    b = la_lines[1].Process(b);
    det_a = la_lines[2].Process(det_a);
    det_b = la_lines[3].Process(det_b);
    double in_la, det_la;
    if (peak) {
      in_la = core_detail::Max(std::fabs(a), std::fabs(b));
      det_la = core_detail::Max(std::fabs(det_a), std::fabs(det_b));
    } else {
      in_rms_la.Process(a, b);
      in_la = std::sqrt(in_rms_la.ms) * in_rms_la.scale;
      det_rms_la.Process(det_a, det_b);
      det_la = std::sqrt(det_rms_la.ms) * det_rms_la.scale;
    }
    in_lv = core_detail::Max(in_lv, in_la);
    det_lv = core_detail::Max(det_lv, det_la);
  }

  if (auto_release) {
    // Program-dependent release: 1 ms at or below the threshold, 100 ms per
    // 12.5 dB above it, following a 250 ms average of the detector level.
    auto_level = (auto_level - det_lv) * auto_coef + det_lv;
    const double y = std::fabs(auto_level * 1.4142135623730951 * 1.4142135623730951);
    const double level_db =
        y > kSilenceMagnitude ? 8.685889638065037 * gain_math::Ln(y) : kSilenceDb;
    const double over_db = core_detail::Max(0.0, level_db - threshold_db);
    const double t_s = over_db > 0.0 ? over_db / 125.0 : 0.001;
    release_coef = gain_math::Exp(-1.0 / (t_s * sample_rate));
  }
  // Otherwise release_coef already equals release_coef_set: Update sets it,
  // and turning the automatic release off goes through Update.

  if (peak && env_mode != kEnvPassThrough && peak_window > 0.0) {
    det_lv = core_detail::HoldPeak(peak_count1, peak_max1, peak_count2, peak_max2, peak_window,
                                   det_lv);
  }
  return det_lv;
}

inline double CLCore::NextGainState(double state, double g, double release) const noexcept {
  if (env_mode == kEnvClassic) return g;  // the envelope alone shapes the timing
  if (env_mode == kEnvClean) {
    const double c = state > g ? attack_coef : release;
    return g + (state - g) * c;
  }
  return state;
}

inline void CLCore::ProcessSample(double a, double b, double det_a, double det_b,
                                  double dry_wet_percent) noexcept {
  double in_lv;
  det_level = MeasureFrame(a, b, det_a, det_b, in_lv);
  in_level = in_lv;
  env_level = Envelope(env_level, det_level);
  const double g = StaticGain(knee_on != 0, env_level);
  gain_state = NextGainState(gain_state, g, release_coef);
  gain = core_detail::Max(maxgr_floor, gain_state);

  const double w = dry_wet_percent / 100.0;
  const double wet_gain = w * makeup_gain * gain;
  out_a = (1.0 - w) * a + wet_gain * a;
  out_b = (1.0 - w) * b + wet_gain * b;

  if (det_mode == kDetPeak) {
    out_level = core_detail::Max(std::fabs(out_a), std::fabs(out_b));
  } else {
    out_rms.Process(out_a, out_b);
    out_level = std::sqrt(out_rms.ms) * out_rms.scale;
  }

  in_meter.UpdateMax(in_level);
  det_meter.UpdateMax(det_level);
  gain_meter.UpdateMin(gain);
  out_meter.UpdateMax(out_level);
}

}  // namespace kolvane
