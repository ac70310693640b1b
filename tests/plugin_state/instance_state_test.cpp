// The real instance's state: the document of the 32 defaults, byte for
// byte, the chunk sizes that follow from it, and round trips through both
// host chunk forms.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugin/kolvane2.h"
#include "plugin/param_ids.h"
#include "plugin/state_container.h"
#include "plugin/xml_parameters.h"
#include "tests/common/temp_dir.h"

namespace {

// The 32 defaults in parameter order, with the same layout as the writer's output. sizeof includes
// the terminating zero, which the size test subtracts.
const char kDefaultsDocument[] =
    "<?xml version=\"1.0\" ?>\n"
    "<PresetXMLTree version=\"1\">\n"
    "    <PluginVendor>Vexmoor</PluginVendor>\n"
    "    <PluginName>Kolvane2</PluginName>\n"
    "    <PluginVersion>v2.0.16</PluginVersion>\n"
    "    <Preset name=\"Init\">\n"
    "        <Parameter>\n"
    "            <Param name=\"GUI Scale\" val=\"1.000000\" />\n"
    "            <Param name=\"Toggle Tooltips\" val=\"1.000000\" />\n"
    "            <Param name=\"OS Mode\" val=\"0.000000\" />\n"
    "            <Param name=\"Monitor\" val=\"5.000000\" />\n"
    "            <Param name=\"Channel Selector Input\" val=\"0.000000\" />\n"
    "            <Param name=\"Enable MBFilter Input\" val=\"0.000000\" />\n"
    "            <Param name=\"LowCut MBFilter Input\" val=\"300.000000\" />\n"
    "            <Param name=\"HiCut MBFilter Input\" val=\"3400.000000\" />\n"
    "            <Param name=\"Slope MBFilter Input\" val=\"0.000000\" />\n"
    "            <Param name=\"Detector Selector\" val=\"0.000000\" />\n"
    "            <Param name=\"Channel Selector Detector\" val=\"0.000000\" />\n"
    "            <Param name=\"Enable Filter Detector\" val=\"0.000000\" />\n"
    "            <Param name=\"LowCut Filter Input\" val=\"300.000000\" />\n"
    "            <Param name=\"HiCut Filter Input\" val=\"3400.000000\" />\n"
    "            <Param name=\"Slope Filter Detector\" val=\"0.000000\" />\n"
    "            <Param name=\"Comp Type\" val=\"1.000000\" />\n"
    "            <Param name=\"Detection Mode\" val=\"0.000000\" />\n"
    "            <Param name=\"RMS Window\" val=\"0.000000\" />\n"
    "            <Param name=\"Threshold\" val=\"0.000000\" />\n"
    "            <Param name=\"GainStage Mode\" val=\"0.000000\" />\n"
    "            <Param name=\"Ratio\" val=\"2.000000\" />\n"
    "            <Param name=\"Knee\" val=\"0.000000\" />\n"
    "            <Param name=\"Attack\" val=\"10.000000\" />\n"
    "            <Param name=\"Release\" val=\"50.000000\" />\n"
    "            <Param name=\"AutoRelease\" val=\"0.000000\" />\n"
    "            <Param name=\"MakeUpGain\" val=\"0.000000\" />\n"
    "            <Param name=\"AutoMakeUpGain\" val=\"0.000000\" />\n"
    "            <Param name=\"DryWet\" val=\"100.000000\" />\n"
    "            <Param name=\"LookAhead\" val=\"0.000000\" />\n"
    "            <Param name=\"MaxGr\" val=\"-96.000000\" />\n"
    "            <Param name=\"Hold\" val=\"0.000000\" />\n"
    "            <Param name=\"Online Update Check\" val=\"1.000000\" />\n"
    "        </Parameter>\n"
    "    </Preset>\n"
    "</PresetXMLTree>\n";

class InstanceState : public ::testing::Test {
 protected:
  // The slot is named "Init" because both the defaults document and the bank size expect that
  // name.
  static std::unique_ptr<Kolvane2> NewInstance() {
    auto plugin = std::make_unique<Kolvane2>(nullptr);
    plugin->RenamePresetSlot(0, "Init");
    return plugin;
  }
  static std::vector<double> Values(const Kolvane2& p) {
    std::vector<double> v;
    for (int i = 0; i < p.ParameterCount(); ++i) v.push_back(p.ParameterAt(i)->CurrentValue());
    return v;
  }
  // A value for every parameter that differs from its default.
  static void SetOtherValues(Kolvane2& p) {
    for (int i = 0; i < p.ParameterCount(); ++i) {
      iplug::IParam& param = *p.ParameterAt(i);
      param.SetCurrentValue(param.DefaultValue() == param.Maximum()
                                ? param.Minimum()
                                : param.Maximum());
    }
    p.ParameterAt(kThreshold_db)->SetCurrentValue(-17.7);
    p.ParameterAt(kAttack_ms)->SetCurrentValue(0.123);
  }

