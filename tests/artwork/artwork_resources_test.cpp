// The embedded artwork and fonts: every bitmap of the editor is there at 1x and
// @2x, decodes, and has the frame layout the editor's layout table expects.
#include "editor/layout_table.h"
#include "platform/igraphics/embedded_resources.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using iplug::igraphics::EmbeddedResource;
using iplug::igraphics::EmbeddedResources;
using iplug::igraphics::FindEmbeddedResource;
namespace L = kolvane::layout;

struct Decoded {
  int w = 0, h = 0;
  bool ok = false;
  bool any_opaque = false;
};

// Four channels are forced, so byte 3 of every pixel is alpha whatever the file stores; the scan
// stops at the first non-zero alpha. A failed decode returns ok false with zero size.
Decoded Decode(const EmbeddedResource* r) {
  Decoded d;
  int comp = 0;
  unsigned char* px = stbi_load_from_memory(r->data, static_cast<int>(r->size), &d.w, &d.h, &comp, 4);
  if (!px) return d;
  d.ok = true;
  for (int i = 0; i < d.w * d.h && !d.any_opaque; ++i) d.any_opaque = px[4 * i + 3] != 0;
  stbi_image_free(px);
  return d;
}

std::string At2x(const char* file) {
  std::string s(file);
  return s.substr(0, s.size() - 4) + "@2x.png";
}

TEST(ArtworkResources, EveryBitmapIsEmbeddedAtBothScalesWithItsFrameLayout) {
  for (const auto& spec : L::kAllBitmaps) {
    SCOPED_TRACE(spec.file);
    const EmbeddedResource* one = FindEmbeddedResource(spec.file);
    const EmbeddedResource* two = FindEmbeddedResource(At2x(spec.file).c_str());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const Decoded d1 = Decode(one), d2 = Decode(two);
    ASSERT_TRUE(d1.ok);
    ASSERT_TRUE(d2.ok);
    // The strip divides into its frames along its arrangement.
    const int along = spec.side_by_side ? d1.w : d1.h;
    EXPECT_EQ(along % spec.frames, 0);
    const int fw = spec.side_by_side ? d1.w / spec.frames : d1.w;
    const int fh = spec.side_by_side ? d1.h : d1.h / spec.frames;
    EXPECT_EQ(fw, spec.frame_w);
    EXPECT_EQ(fh, spec.frame_h);
    // @2x is exactly twice the 1x.
    EXPECT_EQ(d2.w, 2 * d1.w);
    EXPECT_EQ(d2.h, 2 * d1.h);
    // Only the size-giving layers may be empty.
    const bool size_only = !std::strcmp(spec.file, "scope1_draw.png") || !std::strcmp(spec.file, "scope2_draw.png");
    if (!size_only) {
      EXPECT_TRUE(d1.any_opaque);
      EXPECT_TRUE(d2.any_opaque);
    }
  }
}

TEST(ArtworkResources, FramesAreDrawnApartFromEachOther) {
  // Frames of a selector show different texts; frames of a meter light different
  // segments: no two neighbouring frames may be identical.
  const L::BitmapSpec strips[] = {L::kSelectorListen, L::kSelectorSlope, L::kLevelMeter, L::kGrMeter,
                                  L::kButtonOs1, L::kSwitchSmall, L::kClipLamp};
  for (const auto& spec : strips) {
    SCOPED_TRACE(spec.file);
    const EmbeddedResource* r = FindEmbeddedResource(spec.file);
    ASSERT_NE(r, nullptr);
    int w = 0, h = 0, comp = 0;
    // Only the 1x strip is compared here; the @2x strip is checked for size alone in the test
    // above.
    unsigned char* px = stbi_load_from_memory(r->data, static_cast<int>(r->size), &w, &h, &comp, 4);
    ASSERT_NE(px, nullptr);
    auto frame_pixel = [&](int f, int x, int y) {
      const int gx = spec.side_by_side ? f * spec.frame_w + x : x;
      const int gy = spec.side_by_side ? y : f * spec.frame_h + y;
      const unsigned char* p = px + 4 * (gy * w + gx);
      // Packs R, G, B and A into one int so a pixel compares in one step; frame f starts f frame
      // widths to the right or f frame heights down.
      return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // Each frame is held against the one before it, stopping at the first differing pixel; the
    // message counts frames from one.
    for (int f = 1; f < spec.frames; ++f) {
      bool differs = false;
      for (int y = 0; y < spec.frame_h && !differs; ++y) {
        for (int x = 0; x < spec.frame_w && !differs; ++x) differs = frame_pixel(f, x, y) != frame_pixel(f - 1, x, y);
      }
      EXPECT_TRUE(differs) << "frame " << f + 1 << " equals frame " << f;
    }
    stbi_image_free(px);
  }
}

TEST(ArtworkResources, FontsAreEmbeddedUnderTheirFileNames) {
  for (const char* name : {"Roboto-Regular.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
    SCOPED_TRACE(name);
    const EmbeddedResource* r = FindEmbeddedResource(name);
    ASSERT_NE(r, nullptr);
    // More than 12 bytes, the size of the TrueType offset table header, so the four-byte signature
    // check below reads inside the data.
    ASSERT_GT(r->size, 12u);
    // A TrueType file starts with version 1.0 (00 01 00 00) or "true".
    const bool ttf = (r->data[0] == 0 && r->data[1] == 1 && r->data[2] == 0 && r->data[3] == 0) ||
                     std::memcmp(r->data, "true", 4) == 0;
    EXPECT_TRUE(ttf);
  }
}

TEST(ArtworkResources, ListingHoldsEachResourceOnceAndLookupMissesCleanly) {
  std::size_t count = 0;
  const EmbeddedResource* all = EmbeddedResources(&count);
  ASSERT_NE(all, nullptr);
  // Two images per bitmap (1x and @2x) plus the three fonts, with nothing else in the table.
  EXPECT_EQ(count, 2u * L::kBitmapCount + 3u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    // set::insert reports false for a name already seen, so a duplicate fails here.
    EXPECT_TRUE(names.insert(all[i].name).second) << all[i].name;
    // With unique names, lookup must return the very entry in the table, not another one.
    EXPECT_EQ(FindEmbeddedResource(all[i].name), &all[i]);
  }
  EXPECT_EQ(FindEmbeddedResource("missing.png"), nullptr);
  EXPECT_EQ(FindEmbeddedResource(""), nullptr);
  EXPECT_EQ(FindEmbeddedResource(nullptr), nullptr);
  // A name without its extension does not match, since lookup compares whole names exactly.
  EXPECT_EQ(FindEmbeddedResource("background"), nullptr);
}

}  // namespace
