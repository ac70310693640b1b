/*
 * Turns one refresh's MeterReadings into what the controls show, keeping no state. Each of the
 * four slots gets a meter position from its bar, a one-decimal readout from its hold and, except
 * the gain slot, a clip lamp. The detector's hold and bar, alone and multiplied by their static
 * gains, become the transfer graph's four markers.
 */
#include "plugin/meter_display.h"

#include <cmath>
#include <cstdio>

#include "engine/silence_level.h"

namespace {

double Limit(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

double MeterDb(double magnitude)
{
  return magnitude > kolvane::kSilenceMagnitude ? 20.0 * std::log10(magnitude)
                                                : kolvane::kSilenceDb;
}

double MeterDbOneDecimal(double magnitude)
{
  if (!(magnitude > kolvane::kSilenceMagnitude)) return kolvane::kSilenceDb;
  // Rounds half up at 0.1 dB: magnitude 0.5 is -6.0206 dB, and -60.206 + 0.5 floors to -60, giving
  // -6.0.
  return std::floor(20.0 * std::log10(magnitude) * 10.0 + 0.5) / 10.0;
}

double LevelMeterValue(double bar)
{
  const double d = Limit(MeterDb(std::fabs(bar)), -60.0, 12.0);
  return (d + 60.0) / 72.0;
}

double GainMeterValue(double bar)
{
  const double d = Limit(MeterDb(std::fabs(bar)), -60.0, 0.0);
  // Bar 1.0 (0 dB) gives 0, bar 0.5 (-6.02 dB) gives about 0.10, and bar 0.001 (-60 dB) or less
  // gives 1.
  return 1.0 - (d + 60.0) / 60.0;
}

void FormatReadout(double r, bool gain_readout, char* out, size_t out_size)
{
  if (!gain_readout && r <= -144.0)
    std::snprintf(out, out_size, "-inf");
  else
    std::snprintf(out, out_size, "%.1lf", r);
}

MeterDisplay ComputeMeterDisplay(const MeterReadings& m)
{
  MeterDisplay d;
  for (int i = 0; i < 4; ++i) {
    d.meter_value[i] = i == kMeterGain ? GainMeterValue(m.bar[i]) : LevelMeterValue(m.bar[i]);
    const double r = MeterDbOneDecimal(std::fabs(m.hold[i]));
    FormatReadout(r, i == kMeterGain, d.readout[i], sizeof d.readout[i]);
    d.lamp[i] = (i != kMeterGain && r > 0.0) ? 1.0 : 0.0;
  }
  const double hold = std::fabs(m.hold[kMeterDet]);
  const double bar = std::fabs(m.bar[kMeterDet]);
  d.hold_in_db = Limit(MeterDbOneDecimal(hold), -60.0, 20.0);
  d.hold_out_db = Limit(MeterDbOneDecimal(std::fabs(hold * m.gain_at_hold)), -60.0, 20.0);
  d.level_in_db = Limit(MeterDbOneDecimal(bar), -60.0, 20.0);
  d.level_out_db = Limit(MeterDbOneDecimal(std::fabs(bar * m.gain_at_bar)), -60.0, 20.0);
  return d;
}
