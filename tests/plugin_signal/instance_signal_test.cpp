// Block processing inside the instance: level histograms, the meter-refresh
// period, the published gain reduction, and the processing reset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugin/kolvane2.h"
#include "tests/common/instance_fixture.h"

namespace {

class Instance : public kolvane_test::InstanceFixture {
protected:
  // `frames` of a constant level on every input, in blocks of `block`.
  void Render(double level, int frames, int block)
  {
    // Four inputs, the main pair followed by two more pins, all at the same level; two outputs.
    std::vector<std::vector<double>> in(4, std::vector<double>(block, level));
    std::vector<std::vector<double>> out(2, std::vector<double>(block));
    double* in_ptr[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* out_ptr[2] = {out[0].data(), out[1].data()};
    int done = 0;
    do {  // a zero-frame block still runs once
      // The last block is shortened to the frames left: 4800 in blocks of 480 gives ten full
      // calls, and 100 in 100 gives one.
      plugin_->RenderBlock(in_ptr, out_ptr, std::min(block, frames - done));
      done += block;
    } while (done < frames);
  }

  void SetParam(int index, double value)
  {
    plugin_->ParameterAt(index)->Set(value);
    // SetParam writes the value, then has the instance handle that parameter as a change coming
    // from the editor.
    plugin_->HandleParamOrCommand(index, iplug::kSourceEditor, -1);
  }

  float HostGainReduction()
  {
    // Starts at 1.0, so a 0.0 result shows that the query wrote the value rather than leaving it
    // alone.
    float db = 1.0f;
    plugin_->Dispatch(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex,
                      vst2::kGainReductionQueryValue, &db, 0.0f);
    return db;
  }
};

// The latency contract of the oversampling: the resampler's reading of its
// delay plus what the latency formula adds is the delay an impulse really
// takes through the pair, for every factor of the OS Mode.
TEST_F(Instance, ResamplerDelayPlusFormulaIsTheMeasuredDelay)
{
  using Resampler = kolvane::Oversampler::Resampler;
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (int mode : {1, 2, 3}) {
      plugin_->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
      // The rate change is followed by a mains-changed dispatch before the mode is set.
      plugin_->Dispatch(vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
      SetParam(kos_mode, mode);
      kolvane::Oversampler& os = plugin_->oversampler;
      const int factor = os.factor;
      // Modes 1, 2 and 3 give factors 2, 4 and 8.
      ASSERT_EQ(factor, 1 << mode);
      const int block = os.block_size;
      std::vector<double> x(static_cast<size_t>(block) * 6, 0.0), y(x.size(), 0.0);
      // The impulse sits 17 samples into the third of six blocks, off any block edge, with three
      // blocks after it for the delay.
      const size_t at = static_cast<size_t>(block) * 2 + 17;
      x[at] = 1.0;
      std::vector<double> right(static_cast<size_t>(block)), zeros(static_cast<size_t>(block));
      for (size_t pos = 0; pos < x.size(); pos += static_cast<size_t>(block)) {
        double* in[4] = {x.data() + pos, zeros.data(), zeros.data(), zeros.data()};
        double* out[2] = {y.data() + pos, right.data()};
        const int n = os.Upsample(in, block, 1);
        // Copying up_out to proc_out makes the raised-rate processing an identity, so only the two
        // resamplers delay the impulse.
        for (int i = 0; i < n; ++i) os.proc_out[0][i] = os.up_out[0][i];
        os.Downsample(out, n, block, 1, 2);
      }
      size_t peak = 0;
      for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
      // The delay is the index of the largest output sample minus the index of the impulse.
      const int measured = static_cast<int>(peak - at);

      const int reading = os.latency_by_factor[mode];
      const int formula_adds = plugin_->ComputeLatency() - reading;  // no look-ahead
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(factor) + "x");
      EXPECT_EQ(reading + formula_adds, measured);
      // What the formula adds is what the resampler holds back less: two
      // samples at 8x, nothing otherwise.
      EXPECT_EQ(formula_adds, factor == 8 ? 2 * Resampler::kHoldBackShortAt8x : 0);
    }
}

TEST(LevelHistogramBins, EdgeTableGivesTheLogarithmsBinEverywhere)
{
  LevelHistogram histogram;
  std::vector<double> levels = {0.0, 6.309e-8, 7e-8, 8e-8, 1e-3, 1.0, 10.0, 1e300,
                                std::nan(""), INFINITY, -1.0};
  // Sweeps -150 to +30 dB in 0.0137 dB steps, beyond both ends of the bin range.
  for (double db = -150.0; db <= 30.0; db += 0.0137) levels.push_back(std::pow(10.0, db / 20.0));
  // Either side of every bin boundary.
  for (int k = 1; k < LevelHistogram::kBinCount; ++k) {
    // Bin k starts at -60 + 80k/79 dB. For 1.0 (0 dB), k = 59 is the last edge at or below it
    // (59.25 would be needed for 60), which gives the 59 checked below. Edge 79 is +20 dB, so 10.0
    // lands in bin 79.
    const double edge = std::pow(10.0, ((80.0 * k) / 79.0 - 60.0) / 20.0);
    // Visits every representable double within a relative 1e-12 of the edge, so rounding on either
    // side of it is covered.
    for (double x = edge * (1 - 1e-12); x <= edge * (1 + 1e-12); x = std::nextafter(x, 2 * edge))
      levels.push_back(x);
  }
  for (double level : levels)
    ASSERT_EQ(histogram.BinByEdges(level), LevelHistogram::BinOf(level)) << level;
  EXPECT_EQ(LevelHistogram::BinOf(8e-8), 0);
  EXPECT_EQ(LevelHistogram::BinOf(1.0), 59);
  EXPECT_EQ(LevelHistogram::BinOf(10.0), 79);
}

TEST_F(Instance, HistogramBinsFollowTheLevelAndSkipSilence)
{
  SetParam(kThreshold_db, 12.0);  // no compression: output level = input level
  const struct {
    double level;
    int bin;  // -1: not counted
  } cases[] = {
    {7e-8, -1}, {8e-8, 0}, {1e-3, 0}, {1.0, 59}, {10.0, 79}, {1000.0, 79},
  };
  for (const auto& c : cases) {
    // Each case starts from empty histograms.
    plugin_->ResetMeters();
    Render(c.level, 100, 100);
    for (int k = 0; k < LevelHistogram::kBinCount; ++k) {
      // One block of 100 frames at one level must put all 100 counts in a single bin. Levels at
      // 7e-8 must put none anywhere, since silence is skipped.
      const double expected = k == c.bin ? 100.0 : 0.0;
      ASSERT_EQ(plugin_->hist_in->Bin(k), expected) << "level " << c.level << " bin " << k;
    }
    EXPECT_EQ(plugin_->hist_in->Peak(), c.bin < 0 ? 0.0 : 100.0);
    // With no compression the output histogram sees the same level, so it peaks the same way.
    EXPECT_EQ(plugin_->hist_out->Peak(), c.bin < 0 ? 0.0 : 100.0) << c.level;
  }
}

// Non-finite input samples reach the engine as 0: the output is that of an
// instance given 0 in their place (the frame loop takes the finite check from
// the input histogram's pass), with the side chain off and on.
TEST_F(Instance, NonFiniteInputActsAsZero)
{
  const int frames = 3000, block = 512;
  const double nan = std::nan(""), inf = INFINITY;
  std::vector<std::vector<double>> in(4, std::vector<double>(frames));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < 4; ++c) in[c][i] = 0.8 * std::sin(0.01 * (c + 1) * i);
  std::vector<std::vector<double>> zeroed = in;
  const struct { int channel, frame; double value; } bad[] = {
    {0, 5, nan}, {1, 300, inf}, {0, 1100, -inf}, {1, 1100, nan}, {1, 2999, -nan}};
  for (const auto& b : bad) {
    in[b.channel][b.frame] = b.value;
    zeroed[b.channel][b.frame] = 0.0;
  }
  for (int side_chain : {0, 1}) {
    // Each pass compares against a new instance that is fed zeros where the other gets non-finite
    // values.
    std::unique_ptr<Kolvane2> clean(CreatePluginInstance(&kolvane_test::SilentHost));
    std::vector<std::vector<double>> out(2, std::vector<double>(frames)), expected = out;
    for (Kolvane2* p : {plugin_.get(), clean.get()}) {
      p->ParameterAt(kThreshold_db)->Set(-20.0);
      p->HandleParamOrCommand(kThreshold_db, iplug::kSourceEditor, -1);
      p->ParameterAt(ksc_cfg)->Set(side_chain);
      p->HandleParamOrCommand(ksc_cfg, iplug::kSourceEditor, -1);
      auto& source = p == clean.get() ? zeroed : in;
      auto& sink = p == clean.get() ? expected : out;
      for (int at = 0; at < frames; at += block) {
        double* in_ptr[4] = {&source[0][at], &source[1][at], &source[2][at], &source[3][at]};
        double* out_ptr[2] = {&sink[0][at], &sink[1][at]};
        p->RenderBlock(in_ptr, out_ptr, std::min(block, frames - at));
      }
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i)
        ASSERT_EQ(out[c][i], expected[c][i]) << "side chain " << side_chain << ", channel " << c
                                             << ", frame " << i;
    // A new instance for the next side-chain setting, so both instances again start from the same
    // state.
    plugin_.reset(CreatePluginInstance(&kolvane_test::SilentHost));
  }
}

TEST_F(Instance, MetersAreDueEveryTenthOfASecondOfProcessedAudio)
{
  for (double rate : {44100.0, 96000.0}) {
    plugin_->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    // 4410 frames at 44.1 kHz and 9600 at 96 kHz.
    const int period = static_cast<int>(rate * 0.1);
    ASSERT_EQ(plugin_->meter_period, period);
    for (int block : {1, 37, 441, 512}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
      plugin_->meter_counter = 0;
      // Clearing the counter and the flag makes each block size count from a period boundary.
      plugin_->meters_pending = false;
      long frames = 0;
      int refreshes = 0;
      while (frames < 3L * period + 5) {
        Render(0.1, block, block);
        const long before = frames;
        frames += block;
        // Due when the running total crosses a multiple of the period. With 441-frame blocks at
        // 44.1 kHz, it is due after the tenth block (4410).
        const bool due = frames / period > before / period;
        // Exchange reads the flag and clears it, so each refresh is seen once.
        EXPECT_EQ(static_cast<bool>(plugin_->meters_pending.Exchange(false)), due) << frames;
        refreshes += due;
      }
      // Running to 3 periods plus 5 frames crosses exactly three multiples.
      EXPECT_EQ(refreshes, 3);
    }
  }
  // At 2x the period counts processed (raised-rate) frames.
  SetParam(kos_mode, 1);
  // 96 kHz is still set from the last loop pass: 9600 × 2 = 19200.
  EXPECT_EQ(plugin_->meter_period, 19200);
}

TEST_F(Instance, GainReductionQueryAnswersThePublishedValue)
{
  EXPECT_EQ(HostGainReduction(), 0.0f);  // fresh instance

  // 0.5 is 20·log10(0.5) ≈ -6.0206 dB once published.
  plugin_->engine->core.gain_meter.bar_a = 0.5;
  Render(0.0, 0, 1);  // published at the end of the block
  EXPECT_NEAR(HostGainReduction(), -6.0206f, 1e-4);

  SetParam(kThreshold_db, -40.0);
  SetParam(kRatio, 10.0);
  Render(0.9, 4800, 480);
  EXPECT_LT(HostGainReduction(), -20.0f);  // heavy compression

  plugin_->ResetMeters();
  EXPECT_EQ(HostGainReduction(), 0.0f);
  Render(0.9, 4800, 480);
  EXPECT_LT(HostGainReduction(), -20.0f);
  // A new block size rebuilds the instance, which clears the published value.
  plugin_->Dispatch(vst2::effSetBlockSize, 0, 256, nullptr, 0.0f);  // rebuild
  EXPECT_EQ(HostGainReduction(), 0.0f);
  plugin_->Dispatch(vst2::effSetBypass, 0, 1, nullptr, 0.0f);
  Render(0.9, 4800, 256);
  EXPECT_EQ(HostGainReduction(), 0.0f);  // bypassed
}

TEST_F(Instance, ProcessingResetRebuildsOnlyForANewRateOrBlockSize)
{
  const kolvane::CompEngine* first = plugin_->engine.get();
  plugin_->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
  plugin_->Dispatch(vst2::effSetBlockSize, 0, 512, nullptr, 0.0f);
  EXPECT_EQ(plugin_->engine.get(), first);  // the values it was built for

  Render(0.5, 4410, 441);
  EXPECT_GT(plugin_->hist_in->Peak(), 0.0);
  // A block size that differs from the one the engine was built for replaces the engine and
  // restarts histograms and meter timing.
  plugin_->Dispatch(vst2::effSetBlockSize, 0, 256, nullptr, 0.0f);
  EXPECT_NE(plugin_->engine.get(), first);
  EXPECT_EQ(plugin_->host_block, 256);
  EXPECT_EQ(plugin_->hist_in->Peak(), 0.0);  // everything starts again
  EXPECT_EQ(plugin_->meter_counter, 0);

  // Latency: 2x with 10 ms look-ahead at 48 kHz is 480 + the resampler's.
  plugin_->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
  SetParam(kos_mode, 1);
  SetParam(klookahead, 10.0);
  // 10 ms at 48 kHz is 480 frames, counted as 960 at the 2x rate. The host is told 480.
  EXPECT_EQ(plugin_->engine->core.lookahead_samples, 960);
  EXPECT_EQ(plugin_->latency, 480 + plugin_->oversampler.latency_by_factor[1]);
  SetParam(kos_mode, 3);
  SetParam(klookahead, 1.0);
  plugin_->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
  // 1 ms at 44.1 kHz is 44 frames, × 8 = 352 at 8x. The +2 in the latency is what the formula adds
  // at 8x in the delay test above.
  EXPECT_EQ(plugin_->engine->core.lookahead_samples, 352);
  EXPECT_EQ(plugin_->latency, 44 + plugin_->oversampler.latency_by_factor[3] + 2);
}

} // namespace
