// Meter value with rise and fall ballistics, kept by the compressor core.
#pragma once

#include <atomic>
#include <cmath>

namespace kolvane {

// The audio thread must never wait on a meter value.
static_assert(std::atomic<double>::is_always_lock_free, "meter values need lock-free doubles");

// One meter: the extreme since the last reset (hold_a) and a bar that jumps to
// each new extreme and then moves back by 20 dB per second.
//
// hold_a and bar_a are read by the UI thread and the host's gain-reduction
// query while the audio thread writes them, so they are stored whole (relaxed
// atomics; no ordering between them is needed). Everything else is written
// only while no frame is processed. Allocates nothing.
struct PeakMeter {
  static constexpr int kFollowMax = 0;  // levels
  static constexpr int kFollowMin = 1;  // gain factor

  int mode = kFollowMax;
  std::atomic<double> hold_a{0.0};  // extreme since the last reset
  std::atomic<double> bar_a{0.0};   // bar value with ballistics
  double rate_a = 1.0;              // 10^(1/rate): rise step of a minima meter
  double rate_a_inv = 1.0;          // 1/rate_a: fall step of a maxima meter

  PeakMeter() = default;
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;

  // Settings thread, while no frame is processed: mode and ballistics for a
  // processing rate in Hz, then reset.
  void Start(int mode_in, double rate_hz) noexcept {
    mode = mode_in;
    rate_a = std::pow(10.0, 1.0 / rate_hz);
    rate_a_inv = 1.0 / rate_a;
    Reset();
  }

  // Settings or UI thread, while no frame is processed: a gain meter returns
  // to 1.0 (no reduction), a level meter to 0.
  void Reset() noexcept {
    const double start = mode == kFollowMin ? 1.0 : 0.0;
    hold_a.store(start, std::memory_order_relaxed);
    bar_a.store(start, std::memory_order_relaxed);
  }

  // Audio thread, once per frame. The bar may overshoot the value by one
  // step; the next frame puts it back. The core calls UpdateMax/UpdateMin
  // directly: its meters never change mode after Init.
  void Update(double x) noexcept {
    if (mode == kFollowMin) {
      UpdateMin(x);
    } else {
      UpdateMax(x);
    }
  }
  // hold_a is stored only when it changes: fewer stores per frame.
  void UpdateMax(double x) noexcept {
    const double hold = hold_a.load(std::memory_order_relaxed);
    const double bar = bar_a.load(std::memory_order_relaxed);
    if (x > hold) hold_a.store(x, std::memory_order_relaxed);
    bar_a.store(x > bar ? x : bar * rate_a_inv, std::memory_order_relaxed);
  }
  void UpdateMin(double x) noexcept {
    const double hold = hold_a.load(std::memory_order_relaxed);
    const double bar = bar_a.load(std::memory_order_relaxed);
    if (x < hold) hold_a.store(x, std::memory_order_relaxed);
    bar_a.store(bar > x ? x : bar * rate_a, std::memory_order_relaxed);
  }

  // The same steps over a run of frames, held in registers: the block path
  // loads once, steps every frame and publishes at the end of the run (a
  // reader sees the run's values a little later, never different ones).
  struct Run {
    double hold, bar, step;
    void Max(double x) noexcept {
      if (x > hold) hold = x;
      bar = x > bar ? x : bar * step;
    }
    void Min(double x) noexcept {
      if (x < hold) hold = x;
      bar = bar > x ? x : bar * step;
    }
  };
  Run BeginRun() const noexcept {
    return Run{Hold(), Bar(), mode == kFollowMin ? rate_a : rate_a_inv};
  }
  void EndRun(const Run& run) noexcept {
    hold_a.store(run.hold, std::memory_order_relaxed);
    bar_a.store(run.bar, std::memory_order_relaxed);
  }

  // Any thread: whole values for readers outside the audio thread.
  double Hold() const noexcept { return hold_a.load(std::memory_order_relaxed); }
  double Bar() const noexcept { return bar_a.load(std::memory_order_relaxed); }
};

}  // namespace kolvane
