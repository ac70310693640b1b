// The parameter XML document in a state buffer: its shape, the reader's
// checks and value rules, and hostile documents.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/xml_bounds.h"
#include "plugin/xml_parameters.h"
#include "tests/common/decimal_comma_locale.h"
#include "tests/plugin_state/small_stack.h"
#include "tests/plugin_state/state_test_plugin.h"

namespace {

// The chunk holds a little-endian length word followed by the text, with no terminating zero byte.
iplug::StateChunk ChunkWithText(const std::string& text) {
  iplug::StateChunk chunk;
  chunk.PutInt32LE(static_cast<int32_t>(text.size()));
  chunk.AppendBytes(text.data(), static_cast<int>(text.size()));
  return chunk;
}

// Reads the length word at position 0 and returns that many bytes after the 4-byte word. It does
// not check the length against the chunk size.
std::string TextOf(const iplug::StateChunk& chunk) {
  int32_t length = 0;
  chunk.GetInt32LE(&length, 0);
  return std::string(reinterpret_cast<const char*>(chunk.Bytes()) + 4, length);
}

// The version text here differs from the one the writer produces. The reader still accepts it,
// because only the element's presence is required (see the "no version" refusal).
const char kHead[] =
    "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
    "<PluginVendor>Vexmoor</PluginVendor>\n<PluginName>Kolvane2</PluginName>\n"
    "<PluginVersion>v9.9.9</PluginVersion>\n";

// A document of this plug-in whose "Parameter" element holds `params`.
std::string Document(const std::string& params,
                     const std::string& preset = "<Preset name=\"P\">") {
  return std::string(kHead) + preset + "<Parameter>" + params +
         "</Parameter></Preset></PresetXMLTree>";
}

// Replaces only the first match, and returns the text unchanged if there is no match. A refusal
// case whose pattern is missing would therefore stay a good document and fail its check.
std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Returns the number of bytes read, which is the text length plus 4 on success, or 0 when the
// document is refused.
int Read(TestPlugin& plugin, const std::string& text, bool restrict = false) {
  const iplug::StateChunk chunk = ChunkWithText(text);
  return IXMLParameters::ReadParamsXML(plugin, chunk, 0, restrict,
                                       TestPlugin::kKeys);
}

// TestPlugin has four parameters in this order: GUI Scale, OS Mode, Threshold, Ratio. Each level
// is indented by four spaces, and every value is written with six decimals.
TEST(ParamsDocument, HasTheDocumentedShape) {
  TestPlugin plugin;
  plugin.ParameterAt(TestPlugin::kMode)->SetCurrentValue(3);
  plugin.ParameterAt(TestPlugin::kThreshold)->SetCurrentValue(-20);
  iplug::StateChunk chunk;
  ASSERT_TRUE(IXMLParameters::WriteParamsXML(plugin, chunk));
  EXPECT_EQ(TextOf(chunk),
            "<?xml version=\"1.0\" ?>\n"
            "<PresetXMLTree version=\"1\">\n"
            "    <PluginVendor>Vexmoor</PluginVendor>\n"
            "    <PluginName>Kolvane2</PluginName>\n"
            "    <PluginVersion>v2.0.16</PluginVersion>\n"
            "    <Preset name=\"Init\">\n"
            "        <Parameter>\n"
            "            <Param name=\"GUI Scale\" val=\"1.000000\" />\n"
            "            <Param name=\"OS Mode\" val=\"3.000000\" />\n"
            "            <Param name=\"Threshold\" val=\"-20.000000\" />\n"
            "            <Param name=\"Ratio\" val=\"2.000000\" />\n"
            "        </Parameter>\n"
            "    </Preset>\n"
            "</PresetXMLTree>\n");
  // The chunk ends right after the text, with no trailing zero byte or padding.
  EXPECT_EQ(chunk.ByteCount(), 4 + static_cast<int>(TextOf(chunk).size()));
}

// The values come from the array, not from the parameters. With the last argument null, the preset
// name is written empty.
TEST(ParamsDocument, ValueArraysKeepSixDecimals) {
  TestPlugin plugin;
  const double values[] = {0.0005, 1e-7, 12.575, -1.0 / 3.0};
  iplug::StateChunk chunk;
  ASSERT_TRUE(IXMLParameters::WriteValuesXML(plugin, values, chunk, nullptr));
  const std::string text = TextOf(chunk);
  EXPECT_NE(text.find("<Preset name=\"\">"), std::string::npos);
  EXPECT_NE(text.find("val=\"0.000500\""), std::string::npos);
  // 1e-7 rounds to zero at six decimals.
  EXPECT_NE(text.find("val=\"0.000000\""), std::string::npos);
  EXPECT_NE(text.find("val=\"-0.333333\""), std::string::npos);
}

// SetValues takes the four values in parameter order.
TEST(ParamsDocument, RoundTripRestoresEveryValueAndTheSlotName) {
  TestPlugin writer;
  writer.SetValues({2.5, 2, -17.7, 4.2});
  writer.RenamePresetSlot(0, "Mine");
  iplug::StateChunk chunk;
  ASSERT_TRUE(IXMLParameters::WriteParamsXML(writer, chunk));

  TestPlugin reader;
  // On success the read consumes the whole chunk, so the count equals ByteCount.
  EXPECT_EQ(IXMLParameters::ReadParamsXML(reader, chunk, 0, false, TestPlugin::kKeys),
            chunk.ByteCount());
  EXPECT_EQ(reader.Values(), writer.Values());
  EXPECT_STREQ(reader.PresetSlotName(0), "Mine");
  ASSERT_EQ(reader.announced.size(), 4u);
  // Every restored parameter is announced once, with the preset as its source.
  for (const auto& a : reader.announced) EXPECT_EQ(a.source, iplug::kSourcePreset);

  // Restricted to the key table, "GUI Scale" keeps its value.
  TestPlugin restricted;
  // GUI Scale is not in the key table, so a restricted read leaves the value set here.
  restricted.ParameterAt(TestPlugin::kScale)->SetCurrentValue(0.75);
  IXMLParameters::ReadParamsXML(restricted, chunk, 0, true, TestPlugin::kKeys);
  EXPECT_EQ(restricted.Values(), (std::vector<double>{0.75, 2, -17.7, 4.2}));
}

struct ValueCase {
  const char* param;
  // The empty-string case gives a Param element with no val attribute at all.
  const char* val_attribute;  // the whole attribute text, or "" for none
  int index;
  double expected;
};

// OS Mode is stepped, with halves rounded away from zero: 2.6 gives 3 and 0.5 gives 1. Threshold
// is clamped at -60 but not stepped. Ratio is clamped to the range 0.1 to 50, and a missing,
// unreadable or NaN value counts as 0 and becomes 0.1. Leading spaces and trailing text around a
// number are ignored, so " 12.575000xyz" gives 12.575.
TEST(ParamsDocument, ValuesAreSteppedClampedAndSanitised) {
  const ValueCase cases[] = {
      {"OS Mode", "val=\"2.6\"", TestPlugin::kMode, 3},       // stepped
      {"OS Mode", "val=\"0.5\"", TestPlugin::kMode, 1},       // half away from 0
      {"Threshold", "val=\"-200\"", TestPlugin::kThreshold, -60},
      {"Threshold", "val=\"-12.34\"", TestPlugin::kThreshold, -12.34},  // not stepped
      {"Ratio", "", TestPlugin::kRatio, 0.1},                 // missing: 0, clamped
      {"Ratio", "val=\"abc\"", TestPlugin::kRatio, 0.1},
      {"Ratio", "val=\"nan\"", TestPlugin::kRatio, 0.1},      // NaN counts as missing
      {"Ratio", "val=\"1e308\"", TestPlugin::kRatio, 50},
      {"Ratio", "val=\"1e999\"", TestPlugin::kRatio, 50},     // infinity clamps
      {"Ratio", "val=\"-inf\"", TestPlugin::kRatio, 0.1},
      {"OS Mode", "val=\"1e308\"", TestPlugin::kMode, 3},
      {"Ratio", "val=\" 12.575000xyz\"", TestPlugin::kRatio, 12.575},
  };
  for (const ValueCase& c : cases) {
    TestPlugin plugin;
    const std::string doc = Document(std::string("<Param name=\"") + c.param +
                                     "\" " + c.val_attribute + "/>");
    // Bad values do not refuse the whole document. The read still succeeds.
    EXPECT_GT(Read(plugin, doc), 0) << c.param << " " << c.val_attribute;
    EXPECT_EQ(plugin.ParameterAt(c.index)->CurrentValue(), c.expected)
        << c.param << " " << c.val_attribute;
  }
}

// Names are matched case-sensitively. Comments, text, and Params with a missing or empty name are
// skipped. When a name repeats, the last value is kept, so Threshold ends at -9 and the others
// keep their defaults.
TEST(ParamsDocument, SkipsUnknownNamesAndLetTheLaterValueWin) {
  TestPlugin plugin;
  const std::string doc = Document(
      "<Param name=\"threshold\" val=\"-5\"/>"  // case matters
      "<!-- note -->text"
      "<Param val=\"-6\"/><Param name=\"\" val=\"-7\"/>"
      "<Param name=\"Threshold\" val=\"-8\"/>"
      "<Param name=\"Threshold\" val=\"-9\"/>");
  EXPECT_GT(Read(plugin, doc), 0);
  EXPECT_EQ(plugin.Values(), (std::vector<double>{1.0, 0, -9, 2.0}));
}

struct RejectCase {
  const char* why;
  std::string doc;
};

// Each refused document must leave everything unchanged: the values, the announcements and the
// slot name.
TEST(ParamsDocument, RefusedDocumentsChangeNothing) {
  const std::string good = Document("<Param name=\"Threshold\" val=\"-30\"/>"
                                    "<Param name=\"Ratio\" val=\"8\"/>");
  // The vendor and product names must match, and the version element must exist. Preset must have
  // name as its first attribute. Parameter must not be empty, must not start with text, and any
  // later element inside it must be Param.
  const RejectCase cases[] = {
      {"other vendor", Replace(good, ">Vexmoor<", ">Other<")},
      {"vendor without text", Replace(good, "<PluginVendor>Vexmoor</PluginVendor>", "<PluginVendor/>")},
      {"no vendor", Replace(good, "<PluginVendor>Vexmoor</PluginVendor>", "")},
      {"other plug-in", Replace(good, ">Kolvane2<", ">Kolvane3<")},
      {"no version", Replace(good, "<PluginVersion>v9.9.9</PluginVersion>", "")},
      {"version as comment", Replace(good, "<PluginVersion>v9.9.9</PluginVersion>", "<!--PluginVersion-->")},
      {"no Preset", Replace(Replace(good, "<Preset name=\"P\">", ""), "</Preset>", "")},
      {"Preset without attributes", Replace(good, "<Preset name=\"P\">", "<Preset>")},
      {"first attribute not name", Replace(good, "<Preset name=\"P\">", "<Preset id=\"1\" name=\"P\">")},
      {"empty Parameter", Document("")},
      {"Parameter starting with text", Document("x<Param name=\"Ratio\" val=\"8\"/>")},
      {"third child not Param", Document("<Param name=\"Threshold\" val=\"-30\"/>"
                                         "<Param name=\"Ratio\" val=\"8\"/><Other/>")},
      {"other root", Replace(Replace(good, "<PresetXMLTree version=\"1\">", "<Tree>"), "</PresetXMLTree>", "</Tree>")},
      {"not well-formed", Replace(good, "</Preset>", "")},
      {"empty", ""},
  };
  for (const RejectCase& c : cases) {
    TestPlugin plugin;
    const std::vector<double> before = plugin.Values();
    EXPECT_EQ(Read(plugin, c.doc), 0) << c.why;
    EXPECT_EQ(plugin.Values(), before) << c.why;
    EXPECT_TRUE(plugin.announced.empty()) << c.why;
    EXPECT_STREQ(plugin.PresetSlotName(0), "Init") << c.why;
  }
  TestPlugin plugin;
  // This confirms that `good` itself is accepted, so each refusal above comes from its own single
  // change.
  EXPECT_EQ(Read(plugin, good), static_cast<int>(good.size()) + 4);
}

// A length of zero, a negative length, or one past the data is refused. So is a start position of
// -1, or 3, which points inside the length word. A null key table is used here.
TEST(ParamsDocument, LengthWordIsCheckedAgainstTheData) {
  const std::string doc = Document("<Param name=\"Ratio\" val=\"8\"/>");
  struct LengthCase {
    int32_t length;
    int pos;
  } cases[] = {{0, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0},
               {static_cast<int32_t>(doc.size()) + 1, 0},
               {static_cast<int32_t>(doc.size()), -1},
               {static_cast<int32_t>(doc.size()), 3}};
  for (const LengthCase& c : cases) {
    iplug::StateChunk chunk;
    chunk.PutInt32LE(c.length);
    chunk.AppendBytes(doc.data(), static_cast<int>(doc.size()));
    TestPlugin plugin;
    EXPECT_EQ(IXMLParameters::ReadParamsXML(plugin, chunk, c.pos, false, nullptr), 0)
        << c.length << " at " << c.pos;
    // Ratio keeps its default of 2.0 in every refused case.
    EXPECT_EQ(plugin.Values()[TestPlugin::kRatio], 2.0);
  }
  // Bytes after the first zero byte inside the L bytes are ignored.
  iplug::StateChunk chunk = ChunkWithText(doc + std::string("\0<garbage", 9));
  TestPlugin plugin;
  EXPECT_EQ(IXMLParameters::ReadParamsXML(plugin, chunk, 0, false, nullptr),
            chunk.ByteCount());
  EXPECT_EQ(plugin.Values()[TestPlugin::kRatio], 8.0);
}

TEST(ParamsDocument, HostileNestingIsRefusedOnASmallStack) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<Param>";
  for (int i = 0; i < 5000; ++i) deep += "</Param>";
  const std::string doc = Document(deep);
  TestPlugin plugin;
  int result = -1;
  // The read must finish on a 512 KiB stack, and 5000 nested levels must be refused rather than
  // parsed.
  ASSERT_TRUE(RunOnSmallStack(512 * 1024, [&] { result = Read(plugin, doc); }));
  EXPECT_EQ(result, 0);
  // The padding alone is kMaxDocumentBytes, so the wrapped document is over the size limit and is
  // refused.
  const std::string big = Document(std::string(kMaxDocumentBytes, ' '));
  EXPECT_EQ(Read(plugin, big), 0);
}

using kolvane_test::DecimalCommaLocale;

// Under the fixture's locale, writing still uses a decimal point and reading still parses one.
TEST_F(DecimalCommaLocale, DocumentsKeepTheDecimalPoint) {
  TestPlugin plugin;
  plugin.ParameterAt(TestPlugin::kScale)->SetCurrentValue(0.5);
  iplug::StateChunk chunk;
  ASSERT_TRUE(IXMLParameters::WriteParamsXML(plugin, chunk));
  EXPECT_NE(TextOf(chunk).find("val=\"0.500000\""), std::string::npos);

  EXPECT_GT(Read(plugin, Document("<Param name=\"Ratio\" val=\"12.575000\"/>")), 0);
  EXPECT_EQ(plugin.ParameterAt(TestPlugin::kRatio)->CurrentValue(), 12.575);
}

}  // namespace
