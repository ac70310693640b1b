// Text measuring and robustness: extents in points at every scale, kerning,
// unknown fonts, invalid UTF-8 and long strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "draw_fixture.h"

namespace {

using namespace iplug::igraphics;
using drawtest::Context;

TEST(TextExtent, InPointsFromTheFontsKernedAdvancesAtEveryScale) {
  Context one(1.0f), two(2.0f), half(0.5f);
  const char* const texts[] = {"Kolvane2", "AVAWAY To", "-60.0 dB", "x"};
  bool sawKerning = false;
  for (const auto& font : drawtest::kFonts) {
    const drawtest::RefFont ref(font.systemPath);
    sawKerning |= ref.Kern('A', 'V') != 0.f;
    for (float size : {10.f, 13.f, 19.f})
      for (const char* t : texts) {
        const IText style(size, COLOR_WHITE, font.id);
        IRECT a, b, h;
        one.g->TextExtent(style, t, a);
        two.g->TextExtent(style, t, b);
        half.g->TextExtent(style, t, h);
        SCOPED_TRACE(testing::Message() << font.id << " " << size << " '" << t << "'");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, h);
        EXPECT_EQ(a.L, 0.f);
        EXPECT_EQ(a.T, 0.f);
        EXPECT_NEAR(a.R, ref.Width(t, size), 1e-3);
        EXPECT_NEAR(a.B, ref.Ascent(size) - ref.Descent(size), 1e-3);
      }
  }
  EXPECT_TRUE(sawKerning);  // the widths above include real kerning pairs
  IRECT empty;
  one.g->TextExtent(IText(13.f, COLOR_WHITE, "Verdana Normal"), "", empty);
  EXPECT_EQ(empty.W(), 0.f);
}

TEST(Fonts, MissingFileFailsAndUnknownIdsUseTheFirstFont) {
  Context c(1.0f);
  EXPECT_FALSE(c.g->RegisterFont("Nowhere", "no-such-font.ttf"));
  EXPECT_FALSE(c.g->RegisterFont("Slash", "../DejaVuSans.ttf"));
  IRECT first, missing, unknown;
  c.g->TextExtent(IText(13.f, COLOR_WHITE, "Roboto-Regular"), "Fallback", first);
  c.g->TextExtent(IText(13.f, COLOR_WHITE, "Nowhere"), "Fallback", missing);
  c.g->TextExtent(IText(13.f, COLOR_WHITE, "never registered"), "Fallback", unknown);
  EXPECT_GT(first.W(), 0.f);
  EXPECT_EQ(missing, first);
  EXPECT_EQ(unknown, first);

  // A context without any font measures and draws nothing, without failing.
  iplug::IEditorDelegate d;
  IGraphicsLinux bare(d, 664, 462, 60, 1.f);
  IRECT none(1, 2, 3, 4);
  bare.TextExtent(IText(13.f, COLOR_WHITE, "Verdana Normal"), "text", none);
  EXPECT_EQ(none, IRECT());
  bare.RenderText(IText(13.f, COLOR_WHITE, "Verdana Normal"), "text", IRECT(0, 0, 100, 20));
}

// A heap copy of exactly the string's bytes and its NUL, so that reading one
// byte further is an error under ASan.
std::unique_ptr<char[]> Exact(const std::string& s) {
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

TEST(Text, InvalidUtf8BecomesReplacementCharactersWithoutOverRead) {
  Context c(2.0f);
  const std::string fffd = "\xEF\xBF\xBD";
  const struct { std::string bad, same; } cases[] = {
      {"\xFF", fffd},
      {"a\xE2\x82", "a" + fffd + fffd},                // cut short at the end
      {"\xE2\x82" "b", fffd + fffd + "b"},              // cut short by an ASCII byte
      {"\xC0\xAF", fffd + fffd},                         // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},              // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},   // above U+10FFFF
      {"\x80\xBF", fffd + fffd},                         // stray continuations
      {"\xF0\x9F\x98", fffd + fffd + fffd},              // 4-byte lead, 2 of 3 following
      {"caf\xC3\xA9", "caf\xC3\xA9"},                    // valid stays as it is
  };
  for (const auto& font : drawtest::kFonts) {
    const IText style(13.f, COLOR_WHITE, font.id);
    for (const auto& tc : cases) {
      auto bad = Exact(tc.bad);
      IRECT got, want;
      c.g->TextExtent(style, bad.get(), got);
      c.g->TextExtent(style, tc.same.c_str(), want);
      EXPECT_EQ(got, want) << font.id << " case " << &tc - cases;
      c.g->RenderText(style, bad.get(), IRECT(10, 10, 200, 30));
    }
  }
}

TEST(Text, FourKilobyteStringRendersAndMeasures) {
  Context c(1.0f);
  std::string s;
  for (int i = 0; s.size() < 4096; ++i) s += (i % 7 == 3) ? "\xC3\xA9\xFF" : "Kolvane2 AV ";
  s.resize(4096);  // may cut a sequence in half at the very end
  auto text = Exact(s);
  for (const auto& font : drawtest::kFonts) {
    const IText style(12.f, COLOR_WHITE, font.id);
    IRECT r;
    c.g->TextExtent(style, text.get(), r);
    EXPECT_TRUE(std::isfinite(r.R));
    EXPECT_GT(r.R, 4096 * 2.f);
    c.g->RenderText(style, text.get(), IRECT(0, 200, 664, 220));
    c.g->RenderText(IText(12.f, COLOR_WHITE, font.id, EAlign::Far, EVAlign::Bottom, 30.f), text.get(),
                    IRECT(0, 200, 664, 220));
  }
}

}  // namespace