  // An empty data folder: no default preset of the user's is loaded.
  kolvane_test::TempDataHome data_home_{"kolvane_state"};
};

TEST_F(InstanceState, DefaultsDocumentIsExact) {
  auto plugin = NewInstance();
  ASSERT_EQ(plugin->ParameterCount(), kNumParams);
  iplug::StateChunk chunk;
  ASSERT_TRUE(IXMLParameters::WriteParamsXML(*plugin, chunk));
  int32_t length = 0;
  chunk.GetInt32LE(&length, 0);
  // The document must match byte for byte, including the spacing and the final newline.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.Bytes()) + 4, length),
            kDefaultsDocument);
}

TEST_F(InstanceState, ChunkSizesFollowFromTheDocument) {
  auto plugin = NewInstance();
  // The length excludes the terminating zero of the array.
  const int length = static_cast<int>(sizeof kDefaultsDocument - 1);
  // Odd lengths are padded to an even size. For example, a length of 1501 gives 32 + 1501 + 1 =
  // 1534.
  const int block = 32 + length + length % 2;
  iplug::StateChunk program, bank;
  ASSERT_TRUE(plugin->SerializeHostChunk(program, false));
  ASSERT_TRUE(plugin->SerializeHostChunk(bank, true));
  EXPECT_EQ(program.ByteCount(), 8 + block);
  // The bank form adds more bytes than the program form, including the one slot named "Init".
  EXPECT_EQ(bank.ByteCount(), 8 + 4 + 4 + 1 + block);  // one slot, "Init"
}

TEST_F(InstanceState, BothChunkFormsRestoreAll32Values) {
  auto writer = NewInstance();
  SetOtherValues(*writer);
  for (bool bank : {false, true}) {
    iplug::StateChunk chunk;
    ASSERT_TRUE(writer->SerializeHostChunk(chunk, bank));
    auto reader = NewInstance();
    // The reader must start with different values, so the equality check below is not trivially
    // true.
    ASSERT_NE(Values(*reader), Values(*writer));
    ASSERT_TRUE(reader->RestoreHostChunk(chunk.Bytes(), chunk.ByteCount(), bank));
    EXPECT_EQ(Values(*reader), Values(*writer)) << (bank ? "bank" : "program");
  }
}

// A restricted read keeps the reader's own GUI Scale, Toggle Tooltips and Online Update Check
// values, and takes every other value from the writer.
TEST_F(InstanceState, RestrictedRestoreKeepsTheThreeGuiParameters) {
  auto writer = NewInstance();
  SetOtherValues(*writer);
  iplug::StateChunk block;
  ASSERT_TRUE(WriteStateContainer(*writer, block));
  auto reader = NewInstance();
  const std::vector<double> before = Values(*reader);
  reader->presets.restrict_to_keys = true;
  // ReadState must consume the whole state container written above.
  EXPECT_EQ(reader->ReadState(block, 0), block.ByteCount());
  const std::vector<double> after = Values(*reader);
  for (int i = 0; i < kNumParams; ++i) {
    const bool kept = i == kgui_scale || i == ktooltips || i == kupdate_check;
    EXPECT_EQ(after[i], kept ? before[i] : Values(*writer)[i]) << i;
  }
}

}  // namespace
