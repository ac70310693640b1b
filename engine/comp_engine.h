// The whole compressor signal processor of one plug-in instance: input and
// detector routing, the optional three-band split, the detector band filter,
// the compressor core and the delay lines that keep every bypass path aligned
// with the core's look-ahead.
#pragma once

#include "engine/biquad_cascade.h"
#include "engine/cl_core.h"
#include "engine/delay_line.h"
#include "engine/delay_taps.h"

namespace kolvane {

// Every compressor and filter setting, pushed at once by SetParameters.
struct EngineParams {
  int mb_sl = 0;            // crossover slope index 0..7 (24..192 dB/oct)
  int df_sl = 0;            // detector filter slope index 0..7
  int cl_type = 0;          // 0 "Classic", 1 "Clean"
  int ldet_mode = 0;        // 0 "Peak", 1 "RMS", 2 "BS.1770"
  int gainstage_mode = 0;   // 0 "Modern", 1 "Vintage", 2 "Vintage Clean"
  double mb_hp = 0.0;       // crossover low split, Hz
  double mb_lp = 0.0;       // crossover high split, Hz
  double df_hp = 0.0;       // detector high-pass, Hz
  double df_lp = 0.0;       // detector low-pass, Hz
  double rms_window = 0.0;  // ms
  double lookahead = 0.0;   // ms
  double threshold_db = 0.0;
  double ratio = 1.0;
  double ratio_max = 50.0;  // the ratio that counts as infinite
  double knee_db = 0.0;
  double attack_ms = 0.0;
  double release_ms = 0.0;
  int autorelease = 0;
  double makeupgain_db = 0.0;
  int automakeupgain = 0;
  double maxgr = 0.0;  // dB, zero or negative
  double hold_ms = 0.0;
};

// Channel selector values (input and detector alike).
enum ChannelMode : int {
  kChanStereo = 0,
  kChanLeft = 1,
  kChanRight = 2,
  kChanMidSide = 3,
  kChanMid = 4,
  kChanSide = 5,
};

// What the user hears ("Monitor").
enum MonitorMode : int {
  kMonitorMain = 0,      // main input, unprocessed
  kMonitorMainMB = 1,    // the core's input pair
  kMonitorMainMBCL = 2,  // the core's output pair
  kMonitorDet = 3,       // detector source before routing and filter
  kMonitorDetFlt = 4,    // detector pair after routing and filter
  kMonitorOut = 5,       // the normal output
};

// Plain object with public fields: the shell and the editor read the core's
// meters and settings, out_l/out_r and sample_rate directly.
class CompEngine {
 public:
  // Indices into `lines`.
  static constexpr int kLineMainL = 0;
  static constexpr int kLineMainR = 1;
  static constexpr int kLineBypassA = 2;
  static constexpr int kLineBypassB = 3;
  static constexpr int kLineMonMBA = 4;  // "Main + MB"
  static constexpr int kLineMonMBB = 5;
  static constexpr int kLineMonFltA = 6;  // "Det + Flt"
  static constexpr int kLineMonFltB = 7;
  static constexpr int kLineMonDetL = 8;  // "Det"
  static constexpr int kLineMonDetR = 9;
  static constexpr int kLineCount = 10;

  CLCore core;
  int lookahead_samples = 0;         // at sample_rate; the engine's lines run only above 0
  CrossoverBank bank_a;              // split of core channel a
  CrossoverBank bank_b;              // split of core channel b
  BiquadCascade det_hp_a, det_hp_b;  // detector high-pass, channels a and b
  BiquadCascade det_lp_a, det_lp_b;  // detector low-pass
  DelayLine lines[kLineCount];
  FadeCache fades;  // the cross-fade gains of the lines' plans
  double sample_rate = 0.0;  // host rate times the oversampling factor
  double out_l = 0.0;        // output pair of the last frame
  double out_r = 0.0;

  // Whoever builds the signal path: filters cleared, no line storage yet.
  // PrepareRate and SetParameters must follow before the first frame.
  CompEngine() noexcept;
  ~CompEngine() = default;  // the lines free their own storage
  CompEngine(const CompEngine&) = delete;
  CompEngine& operator=(const CompEngine&) = delete;

