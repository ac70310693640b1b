// The instance as a host sees it: the real .so, loaded and driven through the
// stand-in host.

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/common/so_fixture.h"

namespace {

using khost::PluginHost;

// Flags are compared only on the listed bits, so any extra flag the record sets does not fail the
// test.
TEST(InstanceThroughHost, EffectRecordAnnouncesItself)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  // Four inputs against two outputs: the pin labels below show inputs 0–1 as the main pair and 2–3
  // as the side-chain.
  const vst2::AEffect* e = host->Effect();
  EXPECT_EQ(e->magic, vst2::kEffectMagic);
  EXPECT_EQ(e->numParams, 32);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_EQ(e->numInputs, 4);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->uniqueID, vst2::FourCC('Q', 'Z', '6', '1'));
  // The record's version and the effGetVendorVersion answer must match.
  EXPECT_EQ(e->version, 0x00020010);
  EXPECT_EQ(e->initialDelay, 0);
  const int32_t expected_flags = vst2::effFlagsHasEditor | vst2::effFlagsCanReplacing |
                                 vst2::effFlagsProgramChunks | vst2::effFlagsCanDoubleReplacing;
  EXPECT_EQ(e->flags & expected_flags, expected_flags);
  EXPECT_NE(e->processReplacing, nullptr);
  EXPECT_NE(e->processDoubleReplacing, nullptr);
  EXPECT_EQ(host->EffectName(), "Kolvane2");
  EXPECT_EQ(host->VendorString(), "Vexmoor");
  EXPECT_EQ(host->ProductString(), "Kolvane2");
  EXPECT_EQ(host->Dispatch(vst2::effGetVendorVersion), 0x00020010);
  EXPECT_EQ(host->PinLabel(true, 0), "Input 1");
  EXPECT_EQ(host->PinLabel(true, 2), "Side-Chain 1");
  EXPECT_EQ(host->PinLabel(false, 1), "Output 2");
}

