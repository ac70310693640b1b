// How the handler treats each parameter and each source, and the latency
// step that ends every accepted call.

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin_handler/handler_test_plugin.h"

namespace kolvane_test {
namespace {

// What one call set off, one letter each:
//   C the cache holds the parameter's new value   P the engine took the settings
//   M engine meters and both histograms reset      T transfer graph to refresh
//   R envelope graph to refresh                     Z editor resize requested
//   O tool tips to switch                           B a new engine (rebuild)
//   L the latency was recomputed
class HandlerTest : public PluginTest {
protected:
  // Probes: the engine's ratio_max (every push rewrites it from its cache),
  // raised meters and histograms, a latency nobody computes, and the flags.
  std::string Effects(int index, double value, iplug::ChangeSource source)
  {
    Kolvane2& p = *plugin;
    const kolvane::CompEngine* engine_before = p.engine.get();
    p.engine->core.ratio_max = -1.0;
    p.engine->core.out_meter.hold_a = 0.5;
    p.engine->core.gain_meter.hold_a = 0.25;
    p.hist_in->Add(1.0);
    p.hist_out->Add(1.0);
    p.latency = -7;
    p.resize_pending = false;
    double threshold_db;
    p.editor_requests.TakeTransferGraph(threshold_db);
    p.editor_requests.TakeResponseGraph();
    p.editor_requests.TakeTooltips();

    plugin->Change(index, value, source);

    const iplug::IParam* param = p.ParameterAt(index);
    const double stored = param ? param->CurrentValue() : -1.0;
    const double expected_cache = index == kupdate_check ? 0.0 : stored;
    const bool rebuilt = p.engine.get() != engine_before;
    std::string e;
    if (p.CacheValue(index) == expected_cache) e += 'C';
    if (!rebuilt && p.engine->core.ratio_max == 50.0) e += 'P';
    if (p.engine->core.out_meter.Hold() == 0.0 && p.engine->core.gain_meter.Hold() == 1.0 &&
        p.hist_in->Peak() == 0.0 && p.hist_out->Peak() == 0.0)
      e += 'M';
    if (p.editor_requests.TakeTransferGraph(threshold_db)) e += 'T';
    if (p.editor_requests.TakeResponseGraph()) e += 'R';
    if (p.resize_pending) e += 'Z';
    if (p.editor_requests.TakeTooltips()) e += 'O';
    if (rebuilt) e += 'B';
    if (p.latency != -7) e += 'L';
    return e;
  }

