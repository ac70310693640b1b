// The core over a block: the per-frame steps of cl_core_process.h regrouped
// into passes over chunks of frames. Pass 1 (levels, envelope) and pass 3
// (smoothing, mix, meters) each carry a serial chain from frame to frame;
// pass 2, the static curve, does not, so the CPU overlaps its logarithms and
// exponentials across frames. Pass 1 of a chunk runs in the same loop as
// pass 3 of the chunk before, so their two chains overlap too.
//
// Every value is computed with the same expressions as ProcessSample, in the
// same order per state, so the results are bit-identical. The usual settings
// have steppers of their own, with the state in locals and without the
// branches they never take. Scratch: two chunks on the stack, nothing
// allocated.
#include <cmath>

#include "engine/cl_core.h"
#include "engine/static_gain_simd.h"

namespace kolvane {

namespace {

constexpr int kChunk = CLCore::kBlockChunk;

// One chunk's values between the passes.
struct Chunk {
  double a[kChunk];  // guarded (noised, delayed) main pair
  double b[kChunk];
  double in_lv[kChunk];  // meter levels
  double det_lv[kChunk];
  double curve[kChunk];    // envelope, then static gain
  double release[kChunk];  // release coefficient of the frame
};

constexpr double kGuard = 1e-15;

inline double Guard(double x) noexcept { return std::fabs(x) < kGuard ? kGuard : x; }

// Envelope shapes with a pass-1 loop of their own.
enum class EnvLoop { kAny, kClassicNoHold, kClean };

// What every pass 1 reads: the core, the block's main and detector pairs,
// and the envelope carried in a local across the block.
struct MeasureInputs {
  CLCore& c;
  const double* ia;
  const double* ib;
  const double* da;
  const double* db;
  double env;

  MeasureInputs(CLCore& core, const double* a, const double* b, const double* det_a,
                const double* det_b) noexcept
      : c(core), ia(a), ib(b), da(det_a), db(det_b), env(core.env_level) {}
};

// Pass 1 for Peak detection without noise, look-ahead or automatic release:
// MeasureFrame's guard, levels and peak-hold, then the envelope.
// kSameDet: the detector pair is the main pair (same arrays), so its guard
// and level are the main pair's.
template <bool kHoldPeaks, EnvLoop kEnv, bool kSameDet>
struct PeakMeasure : MeasureInputs {
  // No automatic release here: every frame releases with release_coef.
  static constexpr bool kFixedRelease = true;
  const double window, attack, release, clean;
  double count1, count2, max1, max2, stage;
  int hold_state;
  bool fell_from_rest = false;

  PeakMeasure(CLCore& core, const double* a, const double* b, const double* det_a,
              const double* det_b) noexcept
      : MeasureInputs(core, a, b, det_a, det_b),
        window(core.peak_window), attack(core.attack_coef), release(core.release_coef),
        clean(core.clean_coef), count1(core.peak_count1), count2(core.peak_count2),
        max1(core.peak_max1), max2(core.peak_max2), stage(core.clean_stage),
        hold_state(core.hold_state) {}

  // Frame `at` of the block into slot i of k. The steps are forced inline:
  // as calls they cost more than their own work.
  [[gnu::always_inline]] void Step(Chunk& k, int i, int at) noexcept {
    const double x = Guard(ia[at]), y = Guard(ib[at]);
    k.a[i] = x;
    k.b[i] = y;
    const double in = core_detail::Max(std::fabs(x), std::fabs(y));
    k.in_lv[i] = in;
    double d = kSameDet ? in : core_detail::Max(std::fabs(Guard(da[at])), std::fabs(Guard(db[at])));
    if (kHoldPeaks) d = core_detail::HoldPeak(count1, max1, count2, max2, window, d);
    k.det_lv[i] = d;
    if (kEnv == EnvLoop::kClassicNoHold) {
      // The hold ends on the first falling frame, which releases at once.
      if (d >= env) {
        hold_state = 0;
        env = d + (env - d) * attack;
      } else {
        fell_from_rest |= hold_state == 0;
        hold_state = 2;
        env = d + (env - d) * release;
      }
    } else if (kEnv == EnvLoop::kClean) {
      stage = d >= stage ? d : d + (stage - d) * clean;
      env = stage >= env ? stage : stage + (env - stage) * clean;
    } else {
      env = c.Envelope(env, d);
    }
    k.curve[i] = env;
  }