// Loading alone must create both the data folder and its VST2 subfolder, each with owner-only
// permissions.
TEST(InstanceThroughHost, MakesAPrivateDataFolder)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  struct stat info {};
  ASSERT_EQ(stat((data.DataFolder() + "/VST2").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(data.DataFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Only a counting HasUI=0, as the last counting line, clears the editor flag. The line "HasUI = 0"
// has a space before '=' and does not count, and -3 is non-zero, so both keep the editor.
TEST(InstanceThroughHost, HasUiZeroInSettingsFileRemovesTheEditor)
{
  const struct {
    const char* ini;  // null: no file
    bool has_editor;
  } cases[] = {
    {nullptr, true},
    {"[GUI]\nHasUI=0\n", false},
    {"HasUI=1\n", true},
    {"HasUI=-3\n", true},
    {"HasUI=0\nHasUI=99999999999\n", false},  // out of range does not count
    {"HasUI = 0\n", true},
  };
  // Each case gets its own data home and a fresh load, because the editor flag is read when the
  // instance is built.
  for (const auto& c : cases) {
    TempDataHome data;
    if (c.ini) {
      // The folder has to exist before the file can be written into it; whether mkdir fails
      // because the folder already exists is not checked.
      mkdir(data.DataFolder().c_str(), 0700);
      std::ofstream(data.DataFolder() + "/plugin.ini") << c.ini;
    }
    auto host = LoadPlugin();
    ASSERT_TRUE(host);
    EXPECT_EQ((host->Effect()->flags & vst2::effFlagsHasEditor) != 0, c.has_editor)
        << (c.ini ? c.ini : "(no file)");
  }
}

struct ParamRow {
  int index;
  const char* name;
  const char* label;
  const char* default_display;
  bool automatable;
};

// Every host parameter as the host lists it on a fresh instance.
const ParamRow kParamRows[] = {
  {0, "GUI Scale", "", "1.00", false},
  {1, "Toggle Tooltips", "", "On", false},
  {2, "OS Mode", "", "1x", true},
  {3, "Monitor", "", "Out", true},
  {4, "Channel Selector Input", "", "Stereo", true},
  {5, "Enable MBFilter Input", "", "off", true},
  {6, "LowCut MBFilter Input", "Hz", "300", true},
  {7, "HiCut MBFilter Input", "Hz", "3400", true},
  {8, "Slope MBFilter Input", "", "24dB", true},
  {9, "Detector Selector", "", "Main", true},
  {10, "Channel Selector Detector", "", "Stereo", true},
  {11, "Enable Filter Detector", "", "off", true},
  {12, "LowCut Filter Input", "Hz", "300", true},
  {13, "HiCut Filter Input", "Hz", "3400", true},
  {14, "Slope Filter Detector", "", "24dB", true},
  {15, "Comp Type", "", "Clean", true},
  {16, "Detection Mode", "", "Peak", true},
  {17, "RMS Window", "ms", "0.0", true},
  {18, "Threshold", "dB", "0.0", true},
  {19, "GainStage Mode", "", "Modern", true},
  {20, "Ratio", "", "2.0", true},
  {21, "Knee", "dB", "0.0", true},
  {22, "Attack", "ms", "10.000", true},
  {23, "Release", "ms", "50.000", true},
  {24, "AutoRelease", "", "off", true},
  {25, "MakeUpGain", "dB", "0.0", true},
  {26, "AutoMakeUpGain", "", "off", true},
  {27, "DryWet", "%", "100", true},
  {28, "LookAhead", "ms", "0.000", false},
  {29, "MaxGr", "db", "-96.0", true},
  {30, "Hold", "ms", "0.000", true},
  {31, "Online Update Check", "", "On", false},
};

// Compares every host parameter's name, label, default display text and automatability against
// kParamRows; the rows with automatable false are indices 0, 1, 28 and 31.
TEST(InstanceThroughHost, ListsEveryParameterWithItsDefaults)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  host->Start(44100.0, 512, 4, 2);
  ASSERT_EQ(host->NumParams(), 32);
  for (const ParamRow& row : kParamRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(host->ParamName(row.index), row.name);
    EXPECT_EQ(host->ParamLabel(row.index), row.label);
    EXPECT_EQ(host->ParamDisplay(row.index), row.default_display);
    EXPECT_EQ(host->CanBeAutomated(row.index), row.automatable);
  }
}

// Each row checks one way in, through the host's text entry, and one way back, from the normalised
// value to the display.
struct ShapeRow {
  int index;
  const char* text;    // display value handed to the host's text entry
  double normalized;   // where the shape puts it
  const char* shown;   // what the host shows afterwards
};

// Value -> unit (the host's text entry) and unit -> value (the display) for
// both shapes; x = ((v - min) / (max - min))^(1/e).
const ShapeRow kShapeRows[] = {
  {0, "1.75", 0.5, "1.75"},                       // linear 0.5 .. 3
  {6, "1379", 0.5, "1379"},                       // power 4: 1 + 22048 * 0.5^4
  {7, "22049", 1.0, "22049"},
  {17, "750", 0.5, "750.0"},                      // power 2: 3000 * 0.25
  {18, "-24", 0.5, "-24.0"},                      // linear -60 .. 12
  {20, "12.575", 0.5, "12.6"},                    // power 2, not snapped to the step
  {22, "62.5", 0.25, "62.500"},                   // power 2: 1000 * 0.0625
  {25, "12", 0.75, "12.0"},
  {27, "50", 0.5, "50"},
  {29, "-48", 0.5, "-48.0"},
  {30, "2000", 1.0, "2000.000"},
  {2, "4x", 2.0 / 3.0, "4x"},                     // choices spread over 0 .. 1
  {3, "Det + Flt", 0.8, "Det + Flt"},
  {16, "BS.1770", 1.0, "BS.1770"},
};

// Worked examples of x = ((v − min) / (max − min))^(1/e). Row 6: (1379 − 1) / 22048 = 0.0625, and
// 0.0625^(1/4) = 0.5. Row 20: (12.575 − 0.1) / 49.9 = 0.25, whose square root is 0.5; the display
// rounds to one decimal, giving "12.6". For choice rows the normalised value is index / (count −
// 1), so "4x" is 2/3.
TEST(InstanceThroughHost, ShapesRoundTripBetweenValueAndUnit)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  host->Start(44100.0, 512, 4, 2);
  for (const ShapeRow& row : kShapeRows) {
    SCOPED_TRACE(std::string(host->ParamName(row.index)) + " = " + row.text);
    ASSERT_TRUE(host->SetParamText(row.index, row.text));
    EXPECT_NEAR(host->ParamNormalized(row.index), row.normalized, 1e-6);
    EXPECT_EQ(host->ParamDisplay(row.index), row.shown);
    // And back: the host's normalised value gives the same display.
    host->SetParamNormalized(row.index, static_cast<float>(row.normalized));
    EXPECT_EQ(host->ParamDisplay(row.index), row.shown);
  }
}

TEST(InstanceThroughHost, BadHostValuesAreRefusedOrClamped)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  host->Start(44100.0, 512, 4, 2);
  // The NaN is ignored and leaves -24.0 from the 0.5 set before it. Values of 7 and -3 are clamped
  // to the 12 and -60 ends of the range. Indices outside 0–31 are ignored, and the name at index
  // 32 is empty.
  host->SetParamNormalized(18, 0.5f);
  host->SetParamNormalized(18, std::nanf(""));
  EXPECT_EQ(host->ParamDisplay(18), "-24.0");
  host->SetParamNormalized(18, 7.0f);
  EXPECT_EQ(host->ParamDisplay(18), "12.0");
  host->SetParamNormalized(18, -3.0f);
  EXPECT_EQ(host->ParamDisplay(18), "-60.0");
  host->SetParamNormalized(999, 0.5f);
  host->SetParamNormalized(-1, 0.5f);
  EXPECT_EQ(host->ParamName(32), "");
  // Unusable stream settings leave a working instance.
  host->SetParamText(18, "12");
  host->SetSampleRate(std::nan(""));
  host->SetSampleRate(-48000.0);
  host->SetBlockSize(0);
  khost::Channels in(2, std::vector<double>(2048, 0.25)), side, out;
  khost::ProcessOptions options;
  options.block = 512;
  khost::ProcessAudio(*host, in, side, out, options);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].back(), 0.25, 1e-9);
}

} // namespace
