// What one recompute of each graph costs on the UI thread, at the host rate
// and at 8x oversampling: the transfer curve (124 static gains) and the
// envelope response (at least 200 ms of a full core, sample by sample).

#include <benchmark/benchmark.h>

#include "editor/envelope_graph.h"
#include "editor/transfer_graph.h"
#include "engine/cl_core.h"

namespace {

// The settings a graph copies from a live core: everyday ones.
void Settings(kolvane::CLCore& core, double rate, double release_ms)
{
  core.env_mode = kolvane::CLCore::kEnvClean;
  core.threshold_db = -20.0;
  core.ratio = 4.0;
  core.knee_db = 3.0;
  core.attack_ms = 10.0;
  core.release_ms = release_ms;
  core.maxgr_db = -96.0;
  core.sample_rate = rate;
}

void TransferCurve(benchmark::State& state)
{
  kolvane::CLCore settings;
  Settings(settings, static_cast<double>(state.range(0)), 50.0);
  double in[122], out[122];
  for (auto _ : state) {
    IScope1::ComputeTransferCurve(settings, in, out, 122);
    benchmark::DoNotOptimize(out[60]);
  }
}
BENCHMARK(TransferCurve)->Arg(44100)->Arg(352800)->Unit(benchmark::kMicrosecond);

void EnvelopeResponse(benchmark::State& state)
{
  kolvane::CLCore settings;
  Settings(settings, static_cast<double>(state.range(0)), static_cast<double>(state.range(1)));
  double time[122], level[122];
  for (auto _ : state) {
    IScope2::ComputeEnvelopeResponse(settings, time, level, 122);
    benchmark::DoNotOptimize(level[60]);
  }
}
// Default release (200 ms of signal) and a long one (2 s release: 4.23 s).
BENCHMARK(EnvelopeResponse)
    ->Args({44100, 50})
    ->Args({352800, 50})
    ->Args({352800, 2000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
