// Which host pin feeds each engine input and takes each engine output, for
// every connected-channel count, at 1x and 2x; and the two process entries
// agreeing with each other and with in-place buffers.

#include "signal_helpers.h"

namespace {

// DC level on input pin k.
double Dc(int pin) { return 0.1 * (pin + 1); }

struct RouteRow {
  int n_in, n_out;
  bool side_chain;
  int main_l, main_r, sc_l, sc_r;  // input pins, -1: an unconnected pin (only "finite")
};

const RouteRow kRoutes[] = {
  // Side chain off.
  {1, 1, false, 0, 0, 0, 0},
  {2, 1, false, 0, 0, 0, 0},
  {3, 1, false, 0, 0, 0, 0},
  {2, 2, false, 0, 1, 0, 1},
  {3, 2, false, 0, 1, 0, 1},
  {4, 2, false, 0, 1, 0, 1},
  {1, 2, false, 0, 0, 0, 0},  // any other combination
  {4, 1, false, 0, 0, 0, 0},
  // Side chain on.
  {1, 1, true, 0, 0, 0, 0},
  {2, 1, true, 0, 0, 1, 1},
  {3, 1, true, 0, 0, 1, 2},
  {2, 2, true, 0, 1, 0, 1},
  {3, 2, true, 0, 1, 2, 2},
  {4, 2, true, 0, 1, 2, 3},
  {1, 2, true, 0, -1, 0, -1},  // any other combination: in1 is not connected
  {4, 1, true, 0, 1, 0, 1},
};

// The last frame's two outputs after `frames` of DC on every pin, through
// the double or the float entry.
std::pair<double, double> RunDc(khost::PluginHost& host, int frames, int block, bool use_float)
{
  PinBuffers pins(block);
  for (int done = 0; done < frames; done += block) {
    for (int k = 0; k < 4; ++k) {
      std::fill(pins.in[k].begin(), pins.in[k].end(), Dc(k));
      std::fill(pins.in_f[k].begin(), pins.in_f[k].end(), static_cast<float>(Dc(k)));
    }
    if (use_float)
      host.ProcessFloat(pins.in_f_ptr.data(), pins.out_f_ptr.data(), block);
    else
      host.ProcessDouble(pins.in_ptr.data(), pins.out_ptr.data(), block);
  }
  if (use_float) return {pins.out_f[0][block - 1], pins.out_f[1][block - 1]};
  return {pins.out[0][block - 1], pins.out[1][block - 1]};
}

void ExpectPin(double value, int pin, double tolerance)
{
  if (pin < 0)
    EXPECT_TRUE(std::isfinite(value));
  else
    EXPECT_NEAR(value, Dc(pin), tolerance) << "expected input pin " << pin;
}

TEST(Routing, EveryRowOfTheRoutingTableAt1xAnd2x)
{
  TempDataHome data;
  auto host = LoadPlugin();
  ASSERT_TRUE(host);
  host->Start(48000.0, 256, 4, 2);
  for (const char* os : {"1x", "2x"})
    for (bool use_float : {false, true}) {
      ASSERT_TRUE(host->SetParamText(2, os));
      // The resampler's pass band; the float entry's rounding of the levels.
      const double tolerance = os[0] == '1' ? (use_float ? 1e-7 : 0.0) : 2e-3;
      for (const RouteRow& row : kRoutes) {
        SCOPED_TRACE(std::string(os) + (use_float ? " float" : " double") + ": " +
                     std::to_string(row.n_in) + " in, " + std::to_string(row.n_out) +
                     " out, side chain " + (row.side_chain ? "on" : "off"));
        ASSERT_TRUE(host->SetSpeakers(row.n_in, row.n_out));
        ASSERT_TRUE(host->SetParamText(9, row.side_chain ? "SideChain" : "Main"));
        // "Main" monitors the main pair, "Det" the detector source (the side
        // chain when it is on).
        ASSERT_TRUE(host->SetParamText(3, "Main"));
        auto [l, r] = RunDc(*host, 8192, 256, use_float);
        if (row.n_out == 1) {
          ExpectPin(l, row.main_r, tolerance);  // one output holds the right channel
        } else {
          ExpectPin(l, row.main_l, tolerance);
          ExpectPin(r, row.main_r, tolerance);
        }
        if (!row.side_chain) continue;
        ASSERT_TRUE(host->SetParamText(3, "Det"));
        std::tie(l, r) = RunDc(*host, 8192, 256, use_float);
        if (row.n_out == 1) {
          ExpectPin(l, row.sc_r, tolerance);
        } else {
          ExpectPin(l, row.sc_l, tolerance);
          ExpectPin(r, row.sc_r, tolerance);
        }
      }
    }
}

// At 2x the side-chain inputs are only upsampled while the side chain is on.
// Switched on later, they must resume aligned with the main pair and without
// stale history: after the filters settle, the detector monitor matches an
// instance whose side chain was on all along.
TEST(Routing, SideChainSwitchedOnAt2xMatchesOneOnAllAlong)
{
  TempDataHome data;
  constexpr int kBlock = 256;
  khost::Channels main, side;
  khost::MakeDefaultSignal(48000.0, 1.0, main, side);
  const size_t frames = main[0].size() / kBlock * kBlock;
  const size_t switch_at = frames / 2 / kBlock * kBlock;

  auto run = [&](bool on_from_start) {
    auto host = LoadPlugin();
    host->Start(48000.0, kBlock, 4, 2);
    host->SetParamText(2, "2x");
    host->SetParamText(3, "Det");  // the output is the detector source
    host->SetParamText(9, on_from_start ? "SideChain" : "Main");
    PinBuffers pins(kBlock);
    khost::Channels result(2);
    for (size_t start = 0; start < frames; start += kBlock) {
      if (start == switch_at) host->SetParamText(9, "SideChain");
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kBlock; ++i)
          pins.in[k][i] = (k < 2 ? main[k] : side[k - 2])[start + i];
      host->ProcessDouble(pins.in_ptr.data(), pins.out_ptr.data(), kBlock);
      for (int c = 0; c < 2; ++c)
        result[c].insert(result[c].end(), pins.out[c].begin(), pins.out[c].end());
    }
    return result;
  };
  const khost::Channels always = run(true);
  const khost::Channels switched = run(false);
  const size_t settled = switch_at + 4096;  // well past both filters' delay
  double peak = 0.0;
  for (int c = 0; c < 2; ++c)
    for (size_t i = switch_at; i < frames; ++i) {
      ASSERT_TRUE(std::isfinite(switched[c][i])) << "frame " << i;
      if (i < settled) continue;
      peak = std::max(peak, std::fabs(always[c][i]));
      ASSERT_EQ(switched[c][i], always[c][i]) << "channel " << c << ", frame " << i;
    }
  EXPECT_GT(peak, 0.01);  // the side chain carries signal
}

