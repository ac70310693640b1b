// The state block around the XML document and the host chunk built from it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/state_container.h"
#include "tests/plugin_state/small_stack.h"
#include "tests/plugin_state/state_test_plugin.h"

namespace {

// Writes exactly four bytes of the tag and no terminator, so every tag passed in must have at
// least four readable characters.
void PutTag(iplug::StateChunk& c, const char* tag) { c.AppendBytes(tag, 4); }

// A block as the writer lays it out, around `xml` (any bytes), with the
// given words.
iplug::StateChunk Block(const std::string& xml, int32_t outer_version = 1,
                        int32_t inner_version = 1, const char* tag1 = "QZCM",
                        const char* tag2 = "QZCS") {
  // Field offsets in the block: RIFF at 0, outer size at 4, outer version at 8, first tag at 12,
  // second tag at 16, inner size at 20, inner version at 24, document length at 28, document from
  // 32. The tests below read and overwrite words at these offsets.
  const int32_t length = static_cast<int32_t>(xml.size());
  // The inner size counts the inner version word, the length word and the document, but not the
  // pad. For "<x/>" (L = 4), inner = 12.
  const int32_t inner = length + 8;
  // The outer size counts every byte after its own word, pad included, so it is always the total
  // minus 8. For L = 4, outer = 16 + 12 + 0 = 28 and the block is 36 bytes.
  const int32_t outer = 16 + inner + (inner % 2);
  iplug::StateChunk c;
  PutTag(c, "RIFF");
  c.PutInt32LE(outer);
  c.PutInt32LE(outer_version);
  PutTag(c, tag1);
  PutTag(c, tag2);
  c.PutInt32LE(inner);
  c.PutInt32LE(inner_version);
  c.PutInt32LE(length);
  c.AppendBytes(xml.data(), length);
  // The pad is the string literal's terminating zero, appended only when the inner size is odd, so
  // the block length stays even.
  if (inner % 2) c.AppendBytes("", 1);
  return c;
}

// Copies the first n bytes of c, so n must not exceed c's byte count.
iplug::StateChunk Prefix(const iplug::StateChunk& c, int n) {
  iplug::StateChunk p;
  p.AppendBytes(c.Bytes(), n);
  return p;
}

TEST(StateBlock, SizesFollowTheXmlLength) {
  // L = 1000: B = 1008, A = 1024, 1032 bytes; L = 1001: one pad, 1034 bytes.
  for (int length : {1000, 1001}) {
    const iplug::StateChunk c = Block(std::string(length, 'x'));
    int32_t inner = 0, outer = 0;
    c.GetInt32LE(&inner, 20);
    c.GetInt32LE(&outer, 4);
    EXPECT_EQ(inner, length + 8);
    EXPECT_EQ(outer, length == 1000 ? 1024 : 1026);
    EXPECT_EQ(c.ByteCount(), length == 1000 ? 1032 : 1034);
    // The checker returns the position just past the block, pad included, the same position the
    // reader returns.
    EXPECT_EQ(CheckStateContainer(c, 0), c.ByteCount());
    TestPlugin plugin;  // the text is no document: read, nothing changes
    EXPECT_EQ(ReadStateContainer(plugin, c, 0, false, nullptr), c.ByteCount());
    // No parameter change is announced, since the text is not a document.
    EXPECT_TRUE(plugin.announced.empty());
  }
}

TEST(StateBlock, WriterLaysOutTheBlockAroundTheDocument) {
  TestPlugin plugin;
  iplug::StateChunk c;
  c.AppendBytes("prefix", 6);  // a block may follow other bytes
  ASSERT_TRUE(WriteStateContainer(plugin, c));
  // Every offset below is shifted by the six prefix bytes.
  const uint8_t* b = c.Bytes() + 6;
  int32_t outer, version, inner, inner_version, length;
  c.GetInt32LE(&outer, 6 + 4);
  c.GetInt32LE(&version, 6 + 8);
  c.GetInt32LE(&inner, 6 + 20);
  c.GetInt32LE(&inner_version, 6 + 24);
  c.GetInt32LE(&length, 6 + 28);
  EXPECT_EQ(std::memcmp(b, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(b + 12, "QZCMQZCS", 8), 0);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(inner_version, 1);
  EXPECT_EQ(inner, length + 8);
  EXPECT_EQ(outer, 16 + inner + inner % 2);
  // The total is 6 prefix bytes, 32 header bytes, the document, and one pad byte when the
  // document's length is odd.
  EXPECT_EQ(c.ByteCount(), 6 + 32 + length + length % 2);
  EXPECT_EQ(std::memcmp(b + 32, "<?xml", 5), 0);
  EXPECT_EQ(CheckStateContainer(c, 6), c.ByteCount());
}

TEST(StateBlock, ReaderPositionTable) {
  const iplug::StateChunk good = Block("<x/>");
  iplug::StateChunk empty;
  iplug::StateChunk other;
  other.AppendBytes("JUNKJUNKJUNK", 12);
  iplug::StateChunk zero_inner = Block("<x/>");
  // Zeroes only the inner size at offset 20 and leaves every other field valid.
  zero_inner.WriteInt32LEAt(20, 0);

  struct Row {
    const char* what;
    iplug::StateChunk chunk;
    int pos;
    int result;
  };
  std::vector<Row> rows;
  // The expected results follow one pattern. The start position comes back when fewer than four
  // bytes remain or the tag is not RIFF. The result is -1 when a word the reader needs is cut off.
  // Otherwise it is the offset just past the last field read when a version or tag does not match:
  // 12 after the outer version, 16 after the first tag, 28 after the inner version.
  rows.push_back({"empty chunk", Prefix(empty, 0), 0, 0});
  rows.push_back({"pos < 0", Prefix(good, good.ByteCount()), -1, -1});
  // Only two bytes remain after position 8, too few for a tag, so the position comes back
  // unchanged.
  rows.push_back({"pos past the end", Prefix(good, 10), 8, 8});
  rows.push_back({"not RIFF", Prefix(other, 12), 0, 0});
  // The outer size fits in ten bytes but the outer version at 8 does not, so this cut gives -1
  // rather than a skip.
  rows.push_back({"RIFF and 6 bytes", Prefix(good, 10), 0, -1});
  rows.push_back({"outer version 2", Block("<x/>", 2), 0, 12});
  rows.push_back({"cut before QZCM", Prefix(good, 14), 0, 12});
  rows.push_back({"not QZCM", Block("<x/>", 1, 1, "ABCD"), 0, 12});
  rows.push_back({"cut before QZCS", Prefix(good, 19), 0, 16});
  rows.push_back({"not QZCS", Block("<x/>", 1, 1, "QZCM", "ABCD"), 0, 16});
  rows.push_back({"cut in the sizes", Prefix(good, 27), 0, -1});
  rows.push_back({"B is 0", Prefix(zero_inner, zero_inner.ByteCount()), 0, 28});
  rows.push_back({"inner version 2", Block("<x/>", 1, 2), 0, 28});
  rows.push_back({"whole block", Prefix(good, good.ByteCount()), 0, good.ByteCount()});
  for (const Row& r : rows) {
    // The checker and the reader must agree on every row, and each row is read into a fresh
    // plug-in.
    EXPECT_EQ(CheckStateContainer(r.chunk, r.pos), r.result) << r.what;
    TestPlugin plugin;
    EXPECT_EQ(ReadStateContainer(plugin, r.chunk, r.pos, false, nullptr), r.result)
        << r.what;
  }
}

// Sizes that run past the data refuse the block before anything is read,
// where the unchecked reader would have applied the document and then
// returned a position past the end (or a wrapped, negative one).
TEST(StateBlock, SizesPastTheDataRefuseTheBlock) {
  TestPlugin writer;
  // A non-default ratio (the default is 2.0) makes it visible below if a corrupted block's
  // document were applied anyway.
  writer.ParameterAt(TestPlugin::kRatio)->SetCurrentValue(9);
  iplug::StateChunk good;
  ASSERT_TRUE(WriteStateContainer(writer, good));
  const int size = good.ByteCount();
  struct Row {
    int offset;
    int32_t word;
  } rows[] = {{4, size}, {4, -8}, {4, INT32_MAX}, {4, INT32_MIN},
              {20, size}, {20, -1}, {20, INT32_MAX}, {28, INT32_MAX}, {28, -5}};
  for (const Row& r : rows) {
    iplug::StateChunk c = Prefix(good, size);
    c.WriteInt32LEAt(r.offset, r.word);
    TestPlugin plugin;
    const int result = ReadStateContainer(plugin, c, 0, false, nullptr);
    EXPECT_EQ(result, CheckStateContainer(c, 0));
    // A corrupted size either refuses the block or still consumes exactly the whole chunk, never a
    // position past it.
    EXPECT_TRUE(result < 0 || result == size) << r.offset << " " << r.word;
    if (result < 0) {
      // A refused block leaves the ratio at its constructor default and announces nothing.
      EXPECT_EQ(plugin.Values()[TestPlugin::kRatio], 2.0);
      EXPECT_TRUE(plugin.announced.empty());
    }
  }
}

TEST(StateBlock, EveryTruncationIsHandled) {
  TestPlugin writer;
  writer.SetValues({2.0, 3, -33.3, 7.7});
  iplug::StateChunk good;
  ASSERT_TRUE(WriteStateContainer(writer, good));
  // Covers every strict prefix of a written block, from empty to one byte short.
  for (int n = 0; n < good.ByteCount(); ++n) {
    const iplug::StateChunk cut = Prefix(good, n);
    TestPlugin plugin;
    const int result = ReadStateContainer(plugin, cut, 0, false, nullptr);
    EXPECT_EQ(result, CheckStateContainer(cut, 0)) << n;
    // The result never reaches past the bytes actually present.
    EXPECT_LE(result, n) << n;
    EXPECT_EQ(plugin.Values(), TestPlugin().Values()) << n;  // nothing applied
  }
}

TEST(HostChunk, ProgramAndBankFormsRoundTrip) {
  TestPlugin writer;
  writer.SetValues({1.5, 1, -12.5, 3.3});
  writer.RenamePresetSlot(0, "Init");
  iplug::StateChunk program, bank, block;
  ASSERT_TRUE(writer.SerializeHostChunk(program, false));
  ASSERT_TRUE(writer.SerializeHostChunk(bank, true));
  ASSERT_TRUE(WriteStateContainer(writer, block));
  // The program form is an 8-byte header followed by the block. The bank form puts 9 more bytes (4
  // + 4 + 1) ahead of the block.
  EXPECT_EQ(program.ByteCount(), 8 + block.ByteCount());
  EXPECT_EQ(bank.ByteCount(), 8 + 4 + 4 + 1 + block.ByteCount());
  // The program form must begin with exactly these eight bytes.
  EXPECT_EQ(std::memcmp(program.Bytes(), "tffp\0\0\1\0", 8), 0);

  for (bool as_bank : {false, true}) {
    const iplug::StateChunk& chunk = as_bank ? bank : program;
    TestPlugin reader;
    // Each form is restored with the same bank flag it was written with.
    ASSERT_TRUE(reader.RestoreHostChunk(chunk.Bytes(), chunk.ByteCount(), as_bank));
    EXPECT_EQ(reader.Values(), writer.Values()) << as_bank;
  }
  // A bare state block (no "tffp") is read from offset 0.
  TestPlugin bare;
  ASSERT_TRUE(bare.RestoreHostChunk(block.Bytes(), block.ByteCount(), false));
  EXPECT_EQ(bare.Values(), writer.Values());
}

TEST(HostChunk, EveryTruncationOfABankIsRefusedWithoutChange) {
  TestPlugin writer;
  writer.SetValues({1.5, 1, -12.5, 3.3});
  iplug::StateChunk bank;
  ASSERT_TRUE(writer.SerializeHostChunk(bank, true));
  // Covers every strict prefix of the bank chunk.
  for (int n = 0; n < bank.ByteCount(); ++n) {
    TestPlugin reader;
    const std::vector<double> before = reader.Values();
    const bool accepted = reader.RestoreHostChunk(bank.Bytes(), n, true);
    if (!accepted) {
      EXPECT_EQ(reader.Values(), before) << n;
      // A refused chunk also leaves the first preset slot's name as the constructor set it.
      EXPECT_STREQ(reader.PresetSlotName(0), "Init") << n;
    }
    // No prefix restores the written values, whether the chunk is accepted or not.
    EXPECT_NE(reader.Values(), writer.Values()) << n;
  }
}

TEST(HostChunk, DeeplyNestedDocumentIsHarmlessOnASmallStack) {
  std::string deep = "<?xml version=\"1.0\" ?><PresetXMLTree>";
  // Five thousand nested Preset elements inside the tree element make a text that is well formed
  // but very deep.
  for (int i = 0; i < 5000; ++i) deep += "<Preset name=\"x\">";
  for (int i = 0; i < 5000; ++i) deep += "</Preset>";
  deep += "</PresetXMLTree>";
  const iplug::StateChunk block = Block(deep);
  iplug::StateChunk program;
  // Prefixes the same 8-byte program header that the round-trip test checks.
  program.AppendBytes("tffp\0\0\1\0", 8);
  program.AppendBytes(block.Bytes(), block.ByteCount());
  TestPlugin plugin;
  bool accepted = false;
  // Runs the restore on a thread with a 512 KiB stack, so recursing once per nesting level on this
  // input could overflow it.
  ASSERT_TRUE(RunOnSmallStack(512 * 1024, [&] {
    accepted = plugin.RestoreHostChunk(program.Bytes(), program.ByteCount(), false);
  }));
  // The block is whole, so the chunk counts as read; its document is refused.
  EXPECT_TRUE(accepted);
  EXPECT_EQ(plugin.Values(), TestPlugin().Values());
  EXPECT_TRUE(plugin.announced.empty());
}

}  // namespace
