// Per-frame processing of the engine: routing, band split, detector filter,
// core, and the delay lines that keep every other path in step with the core.
#include <cmath>

#include "engine/comp_engine.h"
#include "engine/comp_engine_filters.h"

namespace kolvane {

namespace {

// One bad sample must not latch NaN into the envelope and filter histories
// (compression would silently stop until the next rebuild).
inline double FiniteOrZero(double x) noexcept {
  return std::isfinite(x) ? x : 0.0;
}

// Selector values outside the table act as Stereo.
inline int ValidChannelMode(int mode) noexcept {
  return static_cast<unsigned>(mode) <= static_cast<unsigned>(kChanSide) ? mode : kChanStereo;
}

inline void RouteChannels(int mode, double l, double r, double& a, double& b) noexcept {
  switch (mode) {
    case kChanLeft:
      a = l;
      b = l;
      break;
    case kChanRight:
      a = r;
      b = r;
      break;
    case kChanMidSide:
      a = (l + r) * 0.5;
      b = (l - r) * 0.5;
      break;
    case kChanMid:
      a = (l + r) * 0.5;
      b = a;
      break;
    case kChanSide:
      a = (l - r) * 0.5;
      b = a;
      break;
    default:
      a = l;
      b = r;
      break;
  }
}

}  // namespace

void CompEngine::ProcessSample(int scOn, int inChanMode, int mbOn, int mbSlope, int detChanMode,
                               double inL, double inR, double scL, double scR, double dryWetPercent,
                               int detFltOn, int detSlope, int monitor) noexcept {
  // One test in the usual case: a finite sum proves every sample finite.
  if (__builtin_expect(!std::isfinite((inL + inR) + (scL + scR)), 0)) {
    inL = FiniteOrZero(inL);
    inR = FiniteOrZero(inR);
    scL = FiniteOrZero(scL);
    scR = FiniteOrZero(scR);
  }
  const bool delayed = lookahead_samples > 0;

  // The most common setting (stereo, no band split, no detector filter, no
  // look-ahead, normal output) skips the routing and line logic: at 1x the
  // engine's own steps are a noticeable part of the frame. Same results as
  // the general path below.
  if (inChanMode == kChanStereo && detChanMode == kChanStereo && mbOn != 1 && detFltOn != 1 &&
      !delayed && static_cast<unsigned>(monitor) >= static_cast<unsigned>(kMonitorOut)) {
    ClearBandsOnce();
    // Two calls rather than selected arguments: measurably faster.
    if (scOn != 0) {
      core.ProcessSample(inL, inR, scL, scR, dryWetPercent);
    } else {
      core.ProcessSample(inL, inR, inL, inR, dryWetPercent);
    }
    out_l = core.out_a;
    out_r = core.out_b;
    return;
  }

  // The block path may have left the main lines shadowing the core's (see
  // ProcessFeatures): they take those samples in before the core's frame
  // writes over the oldest.
  if (delayed) {
    lines[kLineMainL].SettleShadow();
    lines[kLineMainR].SettleShadow();
  }

  inChanMode = ValidChannelMode(inChanMode);
  detChanMode = ValidChannelMode(detChanMode);

  // Detector source.
  const double det_l = scOn != 0 ? scL : inL;
  const double det_r = scOn != 0 ? scR : inR;

  // Main and detector routing.
  double core_a, core_b;
  RouteChannels(inChanMode, inL, inR, core_a, core_b);
  double det_a, det_b;
  RouteChannels(detChanMode, det_l, det_r, det_a, det_b);

  // Band split (only the middle band reaches the core) and detector filter.
  const bool split = mbOn == 1;
  const bool det_filter = detFltOn == 1;
  if (split && det_filter) {
    SplitAndBandLimit(bank_a, core_a, bank_b, core_b, mbSlope, det_hp_a, det_lp_a, det_a, det_hp_b,
                      det_lp_b, det_b, detSlope);
  } else if (split) {
    SplitBoth(bank_a, core_a, bank_b, core_b, mbSlope);
  } else if (det_filter) {
    BandLimitBoth(det_hp_a, det_lp_a, det_a, det_hp_b, det_lp_b, det_b, detSlope);
  }
  double bypass_a = 0.0, bypass_b = 0.0;
  if (split) {
    bands_cleared_ = false;
    core_a = bank_a.band_mid;
    core_b = bank_b.band_mid;
    bypass_a = bank_a.band_low + bank_a.band_high;
    bypass_b = bank_b.band_low + bank_b.band_high;
  } else {
    ClearBandsOnce();
  }

  core.ProcessSample(core_a, core_b, det_a, det_b, dryWetPercent);
  double proc_a = core.out_a;
  double proc_b = core.out_b;

  // The bypass bands and the unprocessed input run through their lines in
  // every frame while there is look-ahead (the bands fed silence while the
  // split is off): a line that paused would replay stale audio, seconds old,
  // when its path comes back.
  double main_l = inL, main_r = inR;
  if (delayed) {
    const double late_a = lines[kLineBypassA].Process(bypass_a);
    const double late_b = lines[kLineBypassB].Process(bypass_b);
    if (split) {
      proc_a += late_a;
      proc_b += late_b;
    }
    main_l = lines[kLineMainL].Process(inL);
    main_r = lines[kLineMainR].Process(inR);
  } else if (split) {
    proc_a += bypass_a;
    proc_b += bypass_b;
  }

  // Monitors; the monitor-only lines run while their monitor is heard.
  switch (monitor) {
    case kMonitorMain:
      out_l = main_l;
      out_r = main_r;
      return;
    case kMonitorMainMB:
      if (delayed) {
        core_a = lines[kLineMonMBA].Process(core_a);
        core_b = lines[kLineMonMBB].Process(core_b);
      }
      out_l = core_a;
      out_r = core_b;
      return;
    case kMonitorMainMBCL:
      out_l = core.out_a;
      out_r = core.out_b;
      return;
    case kMonitorDet:
      out_l = delayed ? lines[kLineMonDetL].Process(det_l) : det_l;
      out_r = delayed ? lines[kLineMonDetR].Process(det_r) : det_r;
      return;
    case kMonitorDetFlt:
      out_l = delayed ? lines[kLineMonFltA].Process(det_a) : det_a;
      out_r = delayed ? lines[kLineMonFltB].Process(det_b) : det_b;
      return;
    default:
      break;
  }

  // Channel decode of the normal output.
  switch (inChanMode) {
    case kChanLeft:
      out_l = proc_a;
      out_r = main_r;
      break;
    case kChanRight:
      out_l = main_l;
      out_r = proc_b;
      break;
    case kChanMidSide:
      out_l = proc_a + proc_b;
      out_r = proc_a - proc_b;
      break;
    case kChanMid: {
      const double side = (main_l - main_r) * 0.5;
      out_l = proc_a + side;
      out_r = proc_a - side;
      break;
    }
    case kChanSide: {
      const double mid = (main_l + main_r) * 0.5;
      out_l = mid + proc_a;
      out_r = mid - proc_a;
      break;
    }
    default:
      out_l = proc_a;
      out_r = proc_b;
      break;
  }
}

}  // namespace kolvane
