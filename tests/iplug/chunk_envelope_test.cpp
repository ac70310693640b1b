/*
 * Tests how the VST2 chunk opcodes wrap parameter state and load it back through the host
 * dispatcher. A program chunk is an eight-byte header followed by eight bytes per parameter. A
 * bank chunk adds, between header and state, a little-endian name length, the name bytes and one
 * initialized byte. GetChunk and SetChunk drive effGetChunk and effSetChunk, and PutWord patches
 * words in place. The fixture sets and checks two fully distinct parameter sets, so each test can
 * tell whether a load took effect. Bad or short input must return 0 and leave values, slot names
 * and handler counts as they were.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/iplug/plug_fixture.h"

using namespace testplug;

namespace {

// Copies the chunk out of the pointer the dispatcher writes into data. A size of zero or below
// yields an empty vector, so a failed export shows up as a size mismatch instead of a read through
// a null pointer.
std::vector<uint8_t> GetChunk(vst2::AEffect* e, bool program) {
  void* data = nullptr;
  intptr_t n = e->dispatcher(e, vst2::effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return n > 0 ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

// Takes the bytes by value, so each call hands the plugin its own buffer. An empty vector passes a
// null pointer with size 0, which the short-envelope test expects to be refused.
intptr_t SetChunk(vst2::AEffect* e, std::vector<uint8_t> bytes, bool program) {
  return e->dispatcher(e, vst2::effSetChunk, program ? 1 : 0, static_cast<intptr_t>(bytes.size()),
                       bytes.empty() ? nullptr : bytes.data(), 0.0f);
}

// Writes w little-endian into v[at] to v[at+3], lowest byte first; for example 300 becomes 2C 01
// 00 00. The caller must keep at + 4 within v.size().
void PutWord(std::vector<uint8_t>& v, size_t at, int32_t w) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i));
}

class ChunkEnvelope : public PlugFixture {
 protected:
  // The known set and the other set differ in every parameter, so the matching Expect helper
  // passes only when a load replaced all three values.
  void SetKnownValues() {
    plug->ParameterAt(kGain)->SetCurrentValue(-12.5);
    plug->ParameterAt(kMode)->SetCurrentValue(2);
    plug->ParameterAt(kTime)->SetCurrentValue(250);
  }
  void SetOtherValues() {
    plug->ParameterAt(kGain)->SetCurrentValue(3);
    plug->ParameterAt(kMode)->SetCurrentValue(0);
    plug->ParameterAt(kTime)->SetCurrentValue(1);
  }
  void ExpectKnownValues() {
    EXPECT_EQ(Value(kGain), -12.5);
    EXPECT_EQ(Value(kMode), 2);
    EXPECT_EQ(Value(kTime), 250);
  }
  void ExpectOtherValues() {
    EXPECT_EQ(Value(kGain), 3);
    EXPECT_EQ(Value(kMode), 0);
    EXPECT_EQ(Value(kTime), 1);
  }
};

}  // namespace

TEST_F(ChunkEnvelope, ProgramChunkIsTheEnvelopeAroundOneState) {
  SetKnownValues();
  std::vector<uint8_t> chunk = GetChunk(effect, true);
  // The header is followed by one eight-byte value per parameter.
  ASSERT_EQ(chunk.size(), 8u + 8u * kNumParams);
  EXPECT_EQ(0, std::memcmp(chunk.data(), "tffp\x00\x00\x01\x00", 8));
  SetOtherValues();
  // Snapshot the preset-source count, so the check after loading sees only the calls SetChunk
  // caused: one per parameter.
  const int before = plug->handler_calls_by_source[iplug::kSourcePreset].load();
  ASSERT_EQ(SetChunk(effect, chunk, true), 1);
  ExpectKnownValues();
  EXPECT_EQ(plug->handler_calls_by_source[iplug::kSourcePreset].load() - before, kNumParams);
}

TEST_F(ChunkEnvelope, BankChunkCarriesTheSlotNameAndRestoresIt) {
  SetKnownValues();
  plug->RenamePresetSlot(0, "My Sound");
  // "My Sound" is eight bytes, the 8u in the size check, so the name is stored without a
  // terminator and the single byte after it is the initialized flag.
  std::vector<uint8_t> chunk = GetChunk(effect, false);
  // envelope, name length, name, initialized byte, state
  ASSERT_EQ(chunk.size(), 8u + 4u + 8u + 1u + 8u * kNumParams);
  SetOtherValues();
  plug->RenamePresetSlot(0, "Other");
  ASSERT_EQ(SetChunk(effect, chunk, false), 1);
  ExpectKnownValues();
  EXPECT_STREQ(plug->PresetSlotName(0), "My Sound");
}

TEST_F(ChunkEnvelope, BareStateAndOldBankVersionAreReadAsOneState) {
  SetKnownValues();
  std::vector<uint8_t> program = GetChunk(effect, true);
  // Dropping the eight-byte header leaves only the raw state, which the program path must still
  // accept.
  std::vector<uint8_t> bare(program.begin() + 8, program.end());
  std::vector<uint8_t> oldBank = program;
  // Writing 1 into bytes 4 to 7 changes the header's second word; the bank path must then read the
  // data as one state, not as a slot record.
  PutWord(oldBank, 4, 1);
  SetOtherValues();
  ASSERT_EQ(SetChunk(effect, bare, true), 1);
  ExpectKnownValues();
  SetOtherValues();
  ASSERT_EQ(SetChunk(effect, oldBank, false), 1);
  ExpectKnownValues();
}

TEST_F(ChunkEnvelope, EveryTruncationIsRefusedAndChangesNothing) {
  SetKnownValues();
  plug->RenamePresetSlot(0, "Kept");
  for (bool program : {true, false}) {
    std::vector<uint8_t> chunk = GetChunk(effect, program);
    SetOtherValues();
    plug->RenamePresetSlot(0, "Live");
    const int calls = plug->handler_calls.load();
    // Tries every prefix from 0 bytes up to one byte short; n stops before chunk.size(), so the
    // full chunk is never loaded here.
    for (size_t n = 0; n < chunk.size(); ++n) {
      std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<long>(n));
      EXPECT_EQ(SetChunk(effect, cut, program), 0) << (program ? "program " : "bank ") << n;
    }
    ExpectOtherValues();
    EXPECT_STREQ(plug->PresetSlotName(0), "Live");
    // An unchanged handler count shows that no refused load set any parameter partway through.
    EXPECT_EQ(plug->handler_calls.load(), calls);
    // Restores the known values and name, so the bank pass exports the same data as the program
    // pass.
    SetKnownValues();
    plug->RenamePresetSlot(0, "Kept");
  }
}

TEST_F(ChunkEnvelope, HostileBankSlotRecordsAreRefused) {
  SetKnownValues();
  std::vector<uint8_t> good = GetChunk(effect, false);
  SetOtherValues();
  plug->RenamePresetSlot(0, "Live");
  // Offset 8 is the name length word. The cases cover negative values, values near the int limits
  // and a length equal to the whole chunk, none of which fit in the bytes that follow.
  for (int32_t n : {-1, INT_MIN, INT_MAX, 0x7ffffff0, static_cast<int32_t>(good.size())}) {
    std::vector<uint8_t> bad = good;
    PutWord(bad, 8, n);
    EXPECT_EQ(SetChunk(effect, bad, false), 0) << n;
  }
  ExpectOtherValues();
  EXPECT_STREQ(plug->PresetSlotName(0), "Live");
}

TEST_F(ChunkEnvelope, LongSlotNamesAreCutToTheSlotLimit) {
  std::vector<uint8_t> chunk = GetChunk(effect, false);
  std::string longName(300, 'n');
  // Builds a bank chunk by hand: the original header, a length word of 300, the 300 name bytes,
  // then everything that followed the old name (initialized byte and state).
  std::vector<uint8_t> withName(chunk.begin(), chunk.begin() + 8);
  withName.resize(12);
  PutWord(withName, 8, static_cast<int32_t>(longName.size()));
  withName.insert(withName.end(), longName.begin(), longName.end());
  // The old name's length comes from strlen of slot 0's current name, so this relies on the
  // exported name bytes matching it exactly.
  withName.insert(withName.end(), chunk.begin() + 12 + static_cast<long>(std::strlen(plug->PresetSlotName(0))),
                  chunk.end());
  ASSERT_EQ(SetChunk(effect, withName, false), 1);
  EXPECT_EQ(std::string(plug->PresetSlotName(0)), std::string(255, 'n'));
  // A 24-byte program-name field plus 8 guard bytes prefilled with 'G'; the read must stop at 23
  // characters and a terminator.
  char name[24 + 8];
  std::memset(name, 'G', sizeof name);
  D(vst2::effGetProgramName, 0, 0, name);
  EXPECT_EQ(std::string(name), std::string(23, 'n'));
  for (size_t i = 24; i < sizeof name; ++i) EXPECT_EQ(name[i], 'G');
}

TEST_F(ChunkEnvelope, ShortOrMalformedEnvelopesAreRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool program;
  } cases[] = {
      {{'t', 'f', 'f', 'p'}, true},
      {{'t', 'f', 'f', 'p', 0, 0, 1}, false},
      {{}, true},
      {{'x'}, true},
  };
  SetKnownValues();
  for (const Case& c : cases) EXPECT_EQ(SetChunk(effect, c.bytes, c.program), 0);
  uint8_t byte = 0;
  // Refused without reading: a negative size, a size of 2^40 over a one-byte buffer, and a null
  // pointer with a nonzero size.
  EXPECT_EQ(D(vst2::effSetChunk, 1, -1, &byte), 0);
  EXPECT_EQ(D(vst2::effSetChunk, 1, static_cast<intptr_t>(1) << 40, &byte), 0);
  EXPECT_EQ(D(vst2::effSetChunk, 1, 16, nullptr), 0);
  ExpectKnownValues();
}

TEST_F(ChunkEnvelope, CopyIntoPresetSlotReplacesNameStateAndFlag) {
  iplug::PresetSlot record;
  record.SetName(std::string(300, 'r').c_str());
  SetKnownValues();
  ASSERT_TRUE(plug->WriteState(record.state));
  SetOtherValues();
  ASSERT_TRUE(plug->CopyIntoPresetSlot(0, record));
  EXPECT_EQ(std::string(plug->PresetSlotName(0)), std::string(255, 'r'));
  EXPECT_EQ(plug->PresetSlotAt(0)->initialized, 1);
  ASSERT_TRUE(plug->LoadPresetSlot(0));
  ExpectKnownValues();
  // Indices 1 and -1 lie outside the slot table and are rejected.
  EXPECT_FALSE(plug->CopyIntoPresetSlot(1, record));
  EXPECT_FALSE(plug->CopyIntoPresetSlot(-1, record));
  EXPECT_TRUE(plug->CopyIntoPresetSlot(0, *plug->PresetSlotAt(0)));  // copying a slot onto itself keeps it
  ASSERT_TRUE(plug->LoadPresetSlot(0));
  ExpectKnownValues();
}
