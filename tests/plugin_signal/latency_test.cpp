// The latency the host is told equals the delay an impulse really takes
// through the whole plug-in, and reaches a host that never opens the editor.

#include <chrono>
#include <thread>

#include "signal_helpers.h"

namespace {

TEST(Latency, ReportedLatencyEqualsMeasuredImpulseDelay)
{
  TempDataHome data;
  // A host that takes latency changes at once, so every figure is current.
  auto host = LoadPlugin("Ableton Live");
  ASSERT_TRUE(host);
  host->Start(44100.0, 512, 4, 2);
  ASSERT_TRUE(host->SetParamText(18, "12"));  // threshold above the impulse: neutral

  for (double rate : {44100.0, 48000.0, 96000.0}) {
    // A look-ahead change glides to its new delay (smoothed, time constant
    // about 0.2 s): the impulse comes once it has settled.
    const int impulse_at = static_cast<int>(0.6 * rate);
    std::vector<double> impulse(static_cast<size_t>(impulse_at) + 8000, 0.0);
    impulse[static_cast<size_t>(impulse_at)] = 0.5;
    for (int block : {64, 441, 512}) {
      host->SetSampleRate(rate);
      host->SetBlockSize(block);
      for (const char* os : {"1x", "2x", "4x", "8x"}) {
        ASSERT_TRUE(host->SetParamText(2, os));
        for (const char* lookahead_ms : {"0", "1", "10"}) {
          SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block) + ", " + os +
                       ", look-ahead " + lookahead_ms + " ms");
          ASSERT_TRUE(SetByDocument(*host, {{"LookAhead", lookahead_ms}}));
          const std::vector<double> out = RunMono(*host, impulse, block);
          const int measured = PeakIndex(out) - impulse_at;
          EXPECT_EQ(measured, host->Latency());
          EXPECT_NEAR(out[static_cast<size_t>(PeakIndex(out))], 0.5, 0.01);
        }
      }
    }
  }
}

TEST(Latency, BypassDelaysByExactlyTheReportedLatency)
{
  TempDataHome data;
  auto host = LoadPlugin("Ableton Live");
  ASSERT_TRUE(host);
  host->Start(48000.0, 441, 4, 2);
  ASSERT_TRUE(host->SetParamText(2, "2x"));
  ASSERT_TRUE(SetByDocument(*host, {{"LookAhead", "1"}}));
  const int latency = host->Latency();
  ASSERT_GT(latency, 48);

  std::vector<double> ramp(4000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.001 * static_cast<double>(i % 700) - 0.3;
  khost::Channels main{ramp, ramp}, side, out;
  khost::ProcessOptions options;
  options.block = 441;
  options.bypass = true;
  khost::ProcessAudio(*host, main, side, out, options);
  for (size_t i = 0; i < ramp.size(); ++i) {
    const double expected = i >= static_cast<size_t>(latency) ? ramp[i - static_cast<size_t>(latency)] : 0.0;
    ASSERT_EQ(out[0][i], expected) << "frame " << i;
  }
}

// Waits until the host has been told about a latency, at most `limit`.
bool ToldWithin(khost::PluginHost& host, int io_changes_before, std::chrono::milliseconds limit,
                std::chrono::milliseconds* took)
{
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    if (host.IOChangedCount() > io_changes_before) {
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Latency, HostThatNeverOpensTheEditorIsToldWithin100ms)
{
  TempDataHome data;
  // Ardour takes latency changes neither at once nor from the audio block.
  auto host = LoadPlugin("Ardour");
  ASSERT_TRUE(host);
  host->Start(48000.0, 512, 4, 2);
  ASSERT_EQ(host->Latency(), 0);

  std::chrono::milliseconds took{0};
  int before = host->IOChangedCount();
  ASSERT_TRUE(host->SetParamText(2, "4x"));
  ASSERT_TRUE(ToldWithin(*host, before, std::chrono::milliseconds(100), &took));
  const int at_4x = host->LatencyAtLastIOChanged();
  EXPECT_GT(at_4x, 0);
  EXPECT_EQ(host->Latency(), at_4x);  // initialDelay was updated before the notice

  before = host->IOChangedCount();
  ASSERT_TRUE(SetByDocument(*host, {{"LookAhead", "10"}}));
  ASSERT_TRUE(ToldWithin(*host, before, std::chrono::milliseconds(100), &took));
  EXPECT_EQ(host->LatencyAtLastIOChanged(), at_4x + 480);
  EXPECT_EQ(host->Latency(), at_4x + 480);
}

} // namespace
