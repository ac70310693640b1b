// Up + down through one channel in host blocks, as the oversampler runs it:
// host frames per second (items_per_second), and the round-trip latency in
// host samples (the probe reading plus what the latency report adds at 8x).
// Run with --benchmark_repetitions on a busy machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/r8b/CDSPResampler.h"

namespace {

constexpr double kAttenDb = 136.32;
constexpr int kBlock = 512;

double TransitionPct(double rate) {
  return rate <= 44100.0 ? 3.0 : 8.0;
}

int RoundTripLatency(int factor, double rate) {
  r8b::CDSPResampler24_44k probe(rate * factor, rate, kBlock * factor, TransitionPct(rate),
                                 kAttenDb, true);
  double zero = 0.0;
  double* out = nullptr;
  int silent = 0;
  while (probe.ResampleBlock(&zero, 1, out) <= 0) ++silent;
  return silent / (factor / 2) + (factor == 8 ? 2 : 0);
}

void UpDown(benchmark::State& state, int factor, double rate, int block) {
  const double tb = TransitionPct(rate);
  r8b::CDSPResampler24_44k up(rate, rate * factor, block, tb, kAttenDb, true);
  r8b::CDSPResampler24_44k down(rate * factor, rate, block * factor, tb, kAttenDb, true);
  std::vector<double> in(static_cast<size_t>(block));
  for (int i = 0; i < block; ++i) in[size_t(i)] = std::sin(0.01 * i);
  for (auto _ : state) {
    double* raised = nullptr;
    const int n = up.ResampleBlock(in.data(), block, raised);
    double* out = nullptr;
    benchmark::DoNotOptimize(down.ResampleBlock(raised, n, out));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["latency_host_samples"] = RoundTripLatency(factor, rate);
  state.counters["transition_pct"] = tb;
}

// The figures the targets are about: 512-frame blocks.
void BM_UpDown(benchmark::State& state) {
  UpDown(state, int(state.range(0)), double(state.range(1)), kBlock);
}
BENCHMARK(BM_UpDown)->ArgNames({"factor", "rate"})->ArgsProduct({{2, 4, 8}, {44100, 48000, 96000}});

// Smaller host blocks at 44100 Hz, where the filters are longest.
void BM_UpDownBlock(benchmark::State& state) {
  UpDown(state, int(state.range(0)), 44100.0, int(state.range(1)));
}
BENCHMARK(BM_UpDownBlock)->ArgNames({"factor", "block"})->ArgsProduct({{2, 8}, {37, 64, 128}});

}  // namespace

BENCHMARK_MAIN();
