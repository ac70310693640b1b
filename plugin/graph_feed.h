#pragma once
// What the instance hands the editor's two graphs. The graph controls derive
// from these records, so the shell feeds them without knowing the editor.
// The instance keeps pointers to them only while the editor is built
// (controls_built); they are cleared under dsp_mutex before the editor goes.
//
// Threads: the hand-over (UpdateGraphControls) runs on the UI thread or, with
// dsp_mutex held, on the thread of a processing reset; the meter refresh
// writes the markers and heat-map fields on the UI thread; the graphs read on
// the UI thread. Every field is an atomic, so no reader sees a torn value.
// Writers store the fields first and set `recompute` last; a graph takes the
// flag and copies the core's settings in one step under dsp_mutex, and a
// request made after that step stays set for the next paint.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "plugin/editor_commands.h"

namespace kolvane {
class CompEngine;
}

// A level pair on the transfer graph, dB: an input level and the output level
// the static curve gives it.
struct GraphPoint {
  std::atomic<double> in_db{-60.0};
  std::atomic<double> out_db{-60.0};
  void Set(double in, double out) noexcept
  {
    in_db.store(in, std::memory_order_relaxed);
    out_db.store(out, std::memory_order_relaxed);
  }
};

// The parts common to both graphs: the live engine whose core a recompute
// copies, the lock it is followed under, and the recompute request.
struct GraphFeedBase : public IGraphRecompute {
  std::atomic<kolvane::CompEngine*> engine{nullptr};   // not owned
  std::atomic<std::recursive_mutex*> dsp_lock{nullptr};  // the instance's dsp_mutex
  std::atomic<bool> recompute{false};

  // Any thread, after the fields it hands over are stored.
  void RequestRecompute() override { recompute.store(true, std::memory_order_release); }
};

// The transfer graph with its heat map.
struct TransferGraphFeed : public GraphFeedBase {
  // The instance's transfer-curve arrays (not owned) and their length.
  std::atomic<double*> curve_in_db{nullptr};
  std::atomic<double*> curve_out_db{nullptr};
  std::atomic<int32_t> curve_points{0};
  // Threshold marker, dB, already limited to [-60, +20].
  std::atomic<double> threshold_db{0.0};
  // Detector peak since the last meter reset, and its current bar.
  GraphPoint hold_point;
  GraphPoint level_point;
  // Heat map: the two level histograms' bins (not owned), counts and peaks.
  std::atomic<const std::atomic<double>*> hist_in_bins{nullptr};
  std::atomic<int32_t> hist_in_count{0};
  std::atomic<double> hist_in_peak{0.0};
  std::atomic<const std::atomic<double>*> hist_out_bins{nullptr};
  std::atomic<int32_t> hist_out_count{0};
  std::atomic<double> hist_out_peak{0.0};

  void SetThresholdMarker(double threshold) override
  {
    threshold_db.store(threshold, std::memory_order_relaxed);
  }
};

// The envelope (step response) graph.
struct ResponseGraphFeed : public GraphFeedBase {
  // The instance's response arrays (not owned): time in ms, output level as
  // a linear magnitude, and their length.
  std::atomic<double*> resp_time_ms{nullptr};
  std::atomic<double*> resp_level{nullptr};
  std::atomic<int32_t> resp_points{0};
};