  void Finish() noexcept {
    c.env_level = env;
    if (kHoldPeaks) {
      c.peak_count1 = count1;
      c.peak_count2 = count2;
      c.peak_max1 = max1;
      c.peak_max2 = max2;
    }
    if (kEnv == EnvLoop::kClassicNoHold) {
      c.hold_state = hold_state;
      if (fell_from_rest) c.hold_count = 1.0;
    } else if (kEnv == EnvLoop::kClean) {
      c.clean_stage = stage;
    }
  }
};

// Pass 1 for every other setting: ProcessSample's own steps.
struct AnyMeasure : MeasureInputs {
  static constexpr bool kFixedRelease = false;  // k.release holds each frame's
  using MeasureInputs::MeasureInputs;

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

// Smoothing and mix shapes with a pass-3 step of their own.
enum class MixLoop { kClassicPeak, kCleanPeak, kAny };

// Pass 3: smoothing, limit, mix, output level and the four meters.
template <MixLoop kMix>
struct Mixer {
  CLCore& c;
  double* oa_buf;
  double* ob_buf;
  const double dry, wet, floor, attack, fixed_release;
  double state;
  PeakMeter::Run in_run, det_run, gain_run, out_run;
  double g = 1.0, out_lv = 0.0;

  Mixer(CLCore& core, double* out_a, double* out_b, double dry_wet_percent) noexcept
      : c(core), oa_buf(out_a), ob_buf(out_b), dry(1.0 - dry_wet_percent / 100.0),
        wet(dry_wet_percent / 100.0 * core.makeup_gain), floor(core.maxgr_floor),
        attack(core.attack_coef), fixed_release(core.release_coef), state(core.gain_state),
        in_run(core.in_meter.BeginRun()), det_run(core.det_meter.BeginRun()),
        gain_run(core.gain_meter.BeginRun()),
        out_run(core.out_meter.BeginRun()), g(core.gain), out_lv(core.out_level) {}

  // kFixedRelease: the measure left k.release unset, every frame releases
  // with release_coef.
  template <bool kFixedRelease>
  [[gnu::always_inline]] void Step(const Chunk& k, int i, int at) noexcept {
    const double g_static = k.curve[i];
    const double release = kFixedRelease ? fixed_release : k.release[i];
    if (kMix == MixLoop::kClassicPeak) {
      state = g_static;
    } else if (kMix == MixLoop::kCleanPeak) {
      state = g_static + (state - g_static) * (state > g_static ? attack : release);
    } else {
      state = c.NextGainState(state, g_static, release);
    }
    g = core_detail::Max(floor, state);
    const double wet_gain = wet * g;
    const double oa = dry * k.a[i] + wet_gain * k.a[i];
    const double ob = dry * k.b[i] + wet_gain * k.b[i];
    oa_buf[at] = oa;
    ob_buf[at] = ob;
    if (kMix != MixLoop::kAny || c.det_mode == CLCore::kDetPeak) {
      out_lv = core_detail::Max(std::fabs(oa), std::fabs(ob));
    } else {
      c.out_rms.Process(oa, ob);
      out_lv = std::sqrt(c.out_rms.ms) * c.out_rms.scale;
    }
    in_run.Max(k.in_lv[i]);
    det_run.Max(k.det_lv[i]);
    gain_run.Min(g);
    out_run.Max(out_lv);
  }

  // The meters once per chunk, so readers see them move during a block.
  void Publish() noexcept {
    c.in_meter.EndRun(in_run);
    c.det_meter.EndRun(det_run);
    c.gain_meter.EndRun(gain_run);
    c.out_meter.EndRun(out_run);
  }

