// Builds compressor cores with readable settings for the core tests.
#pragma once

#include <memory>

#include "engine/cl_core.h"

namespace kolvane::test {

// Defaults: 48 kHz, Classic style, Peak detection, -20 dB threshold, 4:1, hard knee, instant
// attack, no hold, 100 ms release, and -96 dB maximum reduction.
struct CoreSettings {
  double rate_hz = 48000.0;
  int env_mode = CLCore::kEnvClassic;
  int det_mode = CLCore::kDetPeak;
  double rms_window_ms = 10.0;
  double threshold_db = -20.0;
  int gainstage = CLCore::kGainModern;
  double ratio = 4.0;
  double knee_db = 0.0;
  double attack_ms = 0.0;
  double hold_ms = 0.0;
  double release_ms = 100.0;
  int auto_release = 0;
  double makeup_db = 0.0;
  int auto_makeup = 0;
  int lookahead_samples = 0;
  double maxgr_db = -96.0;
};

inline void Apply(const CoreSettings& s, CLCore& core) {
  core.env_mode = s.env_mode;
  // Peak-hold is switched on only for the Clean style, so the two cannot be set apart here.
  core.peak_hold_on = s.env_mode == CLCore::kEnvClean ? 1 : 0;
  core.det_mode = s.det_mode;
  core.rms_window_ms = s.rms_window_ms;
  core.threshold_db = s.threshold_db;
  core.gainstage = s.gainstage;
  core.ratio = s.ratio;
  // The ratio ceiling is not in CoreSettings; every core built here gets 50.
  core.ratio_max = 50.0;
  core.knee_db = s.knee_db;
  core.attack_ms = s.attack_ms;
  core.hold_ms = s.hold_ms;
  core.release_ms = s.release_ms;
  core.auto_release = s.auto_release;
  core.makeup_db = s.makeup_db;
  core.auto_makeup = s.auto_makeup;
  core.lookahead_samples = s.lookahead_samples;
  core.maxgr_db = s.maxgr_db;
  // Update is called last, after every field is written, so the derived values come from the
  // complete settings.
  core.Update();
}

// Started and configured; a curve-only core unless look-ahead is asked for.
inline std::unique_ptr<CLCore> MakeCore(const CoreSettings& s) {
  auto core = std::make_unique<CLCore>();
  // Without look-ahead the lines are skipped, so such a core is curve-only. The allocation test
  // relies on this call to allocate the lines before it starts counting.
  core->Init(s.rate_hz, s.lookahead_samples > 0 ? CLCore::Lines::kAllocate
                                                : CLCore::Lines::kSkip);
  Apply(s, *core);
  return core;
}

}  // namespace kolvane::test
