/*
 * Supplies the drawing tests with a per-process temporary override folder, reached through
 * XDG_DATA_HOME and removed at exit, headless 664 x 462 contexts with the editor's fonts
 * registered, pixel reads from the cairo surface, PNG writing, and font metrics read with
 * stb_truetype apart from the context. A Context calls OverrideDir before creating its graphics
 * object, so the environment variable and folder exist before the resource folder is set.
 */
#include "draw_fixture.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace drawtest {

const FontCase kFonts[3] = {
    {"Roboto-Regular", "Roboto-Regular.ttf",
     "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
    {"Verdana Normal", "verdana.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"Verdana Bold", "verdanab.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
};

std::string OverrideDir() {
  // The static lambda runs once per process: mkdtemp replaces the XXXXXX with a fresh folder, and
  // every later call returns the same resources path below it.
  static const std::string dir = [] {
    char tmpl[] = "/tmp/kolvane-draw-XXXXXX";
    const char* base = mkdtemp(tmpl);
    if (!base) throw std::runtime_error("mkdtemp");
    setenv("XDG_DATA_HOME", base, 1);
    // root is static so the capture-less atexit callback can reach it; the error_code form of
    // remove_all does not throw during exit.
    static const std::string root = base;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    const std::string d = std::string(base) + "/Kolvane2/Resources";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

Context::Context(float scale) {
  OverrideDir();
  g = std::make_unique<IGraphicsLinux>(delegate, 664, 462, 60, scale);
  g->SetSharedResourceFolder("Kolvane2");
  for (const FontCase& f : kFonts) g->RegisterFont(f.id, f.editorFile);
}

Pixel Context::AtPx(int px, int py) const {
  // Outside the surface every channel is -1, which no stored byte can equal, so a comparison fails
  // instead of reading past the buffer.
  if (px < 0 || py < 0 || px >= WidthPx() || py >= HeightPx()) return Pixel{-1, -1, -1, -1};
  const unsigned char* row = g->SurfaceData() + static_cast<std::size_t>(py) * g->SurfaceStride();
  uint32_t v;
  std::memcpy(&v, row + 4 * px, 4);
  // The native-endian word holds alpha in its top byte, then red, green and blue.
  return Pixel{int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
}

Pixel Context::At(float x, float y) const {
  const float s = g->CurrentDrawScale();
  // Truncates point times scale, e.g. point 10.5 at scale 1.5 is pixel 15.
  return AtPx(static_cast<int>(x * s), static_cast<int>(y * s));
}

void WritePng(const std::string& path, int w, int h, const std::function<void(cairo_t*)>& paint) {
  // A new cairo image surface starts fully transparent, so whatever paint leaves untouched is
  // written with zero alpha.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

struct RefFont::Impl {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0;
};

// Reads the whole file; an empty read or a font stb_truetype cannot parse at offset 0 throws with
// the path.
RefFont::RefFont(const char* path) : impl(std::make_unique<Impl>()) {
  std::ifstream in(path, std::ios::binary);
  impl->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (impl->bytes.empty() || !stbtt_InitFont(&impl->info, impl->bytes.data(), 0))
    throw std::runtime_error(std::string("font ") + path);
  int gap = 0;
  stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &gap);
}
RefFont::~RefFont() = default;

float RefFont::Scale(float size) const { return stbtt_ScaleForMappingEmToPixels(&impl->info, size); }
float RefFont::Ascent(float size) const { return impl->ascent * Scale(size); }
float RefFont::Descent(float size) const { return impl->descent * Scale(size); }

// Sums each character's advance plus its kern with the next one in font units and scales once at
// the end; the last character has no kern.
float RefFont::Width(const char* s, float size) const {
  float units = 0.f;
  for (const char* p = s; *p; ++p) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl->info, *p, &adv, &lsb);
    units += adv;
    if (p[1]) units += stbtt_GetCodepointKernAdvance(&impl->info, p[0], p[1]);
  }
  return units * Scale(size);
}

void RefFont::Box(char c, float size, float& x0, float& y0, float& x1, float& y1) const {
  int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
  stbtt_GetCodepointBox(&impl->info, c, &ix0, &iy0, &ix1, &iy1);
  const float k = Scale(size);
  x0 = ix0 * k;
  x1 = ix1 * k;
  // Font units point y up; negating and swapping the two y edges turns the box y down.
  y0 = -iy1 * k;  // y down
  y1 = -iy0 * k;
}

float RefFont::Kern(char a, char b) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl->info, a, b));
}

}  // namespace drawtest
