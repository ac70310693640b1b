// The factory presets as records: names, the values their documents carry,
// the "Init" record in the host's slot, and the rules of named values.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/factory_presets.h"
#include "tests/plugin_handler/handler_test_plugin.h"

namespace kolvane_test {
namespace {

using Values = std::map<std::string, double>;

// Every host parameter's default, by display name.
const Values kDefaults = {
    {"GUI Scale", 1.0}, {"Toggle Tooltips", 1}, {"OS Mode", 0}, {"Monitor", 5},
    {"Channel Selector Input", 0}, {"Enable MBFilter Input", 0},
    {"LowCut MBFilter Input", 300}, {"HiCut MBFilter Input", 3400},
    {"Slope MBFilter Input", 0}, {"Detector Selector", 0}, {"Channel Selector Detector", 0},
    {"Enable Filter Detector", 0}, {"LowCut Filter Input", 300}, {"HiCut Filter Input", 3400},
    {"Slope Filter Detector", 0}, {"Comp Type", 1}, {"Detection Mode", 0}, {"RMS Window", 0},
    {"Threshold", 0}, {"GainStage Mode", 0}, {"Ratio", 2}, {"Knee", 0}, {"Attack", 10},
    {"Release", 50}, {"AutoRelease", 0}, {"MakeUpGain", 0}, {"AutoMakeUpGain", 0},
    {"DryWet", 100}, {"LookAhead", 0}, {"MaxGr", -96}, {"Hold", 0}, {"Online Update Check", 1},
};

struct FactoryRow {
  const char* name;
  // Comp Type, Detection Mode, RMS Window, Threshold, GainStage Mode, Ratio, Knee, Attack,
  // Release, AutoRelease, MakeUpGain, AutoMakeUpGain, DryWet
  double compressor[13];
  Values routing;  // parameters 2 to 14 away from their defaults
};

const Values kOversampled = {{"OS Mode", 1}};
const Values kFullBand = {{"LowCut MBFilter Input", 1}, {"HiCut MBFilter Input", 22049},
                          {"LowCut Filter Input", 1}, {"HiCut Filter Input", 22049}};

const FactoryRow kRows[] = {
    {"Drums: Bus Parallel", {0, 0, 0, -20, 0, 4, 3, 30, 100, 0, 0, 0, 75}, {}},
    {"Drums: Kick Round Ambience", {1, 0, 0, -20, 0, 10, 1, 30, 200, 0, 1, 0, 100}, {}},
    {"Drums: HiHat Slight Control", {0, 0, 0, -15, 0, 4, 1, 1, 50, 0, 1, 0, 90}, {}},
    {"Drums: OH Focus Ride",
     {1, 0, 0, -15, 0, 4, 1, 1, 500, 0, 0, 0, 100},
     {{"Enable MBFilter Input", 1}, {"LowCut MBFilter Input", 1500},
      {"HiCut MBFilter Input", 10000}, {"Slope MBFilter Input", 1}}},
    {"Drums: Snare Room Slight Parallel", {0, 0, 0, -27, 0, 8, 0, 40, 200, 0, 2, 0, 80}, {}},
    {"Drums: Toms Round", {0, 0, 0, -10, 0, 3, 1, 0.1, 500, 0, 6, 0, 100}, {}},
    {"E-Bass: Hard Slight Parallel", {0, 0, 0, -20, 0, 4, 3, 3, 200, 0, 8, 0, 40}, {}},
    {"A-Guitar: Strum Round Slight Parallel", {1, 0, 0, -12, 0, 2.5, 1, 0.1, 150, 0, 6, 0, 80}, {}},
    {"E-Guitar: Solo Round Slight Parallel", {1, 0, 0, -10, 0, 2.5, 1, 0.3, 550, 0, 5, 0, 90}, {}},
    {"E-Guitar: Shred Slight Parallel",
     {0, 0, 2, -23, 0, 8, 0, 20, 60, 0, 6, 0, 80},
     {{"Enable MBFilter Input", 1}, {"LowCut MBFilter Input", 80}, {"HiCut MBFilter Input", 700}}},
    {"Vocals: Lead Male Modern Slight Parallel",
     {1, 0, 0, -16.6, 0, 2.8, 2, 10, 50, 0, 6, 0, 90},
     {{"Enable Filter Detector", 1}, {"LowCut Filter Input", 200}, {"HiCut Filter Input", 8000}}},
    {"Vocals: Lead Female Modern Soft",
     {1, 0, 0, -15.2, 0, 4, 2, 10, 50, 0, 3.5, 0, 100},
     {{"LowCut MBFilter Input", 200}, {"HiCut MBFilter Input", 5500},
      {"Enable Filter Detector", 1}, {"LowCut Filter Input", 200}, {"HiCut Filter Input", 5500}}},
    {"Piano: Modern Moderate Slight Parallel", {0, 0, 0, -17.7, 0, 3, 3, 1, 70, 0, 5, 0, 75.8}, {}},
    {"Strings: Smooth", {0, 0, 0, -16, 0, 4, 2, 0.1, 50, 1, 0, 0, 90}, {}},
    {"Bus: Vintage 1 2xOS", {1, 0, 0, -9, 1, 4, 3, 0.05, 25, 0, 4.1, 0, 100}, kOversampled},
    {"Master: Glue Vintage 2xOS", {1, 0, 0, -9, 1, 1.5, 3, 10, 100, 0, 1.4, 0, 90}, kOversampled},
    {"Master: Modern Parallel 2xOS", {1, 0, 0, -7.5, 0, 2, 1, 0.05, 100, 1, 2.5, 0, 70},
     kOversampled},
    {"Bus: Vintage Black 76", {0, 0, 0, -7.1, 1, 4, 0, 4, 50, 0, 0, 0, 100}, kFullBand},
    {"Bus: Vintage Blue 76", {0, 0, 0, -12.8, 1, 4, 3, 4, 20, 0, 1, 0, 100}, kFullBand},
};

Values ExpectedValues(const FactoryRow& row)
{
  static const char* const kCompressor[13] = {
      "Comp Type", "Detection Mode", "RMS Window", "Threshold", "GainStage Mode",
      "Ratio", "Knee", "Attack", "Release", "AutoRelease", "MakeUpGain", "AutoMakeUpGain",
      "DryWet"};
  Values values = kDefaults;
  for (int i = 0; i < 13; ++i) values[kCompressor[i]] = row.compressor[i];
  for (const auto& setting : row.routing) values[setting.first] = setting.second;
  return values;
}

// The XML text of a record's single state block.
std::string DocumentOf(const iplug::PresetSlot& record)
{
  const iplug::StateChunk& state = record.state;
  int32_t length = 0;
  if (state.ByteCount() < 32 || std::memcmp(state.Bytes(), "RIFF", 4) != 0 ||
      std::memcmp(state.Bytes() + 12, "QZCMQZCS", 8) != 0 || state.GetInt32LE(&length, 28) < 0)
    return std::string();
  EXPECT_EQ(state.ByteCount(), 32 + length + length % 2) << "one block, nothing else";
  return std::string(reinterpret_cast<const char*>(state.Bytes()) + 32, length);
}

struct Document {
  std::string preset_name;
  std::vector<std::string> names;  // in document order
  Values values;
};

Document Parse(const std::string& text)
{
  Document out;
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  TiXmlHandle root = TiXmlHandle(&doc).FirstChildElement("PresetXMLTree");
  TiXmlElement* preset = root.FirstChildElement("Preset").ToElement();
  if (!preset) return out;
  if (const char* name = preset->Attribute("name")) out.preset_name = name;
  for (TiXmlElement* p = TiXmlHandle(preset).FirstChildElement("Parameter").FirstChildElement("Param").ToElement();
       p; p = p->NextSiblingElement("Param")) {
    out.names.push_back(p->Attribute("name"));
    out.values[p->Attribute("name")] = std::strtod(p->Attribute("val"), nullptr);
  }
  return out;
}

class FactoryPresetTest : public PluginTest {};

TEST_F(FactoryPresetTest, TwentyRecordsWithTheirNames)
{
  const WDL_PtrList<iplug::PresetSlot>& factory = plugin->presets.factory;
  ASSERT_EQ(factory.GetSize(), kFactoryPresetCount);
  EXPECT_STREQ(factory.Get(0)->Name(), "Init");
  for (int i = 1; i < kFactoryPresetCount; ++i) {
    EXPECT_STREQ(factory.Get(i)->Name(), kRows[i - 1].name) << i;
    EXPECT_EQ(factory.Get(i)->initialized, 1);
  }
}

TEST_F(FactoryPresetTest, EveryRecordListsEveryParameterWithItsValue)
{
  const WDL_PtrList<iplug::PresetSlot>& factory = plugin->presets.factory;
  ASSERT_EQ(factory.GetSize(), kFactoryPresetCount);
  for (int i = 0; i < kFactoryPresetCount; ++i) {
    const Document doc = Parse(DocumentOf(*factory.Get(i)));
    EXPECT_EQ(doc.preset_name, factory.Get(i)->Name());
    ASSERT_EQ(doc.names.size(), 32u) << i;
    for (int index = 0; index < 32; ++index)
      EXPECT_EQ(doc.names[index], plugin->ParameterAt(index)->NameText());
    EXPECT_EQ(doc.values, i == 0 ? kDefaults : ExpectedValues(kRows[i - 1])) << factory.Get(i)->Name();
  }
}

// The demo's preset file stands for "Drums: Bus Parallel": loading it (unnamed
// key parameters go to their defaults) must give the factory record's values.
TEST(DemoPresetFile, MatchesTheFactoryRecordItStandsFor)
{
  std::ifstream file(KOLVANE_DEMO_PRESET);
  std::stringstream text;
  text << file.rdbuf();
  const Document doc = Parse(text.str());
  EXPECT_EQ(doc.preset_name, kRows[0].name);
  Values loaded = kDefaults;
  for (const auto& named : doc.values) loaded[named.first] = named.second;
  EXPECT_EQ(loaded, ExpectedValues(kRows[0]));
}

TEST_F(FactoryPresetTest, RecordElevenPrintsItsValuesWithSixDecimals)
{
  const std::string xml = DocumentOf(*plugin->presets.factory.Get(11));
  EXPECT_NE(xml.find("<Param name=\"Threshold\" val=\"-16.600000\" />"), std::string::npos);
  EXPECT_NE(xml.find("<Param name=\"LookAhead\" val=\"0.000000\" />"), std::string::npos);
  EXPECT_NE(xml.find("<Param name=\"MaxGr\" val=\"-96.000000\" />"), std::string::npos);
}

TEST_F(FactoryPresetTest, InitEqualsRecordZeroAndFillsTheHostSlot)
{
  const iplug::PresetSlot& init = plugin->presets.init;
  const iplug::PresetSlot& record0 = *plugin->presets.factory.Get(0);
  const iplug::PresetSlot& slot0 = *plugin->PresetSlotAt(0);
  EXPECT_STREQ(init.Name(), "Init");
  EXPECT_EQ(init.initialized, 1);
  ASSERT_GT(init.state.ByteCount(), 0);
  for (const iplug::PresetSlot* other : {&record0, &slot0}) {
    EXPECT_STREQ(other->Name(), "Init");
    EXPECT_EQ(other->initialized, 1);
    ASSERT_EQ(other->state.ByteCount(), init.state.ByteCount());
    EXPECT_EQ(std::memcmp(other->state.Bytes(), init.state.Bytes(), init.state.ByteCount()), 0);
  }
}

TEST_F(FactoryPresetTest, NamedValuesMarkerAndLaterPairRules)
{
  const NamedParam pairs[] = {
      {kThreshold_db, -10.0}, {kThreshold_db, -20.0},  // the later pair wins
      {kRatio, kNotNamedMarker},                       // reads as not named
      {kKnee_db, 6.0},
      {kNumParams, 5.0}, {-1, 5.0}, {kfixed_gui_scale, 5.0},  // no host parameter
  };
  iplug::PresetSlot record;
  plugin->FillPresetFromNamedParams(&record, "Rules", 7, pairs);
  EXPECT_EQ(record.initialized, 1);
  EXPECT_STREQ(record.Name(), "Rules");
  Values expected = kDefaults;
  expected["Threshold"] = -20.0;
  expected["Knee"] = 6.0;
  EXPECT_EQ(Parse(DocumentOf(record)).values, expected);

  plugin->FillPresetFromNamedParams(nullptr, "ignored", 0, nullptr);  // nothing happens
}

TEST_F(FactoryPresetTest, LongNamesKeepTheir255FirstCharacters)
{
  const std::string long_name(300, 'k');
  iplug::PresetSlot record;
  plugin->FillPresetFromNamedParams(&record, long_name.c_str(), 0, nullptr);
  EXPECT_EQ(std::string(record.Name()), long_name.substr(0, 255));
  EXPECT_EQ(Parse(DocumentOf(record)).preset_name, long_name.substr(0, 255));

  plugin->CopyPresetToSlot(&record, 0);
  EXPECT_EQ(std::string(plugin->PresetSlotAt(0)->Name()), long_name.substr(0, 255));
}

TEST_F(FactoryPresetTest, CopyIgnoresSlotsTheFrameworkDoesNotHave)
{
  const iplug::PresetSlot& slot0 = *plugin->PresetSlotAt(0);
  const int bytes = slot0.state.ByteCount();
  for (int slot : {-1, 1, 1000}) plugin->CopyPresetToSlot(plugin->presets.factory.Get(5), slot);
  plugin->CopyPresetToSlot(nullptr, 0);
  EXPECT_STREQ(slot0.Name(), "Init");
  EXPECT_EQ(slot0.state.ByteCount(), bytes);

  plugin->CopyPresetToSlot(plugin->presets.factory.Get(5), 0);
  EXPECT_STREQ(slot0.Name(), "Drums: Snare Room Slight Parallel");
}

TEST_F(FactoryPresetTest, FindsTheFirstUninitializedRecord)
{
  WDL_PtrList<iplug::PresetSlot> list;
  EXPECT_EQ(Kolvane2::FindUninitializedPreset(list), nullptr);
  iplug::PresetSlot used, empty1, empty2;
  used.initialized = 1;
  list.Add(&used);
  EXPECT_EQ(Kolvane2::FindUninitializedPreset(list), nullptr);
  list.Add(&empty1);
  list.Add(&empty2);
  EXPECT_EQ(Kolvane2::FindUninitializedPreset(list), &empty1);
  EXPECT_EQ(Kolvane2::FindUninitializedPreset(plugin->presets.factory), nullptr);
}

TEST_F(FactoryPresetTest, ApplyingRecord15WithKeyRestrictionOversamplesButKeepsTheGuiScale)
{
  plugin->SetHostCode(iplug::kHostLogic);
  plugin->Change(kgui_scale, 1.5);
  const int latency_before = plugin->latency;

  // What the preset menu does for a factory record.
  plugin->presets.restrict_to_keys = true;
  plugin->CopyPresetToSlot(plugin->presets.factory.Get(15), 0);
  ASSERT_TRUE(plugin->LoadPresetSlot(0));
  plugin->presets.restrict_to_keys = false;

  EXPECT_EQ(plugin->ParameterAt(kos_mode)->CurrentValue(), 1.0);
  EXPECT_EQ(plugin->os_mode, 1);
  EXPECT_EQ(plugin->oversampler.factor, 2);
  EXPECT_NE(plugin->latency, latency_before);
  EXPECT_EQ(plugin->CurrentLatency(), plugin->latency);  // Logic hears it at once
  EXPECT_EQ(plugin->ParameterAt(kgui_scale)->CurrentValue(), 1.5);
  EXPECT_EQ(plugin->gui_scale, 1.5);
  EXPECT_EQ(plugin->threshold_db, -9.0);
  EXPECT_EQ(plugin->gainstage_mode, 1);
}

} // namespace
} // namespace kolvane_test
