// Up + down through one channel in 512-frame host blocks, as the oversampler
// runs it: host frames per second, and the round-trip latency in host
// samples (the probe reading plus what the latency report adds at 8x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/r8b/CDSPResampler.h"

namespace {

constexpr double kAttenDb = 136.32;
constexpr int kBlock = 512;

double TransitionPct(double rate) { return rate <= 44100.0 ? 3.0 : 8.0; }

int RoundTripLatency(int factor, double rate) {
  r8b::CDSPResampler24_44k probe(rate * factor, rate, kBlock * factor, TransitionPct(rate),
                                 kAttenDb, true);
  double zero = 0.0;
  double* out = nullptr;
  int silent = 0;
  while (probe.ResampleBlock(&zero, 1, out) <= 0) ++silent;
  return silent / (factor / 2) + (factor == 8 ? 2 : 0);
}

void BM_UpDown(benchmark::State& state) {
  const int factor = int(state.range(0));
  const double rate = double(state.range(1));
  const double tb = TransitionPct(rate);
  r8b::CDSPResampler24_44k up(rate, rate * factor, kBlock, tb, kAttenDb, true);
  r8b::CDSPResampler24_44k down(rate * factor, rate, kBlock * factor, tb, kAttenDb, true);
  std::vector<double> in(kBlock);
  for (int i = 0; i < kBlock; ++i) in[size_t(i)] = std::sin(0.01 * i);
  for (auto _ : state) {
    double* raised = nullptr;
    const int n = up.ResampleBlock(in.data(), kBlock, raised);
    double* out = nullptr;
    benchmark::DoNotOptimize(down.ResampleBlock(raised, n, out));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["latency_host_samples"] = RoundTripLatency(factor, rate);
  state.counters["transition_pct"] = tb;
}

BENCHMARK(BM_UpDown)->ArgNames({"factor", "rate"})->ArgsProduct({{2, 4, 8}, {44100, 48000, 96000}});

}  // namespace

BENCHMARK_MAIN();
