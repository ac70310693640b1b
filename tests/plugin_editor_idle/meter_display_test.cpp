// What the meter refresh shows for given engine meter readings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugin/meter_display.h"

namespace {

// Checks ComputeMeterDisplay, the mapping from a MeterReadings record to the meter positions,
// readout texts, clip lamps and transfer-graph markers the editor shows. FromDb turns decibels
// into the linear levels the readings hold. Each case starts from Silent and changes one slot, so
// no other slot affects the result. Level meters map -60 to +12 dB onto 0 to 1, the gain meter
// maps 0 to 60 dB of reduction onto 0 to 1, and graph markers are limited to -60 to +20 dB.
double FromDb(double db) { return std::pow(10.0, db / 20.0); }

MeterReadings Silent()
{
  MeterReadings m;
  return m;  // levels 0, gain 1 (no reduction)
}

TEST(MeterDisplay, ReadoutsAndClipLamps)
{
  struct Case {
    const char* what;
    int slot;
    double hold;
    const char* readout;
    double lamp;
  } cases[] = {
      {"detector peak exactly full scale", kMeterDet, 1.0, "0.0", 0.0},
      {"detector peak 1.02 (+0.17 dB)", kMeterDet, 1.02, "0.2", 1.0},
      {"negative peaks count by magnitude", kMeterIn, -1.02, "0.2", 1.0},
      {"just under +0.05 dB rounds to 0.0", kMeterOut, FromDb(0.0499), "0.0", 0.0},
      {"+0.05 dB rounds half up to 0.1", kMeterOut, FromDb(0.05 + 1e-12), "0.1", 1.0},
      {"silent output", kMeterOut, 0.0, "-inf", 0.0},
      {"at the silence floor", kMeterIn, 6.309e-8, "-inf", 0.0},
      {"-6.02 dB", kMeterIn, 0.5, "-6.0", 0.0},
      {"-0.04 dB rounds up to 0.0", kMeterDet, FromDb(-0.04), "0.0", 0.0},
      {"-0.06 dB rounds to -0.1", kMeterDet, FromDb(-0.06), "-0.1", 0.0},
      {"no gain reduction", kMeterGain, 1.0, "0.0", 0.0},
      {"gain readout prints -144.0, never -inf", kMeterGain, 0.0, "-144.0", 0.0},
      {"12 dB of reduction, no lamp for gain", kMeterGain, FromDb(-12.0), "-12.0", 0.0},
      {"gain above unity still has no lamp", kMeterGain, 2.0, "6.0", 0.0},
  };
  // Readouts round to one decimal, half up. A level lamp lights only when the rounded readout is
  // above 0.0, so exactly 1.0 stays dark and +0.05 dB lights. 6.309e-8 is just under 10^(-144/20):
  // the level readout shows -inf there, while the gain readout prints -144.0 even at zero.
  for (const Case& c : cases) {
    MeterReadings m = Silent();
    m.hold[c.slot] = c.hold;
    const MeterDisplay d = ComputeMeterDisplay(m);
    EXPECT_STREQ(d.readout[c.slot], c.readout) << c.what;
    EXPECT_EQ(d.lamp[c.slot], c.lamp) << c.what;
  }
}

TEST(MeterDisplay, MeterPositions)
{
  struct Case {
    const char* what;
    int slot;
    double bar;
    double value;
  } cases[] = {
      {"-72 dB is limited to -60", kMeterIn, FromDb(-72.0), 0.0},
      {"silence", kMeterDet, 0.0, 0.0},
      {"a non-number bar reads as silence", kMeterOut, NAN, 0.0},
      {"+12 dB", kMeterOut, FromDb(12.0), 1.0},
      {"more than +12 dB", kMeterIn, 10.0, 1.0},
      {"0 dB", kMeterIn, 1.0, 60.0 / 72.0},
      {"-24 dB", kMeterDet, FromDb(-24.0), 36.0 / 72.0},
      {"no reduction", kMeterGain, 1.0, 0.0},
      {"gain 0.5 (-6.02 dB)", kMeterGain, 0.5, 1.0 - (20.0 * std::log10(0.5) + 60.0) / 60.0},
      {"60 dB of reduction", kMeterGain, FromDb(-60.0), 1.0},
      {"more than 60 dB", kMeterGain, 0.0, 1.0},
      {"gain above unity is limited to 0 dB", kMeterGain, 2.0, 0.0},
  };
  // The level value is (dB + 60) / 72, so 0 dB gives 60/72 and -24 dB gives 36/72. The gain value
  // is 1 - (dB + 60) / 60, limited to 0..1: gain 0.5 at -6.02 dB gives about 0.1003. A NaN bar
  // reads as 0.
  for (const Case& c : cases) {
    MeterReadings m = Silent();
    m.bar[c.slot] = c.bar;
    EXPECT_NEAR(ComputeMeterDisplay(m).meter_value[c.slot], c.value, 1e-12) << c.what;
  }
  EXPECT_NEAR(GainMeterValue(0.5), 0.1003, 5e-5);
}

TEST(MeterDisplay, TransferGraphMarkersFollowTheDetectorAndTheStaticGain)
{
  MeterReadings m = Silent();
  m.hold[kMeterDet] = FromDb(-10.0);
  m.gain_at_hold = FromDb(-5.0);
  m.bar[kMeterDet] = FromDb(-20.04);
  m.gain_at_bar = 1.0;
  // hold_out adds the gain at hold, in dB, to hold_in: -10 + -5 = -15. The level marker rounds
  // -20.04 to -20.0 and adds 0 dB for a unity gain.
  MeterDisplay d = ComputeMeterDisplay(m);
  EXPECT_DOUBLE_EQ(d.hold_in_db, -10.0);
  EXPECT_DOUBLE_EQ(d.hold_out_db, -15.0);
  EXPECT_DOUBLE_EQ(d.level_in_db, -20.0);  // one decimal
  EXPECT_DOUBLE_EQ(d.level_out_db, -20.0);

  // Limited to the graph's -60 .. +20 dB.
  m.hold[kMeterDet] = 100.0;  // +40 dB
  // +40 dB is clipped to +20 and a zero bar to -60, on both the input and the output markers.
  m.gain_at_hold = 1.0;
  m.bar[kMeterDet] = 0.0;
  d = ComputeMeterDisplay(m);
  EXPECT_EQ(d.hold_in_db, 20.0);
  EXPECT_EQ(d.hold_out_db, 20.0);
  EXPECT_EQ(d.level_in_db, -60.0);
  EXPECT_EQ(d.level_out_db, -60.0);
}

} // namespace
