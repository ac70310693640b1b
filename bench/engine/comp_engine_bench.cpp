// Engine throughput in frames per second, driven the way the plug-in's block
// loop drives it: per-frame selectors loaded from relaxed atomics, one engine
// frame, two stores.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/cl_core.h"
#include "engine/comp_engine.h"
#include "engine/filter_block.h"
#include "engine/rms_detector.h"
#include "engine/static_gain_simd.h"
#include "tests/common/engine_signals.h"

namespace {

using kolvane::CompEngine;
using kolvane::EngineParams;
using kolvane::test::EverydayParams;
using kolvane::test::kPi;
using kolvane::test::StereoWithSidechain;
using kolvane::test::SweepLevel;
using kolvane::test::UniformNoise;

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
StereoWithSidechain ProgrammeSignal(int frames, double rate_hz) {
  StereoWithSidechain s(frames);
  UniformNoise noise(12345u);
  SweepLevel(frames, rate_hz, -21.5, 18.5, 3.0, [&](int k, double t, double g) {
    const double tone = std::sin(2.0 * kPi * 220.0 * t);
    s.l[k] = g * (0.7 * tone + 0.3 * noise());
    s.r[k] = g * (0.6 * tone + 0.4 * noise());
    s.sl[k] = g * (0.5 * std::sin(2.0 * kPi * 80.0 * t) + 0.5 * noise());
    s.sr[k] = s.sl[k] * 0.8 + 0.2 * g * noise();
  });
  return s;
}

// An engine at the setting's processing rate, or none (the run skipped) when
// it cannot allocate.
std::unique_ptr<CompEngine> PreparedEngine(benchmark::State& state, const Setting& setting,
                                           double rate) {
  auto engine = std::make_unique<CompEngine>();
  if (!engine->PrepareRate(rate)) {
    state.SkipWithError("engine could not allocate its lines");
    return nullptr;
  }
  engine->SetParameters(setting.params);
  return engine;
}

void SetRateCounters(benchmark::State& state, double processed, int os_factor, double rate) {
  state.counters["frames/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  // Host frames per second: the processing rate is os_factor times the host's.
  state.counters["host_frames/s"] =
      benchmark::Counter(processed / os_factor, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(processed / rate, benchmark::Counter::kIsRate);
}

void RunEngine(benchmark::State& state, const Setting& setting) {
  const double rate = kHostRate * setting.os_factor;
  const auto engine = PreparedEngine(state, setting, rate);
  if (!engine) return;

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
  const StereoWithSidechain in = ProgrammeSignal(frames, rate);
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
  SetRateCounters(state, static_cast<double>(state.iterations()) * kBlock, setting.os_factor,
                  rate);
}

// The same setting through ProcessBlock: the selectors held over the block,
// as the plug-in's loop passes them for a run in which no cache changes.
void RunEngineBlock(benchmark::State& state, const Setting& setting) {
  const double rate = kHostRate * setting.os_factor;
  const auto engine = PreparedEngine(state, setting, rate);
  if (!engine) return;
  const int frames = static_cast<int>(rate);
  const StereoWithSidechain in = ProgrammeSignal(frames, rate);
  const int block = kBlock * setting.os_factor;  // a host block at the raised rate
  std::vector<double> out_l(block), out_r(block);
  const auto run = [&](int pos) {
    engine->ProcessBlock(setting.sc_on, setting.in_mode, setting.mb_on, setting.params.mb_sl,
                         kolvane::kChanStereo, in.l.data() + pos, in.r.data() + pos,
                         in.sl.data() + pos, in.sr.data() + pos, 100.0, setting.det_flt_on,
                         setting.params.df_sl, setting.monitor, out_l.data(), out_r.data(), block);
  };
  for (int k = 0; k < 3 * frames / block; ++k) run(k * block % (frames - block));  // settle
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
  SetRateCounters(state, static_cast<double>(state.iterations()) * block, setting.os_factor,
                  rate);
}

// Peak detection, Classic style, no band split, no detector filter, no look-ahead.
Setting Typical(int os_factor) {
  return {os_factor, EverydayParams(), 0, kolvane::kChanStereo, 0, 0, kolvane::kMonitorOut};
}

// The plug-in's default style (Clean, with its peak-hold) and Peak detection
// at 1x: what the peer comparison runs.
Setting CleanPeak() {
  Setting s = Typical(1);
  s.params.cl_type = 1;
  s.params.maxgr = -96.0;
  return s;
}

void BM_EngineTypical(benchmark::State& state) { RunEngine(state, Typical(1)); }

// The typical setting at the 8x processing rate: what the plug-in's 8x mode
// costs per host frame, before resampling.
void BM_EngineTypical8x(benchmark::State& state) { RunEngine(state, Typical(8)); }

// 8x processing rate, BS.1770 detection from the side chain, band split and
// detector filter at 192 dB/oct, look-ahead, and every per-frame extra on:
// Clean style, automatic release, Vintage noise, soft knee.
void BM_EngineWorstCase(benchmark::State& state) {
  EngineParams p = EverydayParams();
  p.mb_sl = 7;
  p.df_sl = 7;
  p.cl_type = 1;
  p.ldet_mode = 2;
  p.gainstage_mode = 1;
  p.knee_db = 6.0;
  p.autorelease = 1;
  p.lookahead = 10.0;
  RunEngine(state, Setting{8, p, 1, kolvane::kChanMidSide, 1, 1, kolvane::kMonitorOut});
}

void BM_EngineTypicalBlock(benchmark::State& state) { RunEngineBlock(state, Typical(1)); }

void BM_EngineTypical8xBlock(benchmark::State& state) { RunEngineBlock(state, Typical(8)); }

void BM_EngineCleanPeakBlock(benchmark::State& state) { RunEngineBlock(state, CleanPeak()); }

void BM_EngineCleanPeak(benchmark::State& state) { RunEngine(state, CleanPeak()); }

// Clean style, RMS detection, automatic release, soft knee at 1x: the block
// path with the costlier per-frame steps.
void BM_EngineCleanRmsBlock(benchmark::State& state) {
  Setting s = Typical(1);
  s.params.cl_type = 1;
  s.params.ldet_mode = 1;
  s.params.knee_db = 6.0;
  s.params.autorelease = 1;
  RunEngineBlock(state, s);
}

// Every feature path of the peer comparison through ProcessBlock, one
// setting changed from the plug-in's default style (Clean, Peak) at a time:
// 0 look-ahead 10 ms, 1 split 24 dB/oct, 2 split 96 dB/oct, 3 detector
// filter, 4 Mid+Side, 5 Left, 6 RMS, 7 BS.1770, 8 Vintage, 9 look-ahead and
// split 24 dB/oct; and 10 BS.1770 with Mid+Side (the detector pair then
// differs from the main pair). The engine runs a few seconds first, so the
// look-ahead lines have settled as they have in use.
void BM_EngineFeatureBlock(benchmark::State& state) {
  Setting s = CleanPeak();
  switch (state.range(0)) {
    case 0: s.params.lookahead = 10.0; break;
    case 1: s.mb_on = 1; break;
    case 2: s.mb_on = 1; s.params.mb_sl = 3; break;
    case 3: s.det_flt_on = 1; break;
    case 4: s.in_mode = kolvane::kChanMidSide; break;
    case 5: s.in_mode = kolvane::kChanLeft; break;
    case 6: s.params.ldet_mode = 1; break;
    case 7: s.params.ldet_mode = 2; break;
    case 8: s.params.gainstage_mode = 1; break;
    case 9: s.params.lookahead = 10.0; s.mb_on = 1; break;
    default: s.params.ldet_mode = 2; s.in_mode = kolvane::kChanMidSide; break;
  }
  RunEngineBlock(state, s);
}

// The static curve alone over one chunk of levels, by kernel (0 plain,
// 1 AVX2) and knee (0 hard, 1 a 6 dB knee): levels from 20 dB
// below to 20 dB above the -20 dB threshold, so about half of them take a
// power, and with the knee about a third sit in it.
void BM_StaticGainCurve(benchmark::State& state) {
  const auto kernel = static_cast<kolvane::CurveKernel>(state.range(0));
  if (!kolvane::CurveKernelSupported(kernel)) {
    state.SkipWithError("kernel not supported by this processor");
    return;
  }
  const bool knee = state.range(1) != 0;
  kolvane::CLCore core;
  core.Init(kHostRate, kolvane::CLCore::Lines::kSkip);
  core.threshold_db = -20.0;
  core.ratio = 4.0;
  core.knee_db = knee ? 6.0 : 0.0;
  core.Update();
  constexpr int kFrames = kolvane::CLCore::kBlockChunk;
  std::vector<double> levels(kFrames), work(kFrames);
  UniformNoise noise(99u);
  for (double& x : levels) x = std::pow(10.0, (-40.0 + 20.0 * (noise() + 1.0)) / 20.0);
  for (auto _ : state) {
    work = levels;
    kolvane::StaticGainsWith(kernel, core, knee, work.data(), kFrames);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

// The filter kernels alone: 0 split 24 dB/oct, 1 split 96 dB/oct,
// 2 detector filter 24 dB/oct, 3 detector filter 96 dB/oct, 4 K-weighting
// of a detector's pair; over pieces of 128 frames, or of 512 for 10 and up;
// 20 and up: the AVX2 kernels on pieces of 128.
void BM_FilterBlock(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0)) % 10;
  const int kPiece = state.range(0) / 10 == 1 ? 512 : 128;
  const bool avx2 = state.range(0) >= 20;
  if (avx2 && !kolvane::FilterKernelSupported(kolvane::FilterKernel::kAvx2)) {
    state.SkipWithError("kernel not supported by this processor");
    return;
  }
  kolvane::LimitFilterKernels(avx2 ? kolvane::FilterKernel::kAvx2 : kolvane::FilterKernel::kAvx512);
  const int frames = static_cast<int>(kHostRate);
  const StereoWithSidechain in = ProgrammeSignal(frames, kHostRate);
  auto bank_a = std::make_unique<kolvane::CrossoverBank>();
  auto bank_b = std::make_unique<kolvane::CrossoverBank>();
  auto det = std::make_unique<kolvane::BiquadCascade[]>(4);
  kolvane::RmsDetector detector;
  const int slope = kind == 1 || kind == 3 ? 3 : 0;
  bank_a->Design(slope, 300.0, 3000.0, kHostRate);
  bank_b->Design(slope, 300.0, 3000.0, kHostRate);
  for (int c = 0; c < 4; ++c)
    det[c].DesignLR(c % 2 ? kolvane::Biquad::kLowPass : kolvane::Biquad::kHighPass, slope,
                    c % 2 ? 5000.0 : 100.0, kHostRate);
  detector.Init(kolvane::RmsDetector::kModeKWeighted, 0.01, kHostRate);
  std::vector<double> x[2], y[4];
  for (auto& v : x) v.resize(kPiece);
  for (auto& v : y) v.resize(kPiece);
  int pos = 0;
  for (auto _ : state) {
    if (pos + kPiece > frames) pos = 0;
    for (int i = 0; i < kPiece; ++i) {
      x[0][i] = in.l[pos + i];
      x[1][i] = in.r[pos + i];
    }
    switch (kind) {
      case 0:
      case 1:
        kolvane::SplitBlock(*bank_a, *bank_b, slope, x[0].data(), x[1].data(), y[0].data(),
                            y[1].data(), y[2].data(), y[3].data(), kPiece);
        break;
      case 2:
      case 3:
        kolvane::BandLimitBlock(det[0], det[1], det[2], det[3], slope, x[0].data(), x[1].data(),
                                x[0].data(), x[1].data(), kPiece);
        break;
      default:
        kolvane::KWeightSums(detector, x[0].data(), x[1].data(), y[0].data(), kPiece);
        break;
    }
    benchmark::DoNotOptimize(x[0].data());
    benchmark::DoNotOptimize(y[0].data());
    benchmark::ClobberMemory();
    pos += kPiece;
  }
  kolvane::LimitFilterKernels(kolvane::FilterKernel::kAvx512);
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPiece, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineTypical);
BENCHMARK(BM_EngineTypical8x);
BENCHMARK(BM_EngineWorstCase);
BENCHMARK(BM_EngineTypicalBlock);
BENCHMARK(BM_EngineTypical8xBlock);
BENCHMARK(BM_EngineCleanPeak);
BENCHMARK(BM_EngineCleanPeakBlock);
BENCHMARK(BM_EngineCleanRmsBlock);
BENCHMARK(BM_EngineFeatureBlock)->DenseRange(0, 10);
BENCHMARK(BM_FilterBlock)->DenseRange(0, 4)->DenseRange(10, 14)->DenseRange(20, 24);
BENCHMARK(BM_StaticGainCurve)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
