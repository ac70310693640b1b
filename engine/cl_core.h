// The compressor/limiter core: settings, static gain curve, per-sample gain
// computer and its meters. The engine embeds one; the editor's graphs build
// short-lived private ones to draw their curves.
#pragma once

#include <cstdint>

#include "engine/delay_line.h"
#include "engine/peak_meter.h"
#include "engine/rms_detector.h"

namespace kolvane {

class DelayTaps;

class CLCore {
 public:
  // Envelope styles (env_mode).
  static constexpr int kEnvPassThrough = 0;  // between Init and Update
  static constexpr int kEnvClassic = 1;
  static constexpr int kEnvClean = 4;
  // Detection (det_mode).
  static constexpr int kDetPeak = 0;
  static constexpr int kDetRms = 1;
  static constexpr int kDetLoudness = 2;  // K-weighted mean square
  // The least magnitude a sample has on entering the measurement (a smaller
  // one, silence included, takes this value), so every level stays strictly
  // positive. The look-ahead lines hold the samples so guarded.
  static constexpr double kLevelGuard = 1e-15;
  // Gain stages (gainstage).
  static constexpr int kGainModern = 0;
  static constexpr int kGainVintage = 1;
  static constexpr int kGainVintageClean = 2;

  // Whether Init allocates the four 3-second look-ahead lines. A core built
  // only to compute a curve runs without look-ahead and skips them.
  enum class Lines { kAllocate, kSkip };

  // Level detectors.
  RmsDetector in_rms{};      // main pair
  RmsDetector det_rms{};     // detector pair
  RmsDetector in_rms_la{};   // main pair after the look-ahead delay
  RmsDetector det_rms_la{};  // detector pair after the look-ahead delay
  RmsDetector out_rms{};     // output pair

  // Settings: written by the engine (or copied into a graph's core), then
  // Update derives the coefficients.
  int env_mode = kEnvPassThrough;
  int det_mode = kDetPeak;
  double rms_window_ms = 0.0;
  double threshold_db = 0.0;
  int gainstage = kGainModern;
  double ratio = 1.0;
  double ratio_max = 50.0;  // a ratio equal to it counts as infinite
  double knee_db = 0.0;     // half-width; 0 is a hard knee
  int peak_hold_on = 0;
  double attack_ms = 0.0;
  double hold_ms = 0.0;
  double release_ms = 0.0;
  int auto_release = 0;
  double makeup_db = 0.0;  // overwritten by Update when auto_makeup is 1
  int auto_makeup = 0;
  int lookahead_samples = 0;  // at sample_rate; the latency computation reads it
  double maxgr_db = 0.0;      // zero or negative
  double sample_rate = 0.0;   // set by Init

  // Derived by Update.
  double maxgr_floor = 0.0;
  double threshold_lin = 1.0;
  double knee_lo = 1.0;
  double knee_hi = 1.0;
  double knee_shape = 0.0;
  double vintage_factor = 0.0;
  int knee_on = 0;
  double makeup_gain = 1.0;
  double attack_coef = 0.0;
  double release_coef = 0.0;  // the automatic release replaces it per sample
  double release_coef_set = 0.0;
  double clean_coef = 0.0;
  double slope = 0.0;
  double vintage_slope = 0.0;
  int infinite_ratio = 0;
  double peak_window = 0.0;  // samples; 0 = off
  double hold_samples = 0.0;
  int noise_on = 0;

  // Per-sample state.
  double env_level = 0.0;
  double clean_stage = 0.0;
  double gain_state = 1.0;
  int hold_state = 0;  // Classic: 0 follow, 1 hold, 2 release
  double hold_count = 0.0;
  double peak_max1 = 0.0, peak_max2 = 0.0;
  double peak_count1 = 0.0, peak_count2 = 0.0;
  double noise_amp = 0.0;
  double auto_level = 0.0;
  double auto_coef = 0.0;

  // Meters (read by other threads through PeakMeter's atomics).
  PeakMeter in_meter;
  PeakMeter det_meter;
  PeakMeter gain_meter;
  PeakMeter out_meter;
  DelayLine la_lines[4]{};  // a, b, detector a, detector b

  // Working values of the last frame.
  double in_level = 0.0;
  double det_level = 0.0;
  double out_level = 0.0;
  double gain = 1.0;  // without make-up
  double out_a = 0.0;
  double out_b = 0.0;

  CLCore() = default;
  ~CLCore() = default;  // the lines free their own storage
  CLCore(const CLCore&) = delete;
  CLCore& operator=(const CLCore&) = delete;

  // Settings thread (or the UI thread for a graph's core), never during a
  // frame. Seeds the noise, sets sample_rate, starts the state and meters and
  // (re)allocates the look-ahead lines unless told to skip them: the only
  // allocation the core makes. Settings are kept except env_mode and
  // gainstage, which become 0. Update must follow before the first frame.
  // Returns false when a line could not get its storage (allocation failure
  // or an unusable rate); the core then runs without look-ahead.
  bool Init(double rate_hz, Lines lines = Lines::kAllocate);