khost::Channels Compressed(bool use_double, int block, double rate = 48000.0)
{
  auto host = LoadPlugin();
  host->Start(rate, block, 4, 2);
  host->SetParamText(18, "-24");
  host->SetParamText(20, "6");
  host->SetParamText(2, "2x");
  khost::Channels main, side, out;
  khost::MakeDefaultSignal(rate, 1.0, main, side);
  for (auto& c : main)
    for (double& v : c) v = static_cast<float>(v);  // the same input for both entries
  khost::ProcessOptions options;
  options.block = block;
  options.use_double = use_double;
  khost::ProcessAudio(*host, main, side, out, options);
  return out;
}

TEST(Routing, FloatAndDoubleEntriesAgree)
{
  TempDataHome data;
  const khost::Channels as_double = Compressed(true, 512);
  const khost::Channels as_float = Compressed(false, 512);
  double largest = 0.0, peak = 0.0;
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < as_double[c].size(); ++i) {
      largest = std::max(largest, std::fabs(as_double[c][i] - as_float[c][i]));
      peak = std::max(peak, std::fabs(as_double[c][i]));
    }
  EXPECT_GT(peak, 0.05);
  EXPECT_LT(largest, 1e-6);
}

TEST(Routing, InPlaceBuffersGiveTheSameResult)
{
  TempDataHome data;
  constexpr int kBlock = 300;
  khost::Channels main, side;
  khost::MakeDefaultSignal(48000.0, 0.5, main, side);
  const size_t frames = main[0].size() / kBlock * kBlock;

  auto run = [&](bool in_place) {
    auto host = LoadPlugin();
    host->Start(48000.0, kBlock, 4, 2);
    host->SetParamText(18, "-24");
    host->SetParamText(9, "SideChain");
    PinBuffers pins(kBlock);
    std::vector<double> result;
    for (size_t start = 0; start < frames; start += kBlock) {
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kBlock; ++i)
          pins.in[k][i] = (k < 2 ? main[k] : side[k - 2])[start + i];
      double* out_ptr[2] = {pins.out_ptr[0], pins.out_ptr[1]};
      if (in_place) {
        out_ptr[0] = pins.in_ptr[0];
        out_ptr[1] = pins.in_ptr[1];
      }
      host->ProcessDouble(pins.in_ptr.data(), out_ptr, kBlock);
      result.insert(result.end(), out_ptr[0], out_ptr[0] + kBlock);
    }
    return result;
  };
  EXPECT_EQ(run(true), run(false));
}

} // namespace
