// Engine throughput in frames per second, driven the way the plug-in's block
// loop drives it: per-frame selectors loaded from relaxed atomics, one engine
// frame, two stores.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/comp_engine.h"

namespace {

using kolvane::CompEngine;
using kolvane::EngineParams;

constexpr double kHostRate = 48000.0;
constexpr int kBlock = 512;

// The per-frame caches the plug-in keeps (written by other threads).
struct FrameCaches {
  std::atomic<int> sc_on{0}, in_mode{0}, mb_on{0}, mb_slope{0}, det_mode{0};
  std::atomic<int> det_flt_on{0}, det_slope{0}, monitor{5};
  std::atomic<double> dry_wet{100.0};
};

struct Setting {
  int os_factor;
  EngineParams params;
  int sc_on, in_mode, mb_on, det_flt_on, monitor;
};

// A programme-like signal: a tone and noise under a slowly moving level
// between about -40 and -3 dBFS, so the compressor spends time both above and
// below its threshold; the side chain is a different mix.
struct TestSignal {
  std::vector<double> l, r, sl, sr;
  explicit TestSignal(int frames, double rate_hz) : l(frames), r(frames), sl(frames), sr(frames) {
    std::uint32_t s = 12345u;
    auto noise = [&s] {
      s = s * 1664525u + 1013904223u;
      return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    };
    const double pi = 3.141592653589793;
    for (int k = 0; k < frames; ++k) {
      const double t = k / rate_hz;
      const double level_db = -21.5 + 18.5 * std::sin(2.0 * pi * 3.0 * t);
      const double g = std::pow(10.0, level_db / 20.0);
      const double tone = std::sin(2.0 * pi * 220.0 * t);
      l[k] = g * (0.7 * tone + 0.3 * noise());
      r[k] = g * (0.6 * tone + 0.4 * noise());
      sl[k] = g * (0.5 * std::sin(2.0 * pi * 80.0 * t) + 0.5 * noise());
      sr[k] = sl[k] * 0.8 + 0.2 * g * noise();
    }
  }
};

EngineParams BaseParams() {
  EngineParams p;
  p.mb_hp = 250.0;
  p.mb_lp = 4000.0;
  p.df_hp = 80.0;
  p.df_lp = 8000.0;
  p.rms_window = 10.0;
  p.threshold_db = -20.0;
  p.ratio = 4.0;
  p.ratio_max = 50.0;
  p.knee_db = 0.0;
  p.attack_ms = 10.0;
  p.release_ms = 100.0;
  p.maxgr = -40.0;
  return p;
}

void RunEngine(benchmark::State& state, const Setting& setting) {
  const double rate = kHostRate * setting.os_factor;
  auto engine = std::make_unique<CompEngine>();
  if (!engine->PrepareRate(rate)) {
    state.SkipWithError("engine could not allocate its lines");
    return;
  }
  engine->SetParameters(setting.params);

  FrameCaches caches;
  caches.sc_on = setting.sc_on;
  caches.in_mode = setting.in_mode;
  caches.mb_on = setting.mb_on;
  caches.mb_slope = setting.params.mb_sl;
  caches.det_flt_on = setting.det_flt_on;
  caches.det_slope = setting.params.df_sl;
  caches.monitor = setting.monitor;

  // A whole second of signal, so the level sweep is exercised, read block by block.
  const int frames = static_cast<int>(rate);
  const TestSignal in(frames, rate);
  std::vector<double> out_l(kBlock), out_r(kBlock);
  constexpr auto relaxed = std::memory_order_relaxed;

  int pos = 0;
  for (auto _ : state) {
    if (pos + kBlock > frames) pos = 0;
    const double* l = in.l.data() + pos;
    const double* r = in.r.data() + pos;
    const double* sl = in.sl.data() + pos;
    const double* sr = in.sr.data() + pos;
    for (int i = 0; i < kBlock; ++i) {
      engine->ProcessSample(caches.sc_on.load(relaxed), caches.in_mode.load(relaxed),
                            caches.mb_on.load(relaxed), caches.mb_slope.load(relaxed),
                            caches.det_mode.load(relaxed), l[i], r[i], sl[i], sr[i],
                            caches.dry_wet.load(relaxed), caches.det_flt_on.load(relaxed),
                            caches.det_slope.load(relaxed), caches.monitor.load(relaxed));
      out_l[i] = engine->out_l;
      out_r[i] = engine->out_r;
    }
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
    benchmark::ClobberMemory();
    pos += kBlock;
  }
  const double processed = static_cast<double>(state.iterations()) * kBlock;
  state.counters["frames/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  // Host frames per second: the processing rate is os_factor times the host's.
  state.counters["host_frames/s"] =
      benchmark::Counter(processed / setting.os_factor, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(processed / rate, benchmark::Counter::kIsRate);
}

// The same setting through ProcessBlock: the selectors held over the block,
// as the plug-in's loop passes them for a run in which no cache changes.
void RunEngineBlock(benchmark::State& state, const Setting& setting) {
  const double rate = kHostRate * setting.os_factor;
  auto engine = std::make_unique<CompEngine>();
  if (!engine->PrepareRate(rate)) {
    state.SkipWithError("engine could not allocate its lines");
    return;
  }
  engine->SetParameters(setting.params);
  const int frames = static_cast<int>(rate);
  const TestSignal in(frames, rate);
  const int block = kBlock * setting.os_factor;  // a host block at the raised rate
  std::vector<double> out_l(block), out_r(block);
  int pos = 0;
  for (auto _ : state) {
    if (pos + block > frames) pos = 0;
    engine->ProcessBlock(setting.sc_on, setting.in_mode, setting.mb_on, setting.params.mb_sl,
                         kolvane::kChanStereo, in.l.data() + pos, in.r.data() + pos,
                         in.sl.data() + pos, in.sr.data() + pos, 100.0, setting.det_flt_on,
                         setting.params.df_sl, setting.monitor, out_l.data(), out_r.data(), block);
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
    benchmark::ClobberMemory();
    pos += block;
  }
  const double processed = static_cast<double>(state.iterations()) * block;
  state.counters["frames/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  state.counters["host_frames/s"] =
      benchmark::Counter(processed / setting.os_factor, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(processed / rate, benchmark::Counter::kIsRate);
}

// Peak detection, Classic style, 1x, no band split, no detector filter, no look-ahead.
void BM_EngineTypical(benchmark::State& state) {
  Setting s{1, BaseParams(), 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngine(state, s);
}

// The typical setting at the 8x processing rate: what the plug-in's 8x mode
// costs per host frame, before resampling.
void BM_EngineTypical8x(benchmark::State& state) {
  Setting s{8, BaseParams(), 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngine(state, s);
}

// 8x processing rate, BS.1770 detection from the side chain, band split and
// detector filter at 192 dB/oct, look-ahead, and every per-frame extra on:
// Clean style, automatic release, Vintage noise, soft knee.
void BM_EngineWorstCase(benchmark::State& state) {
  EngineParams p = BaseParams();
  p.mb_sl = 7;
  p.df_sl = 7;
  p.cl_type = 1;
  p.ldet_mode = 2;
  p.gainstage_mode = 1;
  p.knee_db = 6.0;
  p.autorelease = 1;
  p.lookahead = 10.0;
  Setting s{8, p, 1, kolvane::kChanMidSide, 1, 1, kolvane::kMonitorOut};
  RunEngine(state, s);
}

void BM_EngineTypicalBlock(benchmark::State& state) {
  Setting s{1, BaseParams(), 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngineBlock(state, s);
}

void BM_EngineTypical8xBlock(benchmark::State& state) {
  Setting s{8, BaseParams(), 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngineBlock(state, s);
}

// The plug-in's default style (Clean, with its peak-hold) and Peak detection
// at 1x: what the peer comparison runs.
void BM_EngineCleanPeakBlock(benchmark::State& state) {
  EngineParams p = BaseParams();
  p.cl_type = 1;
  p.maxgr = -96.0;
  Setting s{1, p, 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngineBlock(state, s);
}

void BM_EngineCleanPeak(benchmark::State& state) {
  EngineParams p = BaseParams();
  p.cl_type = 1;
  p.maxgr = -96.0;
  Setting s{1, p, 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngine(state, s);
}

// Clean style, RMS detection, automatic release, soft knee at 1x: the block
// path with the costlier per-frame steps.
void BM_EngineCleanRmsBlock(benchmark::State& state) {
  EngineParams p = BaseParams();
  p.cl_type = 1;
  p.ldet_mode = 1;
  p.knee_db = 6.0;
  p.autorelease = 1;
  Setting s{1, p, 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
  RunEngineBlock(state, s);
}

BENCHMARK(BM_EngineTypical);
BENCHMARK(BM_EngineTypical8x);
BENCHMARK(BM_EngineWorstCase);
BENCHMARK(BM_EngineTypicalBlock);
BENCHMARK(BM_EngineTypical8xBlock);
BENCHMARK(BM_EngineCleanPeak);
BENCHMARK(BM_EngineCleanPeakBlock);
BENCHMARK(BM_EngineCleanRmsBlock);

}  // namespace

BENCHMARK_MAIN();
