// Private state of IGraphicsLinux: the cairo back buffer, the registered fonts
// with their glyph outline caches, and the decoded bitmap cache. Only the
// context's own drawing sources include this. UI thread.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/igraphics/ibitmap.h"
#include "platform/igraphics/igraphics_types.h"
#include "platform/igraphics/ilayer.h"

struct stbtt_fontinfo;

namespace iplug {
namespace igraphics {

// PNGs wider or taller than this are refused before decoding.
constexpr int kMaxBitmapSidePx = 8192;

// One glyph in font units (y up): its outline as move/line/cubic commands,
// and its advance. Built once per font and glyph.
struct GlyphOutline {
  enum Op : uint8_t { kMove, kLine, kCubic, kClose };
  std::vector<Op> ops;
  std::vector<float> pts;  // x, y pairs: 1 per move/line, 3 per cubic
  float advance = 0.f;     // font units
};

// A glyph rasterised once at one device size and quarter-pixel phase: its
// coverage (A8) and where its top-left pixel sits relative to the pen's
// pixel on the baseline.
struct GlyphMask {
  cairo_surface_t* surface = nullptr;  // null for an empty glyph
  int x = 0, y = 0;
  GlyphMask() = default;
  GlyphMask(const GlyphMask&) = delete;
  GlyphMask& operator=(const GlyphMask&) = delete;
  ~GlyphMask() {
    if (surface) cairo_surface_destroy(surface);
  }
};

// A registered font: its file bytes (owned, or the embedded array), the
// parsed tables and the caches of glyph indices and outlines.
struct FontFace {
  std::string id;
  std::vector<unsigned char> owned;  // file contents when read from disk
  const unsigned char* data = nullptr;
  std::unique_ptr<stbtt_fontinfo> info;
  float units_per_em_scale = 0.f;  // em size 1 -> font units factor
  float ascent = 0.f;               // font units, y up (positive)
  float descent = 0.f;              // font units, y up (negative)
  std::unordered_map<uint32_t, int> glyph_of_codepoint;
  std::unordered_map<int, GlyphOutline> outlines;
  float x_height = 0.f;    // font units; 0 when the font has no 'x'
  float cap_height = 0.f;  // font units; 0 when the font has no 'H'
  std::unordered_map<uint64_t, GlyphMask> masks;  // (glyph, device size, phase)

  FontFace();
  ~FontFace();
  int GlyphFor(uint32_t codepoint);
  const GlyphOutline& Outline(int glyph);
  float KernUnits(int glyph1, int glyph2) const;
  // The glyph's coverage at pxPerUnit device pixels per font unit (sizeKey
  // names that size), shifted right by phase quarter pixels.
  const GlyphMask& Mask(int glyph, uint32_t sizeKey, double pxPerUnit, int phase);
};

// A decoded PNG of one variant, and its point size (the 1x PNG's pixels).
struct CachedBitmap {
  std::shared_ptr<BitmapImage> image;
  int w_pt = 0, h_pt = 0;
  int variant = 1;
};

// A layer's pixels: premultiplied ARGB32 covering device pixels
// [x, x + w) x [y, y + h) of the back buffer.
class CairoLayer : public ILayer {
 public:
  CairoLayer(const IRECT& bounds, float scale, int x, int y, int w, int h);
  ~CairoLayer() override;
  cairo_surface_t* surface = nullptr;
  int x = 0, y = 0;
  std::vector<int> ink;  // its ink boxes (InkBoxes), found when it is complete
};

struct DrawState {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<std::unique_ptr<FontFace>> fonts;  // registration order
  std::map<std::pair<std::string, int>, CachedBitmap> bitmaps;  // (name, variant)
  // While a layer is being drawn: the back buffer's context, set aside
  // (cr then draws into the layer), and the layer under construction.
  cairo_t* window_cr = nullptr;
  std::unique_ptr<CairoLayer> open_layer;
  // Scratch of FillStrip: the cells' pixel values and the strip's pixels.
  std::vector<uint32_t> strip_cells;
  std::vector<unsigned char> strip_pixels;
  // Device-pixel rectangle of the redraw in progress (for the present).
  int redraw_x = 0, redraw_y = 0, redraw_w = 0, redraw_h = 0;

  ~DrawState();
  void MakeSurface(int widthPx, int heightPx, float scale);
  FontFace* FindFont(const char* id);
};

// The bytes of a resource (a PNG or a font file): first the override folder
// ($XDG_DATA_HOME/<folder>/Resources, else ~/.local/share/<folder>/Resources)
// when folder is not empty, then the resources built into the plug-in.
// Returns false when neither has it. UI thread.
bool LoadResourceBytes(const std::string& folder, const std::string& name,
                       std::vector<unsigned char>& owned, const unsigned char*& data,
                       std::size_t& size);

// A regular file of at most 64 MB, read whole; false otherwise. UI thread.
bool ReadResourceFile(const std::string& path, std::vector<unsigned char>& out);

// Where frame (1-based, clamped) of a strip lies in its image, and where it
// lands when drawn centred on bounds at draw scale s. Native: one image
// pixel on one device pixel, the top-left on device pixel (dx, dy).
struct FramePlace {
  int frame = 1;
  int v = 1;                                     // image pixels per point
  int src_x = 0, src_y = 0, w_px = 0, h_px = 0;  // the frame in the image
  double x = 0.0, y = 0.0;                       // top-left, points
  bool native = false;
  int dx = 0, dy = 0;
};
// False when the bitmap draws nothing (invalid, no pixels, frame outside
// the image, bounds not finite).
bool PlaceFrame(const IBitmap& bitmap, const IRECT& bounds, int frame, double s, FramePlace& out);
// Boxes outside which w x h ARGB32 pixels are fully transparent, five
// values each: x0, y0, x1, y1 (pixels) and an opaque flag, 0 here. Bands
// of bandRows rows; more than maxBoxes boxes give one around them all.
std::vector<int> InkBoxes(const unsigned char* data, int stride, int w, int h, int bandRows,
                          int maxBoxes);
// A rectangle (x0, y0, x1, y1) where w x h ARGB32 pixels are all fully
// opaque, found from the centre out; empty when there is none.
std::vector<int> OpaqueBox(const unsigned char* data, int stride, int w, int h);
// InkBoxes around an opaque rectangle (OpaqueBox) large enough to be worth
// a copy of its own, which is the last box, flagged 1.
std::vector<int> CopyAndInkBoxes(const unsigned char* data, int stride, int w, int h, int bandRows,
                                 int maxBoxes, const std::vector<int>& opaque);
// The ink boxes of a frame (frame pixels), its large opaque rectangle a
// box of its own flagged 1 (drawn over anything, it is a plain copy);
// worked out once per frame and kept with the image.
const std::vector<int>& FrameInkBoxes(const IBitmap& bitmap, const FramePlace& place);
// Composites a source whose top-left sits on device pixel (x, y) through
// its ink boxes: the opaque ones copied where the operator is over at full
// weight, the others with the operator. cr's matrix is the identity.
void CompositeInkBoxes(cairo_t* cr, cairo_surface_t* src, int x, int y, const std::vector<int>& boxes,
                       cairo_operator_t op, float weight);

// cairo operator and alpha weight of a possibly null blend.
cairo_operator_t BlendOperator(const IBlend* blend);

}  // namespace igraphics
}  // namespace iplug