  // Signal-path rebuild, under the DSP lock (or before the engine is
  // reachable). The only place the engine allocates: ten lines here and the
  // core's four, each 3 s at rate_hz, all cleared, and the fade cache (which
  // only speeds the lines up, and is done without). Calling it again frees the
  // old storage first. Returns false when a line could not get its storage
  // (allocation failure or an unusable rate); the engine is then unfit for use.
  bool PrepareRate(double rate_hz);

  // Parameter handler or rebuild, under the DSP lock. Applies every setting,
  // resets the meters, keeps filter states, envelope, gain and line contents
  // (so a threshold change continues smoothly). Allocates nothing.
  void SetParameters(const EngineParams& p) noexcept;

  // Editor meter-reset commands, under the DSP lock: gain meter to 1, levels to 0.
  void ResetMeters() noexcept { core.ResetMeters(); }

  // Audio thread, inside the block loop, under the DSP lock: one frame of main
  // and side-chain input at the processing rate; result in out_l, out_r.
  // Every selector is a plain value the loop read from its per-frame caches.
  // Allocates nothing, takes no lock.
  void ProcessSample(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode, double inL,
                     double inR, double scL, double scR, double dryWetPercent, int detFltOn,
                     int detSlope, int monitor) noexcept;

  // Audio thread, under the DSP lock: nFrames frames with the selectors and
  // dry/wet held constant, bit-identical to nFrames calls of ProcessSample
  // with outL[i] = out_l, outR[i] = out_r after each. outL and outR are
  // distinct; each may be the input array at the same index (in place).
  // Every setting with the normal output runs in blocks (the monitors run
  // frame by frame). Fixed-size scratch (the engine's own and a few KB of
  // stack): allocates nothing, takes no lock. mainFinite: the caller has
  // found every sample of inL and inR finite, so they are not looked at again.
  void ProcessBlock(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode,
                    const double* inL, const double* inR, const double* scL, const double* scR,
                    double dryWetPercent, int detFltOn, int detSlope, int monitor, double* outL,
                    double* outR, int nFrames, bool mainFinite = false) noexcept;

 private:
  // ProcessBlock for every routing, the band split, the detector filter and
  // the look-ahead with the normal output: the filters, lines and core each
  // over runs of frames.
  void ProcessFeatures(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode,
                       const double* inL, const double* inR, const double* scL,
                       const double* scR, double dryWetPercent, int detFltOn, int detSlope,
                       double* outL, double* outR, int nFrames, bool mainFinite) noexcept;

  // Both crossover banks and both detector filters back to rest.
  void ResetFilters() noexcept;

  // While the split is off the band outputs read 0; they are cleared once
  // when it goes off rather than in every frame.
  void ClearBandsOnce() noexcept {
    if (bands_cleared_) return;
    bank_a.ClearBands();
    bank_b.ClearBands();
    bands_cleared_ = true;
  }

  bool bands_cleared_ = true;

  // ProcessFeatures' routing, filter and core outputs for a run of frames:
  // part of the engine rather than of the audio thread's stack (56 KB).
  static constexpr int kFeatureRun = 512;
  struct FeatureScratch {
    double clean[4][kFeatureRun];
    double route[2][kFeatureRun];
    double det[2][kFeatureRun];
    double mid[2][kFeatureRun];
    double bypass[2][kFeatureRun];
    double proc[2][kFeatureRun];
    double late[2][kFeatureRun];   // the bypass lines' output (split with look-ahead)
    double ahead[2][kFeatureRun];  // the main lines' output, for the decode
  };
  FeatureScratch feature_scratch_;
  // The look-ahead lines' plans for a run, one per piece of kPiece frames
  // (a plan is at most DelayTaps::kMaxFrames); the core takes them all.
  static constexpr int kLookaheadPiece = 512;
  DelayTaps lookahead_plans_[kFeatureRun / kLookaheadPiece];
};

}  // namespace kolvane
