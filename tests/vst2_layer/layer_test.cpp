// The framework seen from outside: a plug-in .so loaded and driven by the
// stand-in host exactly as a host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/host_lib.h"

namespace {

// The product string becomes the host identity the plug-in sees. entry names the exported function
// to call; null leaves the choice to PluginHost::Load.
std::unique_ptr<khost::PluginHost> LoadTestPlug(const char* product = "kolvane-host", const char* entry = nullptr) {
  khost::HostIdentity id;
  id.product = product;
  std::string error;
  auto host = khost::PluginHost::Load(TEST_PLUG_PATH, id, &error, entry);
  // EXPECT rather than ASSERT, so a failure is recorded but null is still returned; callers then
  // ASSERT on it.
  EXPECT_TRUE(host) << error;
  return host;
}

// Index of the first sample above half scale in channel 0, -1 for none.
int FirstAboveHalf(const khost::Channels& c) {
  // Only channel 0 is scanned, and a sample must be strictly above 0.5 in magnitude.
  for (size_t i = 0; i < c[0].size(); ++i)
    if (std::fabs(c[0][i]) > 0.5) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(Vst2Layer, BothEntryPointsAreExportedAsOneFunction) {
  // The library is opened directly to compare the raw symbol addresses.
  void* lib = dlopen(TEST_PLUG_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib) << dlerror();
  void* vstMain = dlsym(lib, "VSTPluginMain");
  void* legacyMain = dlsym(lib, "main");
  EXPECT_TRUE(vstMain);
  // Equal addresses mean the legacy name is an alias of the same function, not a second entry
  // point.
  EXPECT_EQ(vstMain, legacyMain);
  dlclose(lib);
  // Loading through "main" must still give a working effect, which the five parameters show.
  auto viaMain = LoadTestPlug("kolvane-host", "main");
  ASSERT_TRUE(viaMain);
  EXPECT_EQ(viaMain->Effect()->numParams, 5);
}

TEST(Vst2Layer, EffectRecordAndParametersAsAHostSeesThem) {
  auto host = LoadTestPlug();
  ASSERT_TRUE(host);
  const std::string text = khost::DescribePlugin(*host);
  EXPECT_NE(text.find("magic 'VstP'  uniqueID 'TsPl'  version 0x00010203 (1.2.3)"), std::string::npos) << text;
  EXPECT_NE(text.find("programs 1  params 5  inputs 4  outputs 2  initialDelay 0"), std::string::npos) << text;
  EXPECT_NE(text.find("hasEditor canReplacing programChunks canDoubleReplacing"), std::string::npos) << text;
  // Four input names, two of them for the side chain, matching inputs 4.
  EXPECT_NE(text.find("\"Input 1\" \"Input 2\" \"Side-Chain 1\" \"Side-Chain 2\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Output 1\" \"Output 2\""), std::string::npos) << text;
  EXPECT_EQ(host->ParamDisplay(2), "Beta");
  // Parameter 3 must tell the host it cannot be automated.
  EXPECT_FALSE(host->CanBeAutomated(3));
}

TEST(Vst2Layer, LatencyChangeReachesAnArdourHostWithoutAnEditorWithin100ms) {
  auto host = LoadTestPlug("Ardour");
  ASSERT_TRUE(host);
  host->Start(48000, 512, 2, 2);
  // A short pause after Start before the first timed change.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The idle timer's period bounds the wait; a busy machine (sanitizer builds
  // beside other jobs) can still stall one try, so the best of three counts.
  long long best_ms = 1000000;
  // Each value differs from the one before, so each change must bring one more IOChanged.
  for (const char* delay : {"480", "960", "480"}) {
    const int before = host->IOChangedCount();
    ASSERT_TRUE(host->SetParamText(host->FindParam("Delay"), delay));
    const auto start = std::chrono::steady_clock::now();
    // Polls every millisecond, giving up after 2 s so that a missing notification fails rather
    // than hangs.
    while (host->IOChangedCount() == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Exactly one notification per change, not one per idle tick.
    EXPECT_EQ(host->IOChangedCount(), before + 1) << delay;
    EXPECT_EQ(host->LatencyAtLastIOChanged(), std::atoi(delay));  // initialDelay was set before the host was told
    if (ms < best_ms) best_ms = ms;
  }
  // Only the fastest of the three tries has to meet the 100 ms bound.
  EXPECT_LE(best_ms, 100);
}

TEST(Vst2Layer, MeasuredDelayEqualsTheReportedLatencyBypassedOrNot) {
  for (bool useDouble : {true, false}) {
    auto host = LoadTestPlug("Ardour");
    ASSERT_TRUE(host);
    host->Start(44100, 441, 2, 2);
    host->SetParamText(host->FindParam("Delay"), "123");
    // Waits up to 100 * 5 ms for the new latency to take effect.
    for (int i = 0; i < 100 && host->Latency() != 123; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(host->Latency(), 123);
    khost::Channels main(2, std::vector<double>(4000, 0.0)), side, out;
    // An impulse at sample 1000 on both channels. With latency 123 it should first exceed half
    // scale at 1123.
    main[0][1000] = main[1][1000] = 1.0;
    for (bool bypass : {false, true}) {
      khost::ProcessOptions o;
      o.block = 441;
      o.use_double = useDouble;
      o.bypass = bypass;
      khost::ProcessReport r = khost::ProcessAudio(*host, main, side, out, o);
      // Bypass must keep the same delay, so the output lines up in both modes.
      EXPECT_EQ(FirstAboveHalf(out) - 1000, r.latency) << "bypass " << bypass << " double " << useDouble;
    }
  }
}

TEST(StandInHost, ImpulseMeasurementFindsTheReportedLatency) {
  auto host = LoadTestPlug("REAPER");
  ASSERT_TRUE(host);
  host->Start(48000, 64, 2, 2);
  host->SetParamText(host->FindParam("Delay"), "777");
  for (int i = 0; i < 100 && host->Latency() != 777; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  khost::ProcessOptions o;
  o.block = 64;
  // Measured once on the double path and once on the float path with bypass, and both must match
  // the set latency.
  EXPECT_EQ(khost::MeasureImpulseDelay(*host, o, 8000), 777);
  o.use_double = false;
  o.bypass = true;
  EXPECT_EQ(khost::MeasureImpulseDelay(*host, o, 8000), 777);
}

TEST(StandInHost, StateParametersNeedTheXmlStateForm) {
  auto host = LoadTestPlug();
  ASSERT_TRUE(host);
  std::string error;
  // The test plug-in's state is not the XML form SetParamsThroughState needs, so it must refuse
  // and say why.
  EXPECT_FALSE(khost::SetParamsThroughState(*host, {{"Gain", "1"}}, &error));
  EXPECT_EQ(error, "the plug-in's state is not in the expected form");
}

TEST(Vst2Layer, ChunksSurviveAHostRoundTrip) {
  auto host = LoadTestPlug();
  ASSERT_TRUE(host);
  host->Start(48000, 256, 4, 2);
  host->SetParamText(0, "-7.5");
  host->SetParamText(2, "Gamma");
  // true asks for a program chunk and false for a bank chunk, both taken after the two changes.
  std::vector<uint8_t> program = host->GetChunk(true), bank = host->GetChunk(false);
  ASSERT_FALSE(program.empty());
  host->SetParamText(0, "1");
  host->SetParamText(2, "Alpha");
  // Restoring the program chunk must bring back both the number and the choice.
  ASSERT_TRUE(host->SetChunk(program, true));
  EXPECT_EQ(host->ParamDisplay(0), "-7.5");
  EXPECT_EQ(host->ParamDisplay(2), "Gamma");
  host->SetParamText(0, "1");
  ASSERT_TRUE(host->SetChunk(bank, false));
  EXPECT_EQ(host->ParamDisplay(0), "-7.5");
  // A bank shortened by one byte must be rejected.
  bank.resize(bank.size() - 1);
  EXPECT_FALSE(host->SetChunk(bank, false));
}

TEST(Vst2Layer, RepeatedOpenProcessCloseCyclesAreClean) {
  khost::Channels main, side, out;
  khost::MakeDefaultSignal(48000, 0.25, main, side);
  for (int cycle = 0; cycle < 5; ++cycle) {
    // Alternates the host name and grows the block from 64 to 464. Each host is destroyed at the
    // end of its iteration, before the next load.
    auto host = LoadTestPlug(cycle % 2 ? "REAPER" : "Ardour");
    ASSERT_TRUE(host);
    host->Start(48000, 64 + cycle * 100, 4, 2);
    khost::ProcessOptions o;
    o.block = 64 + cycle * 100;
    o.side_channels = 2;
    khost::ProcessReport r = khost::ProcessAudio(*host, main, side, out, o);
    EXPECT_TRUE(r.gain_reduction_answered);
    // The input peak must come out unchanged, to within 1e-9 dB.
    EXPECT_NEAR(r.peak_out_db, r.peak_in_db, 1e-9);
  }
}

TEST(StandInHost, DefaultSignalIsADrumLoopWithASideChain) {
  khost::Channels main, side;
  khost::MakeDefaultSignal(44100, 2.0, main, side);
  ASSERT_EQ(main.size(), 2u);
  ASSERT_EQ(side.size(), 2u);
  // Two seconds at 44100 Hz gives 88200 samples.
  EXPECT_EQ(main[0].size(), 88200u);
  const double peak = khost::PeakDb(main);
  // The main signal peaks between -12 dB and -0.5 dB, below full scale.
  EXPECT_LT(peak, -0.5);
  EXPECT_GT(peak, -12.0);
  EXPECT_GT(khost::PeakDb(side), -6.0);
}

TEST(StandInHost, WavFilesRoundTrip) {
  khost::Channels main, side, back;
  khost::MakeDefaultSignal(48000, 0.1, main, side);
  const std::string path = ::testing::TempDir() + "/kolvane_host_roundtrip.wav";
  std::string error;
  ASSERT_TRUE(khost::WriteWav(path, main, 48000, &error)) << error;
  double rate = 0;
  ASSERT_TRUE(khost::ReadWav(path, back, &rate, &error)) << error;
  EXPECT_EQ(rate, 48000);
  ASSERT_EQ(back.size(), 2u);
  // Only channel 1 is compared, within 1e-7 of the original.
  for (size_t i = 0; i < main[0].size(); ++i) EXPECT_NEAR(back[1][i], main[1][i], 1e-7);
  std::remove(path.c_str());
}

TEST(StandInHost, PresetDocumentBecomesAProgramChunk) {
  const std::string xml = "<x/>";  // 4 bytes: B = 12, A = 28, no pad
  std::vector<uint8_t> c = khost::ProgramChunkFromDocument(xml);
  // An 8-byte header, a 32-byte part starting with "RIFF", then the text bytes.
  ASSERT_EQ(c.size(), 8u + 32u + 4u);
  EXPECT_EQ(std::string(c.begin(), c.begin() + 8), std::string("tffp\0\0\1\0", 8));
  EXPECT_EQ(std::string(c.begin() + 8, c.begin() + 12), "RIFF");
  EXPECT_EQ(c[12], 28);
  EXPECT_EQ(std::string(c.begin() + 20, c.begin() + 28), "QZCMQZCS");
  EXPECT_EQ(c[28], 12);
  EXPECT_EQ(c[36], 4);
  // Five bytes of text get one pad byte, making the chunk 46 bytes.
  EXPECT_EQ(khost::ProgramChunkFromDocument("<ab/>").size(), 8u + 32u + 5u + 1u);  // odd text: one pad byte
}
