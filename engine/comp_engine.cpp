// Construction, processing rate and settings of the engine.
#include "engine/comp_engine.h"

namespace kolvane {

CompEngine::CompEngine() noexcept { ResetFilters(); }

void CompEngine::ResetFilters() noexcept {
  bank_a.Reset();
  bank_b.Reset();
  det_hp_a.Reset();
  det_hp_b.Reset();
  det_lp_a.Reset();
  det_lp_b.Reset();
}

bool CompEngine::PrepareRate(double rate_hz) {
  sample_rate = rate_hz;
  ResetFilters();
  bool ok = core.Init(rate_hz);
  for (DelayLine& line : lines) ok = line.Start(rate_hz) && ok;
  fades.Allocate();
  return ok;
}

void CompEngine::SetParameters(const EngineParams& p) noexcept {
  bank_a.Design(p.mb_sl, p.mb_hp, p.mb_lp, sample_rate);
  bank_b.Design(p.mb_sl, p.mb_hp, p.mb_lp, sample_rate);

  // Clamping to -1..8 keeps 2*df_sl+1 from overflowing and maps to the same
  // designs as any value beyond (order < 2 and order >= 16 saturate).
  const int df_sl = p.df_sl < -1 ? -1 : (p.df_sl > 8 ? 8 : p.df_sl);
  const int order = 2 * df_sl + 1;
  det_hp_a.DesignLROrder(Biquad::kHighPass, order, p.df_hp, sample_rate);
  det_hp_b.DesignLROrder(Biquad::kHighPass, order, p.df_hp, sample_rate);
  det_lp_a.DesignLROrder(Biquad::kLowPass, order, p.df_lp, sample_rate);
  det_lp_b.DesignLROrder(Biquad::kLowPass, order, p.df_lp, sample_rate);

  const bool clean = p.cl_type == 1;
  core.env_mode = clean ? CLCore::kEnvClean : CLCore::kEnvClassic;
  core.peak_hold_on = clean ? 1 : 0;
  core.det_mode = p.ldet_mode;
  core.rms_window_ms = p.rms_window;
  core.threshold_db = p.threshold_db;
  core.gainstage = p.gainstage_mode;
  core.ratio = p.ratio;
  core.ratio_max = p.ratio_max;
  core.knee_db = p.knee_db;
  core.attack_ms = p.attack_ms;
  core.hold_ms = p.hold_ms;
  core.release_ms = p.release_ms;
  core.auto_release = p.autorelease;
  core.makeup_db = p.makeupgain_db;
  core.auto_makeup = p.automakeupgain;
  core.maxgr_db = p.maxgr;

  // Written as rate * (ms / 1000), truncated: the reported latency is derived
  // from this count, so it must not be rounded differently (350 ms at
  // 44.1 kHz is 15434). Held within the lines, and a NaN or negative value
  // means none, so a bad value can neither overflow the conversion nor make
  // the latency disagree with the delay actually applied.
  const double la = core.sample_rate * (p.lookahead / 1000.0);
  const int max_delay = lines[0].max_delay;
  int la_samples = 0;
  if (la >= static_cast<double>(max_delay)) {
    la_samples = max_delay;
  } else if (la > 0.0) {
    la_samples = static_cast<int>(la);
  }
  core.lookahead_samples = la_samples;

  core.Update();
  core.ResetMeters();

  lookahead_samples = la_samples;
  for (DelayLine& line : lines)
    line.target = la_samples < line.max_delay ? la_samples : line.max_delay;
}

}  // namespace kolvane
