// The parameter table inside the instance: kinds, ranges, steps, shapes,
// groups and flags of all 32 host parameters, the extra "Fixed GUI Scale",
// and the caches starting at the defaults.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "plugin/kolvane2.h"
#include "tests/common/instance_fixture.h"

namespace {

using kolvane_test::InstanceFixture;
using kolvane_test::SilentHost;

// Selects which framework kind the row must report, kTypeEnum or kTypeDouble.
enum Kind { kEnum, kDouble };

struct Row {
  int index;
  Kind kind;
  double min, max, step, default_value;
  // An exponent of 2 means normalised x = sqrt(fraction of range), so a quarter of the range sits
  // at 0.5.
  double exponent;  // 1 linear
  const char* group;
  bool cannot_automate;
  // Checked only for continuous rows; for choice rows the field is 0 and ignored.
  int decimals;     // continuous only
};

// Each row's default must also be the parameter's current value on a freshly built instance.
const Row kRows[] = {
  {0, kDouble, 0.5, 3.0, 0.01, 1.0, 1, "GUI", true, 2},
  {1, kEnum, 0, 1, 1, 1, 1, "GUI", true, 0},
  {2, kEnum, 0, 3, 1, 0, 1, "Processing", false, 0},
  {3, kEnum, 0, 5, 1, 5, 1, "Monitor", false, 0},
  {4, kEnum, 0, 5, 1, 0, 1, "Processing", false, 0},
  {5, kEnum, 0, 1, 1, 0, 1, "Processing", false, 0},
  {6, kDouble, 1, 22049, 1, 300, 4, "Processing", false, 0},
  {7, kDouble, 1, 22049, 1, 3400, 4, "Processing", false, 0},
  {8, kEnum, 0, 7, 1, 0, 1, "Processing", false, 0},
  {9, kEnum, 0, 1, 1, 0, 1, "Processing", false, 0},
  {10, kEnum, 0, 5, 1, 0, 1, "Processing", false, 0},
  {11, kEnum, 0, 1, 1, 0, 1, "Processing", false, 0},
  {12, kDouble, 1, 22049, 1, 300, 4, "Processing", false, 0},
  {13, kDouble, 1, 22049, 1, 3400, 4, "Processing", false, 0},
  {14, kEnum, 0, 7, 1, 0, 1, "Processing", false, 0},
  {15, kEnum, 0, 1, 1, 1, 1, "Processing", false, 0},
  {16, kEnum, 0, 2, 1, 0, 1, "Processing", false, 0},
  {17, kDouble, 0, 3000, 0.1, 0, 2, "Processing", false, 1},
  {18, kDouble, -60, 12, 0.1, 0, 1, "Processing", false, 1},
  {19, kEnum, 0, 2, 1, 0, 1, "Processing", false, 0},
  {20, kDouble, 0.1, 50, 0.1, 2, 2, "Processing", false, 1},
  {21, kDouble, 0, 24, 0.1, 0, 1, "Processing", false, 1},
  {22, kDouble, 0, 1000, 0.001, 10, 2, "Processing", false, 3},
  {23, kDouble, 0, 5000, 0.001, 50, 2, "Processing", false, 3},
  {24, kEnum, 0, 1, 1, 0, 1, "Processing", false, 0},
  {25, kDouble, -24, 24, 0.1, 0, 1, "Processing", false, 1},
  {26, kEnum, 0, 1, 1, 0, 1, "Processing", false, 0},
  {27, kDouble, 0, 100, 1, 100, 1, "Processing", false, 0},
  {28, kDouble, 0, 3000, 0.001, 0, 2, "Processing", true, 3},
  {29, kDouble, -96, 0, 0.1, -96, 1, "Processing", false, 1},
  {30, kDouble, 0, 2000, 0.001, 0, 2, "Processing", false, 3},
  {31, kEnum, 0, 1, 1, 1, 1, "GUI", true, 0},
};

TEST_F(InstanceFixture, EveryParameterHasItsKindRangeShapeAndGroup)
{
  ASSERT_EQ(plugin_->ParameterCount(), 32);
  // For continuous rows, the shape is checked at a quarter of the range. Row 22, for example, has
  // range 0..1000 and exponent 2, so v = 250 must map to 0.5. The tolerance on the way back scales
  // with the range. Choice rows must have max + 1 texts; row 3, with a maximum of 5, has 6.
  for (const Row& row : kRows) {
    const iplug::IParam& p = *plugin_->ParameterAt(row.index);
    SCOPED_TRACE(p.NameText());
    EXPECT_EQ(p.Kind(), row.kind == kEnum ? iplug::IParam::kTypeEnum : iplug::IParam::kTypeDouble);
    EXPECT_EQ(p.Minimum(), row.min);
    EXPECT_EQ(p.Maximum(), row.max);
    EXPECT_DOUBLE_EQ(p.StepSize(), row.step);
    EXPECT_EQ(p.DefaultValue(), row.default_value);
    EXPECT_EQ(p.CurrentValue(), row.default_value);
    EXPECT_STREQ(p.GroupText(), row.group);
    EXPECT_EQ((p.FlagBits() & iplug::IParam::kFlagCannotAutomate) != 0, row.cannot_automate);
    // Choices are stepped; continuous values are clamped but not snapped.
    EXPECT_EQ(p.IsStepped(), row.kind == kEnum);
    if (row.kind == kDouble) {
      EXPECT_EQ(p.UnitCode(), 21);
      EXPECT_EQ(p.Decimals(), row.decimals);
      // The shape: x = ((v - min) / range)^(1/e), checked at a quarter of the range.
      const double v = row.min + 0.25 * (row.max - row.min);
      EXPECT_NEAR(p.ToNormalized(v), std::pow(0.25, 1.0 / row.exponent), 1e-12);
      EXPECT_NEAR(p.FromNormalized(std::pow(0.25, 1.0 / row.exponent)), v, 1e-9 * (row.max - row.min));
    } else {
      EXPECT_EQ(p.ValueTextCount(), static_cast<int>(row.max) + 1);
    }
  }
}

// Every cache must equal its parameter's default; ratio_max at 50 equals the Ratio row's maximum.
TEST_F(InstanceFixture, CachesStartAtTheParameterDefaults)
{
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plugin_->CacheValue(i), plugin_->ParameterAt(i)->DefaultValue()) << i;
  EXPECT_EQ(plugin_->ratio_max, 50.0);
}

