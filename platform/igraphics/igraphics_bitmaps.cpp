// Bitmap strips: PNGs from the override folder or the built-in resources,
// decoded once per (name, variant) into premultiplied ARGB32. The @2x file
// serves draw scales of 1.5 and up. UI thread.
#include <climits>
#include <cstdint>
#include <cstring>

#include <stb/stb_image.h>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

// Any thread that drops the last reference (the UI thread in practice).
BitmapImage::~BitmapImage() {
  if (surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(surface));
}

namespace {

// "knob.png" -> "knob@2x.png".
std::string VariantName(const std::string& name, int variant) {
  if (variant < 2) return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

bool PngSize(const unsigned char* data, std::size_t size, int& w, int& h) {
  int comp = 0;
  if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return false;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) return false;
  return w > 0 && h > 0 && w <= kMaxBitmapSidePx && h <= kMaxBitmapSidePx;
}

// Decoded into premultiplied, native-endian ARGB32 (cairo's layout); null for
// a bad or oversized PNG.
std::shared_ptr<BitmapImage> Decode(const unsigned char* data, std::size_t size) {
  int w = 0, h = 0, comp = 0;
  if (!PngSize(data, size, w, h)) return nullptr;
  unsigned char* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
  if (!rgba) return nullptr;
  auto img = std::make_shared<BitmapImage>();
  img->width_px = w;
  img->height_px = h;
  img->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  img->argb.reset(new unsigned char[static_cast<std::size_t>(img->stride) * h]);
  bool opaque = true;
  for (int y = 0; y < h; ++y) {
    const unsigned char* in = rgba + static_cast<std::size_t>(y) * w * 4;
    uint32_t* out = reinterpret_cast<uint32_t*>(img->argb.get() + static_cast<std::size_t>(y) * img->stride);
    for (int x = 0; x < w; ++x, in += 4) {
      const uint32_t a = in[3];
      opaque &= a == 255;
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  stbi_image_free(rgba);
  // The whole image as cairo sees it. An image without any transparency is
  // marked opaque, which lets cairo copy it instead of blending it.
  img->surface = cairo_image_surface_create_for_data(img->argb.get(),
                                                     opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                     w, h, img->stride);
  return img;
}

}  // namespace

// UI thread. targetScale 0: the variant the current draw scale calls for.
IBitmap IGraphicsLinux::FetchBitmap(const char* name, int nFrames, bool framesAreHorizontal,
                                    int targetScale) {
  if (!name || !name[0]) return IBitmap();
  const std::string resName(name);
  const int want = targetScale > 0 ? (targetScale >= 2 ? 2 : 1) : (CurrentDrawScale() >= 1.5f ? 2 : 1);
  const std::string folder = SharedResourceFolder();

  auto cached = [&](int variant) -> const CachedBitmap* {
    auto it = draw_->bitmaps.find({resName, variant});
    return it == draw_->bitmaps.end() ? nullptr : &it->second;
  };
  auto make = [&](const CachedBitmap& c) {
    return IBitmap(c.image, c.w_pt, c.h_pt, nFrames, framesAreHorizontal, c.variant, resName);
  };
  const IBitmap invalid(nullptr, 0, 0, nFrames, framesAreHorizontal, 1, resName);

  if (const CachedBitmap* c = cached(want)) return make(*c);

  // The point size always comes from the 1x file.
  std::vector<unsigned char> owned1;
  const unsigned char* data1 = nullptr;
  std::size_t size1 = 0;
  int w1 = 0, h1 = 0;
  if (!LoadResourceBytes(folder, resName, owned1, data1, size1) || !PngSize(data1, size1, w1, h1))
    return invalid;

  if (want == 2) {
    std::vector<unsigned char> owned2;
    const unsigned char* data2 = nullptr;
    std::size_t size2 = 0;
    int w2 = 0, h2 = 0;
    if (LoadResourceBytes(folder, VariantName(resName, 2), owned2, data2, size2) &&
        PngSize(data2, size2, w2, h2) && w2 == 2 * w1 && h2 == 2 * h1) {
      if (auto img = Decode(data2, size2)) {
        CachedBitmap& c = draw_->bitmaps[{resName, 2}];
        c = CachedBitmap{std::move(img), w1, h1, 2};
        return make(c);
      }
    }
  }

  // The 1x file, also standing in (drawn scaled) for a missing or bad @2x.
  const CachedBitmap* one = cached(1);
  if (!one) {
    auto img = Decode(data1, size1);
    if (!img) return invalid;
    CachedBitmap& c = draw_->bitmaps[{resName, 1}];
    c = CachedBitmap{std::move(img), w1, h1, 1};
    one = &c;
  }
  if (want == 2) draw_->bitmaps[{resName, 2}] = *one;
  return make(*one);
}

// UI thread. The same strip in the variant the current scale calls for.
IBitmap IGraphicsLinux::RefetchBitmap(const IBitmap& bitmap) {
  if (bitmap.ResourceName().empty()) return bitmap;
  return FetchBitmap(bitmap.ResourceName().c_str(), bitmap.N(), bitmap.FramesAreHorizontal(), 0);
}

}  // namespace igraphics
}  // namespace iplug
