// Shared helpers of the drawing tests: a headless context with the editor's
// three fonts, pixel reads in points, a private override folder for test
// PNGs, and an independent reading of the font files' metrics.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/igraphics/igraphics_linux.h"
#include "platform/iplug/editor_delegate.h"

namespace drawtest {

using iplug::igraphics::IGraphicsLinux;

struct Pixel {
  int a, r, g, b;  // premultiplied, as stored
};

// A headless context at scale s with the editor's fonts registered and the
// test's override folder ("Kolvane2") set.
struct Context {
  iplug::IEditorDelegate delegate;
  std::unique_ptr<IGraphicsLinux> g;
  explicit Context(float scale);
  // The device pixel holding the point (x, y).
  Pixel At(float x, float y) const;
  Pixel AtPx(int px, int py) const;
  int WidthPx() const { return g->WindowWidth(); }
  int HeightPx() const { return g->WindowHeight(); }
};

// The editor's three font ids and the Debian files that stand for them.
struct FontCase {
  const char* id;
  const char* editorFile;  // what the editor passes to RegisterFont
  const char* systemPath;  // the file itself, for the reference metrics
};
extern const FontCase kFonts[3];

// The override folder the tests write PNGs into: $XDG_DATA_HOME is pointed
// at a fresh temporary folder once per test binary.
std::string OverrideDir();
// Writes a PNG of w x h pixels painted by paint (a cairo context on it).
void WritePng(const std::string& path, int w, int h, const std::function<void(cairo_t*)>& paint);

// Metrics read straight from a font file (not through the context).
struct RefFont {
  explicit RefFont(const char* path);
  ~RefFont();
  float Scale(float size) const;  // points per font unit
  float Ascent(float size) const;
  float Descent(float size) const;
  // Kerned advance width of an ASCII string.
  float Width(const char* ascii, float size) const;
  // Ink box of the glyph of c, in points relative to its origin, y down.
  void Box(char c, float size, float& x0, float& y0, float& x1, float& y1) const;
  float Kern(char a, char b) const;  // font units
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace drawtest
