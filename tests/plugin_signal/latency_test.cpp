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

// Feeds `x` on both main pins block by block; `before_block(k)` runs before
// block k. Returns output pin 0.
template <typename BeforeBlock>
std::vector<double> RunBlocks(khost::PluginHost& host, const std::vector<double>& x, int block,
                              BeforeBlock before_block)
{
  PinBuffers pins(block);
  std::vector<double> y(x.size(), 0.0);
  for (size_t at = 0, k = 0; at + static_cast<size_t>(block) <= x.size(); at += static_cast<size_t>(block), ++k) {
    before_block(k);
    for (int i = 0; i < block; ++i) {
      pins.in[0][static_cast<size_t>(i)] = pins.in[1][static_cast<size_t>(i)] = x[at + static_cast<size_t>(i)];
      pins.in[2][static_cast<size_t>(i)] = pins.in[3][static_cast<size_t>(i)] = 0.0;
    }
    host.ProcessDouble(pins.in_ptr.data(), pins.out_ptr.data(), block);
    std::copy(pins.out[0].begin(), pins.out[0].end(), y.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return y;
}

double LargestStep(const std::vector<double>& y, size_t from, size_t to)
{
  double step = 0.0;
  for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::fabs(y[i] - y[i - 1]));
  return step;
}

// With oversampling on, the block in which the resamplers fill carries
// their own start: silence for the latency (only the filters' faint
// pre-ringing), then the signal, with no jump; later blocks continue it.
// The tone's period is 128 frames, so every block starts at a zero crossing.
TEST(OversamplingStart, FirstBlockCarriesTheSignalFromTheLatencyOn)
{
  TempDataHome data;
  for (double rate : {44100.0, 48000.0})
    for (int block : {512, 1024})
      for (const char* os : {"2x", "4x", "8x"}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block) + ", " + os);
        auto host = LoadPlugin("Ableton Live");
        ASSERT_TRUE(host);
        host->Start(rate, block, 4, 2);
        ASSERT_TRUE(host->SetParamText(18, "12"));  // threshold above the tone: neutral
        ASSERT_TRUE(host->SetParamText(2, os));
        const int latency = host->Latency();
        ASSERT_GT(latency, 0);
        ASSERT_LT(latency + 64, block);

        std::vector<double> x(static_cast<size_t>(block) * 8);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * double(i) / 128.0);
        const std::vector<double> y = RunBlocks(*host, x, block, [](size_t) {});

        const size_t lat = static_cast<size_t>(latency);
        for (size_t i = 0; i < lat; ++i) ASSERT_LT(std::fabs(y[i]), 2e-3) << "frame " << i;
        // From the latency on, the tone: at once to within the filters'
        // start-up, and exactly delayed by the latency once they settle.
        double start_error = 0.0, settled_error = 0.0;
        for (size_t i = lat; i < static_cast<size_t>(block); ++i)
          start_error = std::max(start_error, std::fabs(y[i] - x[i - lat]));
        for (size_t i = static_cast<size_t>(block); i < y.size(); ++i)
          settled_error = std::max(settled_error, std::fabs(y[i] - x[i - lat]));
        EXPECT_LT(start_error, 0.02);
        EXPECT_LT(settled_error, 1e-4);
        // No jump: the largest step is the steady one, give or take the
        // filters' band-limited start (a switched-on tone overshoots its
        // slope by about 3 %); a block of silence before the tone would
        // jump by up to its whole amplitude, twenty times the steady step.
        const size_t two_blocks = 2 * static_cast<size_t>(block);
        EXPECT_LE(LargestStep(y, 0, two_blocks), LargestStep(y, two_blocks, y.size()) * 1.05);
      }
}

// An OS Mode change in mid-stream: the next block holds zeros for the new
// latency, then the signal (not a whole block of silence).
TEST(OversamplingStart, ModeChangeBlockCarriesTheNewResamplersStart)
{
  TempDataHome data;
  const int block = 512;
  auto host = LoadPlugin("Ableton Live");
  ASSERT_TRUE(host);
  host->Start(48000.0, block, 4, 2);
  ASSERT_TRUE(host->SetParamText(18, "12"));
  ASSERT_TRUE(host->SetParamText(2, "2x"));
  std::vector<double> x(static_cast<size_t>(block) * 8);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * double(i) / 128.0);
  const size_t change = 4;
  int latency = 0;
  const std::vector<double> y = RunBlocks(*host, x, block, [&](size_t k) {
    if (k == change) {
      ASSERT_TRUE(host->SetParamText(2, "8x"));
      latency = host->Latency();
    }
  });
  ASSERT_GT(latency, 0);
  const size_t start = change * static_cast<size_t>(block), lat = static_cast<size_t>(latency);
  for (size_t i = start; i < start + lat; ++i) ASSERT_LT(std::fabs(y[i]), 2e-3) << "frame " << i;
  double error = 0.0;
  for (size_t i = start + lat; i < y.size(); ++i) error = std::max(error, std::fabs(y[i] - x[i - lat]));
  EXPECT_LT(error, 0.02);
  EXPECT_GT(LargestStep(y, start + lat, start + static_cast<size_t>(block)), 0.01);
}

} // namespace