// The extra parameter is not counted among the 32 host parameters. Its 11 choices run from 50% to
// 300% in steps of 25, so the default 2 is "100%". Unlike GUI Scale, it carries no cannot-automate
// flag.
TEST_F(InstanceFixture, FixedGuiScaleIsAnExtraParameterOutsideTheHostList)
{
  EXPECT_EQ(plugin_->ParameterCount(), 32);
  EXPECT_EQ(plugin_->first_extra_id, 50);
  ASSERT_EQ(plugin_->extra_params.GetSize(), 1);
  const iplug::IParam& p = *plugin_->extra_params.Get(0);
  EXPECT_STREQ(p.NameText(), "Fixed GUI Scale");
  EXPECT_EQ(p.Kind(), iplug::IParam::kTypeEnum);
  EXPECT_EQ(p.DefaultValue(), 2.0);
  EXPECT_EQ(p.FlagBits() & iplug::IParam::kFlagCannotAutomate, 0);
  const char* texts[] = {"50%", "75%", "100%", "125%", "150%", "175%",
                         "200%", "225%", "250%", "275%", "300%"};
  ASSERT_EQ(p.ValueTextCount(), 11);
  char shown[32];
  for (int v = 0; v < 11; ++v) {
    p.DisplayText(v, shown, sizeof shown);
    EXPECT_STREQ(shown, texts[v]);
  }
}

// A new instance works at 44100 Hz, 512-sample blocks, 1x oversampling and zero latency before any
// host settings arrive. meter_period 4410 equals 44100 / 10. No host code is known until open.
TEST_F(InstanceFixture, ConstructionBuildsTheSignalPathAtTheFrameworkDefaults)
{
  EXPECT_EQ(plugin_->host_rate, 44100.0);
  EXPECT_EQ(plugin_->host_block, 512);
  ASSERT_TRUE(plugin_->engine);
  EXPECT_EQ(plugin_->engine->sample_rate, 44100.0);
  EXPECT_EQ(plugin_->oversampler.factor, 1);
  EXPECT_EQ(plugin_->latency, 0);
  EXPECT_EQ(plugin_->meter_period, 4410);
  EXPECT_EQ(plugin_->transfer_points, 122);
  EXPECT_EQ(plugin_->response_points, 122);
  ASSERT_TRUE(plugin_->hist_in && plugin_->hist_out);
  EXPECT_EQ(plugin_->CurrentHostCode(), -1);  // no host identified before open
  EXPECT_EQ(plugin_->presets.keys, kParamKeys);
  EXPECT_TRUE(plugin_->presets.use_own_lists);
}

} // namespace

namespace {

// A default.qzs in the VST2 folder is applied at construction and sets the parameter values. The
// gui_scale cache follows at once, while the Threshold cache and the engine keep their defaults
// until effOpen runs the opening pass.
TEST(DefaultPreset, SetsParametersAndGuiScaleCachesFollowAtOpen)
{
  kolvane_test::TempDataHome data_home("kolvane_default");
  const std::string vst2 = data_home.DataFolder() + "/VST2";
  ASSERT_TRUE(std::filesystem::create_directories(vst2));
  FILE* file = fopen((vst2 + "/default.qzs").c_str(), "wb");
  ASSERT_TRUE(file);
  fputs("<?xml version=\"1.0\" ?>\n"
        "<PresetXMLTree version=\"1\">\n"
        "    <PluginVendor>Vexmoor</PluginVendor>\n"
        "    <PluginName>Kolvane2</PluginName>\n"
        "    <PluginVersion>v2.0.16</PluginVersion>\n"
        "    <Preset name=\"Mine\">\n"
        "        <Parameter>\n"
        "            <Param name=\"GUI Scale\" val=\"1.500000\" />\n"
        "            <Param name=\"Threshold\" val=\"-20.000000\" />\n"
        "        </Parameter>\n"
        "    </Preset>\n"
        "</PresetXMLTree>\n",
        file);
  fclose(file);

  std::unique_ptr<Kolvane2> plugin(CreatePluginInstance(&SilentHost));
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->ParameterAt(kgui_scale)->CurrentValue(), 1.5);
  EXPECT_EQ(plugin->gui_scale, 1.5);  // the editor would open at 150 %
  EXPECT_EQ(plugin->ParameterAt(kThreshold_db)->CurrentValue(), -20.0);
  EXPECT_EQ(plugin->threshold_db, 0.0);  // caches wait for the host's opening pass
  plugin->Dispatch(vst2::effOpen, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(plugin->threshold_db, -20.0);
  EXPECT_EQ(plugin->engine->core.threshold_db, -20.0);

  // The instance is destroyed before its data folder is removed.
  plugin.reset();
  EXPECT_TRUE(data_home.Remove());
}

} // namespace