  // A valid value other than the parameter's default.
  double OtherValue(int index) const
  {
    const iplug::IParam& param = *plugin->ParameterAt(index);
    if (param.IsStepped()) return param.DefaultValue() >= 1.0 ? param.DefaultValue() - 1.0 : 1.0;
    return param.Minimum() + 0.3 * (param.Maximum() - param.Minimum());
  }
};

TEST_F(HandlerTest, TreatsEachChangedParameterByItsIndex)
{
  struct Row {
    int index;
    const char* effects;
  };
  const Row table[] = {
      {0, "CZL"},     // GUI Scale: resize at the next idle tick
      {1, "COL"},     // Toggle Tooltips
      {2, "CMBL"},    // OS Mode: a new oversampler and engine (fresh meters)
      {3, "CL"},      // Monitor: read per frame
      {4, "CML"},     {5, "CML"},   {9, "CML"},   {10, "CML"}, {11, "CML"}, {27, "CML"},
      {6, "CPMTL"},   {7, "CPMTL"}, {8, "CPMTL"}, {12, "CPMTL"}, {13, "CPMTL"}, {14, "CPMTL"},
      {16, "CPMTL"},  {17, "CPMTL"}, {18, "CPMTL"}, {19, "CPMTL"}, {20, "CPMTL"}, {21, "CPMTL"},
      {25, "CPMTL"},  {26, "CPMTL"}, {28, "CPMTL"}, {29, "CPMTL"},
      {15, "CPMTRL"}, {22, "CPMTRL"}, {23, "CPMTRL"}, {24, "CPMTRL"}, {30, "CPMTRL"},
      {31, "CL"},     // Online Update Check: the cache only clears
  };
  for (const Row& row : table)
    EXPECT_EQ(Effects(row.index, OtherValue(row.index), iplug::kSourceEditor), row.effects)
        << "index " << row.index;
}

TEST_F(HandlerTest, AnUnchangedValueOnlyRecomputesTheLatency)
{
  EXPECT_EQ(Effects(kThreshold_db, 0.0, iplug::kSourceEditor), "CL");
  EXPECT_EQ(Effects(kCL_type, 1.0, iplug::kSourceEditor), "CL");
  EXPECT_EQ(Effects(kos_mode, 0.0, iplug::kSourceEditor), "CL");
  EXPECT_EQ(Effects(kgui_scale, 1.0, iplug::kSourceEditor), "CL");
}

TEST_F(HandlerTest, FiltersBySource)
{
  struct Row {
    iplug::ChangeSource source;
    int index;
    const char* effects;
  };
  const Row table[] = {
      {iplug::kSourceReset, kThreshold_db, "CPMTL"},
      {iplug::kSourcePreset, kThreshold_db, "CPMTL"},
      {iplug::kSourceHost, kThreshold_db, "CPMTL"},
      {iplug::kSourceHost, kos_mode, "CMBL"},
      // The four parameters a host cannot automate: nothing at all.
      {iplug::kSourceHost, kgui_scale, ""},
      {iplug::kSourceHost, ktooltips, ""},
      {iplug::kSourceHost, klookahead, ""},
      {iplug::kSourceHost, kupdate_check, ""},
      // A value handed to the editor, or an unknown source: nothing at all.
      {iplug::kSourceToEditor, kRatio, ""},
      {static_cast<iplug::ChangeSource>(9), kRatio, ""},
  };
  for (const Row& row : table) {
    const double value = OtherValue(row.index) + (row.source == iplug::kSourcePreset ? 1.0 : 0.0);
    EXPECT_EQ(Effects(row.index, value, row.source), row.effects)
        << "source " << row.source << " index " << row.index;
  }
  // The host did store the value; only the instance ignores it.
  EXPECT_EQ(plugin->ParameterAt(klookahead)->CurrentValue(), OtherValue(klookahead));
  EXPECT_EQ(plugin->lookahead, 0.0);
}

TEST_F(HandlerTest, TheOpeningPassBringsEveryCacheUpToDate)
{
  // As a default preset leaves them: values set, the handler not called.
  for (int index = 0; index < kNumParams; ++index)
    plugin->ParameterAt(index)->SetCurrentValue(OtherValue(index));
  plugin->AnnounceAllParameters(iplug::kSourceReset);

  for (int index = 0; index < kNumParams; ++index)
    EXPECT_EQ(plugin->CacheValue(index),
              index == kupdate_check ? 0.0 : plugin->ParameterAt(index)->CurrentValue())
        << "index " << index;
  EXPECT_EQ(plugin->engine->core.threshold_db, plugin->threshold_db);
  EXPECT_EQ(plugin->oversampler.factor, 2);
  EXPECT_EQ(plugin->latency, plugin->ComputeLatency());
}

TEST_F(HandlerTest, CommandsNeverComeFromTheHost)
{
  plugin->latency = -7;
  plugin->HandleParamOrCommand(46, iplug::kSourceHost, -1);
  plugin->HandleParamOrCommand(-1, iplug::kSourceHost, -1);
  EXPECT_EQ(plugin->latency, -7);
  // An id that is neither a parameter nor a command: the latency step only.
  plugin->HandleParamOrCommand(35, iplug::kSourceEditor, -1);
  EXPECT_EQ(plugin->latency, 0);
}

TEST_F(HandlerTest, ReportsALatencyChangeAtOnceOnlyToTheHostsThatTakeIt)
{
  struct Row {
    int host_code;
    bool at_once;
  };
  const Row table[] = {
      {7, true},  {21, true},  {22, true}, {26, true}, {38, true}, {45, true}, {9, true},
      {-1, false}, {0, false}, {1, false}, {2, false}, {34, false},
  };
  double lookahead_ms = 10.0;
  for (const Row& row : table) {
    plugin->SetHostCode(row.host_code);
    const int told_before = plugin->CurrentLatency();
    const int io_before = Log().io_changed;
    lookahead_ms += 1.0;
    plugin->Change(klookahead, lookahead_ms);

    const int expected = static_cast<int>(44100.0 * lookahead_ms / 1000.0);  // 1x, 44.1 kHz
    EXPECT_EQ(plugin->latency, expected);
    EXPECT_EQ(plugin->pending_latency, expected) << "host " << row.host_code;
    EXPECT_EQ(plugin->CurrentLatency(), row.at_once ? expected : told_before)
        << "host " << row.host_code;
    EXPECT_EQ(Log().io_changed - io_before, row.at_once ? 1 : 0) << "host " << row.host_code;
  }
}

TEST_F(HandlerTest, ReportsNothingWhenTheLatencyStaysTheSame)
{
  plugin->SetHostCode(iplug::kHostLogic);
  plugin->Change(klookahead, 5.0);
  const int io_after_change = Log().io_changed;
  plugin->Change(kThreshold_db, -12.0);
  EXPECT_EQ(Log().io_changed, io_after_change);
}

TEST_F(HandlerTest, OversamplingChangeRebuildsAndChangesTheLatency)
{
  plugin->Change(klookahead, 10.0);
  plugin->Change(kos_mode, 1.0);
  EXPECT_EQ(plugin->os_mode, 1);
  EXPECT_EQ(plugin->oversampler.factor, 2);
  EXPECT_EQ(plugin->engine->sample_rate, 88200.0);
  EXPECT_EQ(plugin->latency, plugin->ComputeLatency());
  EXPECT_NE(plugin->latency, 441);
}

} // namespace
} // namespace kolvane_test
