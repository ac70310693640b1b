/*
 * Tests the VST2 entry points a host reaches through the AEffect record: its fixed fields, the
 * dispatcher opcodes, and the setParameter and getParameter callbacks. The opcodes covered include
 * names and parameter text, stream settings, pins, canDo, speaker arrangement, vendor queries and
 * idle. Text reads strings through a zeroed buffer. The PlugFixture counters (handler calls per
 * source, stream changes, idle ticks, live instances) show which side effects each opcode had. Bad
 * indices, null pointers, non-finite or out-of-range numbers and exceptions from handlers must all
 * give 0 and leave state unchanged. A standalone test checks the table from product strings to
 * host codes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "platform/iplug/host_codes.h"
#include "tests/iplug/plug_fixture.h"

using namespace testplug;

namespace {

// The dispatcher's return value is discarded, so only the text is compared. An opcode that writes
// nothing yields an empty string because the buffer starts zeroed.
std::string Text(vst2::AEffect* e, int32_t opcode, int32_t index) {
  char buf[128] = {};
  e->dispatcher(e, opcode, index, 0, buf, 0.0f);
  return buf;
}

class Dispatcher : public PlugFixture {};

}  // namespace

TEST_F(Dispatcher, EffectRecordFollowsTheConfiguration) {
  EXPECT_EQ(effect->magic, vst2::kEffectMagic);
  EXPECT_EQ(effect->numParams, kNumParams);
  EXPECT_EQ(effect->numPrograms, 1);
  EXPECT_EQ(effect->numInputs, 4);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->uniqueID, vst2::FourCC('T', 's', 'P', 'l'));
  // The record's version field must equal what effGetVendorVersion reports below.
  EXPECT_EQ(effect->version, 0x00010203);
  EXPECT_EQ(effect->flags, vst2::effFlagsHasEditor | vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks |
                               vst2::effFlagsCanDoubleReplacing);
  // object holds the address of the IPlugVST2 base, which can differ from the derived pointer when
  // there are several bases, so the comparison casts to that base first.
  EXPECT_EQ(effect->object, static_cast<void*>(static_cast<iplug::IPlugVST2*>(plug)));
  EXPECT_EQ(Text(effect, vst2::effGetEffectName, 0), "TestPlug");
  EXPECT_EQ(Text(effect, vst2::effGetVendorString, 0), "Tester");
  EXPECT_EQ(Text(effect, vst2::effGetProductString, 0), "TestPlug Product");
  EXPECT_EQ(D(vst2::effGetVendorVersion), 0x00010203);
  EXPECT_EQ(D(vst2::effGetVstVersion), 2400);
  EXPECT_EQ(D(vst2::effGetPlugCategory), vst2::kPlugCategEffect);
  EXPECT_STREQ(plug->PresetSlotName(0), "Empty");

  // Disabling the editor clears effFlagsHasEditor in the live record and makes effEditGetRect
  // fail. Re-enabling brings back the 400 by 300 rect.
  plug->SetEditorEnabled(false);
  EXPECT_EQ(plug->GetAEffect()->flags & vst2::effFlagsHasEditor, 0);
  vst2::ERect* rect = nullptr;
  EXPECT_EQ(D(vst2::effEditGetRect, 0, 0, &rect), 0);
  plug->SetEditorEnabled(true);
  ASSERT_EQ(D(vst2::effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect->right, 400);
  EXPECT_EQ(rect->bottom, 300);
  EXPECT_EQ(D(vst2::effEditOpen, 0, 0, nullptr), 0);  // no graphics layer linked
}

TEST_F(Dispatcher, ParameterTextsAreBoundedToTheHostBuffer) {
  EXPECT_EQ(Text(effect, vst2::effGetParamName, kGain), "Gain");
  EXPECT_EQ(Text(effect, vst2::effGetParamLabel, kGain), "dB");
  EXPECT_EQ(Text(effect, vst2::effGetParamDisplay, kGain), "0.0");
  EXPECT_EQ(Text(effect, vst2::effGetParamDisplay, kMode), "Beta");
  // A 32-byte field followed by 16 guard bytes prefilled with 'G'. A long name must be cut to 31
  // characters plus a terminator, leaving bytes 32 onward untouched, and the label read must
  // respect the same limit.
  char buf[32 + 16];
  std::memset(buf, 'G', sizeof buf);
  ASSERT_EQ(D(vst2::effGetParamName, kLongName, 0, buf), 1);
  EXPECT_EQ(std::strlen(buf), 31u);
  for (size_t i = 32; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'G');
  std::memset(buf, 'G', sizeof buf);
  D(vst2::effGetParamLabel, kLongName, 0, buf);
  for (size_t i = 32; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'G');

  std::string longName(100, 'p');
  // Program names are cut to 23 characters, a 24-byte field. Index 1 is past the single slot, so
  // the indexed read below returns 0.
  D(vst2::effSetProgramName, 0, 0, &longName[0]);
  EXPECT_EQ(std::string(plug->PresetSlotName(0)), std::string(23, 'p'));
  EXPECT_EQ(Text(effect, vst2::effGetProgramNameIndexed, 0), std::string(23, 'p'));
  EXPECT_EQ(D(vst2::effGetProgramNameIndexed, 1, 0, buf), 0);
}

TEST_F(Dispatcher, OutOfRangeIndicesAndNullPointersAreIgnored) {
  char buf[64] = {};
  // The cases are one past the last parameter and the int extremes. setParameter must ignore them,
  // and getParameter answers 0.
  for (int32_t index : {-1, static_cast<int>(kNumParams), INT_MAX, INT_MIN}) {
    EXPECT_EQ(D(vst2::effGetParamName, index, 0, buf), 0);
    EXPECT_EQ(D(vst2::effGetParamDisplay, index, 0, buf), 0);
    EXPECT_EQ(D(vst2::effCanBeAutomated, index), 0);
    EXPECT_EQ(D(vst2::effString2Parameter, index, 0, buf), 0);
    EXPECT_EQ(D(vst2::effGetParameterProperties, index, 0, buf), 0);
    effect->setParameter(effect, index, 0.5f);
    EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
  }
  EXPECT_EQ(D(vst2::effGetParamName, kGain, 0, nullptr), 0);
  EXPECT_EQ(D(vst2::effString2Parameter, kGain, 0, nullptr), 0);
  EXPECT_EQ(D(vst2::effCanDo, 0, 0, nullptr), 0);
  EXPECT_EQ(D(vst2::effGetChunk, 1, 0, nullptr), 0);
  EXPECT_EQ(D(vst2::effSetSpeakerArrangement, 0, 0, nullptr), 0);
  // Program number 5 is outside the single program slot.
  EXPECT_EQ(D(vst2::effSetProgram, 0, 5), 0);
  EXPECT_EQ(D(12345), 0);
}

TEST_F(Dispatcher, HostParameterValuesAreCheckedAndClamped) {
  const double gain = Value(kGain);
  // NaN is ignored. Normalized values above 1 or below 0, including infinity, clamp to the range
  // ends 12 and -60.
  effect->setParameter(effect, kGain, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Value(kGain), gain);
  effect->setParameter(effect, kGain, 1.5f);
  EXPECT_EQ(Value(kGain), 12.0);
  effect->setParameter(effect, kGain, -0.5f);
  EXPECT_EQ(Value(kGain), -60.0);
  effect->setParameter(effect, kGain, std::numeric_limits<float>::infinity());
  EXPECT_EQ(Value(kGain), 12.0);
  // 0.5 on the choice parameter lands on the middle step, 1, and reads back as 0.5.
  effect->setParameter(effect, kMode, 0.5f);
  EXPECT_EQ(Value(kMode), 1.0);
  EXPECT_FLOAT_EQ(effect->getParameter(effect, kMode), 0.5f);
  // Five setParameter calls were made, but only four reached the handler, because the NaN call
  // changed nothing.
  EXPECT_EQ(plug->handler_calls_by_source[iplug::kSourceHost].load(), 4);

  EXPECT_EQ(D(vst2::effCanBeAutomated, kGain), 1);
  EXPECT_EQ(D(vst2::effCanBeAutomated, kDelay), 0);
  char text[] = "Gamma";
  EXPECT_EQ(D(vst2::effString2Parameter, kMode, 0, text), 1);
  EXPECT_EQ(Value(kMode), 2.0);
  char number[] = "-6.5";
  EXPECT_EQ(D(vst2::effString2Parameter, kGain, 0, number), 1);
  EXPECT_EQ(Value(kGain), -6.5);
  char junk[] = "loud";
  // Text that is no number is refused and the previous value is kept.
  EXPECT_EQ(D(vst2::effString2Parameter, kGain, 0, junk), 0);
  EXPECT_EQ(Value(kGain), -6.5);
}

TEST_F(Dispatcher, SampleRateAndBlockSizeFromTheHostAreChecked) {
  const int changes = plug->stream_changes.load();
  // Refused: non-finite, zero and negative sample rates, and block sizes of zero, below zero or
  // above INT_MAX. None of them counts as a stream change.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -48000.0f})
    EXPECT_EQ(D(vst2::effSetSampleRate, 0, 0, nullptr, bad), 0);
  for (intptr_t bad : {intptr_t{0}, intptr_t{-5}, static_cast<intptr_t>(INT_MAX) + 1})
    EXPECT_EQ(D(vst2::effSetBlockSize, 0, bad), 0);
  EXPECT_EQ(plug->CurrentSampleRate(), 44100.0);
  EXPECT_EQ(plug->CurrentBlockSize(), 512);
  EXPECT_EQ(plug->stream_changes.load(), changes);
  EXPECT_EQ(D(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f), 1);
  EXPECT_EQ(D(vst2::effSetBlockSize, 0, 64), 1);
  EXPECT_EQ(plug->CurrentSampleRate(), 96000.0);
  EXPECT_EQ(plug->CurrentBlockSize(), 64);
  // Each accepted setting bumps stream_changes once, giving +2 here; switching mains off adds one
  // more for the reset.
  EXPECT_EQ(plug->stream_changes.load(), changes + 2);
  D(vst2::effMainsChanged, 0, 0);  // switched off: a processing reset
  EXPECT_EQ(plug->stream_changes.load(), changes + 3);
}

TEST_F(Dispatcher, PinsAndCanDoAnswers) {
  // Two main and two side-chain inputs; the even index of each pair carries the stereo flag.
  const char* inputs[] = {"Input 1", "Input 2", "Side-Chain 1", "Side-Chain 2"};
  for (int i = 0; i < 4; ++i) {
    vst2::VstPinProperties p{};
    ASSERT_EQ(D(vst2::effGetInputProperties, i, 0, &p), 1);
    EXPECT_STREQ(p.label, inputs[i]);
    EXPECT_TRUE(p.flags & vst2::kVstPinIsActive);
    EXPECT_EQ((p.flags & vst2::kVstPinIsStereo) != 0, i % 2 == 0);
  }
  for (int i = 0; i < 2; ++i) {
    vst2::VstPinProperties p{};
    ASSERT_EQ(D(vst2::effGetOutputProperties, i, 0, &p), 1);
    EXPECT_EQ(std::string(p.label), "Output " + std::to_string(i + 1));
  }
  vst2::VstPinProperties p{};
  // Indices 4 and 2 are one past the input and output counts.
  EXPECT_EQ(D(vst2::effGetInputProperties, 4, 0, &p), 0);
  EXPECT_EQ(D(vst2::effGetOutputProperties, 2, 0, &p), 0);

  struct Case {
    const char* text;
    intptr_t answer;
  } cases[] = {{"receiveVstTimeInfo", 1},          {"bypass", 1},
               {"wantsChannelCountNotifications", 1}, {"supportsGainReductionInfo", 1},
               {"hasCockosExtensions", static_cast<intptr_t>(0xbeef0000)}, {"hasCockosViewAsConfig", 1},
               {"receiveVstMidiEvent", 0},          {"", 0}};
  // Each text is copied into a std::string so the dispatcher gets a writable char pointer. Unknown
  // and empty texts answer 0.
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(D(vst2::effCanDo, 0, 0, &s[0]), c.answer) << c.text;
  }
}

TEST_F(Dispatcher, SpeakerArrangementGivesConnectedChannelsAsAPrefix) {
  // The connected counts start at the full 4 inputs and 2 outputs.
  EXPECT_EQ(plug->CountConnectedChannels(0), 4);
  EXPECT_EQ(plug->CountConnectedChannels(1), 2);
  struct Case {
    int in, out;
    bool ok;
  } cases[] = {{2, 2, true}, {1, 1, true}, {3, 2, true}, {5, 2, false}, {2, 3, false}, {-1, 2, false}};
  for (const Case& c : cases) {
    vst2::VstSpeakerArrangement in{}, out{};
    in.numChannels = c.in;
    out.numChannels = c.out;
    const int beforeIn = plug->CountConnectedChannels(0);
    // The input arrangement travels in the value argument and the output in ptr. Accepted input
    // counts become the new connected prefix; more than 4 inputs, more than 2 outputs or a
    // negative count leave the previous one.
    EXPECT_EQ(D(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), c.ok ? 1 : 0);
    EXPECT_EQ(plug->CountConnectedChannels(0), c.ok ? c.in : beforeIn);
  }
}

TEST_F(Dispatcher, GainReductionQueryAnswersAFloatAndZeroWhileBypassed) {
  plug->ParameterAt(kGain)->SetCurrentValue(-6.02);
  float gr = 1.0f;
  // The query needs both the specific index and value and a non-null float pointer. It reports the
  // gain value (-6.02 here), and 0 while bypassed.
  ASSERT_EQ(D(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, vst2::kGainReductionQueryValue, &gr), 1);
  EXPECT_FLOAT_EQ(gr, -6.02f);
  D(vst2::effSetBypass, 0, 1);
  ASSERT_EQ(D(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, vst2::kGainReductionQueryValue, &gr), 1);
  EXPECT_EQ(gr, 0.0f);
  EXPECT_EQ(D(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, 0, &gr), 0);
  EXPECT_EQ(D(vst2::effVendorSpecific, vst2::kGainReductionQueryIndex, vst2::kGainReductionQueryValue, nullptr), 0);
}

TEST_F(Dispatcher, ExceptionsNeverLeaveTheBoundary) {
  // With the handler throwing, the dispatcher and setParameter must catch the exception and return
  // 0.
  plug->throw_in_handler = true;
  char number[] = "3";
  EXPECT_EQ(D(vst2::effString2Parameter, kGain, 0, number), 0);
  effect->setParameter(effect, kGain, 0.2f);  // must not throw
  EXPECT_EQ(D(vst2::effOpen), 0);
  plug->throw_in_handler = false;
}

TEST_F(Dispatcher, OpenIdentifiesTheHostAndPassesEveryParameterOnce) {
  // The host code is -1 until effOpen asks the fake host for its product. Opening also resets
  // every parameter once through the reset source.
  EXPECT_EQ(plug->CurrentHostCode(), -1);
  D(vst2::effOpen);
  EXPECT_EQ(plug->CurrentHostCode(), iplug::kHostArdour);
  EXPECT_EQ(plug->handler_calls_by_source[iplug::kSourceReset].load(), kNumParams);
}

TEST_F(Dispatcher, UnknownHostGetsZeroNeverMinusOne) {
  Close();
  // After open, a product missing from the table gives 0, and so does an empty string.
  Create("Some Host Nobody Knows");
  D(vst2::effOpen);
  EXPECT_EQ(plug->CurrentHostCode(), 0);
  Close();
  Create("");
  D(vst2::effOpen);
  EXPECT_EQ(plug->CurrentHostCode(), 0);
}

TEST_F(Dispatcher, CloseStopsTheIdleTimerAndDeletesTheInstance) {
  // After open, the plugin's own timer ticks idle within 80 ms. Closing must stop it and destroy
  // the instance, which drops live_instances by one.
  const int live = TestPlug::live_instances.load();
  D(vst2::effOpen);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_GT(plug->idle_ticks.load(), 0);
  Close();
  EXPECT_EQ(TestPlug::live_instances.load(), live - 1);
}

TEST_F(Dispatcher, HostIdleCallsDriveTheTickAndHoldOffOurTimer) {
  D(vst2::effOpen);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // our timer ticks meanwhile
  const int off = plug->idle_ticks_off_main.load();
  EXPECT_GT(off, 0);
  const int before = plug->idle_ticks.load();
  // Each effEditIdle runs one idle tick on this thread; 20 calls with 5 ms gaps keep the timer
  // from running its own ticks.
  for (int i = 0; i < 20; ++i) {
    D(vst2::effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(plug->idle_ticks.load() - before, 19);  // one may meet a timer tick under way
  EXPECT_LE(plug->idle_ticks_off_main.load() - off, 1);  // at most one tick already under way
}

TEST_F(Dispatcher, LatencyReachesAHostThatNeverOpensTheEditor) {
  D(vst2::effOpen);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Counter reset after startup settles. Setting kDelay to 441 by text must reach the host as
  // exactly one ioChanged within two seconds, with no editor ever opened, and must update
  // initialDelay.
  FakeHost::io_changed = 0;
  char delay[] = "441";
  ASSERT_EQ(D(vst2::effString2Parameter, kDelay, 0, delay), 1);
  const auto start = std::chrono::steady_clock::now();
  while (FakeHost::io_changed.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(FakeHost::io_changed.load(), 1);
  EXPECT_EQ(effect->initialDelay, 441);
  EXPECT_EQ(plug->CurrentLatency(), 441);
}

TEST(HostCodes, ProductStringsMapToTheTable) {
  struct Case {
    const char* product;
    int code;
  } cases[] = {{"Ardour", 28},         {"REAPER", 1},          {"Bitwig Studio", 34},   {"Ableton Live 11", 9},
               {"VST Live", 57},       {"Mixbus32C", 50},      {"Waveform 12", 38},     {"Tracktion", 10},
               {"Studio One", 26},     {"FL Studio 21", 7},    {"Wavelab Elements", 32}, {"WaveLab Pro", 31},
               {"Qtractor", 0},        {"Carla", 0},           {"", 0},                 {nullptr, 0}};
  // Null, empty and unlisted products all give code 0.
  for (const Case& c : cases) EXPECT_EQ(iplug::HostCodeFromProductString(c.product), c.code) << (c.product ? c.product : "null");
  EXPECT_STREQ(iplug::HostNameOfCode(9), "Ableton Live");
  EXPECT_STREQ(iplug::HostNameOfCode(28), "Ardour");
  EXPECT_STREQ(iplug::HostNameOfCode(60), "Izotope VST3 Host");
  // 0, -1 and 61 have no name in the table and read as "Unknown".
  for (int code : {0, -1, 61}) EXPECT_STREQ(iplug::HostNameOfCode(code), "Unknown");
}