  void Finish(const Chunk& last, int i, int at) noexcept {
    Publish();
    c.gain_state = state;
    c.gain = g;
    c.out_level = out_lv;
    c.in_level = last.in_lv[i];
    c.det_level = last.det_lv[i];
    c.out_a = oa_buf[at];
    c.out_b = ob_buf[at];
  }
};

// Pass 2 over a chunk: independent frames, so the curve runs several frames
// per instruction where the processor allows (same bits as StaticGain).
inline void Curve(const CLCore& c, bool knee, Chunk& k, int m) noexcept {
  StaticGains(c, knee, k.curve, m);
}

// The passes chunk by chunk: pass 1 of the next chunk side by side with
// pass 3 of the current one, then pass 2 of the next. All inputs of a chunk
// are read (pass 1) before any of its outputs are written (pass 3), so
// in-place buffers are fine.
template <class Measure, class Mix>
void RunPasses(const CLCore& c, bool knee, const Measure& measure_in, const Mix& mix_in,
               int n) noexcept {
  // Local copies whose address never escapes: their fields stay in registers,
  // where through references every output store would force them back to
  // memory (the output buffers might alias them).
  Measure measure = measure_in;
  Mix mix = mix_in;
  Chunk chunks[2];
  int m = n < kChunk ? n : kChunk;
  for (int i = 0; i < m; ++i) measure.Step(chunks[0], i, i);
  Curve(c, knee, chunks[0], m);
  for (int start = 0, cur = 0;; cur ^= 1) {
    const int next_start = start + m;
    const int next_m = n - next_start < kChunk ? n - next_start : kChunk;
    Chunk& now = chunks[cur];
    Chunk& next = chunks[cur ^ 1];
    int i = 0;
    for (; i < next_m && i < m; ++i) {
      measure.Step(next, i, next_start + i);
      mix.template Step<Measure::kFixedRelease>(now, i, start + i);
    }
    for (int j = i; j < next_m; ++j) measure.Step(next, j, next_start + j);
    for (; i < m; ++i) mix.template Step<Measure::kFixedRelease>(now, i, start + i);
    if (next_m <= 0) {
      measure.Finish();
      mix.Finish(now, m - 1, start + m - 1);
      return;
    }
    mix.Publish();
    Curve(c, knee, next, next_m);
    start = next_start;
    m = next_m;
  }
}

template <MixLoop kMix, class Measure>
void RunMix(CLCore& c, bool knee, Measure& measure, double* out_a, double* out_b,
            double dry_wet_percent, int n) noexcept {
  RunPasses(c, knee, measure, Mixer<kMix>(c, out_a, out_b, dry_wet_percent), n);
}

template <class Measure>
void RunWithMix(CLCore& c, MixLoop mix_loop, bool knee, Measure& measure, double* out_a,
                double* out_b, double dry_wet_percent, int n) noexcept {
  switch (mix_loop) {
    case MixLoop::kClassicPeak:
      RunMix<MixLoop::kClassicPeak>(c, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
    case MixLoop::kCleanPeak:
      RunMix<MixLoop::kCleanPeak>(c, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
    default:
      RunMix<MixLoop::kAny>(c, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
  }
}

template <bool kHoldPeaks, bool kSameDet>
void RunPeak(CLCore& c, EnvLoop env_loop, MixLoop mix_loop, bool knee, const double* a,
             const double* b, const double* det_a, const double* det_b, double* out_a,
             double* out_b, double dry_wet_percent, int n) noexcept {
  switch (env_loop) {
    case EnvLoop::kClassicNoHold: {
      PeakMeasure<kHoldPeaks, EnvLoop::kClassicNoHold, kSameDet> measure(c, a, b, det_a, det_b);
      RunWithMix(c, mix_loop, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
    }
    case EnvLoop::kClean: {
      PeakMeasure<kHoldPeaks, EnvLoop::kClean, kSameDet> measure(c, a, b, det_a, det_b);
      RunWithMix(c, mix_loop, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
    }
    default: {
      PeakMeasure<kHoldPeaks, EnvLoop::kAny, kSameDet> measure(c, a, b, det_a, det_b);
      RunWithMix(c, mix_loop, knee, measure, out_a, out_b, dry_wet_percent, n);
      break;
    }
  }
}

}  // namespace

void CLCore::ProcessBlock(const double* a, const double* b, const double* det_a,
                          const double* det_b, double dry_wet_percent, double* out_a_buf,
                          double* out_b_buf, int n) noexcept {
  if (n <= 0) return;
  const bool peak = det_mode == kDetPeak;
  const bool knee = knee_on != 0;
  // Peak levels straight from the inputs: no noise, look-ahead or automatic
  // release (the release coefficient then stays release_coef_set).
  const bool simple_peak = peak && !noise_on && !la_active_ && !auto_release;
  const bool hold_peaks = env_mode != kEnvPassThrough && peak_window > 0.0;
  EnvLoop env_loop = EnvLoop::kAny;
  if (env_mode == kEnvClassic && hold_samples < 1.0) env_loop = EnvLoop::kClassicNoHold;
  if (env_mode == kEnvClean) env_loop = EnvLoop::kClean;
  MixLoop mix_loop = MixLoop::kAny;
  if (peak && env_mode == kEnvClassic) mix_loop = MixLoop::kClassicPeak;
  if (peak && env_mode == kEnvClean) mix_loop = MixLoop::kCleanPeak;

  if (!simple_peak) {
    AnyMeasure measure(*this, a, b, det_a, det_b);
    RunWithMix(*this, mix_loop, knee, measure, out_a_buf, out_b_buf, dry_wet_percent, n);
    return;
  }
  using Run = void (*)(CLCore&, EnvLoop, MixLoop, bool, const double*, const double*,
                       const double*, const double*, double*, double*, double, int) noexcept;
  const bool same_det = det_a == a && det_b == b;
  const Run run = hold_peaks ? (same_det ? RunPeak<true, true> : RunPeak<true, false>)
                             : (same_det ? RunPeak<false, true> : RunPeak<false, false>);
  run(*this, env_loop, mix_loop, knee, a, b, det_a, det_b, out_a_buf, out_b_buf, dry_wet_percent,
      n);
}

}  // namespace kolvane
