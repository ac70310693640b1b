// CLCore start and coefficient derivation (the per-sample path is inline in
// cl_core_process.h).
#include "engine/cl_core.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kolvane {

namespace {

// base^exponent written as the per-sample curve writes its powers.
double PowerOf(double base, double exponent) {
  return std::exp(std::log(base) * exponent);
}

}  // namespace

bool CLCore::Init(double rate_hz, Lines lines) {
  rng_state_ = static_cast<std::uint64_t>(std::clock());
  sample_rate = rate_hz;

  // Neutral coefficients until Update runs; env_mode 0 passes levels through.
  threshold_lin = knee_lo = knee_hi = 1.0;
  knee_on = 0;
  attack_coef = release_coef = clean_coef = slope = vintage_slope = 0.0;
  infinite_ratio = 0;
  env_mode = kEnvPassThrough;
  gainstage = kGainModern;
  peak_window = hold_samples = 0.0;
  noise_on = 0;
  maxgr_floor = 0.0;

  env_level = 0.0;
  clean_stage = 0.0;
  gain_state = 1.0;
  hold_state = 0;
  hold_count = 0.0;
  peak_max1 = peak_max2 = peak_count1 = peak_count2 = 0.0;
  noise_amp = std::pow(10.0, -87.0 / 20.0);  // -87 dB

  in_meter.Start(PeakMeter::kFollowMax, rate_hz);
  det_meter.Start(PeakMeter::kFollowMax, rate_hz);
  gain_meter.Start(PeakMeter::kFollowMin, rate_hz);
  out_meter.Start(PeakMeter::kFollowMax, rate_hz);

  bool lines_ok = true;
  if (lines == Lines::kAllocate) {
    for (DelayLine& line : la_lines) lines_ok = line.Start(rate_hz) && lines_ok;
  } else {
    for (DelayLine& line : la_lines) line = DelayLine{};  // frees earlier storage
  }
  lines_allocated_ = lines == Lines::kAllocate && lines_ok;
  la_active_ = false;

  auto_level = 0.0;
  auto_coef = std::pow(10.0, -1.0 / (0.25 * rate_hz));  // 250 ms one-pole

  in_level = det_level = out_level = 0.0;
  gain = 1.0;
  out_a = out_b = 0.0;

  // A new rate always restarts the detectors at the next Update, and the
  // pass-through style the holds.
  detectors_started_ = false;
  updated_env_mode_ = kEnvPassThrough;
  return lines_ok;
}

