// The about text and the version-check address.
#include <gtest/gtest.h>

#include <string>

#include "plugin/about_box.h"

namespace {

// Checks the multi-line about text built from an AboutFacts record, and the address used for a
// manual version check. Facts supplies one fixed record. Each about test copies it and changes a
// few fields. Line picks one line out of the generated text, so a test can compare only the line
// those fields feed. The version tests check the prefix and tail of the built-in address format.
// They then fill a short test format to see how the product name is trimmed and how long inputs
// are cut to bounded lengths.
std::string Line(const std::string& text, int number)
{
  size_t start = 0;
  // Lines count from 1, and the loop skips number - 1 newlines. Line(text, 8) therefore starts
  // just after the seventh newline.
  for (int i = 1; i < number; ++i) {
    start = text.find('\n', start);
    // Asking for a line past the end returns a marker that no expected line equals, so the
    // comparison fails visibly.
    if (start == std::string::npos) return "<missing>";
    ++start;
  }
  const size_t end = text.find('\n', start);
  // A line is only found if it ends in a newline; a final line without one returns a marker.
  // Through Line, these tests therefore also require the text to end with a newline.
  return end == std::string::npos ? "<unterminated>" : text.substr(start, end - start);
}

AboutFacts Facts()
{
  AboutFacts f;
  f.host_code = 28;
  f.connected_in = 2;
  f.connected_out = 2;
  f.all_in = 4;
  f.all_out = 2;
  f.latency_samples = 0;
  f.sample_rate = 44100.0;
  f.block_size = 512;
  f.build_date = "Dec 4 2026";
  f.build_time = "09:05:07";
  return f;
}

TEST(AboutText, WholeText)
{
  // Sections are separated by one blank line. Every line, the last included, ends in a newline.
  EXPECT_EQ(AboutText(Facts()),
            "Manufacturer: Vexmoor\n"
            "Plugin name: Kolvane2\n"
            "Version: 2.0.16\n"
            "Build date: Dec 4 2026\n"
            "Build time: 09:05:07\n"
            "\n"
            "Format: VST2 x64 (INTEL, CAIRO, X11)\n"
            "Host: Ardour\n"
            "Channels: 2-2 (4-2)\n"
            "Plugin delay: 0 smp (0.0 ms)\n"
            "Sample Rate: 44100.00 Hz\n"
            "Block Size: 512 smp\n"
            "\n"
            "Trademarks:\n"
            "VST/VST3: Steinberg Media Technologies GmbH\n"
            "AAX: Avid Technology Inc.\n"
            "AU: Apple Inc.\n");
}

TEST(AboutText, HostNames)
{
  const struct {
    int code;
    const char* line;
  } cases[] = {{9, "Host: Ableton Live"}, {1, "Host: Reaper"},   {2, "Host: Protools"},
               {60, "Host: Izotope VST3 Host"}, {0, "Host: Unknown"}, {-1, "Host: Unknown"},
               {61, "Host: Unknown"}};
  for (const auto& c : cases) {
    AboutFacts f = Facts();
    f.host_code = c.code;
    EXPECT_EQ(Line(AboutText(f), 8), c.line) << c.code;
  }
}

TEST(AboutText, StreamFacts)
{
  const struct {
    int latency;
    double rate;
    int block;
    int in, out;
    const char* channels;
    const char* delay;
    const char* rate_line;
    const char* block_line;
  } cases[] = {
      {128, 48000.0, 512, 2, 2, "Channels: 2-2 (4-2)", "Plugin delay: 128 smp (2.7 ms)",
       "Sample Rate: 48000.00 Hz", "Block Size: 512 smp"},
      {0, 44100.0, 64, 4, 2, "Channels: 4-2 (4-2)", "Plugin delay: 0 smp (0.0 ms)",
       "Sample Rate: 44100.00 Hz", "Block Size: 64 smp"},
      {4410, 44100.0, 4096, 1, 1, "Channels: 1-1 (4-2)", "Plugin delay: 4410 smp (100.0 ms)",
       "Sample Rate: 44100.00 Hz", "Block Size: 4096 smp"},
      {3, 88200.0, 1, 0, 0, "Channels: 0-0 (4-2)", "Plugin delay: 3 smp (0.0 ms)",
       "Sample Rate: 88200.00 Hz", "Block Size: 1 smp"},
      {100, 22050.5, 256, 2, 2, "Channels: 2-2 (4-2)", "Plugin delay: 100 smp (4.5 ms)",
       "Sample Rate: 22050.50 Hz", "Block Size: 256 smp"},
  };
  // The delay in ms is samples / rate * 1000, shown with one decimal: 128 / 48000 gives 2.67,
  // shown as 2.7. 3 / 88200 gives 0.03, shown as 0.0. 100 / 22050.5 gives 4.54, shown as 4.5. Only
  // the connected counts vary, so the totals in brackets stay 4-2 from Facts.
  for (const auto& c : cases) {
    AboutFacts f = Facts();
    f.latency_samples = c.latency;
    f.sample_rate = c.rate;
    f.block_size = c.block;
    f.connected_in = c.in;
    f.connected_out = c.out;
    const std::string text = AboutText(f);
    EXPECT_EQ(Line(text, 9), c.channels);
    EXPECT_EQ(Line(text, 10), c.delay);
    EXPECT_EQ(Line(text, 11), c.rate_line);
    EXPECT_EQ(Line(text, 12), c.block_line);
  }
}

TEST(AboutText, BuildDateHasOneBlankBetweenItsParts)
{
  const std::string date = BuildDateText();
  // The date may contain no double blank, even for a one-digit day. Its length is therefore 10 for
  // a one-digit day and 11 for a two-digit day. The time is always eight characters, hh:mm:ss.
  EXPECT_EQ(date.find("  "), std::string::npos) << date;
  EXPECT_EQ(date.size() >= 10 && date.size() <= 11, true) << date;
  EXPECT_EQ(std::string(BuildTimeText()).size(), 8u);
}

TEST(VersionCheck, Address)
{
  const char* format = VersionCheckAddressFormat();
  const std::string prefix = "https://";
  // The built-in format must start with the secure scheme and end with the query that takes the
  // product and the version, in that order.
  EXPECT_EQ(std::string(format).compare(0, prefix.size(), prefix), 0) << format;
  const std::string tail = "/productversioncheck?product=%s&version=%s";
  const std::string f = format;
  ASSERT_GT(f.size(), tail.size());
  EXPECT_EQ(f.substr(f.size() - tail.size()), tail);

  const char* t = "https://h/productversioncheck?product=%s&version=%s";
  // A name ending in nogpu loses that suffix, so both build flavours report the same product. The
  // name nogpu alone becomes empty. gpu and nogpux are kept, because nogpu is not their ending.
  EXPECT_EQ(VersionCheckAddress("Kolvane2", "2.0.16", t),
            "https://h/productversioncheck?product=Kolvane2&version=2.0.16");
  EXPECT_EQ(VersionCheckAddress("Kolvane2nogpu", "2.0.16", t),
            "https://h/productversioncheck?product=Kolvane2&version=2.0.16");
  EXPECT_EQ(VersionCheckAddress("nogpu", "1", t), "https://h/productversioncheck?product=&version=1");
  EXPECT_EQ(VersionCheckAddress("gpu", "1", t), "https://h/productversioncheck?product=gpu&version=1");
  EXPECT_EQ(VersionCheckAddress("nogpux", "1", t), "https://h/productversioncheck?product=nogpux&version=1");
  // Long names and addresses are cut, never overrun.
  EXPECT_EQ(VersionCheckAddress(std::string(400, 'a').c_str(), "1", "%s|%s"), std::string(255, 'a') + "|1");
  // The product is cut to 255 characters before formatting, and the whole address to 1024
  // characters. Here that is the one a plus 1023 of the 2000 v's.
  EXPECT_EQ(VersionCheckAddress("a", std::string(2000, 'v').c_str(), "%s%s").size(), 1024u);
}

} // namespace
