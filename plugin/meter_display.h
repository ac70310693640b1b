#pragma once
// What the meter refresh shows: meter positions, peak readouts, clip lamps and
// the transfer graph's two level markers, computed from the engine's meter
// readings alone (no editor, no lock), so the table of cases can be checked
// directly.

#include <cstddef>

// dB of a magnitude: 20 log10(m), or -144.0 at or below the silence level
// (engine/silence_level.h).
double MeterDb(double magnitude);
// The same rounded half up to 0.1 dB (-144.0 for silence).
double MeterDbOneDecimal(double magnitude);

// One refresh's readings, taken under the DSP lock: bar and hold of the four
// meters (input, detector, gain, output), and the static gains of the
// detector's hold and bar levels.
struct MeterReadings {
  double bar[4] = {0.0, 0.0, 1.0, 0.0};
  double hold[4] = {0.0, 0.0, 1.0, 0.0};
  double gain_at_hold = 1.0;
  double gain_at_bar = 1.0;
};

enum MeterSlot : int { kMeterIn = 0, kMeterDet = 1, kMeterGain = 2, kMeterOut = 3 };

// Everything the refresh hands to the controls.
struct MeterDisplay {
  double meter_value[4] = {0.0, 0.0, 0.0, 0.0};  // [0, 1], meter order
  char readout[4][16] = {};                      // "-inf" or "%.1lf"
  double lamp[4] = {0.0, 0.0, 0.0, 0.0};         // 1.0 lit; the gain slot is unused
  // Transfer graph markers in dB, each limited to [-60, 20].
  double hold_in_db = -60.0, hold_out_db = -60.0;
  double level_in_db = -60.0, level_out_db = -60.0;
};

// Meter value of a level bar: dB limited to [-60, 12], mapped to [0, 1].
double LevelMeterValue(double bar);
// Meter value of the gain bar: 0 for no reduction, 1 for 60 dB or more.
double GainMeterValue(double bar);
// Readout text of a one-decimal peak r: "-inf" at or below -144 (not for
// the gain readout, which always prints the number).
void FormatReadout(double r, bool gain_readout, char* out, size_t out_size);

MeterDisplay ComputeMeterDisplay(const MeterReadings& readings);
