// Building the signal path (oversampler, engine, meter period, histograms,
// curve arrays), the processing reset, the engine push and the latency.

#include <cmath>
#include <new>

#include "plugin/kolvane2.h"

namespace {

// Hosts that take a latency change at once, at the end of a parameter change.
bool TakesLatencyAtOnce(int host_code)
{
  switch (host_code) {
    case iplug::kHostFLStudio:
    case iplug::kHostLogic:
    case iplug::kHostGarageBand:
    case iplug::kHostStudioOne:
    case iplug::kHostWaveform:
    case iplug::kHostSadie:
    case iplug::kHostAbletonLive:
      return true;
    default:
      return false;
  }
}

constexpr int kMaxOversampling = 8;
constexpr int kInputs = 4;   // main pair + side-chain pair
constexpr int kOutputs = 2;

} // namespace

int Kolvane2::OversamplingFactor(int os_mode_value)
{
  // OS Mode m >= 1 picks entry m - 1 of the factor table 2, 4, ... 256.
  if (os_mode_value >= 1 && os_mode_value <= 8) return 1 << os_mode_value;
  return 1;
}

bool Kolvane2::RebuildDSP()
{
  const int factor = OversamplingFactor(os_mode);
  const double processing_rate = host_rate * factor;

  // Everything new first: a failure here leaves the running path untouched.
  std::unique_ptr<kolvane::CompEngine> new_engine;
  try {
    new_engine.reset(new kolvane::CompEngine());
    if (!new_engine->PrepareRate(processing_rate)) return false;
    if (!hist_in) {
      auto in = std::make_unique<LevelHistogram>();
      auto out = std::make_unique<LevelHistogram>();
      transfer_in_db.reset(new double[kCurvePoints]);
      transfer_out_db.reset(new double[kCurvePoints]);
      response_time_ms.reset(new double[kCurvePoints]);
      response_level.reset(new double[kCurvePoints]);
      hist_in = std::move(in);
      hist_out = std::move(out);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  // Init builds new sets aside and swaps them in only when complete (and
  // reuses the sets when only the factor changes): a failure keeps the old path.
  if (!oversampler.Init(factor, kMaxOversampling, host_block, kInputs, kOutputs, host_rate))
    return false;

  engine = std::move(new_engine);

  // Meter refresh every 0.1 s of processed audio.
  meter_period = static_cast<int32_t>(processing_rate * 0.1);
  meter_counter = 0;
  hist_in->Clear();
  hist_out->Clear();
  transfer_points = kCurvePoints;
  response_points = kCurvePoints;
  for (int i = 0; i < kCurvePoints; ++i) {
    transfer_in_db[i] = transfer_out_db[i] = 0.0;
    response_time_ms[i] = response_level[i] = 0.0;
  }
  gain_reduction_bar = 1.0;

  PushEngineParams();
  return true;
}

void Kolvane2::PushEngineParams()
{
  if (!engine) return;
  engine->SetParameters(EngineParamsFromCaches());
  latency = ComputeLatency();
}

int Kolvane2::ComputeLatency() const
{
  const int f = oversampler.factor;
  int resampler_latency = 0;
  for (int k = 0; k <= 8; ++k) {
    if (f == (1 << k)) {
      resampler_latency = oversampler.latency_by_factor[k];
      if (f == 8 || f >= 32) resampler_latency += 1;
      break;
    }
  }
  int lookahead_samples = engine ? engine->core.lookahead_samples : 0;
  if (lookahead_samples < 0) lookahead_samples = 0;
  int total = lookahead_samples / OversamplingFactor(os_mode) + resampler_latency;
  if (os_mode == 3) total += 1;
  return total;
}

void Kolvane2::ResetMeters()
{
  std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
  if (engine) engine->ResetMeters();
  if (hist_in) hist_in->Clear();
  if (hist_out) hist_out->Clear();
  gain_reduction_bar = 1.0;
}

void Kolvane2::LatencyStep()
{
  int now;
  {
    // The engine pointer is followed only under the lock.
    std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
    now = ComputeLatency();
    latency = now;
  }
  pending_latency = now;
  if (TakesLatencyAtOnce(CurrentHostCode()) && now != CurrentLatency()) ReportLatency(this, now);
}

// Thread: a host control thread, or the audio thread before a block longer
// than the current block size (the framework's call); the framework has
// stored the new rate and block size.
void Kolvane2::HandleStreamChange()
{
  std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
  const double new_rate = CurrentSampleRate();
  const int new_block = CurrentBlockSize();
  if (host_rate == new_rate && host_block == new_block) return;

  const double old_rate = host_rate;
  const int old_block = host_block;
  host_rate = new_rate;
  host_block = new_block;
  if (!RebuildDSP()) {
    // Out of memory: the old path keeps working at the old settings.
    host_rate = old_rate;
    host_block = old_block;
    return;
  }
  pending_latency = static_cast<int>(latency);
  if (latency != CurrentLatency()) ReportLatency(this, latency);
  UpdateGraphControls();
}