  // Same threads as Init: derives every coefficient from the settings. The
  // detectors restart only when the detection, its window or the rate
  // changed, the peak-hold only when its window, the detection or the
  // envelope style changed, the Classic hold only when the hold time or the
  // envelope style changed, so automation of other settings never unsettles
  // the level measurement or the envelope. Allocates nothing.
  void Update() noexcept;

  // Any thread that owns the core: static gain factor for a linear detector
  // level. A level that is not a number gives 1.0.
  // Forced inline: the block path's curve pass is mostly this function.
  [[gnu::always_inline]] inline double StaticGain(bool knee_enabled, double level) const noexcept;

  // Audio thread (or the UI thread for a graph's core): one frame of the
  // main pair and the detector pair; results in out_a, out_b and the meters.
  // Allocates nothing, takes no lock.
  inline void ProcessSample(double a, double b, double det_a, double det_b,
                            double dry_wet_percent) noexcept;

  // Audio thread: n frames, bit-identical to n calls of ProcessSample with the
  // same dry/wet, in passes over chunks so the static curves (a logarithm and
  // an exponential per frame) of a chunk run side by side instead of in one
  // serial chain. The outputs of frame i go to out_a[i] and out_b[i]; they
  // may be the input arrays (each frame's inputs are read first). The working
  // values of the last frame and the meters end as ProcessSample leaves them;
  // the meters are published once per chunk. Its scratch is two fixed-size
  // chunks on the stack (about 8 KB), so any n works without allocation: it
  // allocates nothing, takes no lock.
  // `taps`, when given, is a plan of n frames that the caller made for lines
  // in step with the look-ahead lines (the engine's); lines that fit it skip
  // planning their own. With taps_frames > 0 (a multiple of kBlockChunk) it
  // is an array of plans, plan p for frames from p·taps_frames on.
  void ProcessBlock(const double* a, const double* b, const double* det_a, const double* det_b,
                    double dry_wet_percent, double* out_a, double* out_b, int n,
                    const DelayTaps* taps = nullptr, int taps_frames = 0) noexcept;
  static constexpr int kBlockChunk = 64;  // frames per chunk
  // Any thread: with `at_most_avx2` the block path takes the AVX2 build of its
  // passes even where the CPU runs the AVX-512 one (tests check each build).
  static void LimitBlockPassesToAvx2(bool at_most_avx2) noexcept;

  // Audio thread, for the block path: adds the Vintage noise of n frames in
  // MeasureFrame's order of draws (a, b, detector a, detector b per frame).
  void AddNoise(double* a, double* b, double* det_a, double* det_b, int n) noexcept;

  // One step of the level envelope of the selected style.
  inline double Envelope(double prev, double x) noexcept;

  // The per-frame steps before the envelope: guard, noise, levels, look-ahead,
  // release coefficient and peak-hold. a and b come back guarded, noised and
  // delayed; in_lv is the frame's input level; returns the detector level.
  inline double MeasureFrame(double& a, double& b, double det_a, double det_b,
                             double& in_lv) noexcept;

  // Gain smoothing of the selected style towards the static gain g, with the
  // frame's release coefficient.
  inline double NextGainState(double state, double g, double release) const noexcept;

  // Settings or UI thread, while no frame is processed.
  void ResetMeters() noexcept;

  // Copies the settings a graph's temporary core needs from a live core (the
  // caller keeps that core from being rewritten meanwhile). Update must follow.
  void CopySettingsFrom(const CLCore& src) noexcept;

  // Test hook: restarts the noise generator from a fixed seed.
  void SeedNoise(std::uint64_t seed) noexcept { rng_state_ = seed; }

  bool HasLookaheadLines() const noexcept { return lines_allocated_; }

 private:
  // Uniform integer 0..2147483647 for the Vintage noise; each core has its own
  // generator so graph cores on the UI thread never disturb the engine's.
  inline std::uint32_t NextNoiseInt() noexcept;

  std::uint64_t rng_state_ = 0;
  bool lines_allocated_ = false;
  bool la_active_ = false;  // lookahead_samples > 0 and the lines exist

  // The detection and envelope style of the last Update (Init starts the
  // style at pass-through, so the first Update restarts the holds).
  int updated_det_mode_ = kDetPeak;
  int updated_env_mode_ = kEnvPassThrough;

  // What the detectors were last started with.
  bool detectors_started_ = false;
  int started_det_mode_ = 0;
  double started_rms_window_ms_ = 0.0;
  double started_rate_ = 0.0;
};

}  // namespace kolvane

#include "engine/cl_core_process.h"