void CLCore::Update() noexcept {
  const double rate = sample_rate;

  // Knee exponent grows with the knee width.
  double exponent = 4.0;
  if (knee_db <= 3.0) {
    exponent = 1.5;
  } else if (knee_db <= 6.0) {
    exponent = 2.0;
  } else if (knee_db <= 9.0) {
    exponent = 3.0;
  }
  knee_shape = 1.0 / exponent;
  knee_on = knee_db > 0.0 ? 1 : 0;

  threshold_lin = std::pow(10.0, threshold_db / 20.0);
  knee_lo = std::pow(10.0, (threshold_db - knee_db) / 20.0);
  knee_hi = std::pow(10.0, (threshold_db + knee_db) / 20.0);

  if (auto_makeup == 1) {
    const double t_abs = std::fabs(threshold_db);
    makeup_db = (t_abs - t_abs / std::max(1.0, ratio - 1.0)) / 2.0;
  }
  makeup_gain = std::pow(10.0, makeup_db / 20.0);

  if (ratio == ratio_max) {
    infinite_ratio = 1;
    slope = 1.0;
    vintage_slope = 1.0;
  } else {
    infinite_ratio = 0;
    slope = 1.0 - 1.0 / ratio;
    vintage_slope = 1.0 - 1.0 / (2.0 * ratio);
  }

  // Scales the Vintage upper branch onto the knee curve at knee_hi. Not a
  // number for a hard knee, where it is never read.
  const double knee_gain = PowerOf(knee_lo / knee_hi, slope / 2.0);
  const double vintage_gain =
      ((1.0 - vintage_slope) * (knee_hi - threshold_lin) + threshold_lin) / knee_hi;
  vintage_factor = knee_gain / vintage_gain;

  noise_on = gainstage == kGainVintage ? 1 : 0;

  // A time of 0 gives exp(-inf) = 0: the envelope follows at once.
  attack_coef = std::exp(-1.0 / (attack_ms * 0.001 * rate));
  release_coef = release_coef_set = std::exp(-1.0 / (release_ms * 0.001 * rate));

  const double previous_window = peak_window;
  const double base = peak_hold_on == 1 ? rate / 100.0 : 0.0;
  peak_window = std::min(base, 0.25 * release_ms * 0.001 * rate);
  clean_coef = peak_window > 0.0 ? std::exp(-1.0 / peak_window)
                                 : std::exp(-4.0 / (release_ms * 0.001 * rate));

  // Automation sends a settings change per block, so the held peaks and the
  // Classic hold restart only when what they measure changes: the held
  // peaks with a new window, detection or envelope style (peaks held before
  // an RMS stretch are stale when Peak detection comes back), the hold with
  // a new hold time or envelope style. A restart per Update would keep a
  // held envelope from ever releasing under a threshold ramp.
  const bool new_style = env_mode != updated_env_mode_;
  if (peak_window != previous_window || det_mode != updated_det_mode_ || new_style) {
    peak_max1 = peak_max2 = 0.0;
    peak_count1 = 0.0;
    peak_count2 = peak_window / 2.0;  // the partial maxima are half a window apart
  }
  const double previous_hold = hold_samples;
  hold_samples = hold_ms * 0.001 * rate;
  if (hold_samples != previous_hold || new_style) {
    hold_state = 0;
    hold_count = 0.0;
  }
  updated_env_mode_ = env_mode;
  updated_det_mode_ = det_mode;

  la_active_ = lines_allocated_ && lookahead_samples > 0;
  if (lines_allocated_) {
    for (DelayLine& line : la_lines)
      line.target = std::max(0, std::min(line.max_delay, lookahead_samples));
  }

  // Restarting the averages on every settings change would keep them from
  // ever settling under automation: only a new detection, window or rate does.
  if (!detectors_started_ || det_mode != started_det_mode_ ||
      rms_window_ms != started_rms_window_ms_ || rate != started_rate_) {
    const int mode =
        det_mode == kDetLoudness ? RmsDetector::kModeKWeighted : RmsDetector::kModePlain;
    const double window_s = rms_window_ms / 1000.0;
    in_rms.Init(mode, window_s, rate);
    det_rms.Init(mode, window_s, rate);
    in_rms_la.Init(mode, window_s, rate);
    det_rms_la.Init(mode, window_s, rate);
    out_rms.Init(mode, window_s, rate);
    detectors_started_ = true;
    started_det_mode_ = det_mode;
    started_rms_window_ms_ = rms_window_ms;
    started_rate_ = rate;
  }

  maxgr_floor = std::pow(10.0, maxgr_db / 20.0);
}

void CLCore::ResetMeters() noexcept {
  in_meter.Reset();
  det_meter.Reset();
  gain_meter.Reset();
  out_meter.Reset();
}

void CLCore::CopySettingsFrom(const CLCore& src) noexcept {
  env_mode = src.env_mode;
  det_mode = src.det_mode;
  rms_window_ms = src.rms_window_ms;
  threshold_db = src.threshold_db;
  gainstage = src.gainstage;
  ratio = src.ratio;
  ratio_max = src.ratio_max;
  knee_db = src.knee_db;
  peak_hold_on = src.peak_hold_on;
  attack_ms = src.attack_ms;
  hold_ms = src.hold_ms;
  release_ms = src.release_ms;
  auto_release = src.auto_release;
  makeup_db = src.makeup_db;
  auto_makeup = src.auto_makeup;
  lookahead_samples = src.lookahead_samples;
  maxgr_db = src.maxgr_db;
}

}  // namespace kolvane
