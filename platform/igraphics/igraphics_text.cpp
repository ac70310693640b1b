// Fonts and text: TrueType files parsed by stb_truetype, glyph outlines
// turned into cairo paths (cached per font and glyph), kerned advances,
// the nine alignments and the text extent in points. UI thread.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_truetype.h>

#include "platform/igraphics/igraphics_draw_state.h"
#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

namespace {

constexpr uint32_t kReplacementChar = 0xFFFD;

// The font files the editor names, and the Debian files that stand in for them.
struct FontSubstitute {
  const char* requested;
  const char* file;
};
constexpr FontSubstitute kFontSubstitutes[] = {
    {"verdana.ttf", "DejaVuSans.ttf"},
    {"verdanab.ttf", "DejaVuSans-Bold.ttf"},
    {"roboto-regular.ttf", "Roboto-Regular.ttf"},
};

// Where Debian installs those files (fonts-dejavu-core, fonts-roboto-unhinted),
// used when neither the override folder nor the built-in resources have them.
constexpr const char* kSystemFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu/",
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/",
};

std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string SubstituteFontFile(const char* fileName) {
  const std::string lower = Lower(fileName);
  for (const auto& sub : kFontSubstitutes)
    if (lower == sub.requested) return sub.file;
  return fileName;
}

// Appends the code points of utf8. A byte that does not start a complete,
// shortest-form sequence of a scalar value becomes U+FFFD and decoding goes
// on at the next byte. A continuation byte is read only after a non-zero
// byte, so the terminating NUL is never passed.
void DecodeUtf8(const char* utf8, std::vector<uint32_t>& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    const uint32_t lead = *p;
    if (lead < 0x80) {
      out.push_back(lead);
      ++p;
      continue;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2; cp = lead & 0x1F; min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3; cp = lead & 0x0F; min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4; cp = lead & 0x07; min = 0x10000;
    } else {
      out.push_back(kReplacementChar);
      ++p;
      continue;
    }
    int i = 1;
    for (; i < len; ++i) {
      const uint32_t b = p[i];
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (i < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacementChar);
      ++p;
      continue;
    }
    out.push_back(cp);
    p += len;
  }
}

// Glyphs of a string and their pen positions in font units.
struct TextRun {
  std::vector<int> glyphs;
  std::vector<float> pen;  // left edge of each glyph's advance
  float width = 0.f;       // advances plus kerning
};

void Layout(FontFace& face, const char* utf8, TextRun& run) {
  std::vector<uint32_t> cps;
  DecodeUtf8(utf8, cps);
  run.glyphs.reserve(cps.size());
  run.pen.reserve(cps.size());
  float x = 0.f;
  int prev = -1;
  for (uint32_t cp : cps) {
    const int g = face.GlyphFor(cp);
    if (prev >= 0) x += face.KernUnits(prev, g);
    run.glyphs.push_back(g);
    run.pen.push_back(x);
    x += face.Outline(g).advance;
    prev = g;
  }
  run.width = x;
}

// Height above the baseline, in pixels, of a point v font units up. Plain
// scaling, except for small text: there the x-height and the cap height
// (which digits share) each end on a pixel edge, so the tops of lowercase
// letters, capitals and figures come out sharp instead of smeared over two
// rows. Between and beyond those lines the scale is linear; no line moves
// by more than half a pixel.
struct VerticalFit {
  double k = 1.0;  // pixels per font unit
  double xh = 0.0, cap = 0.0;          // font units
  double xhPx = 0.0, capPx = 0.0;      // fitted pixels
  bool fitted = false;

  VerticalFit(const FontFace& face, double pxPerUnit, bool fit) : k(pxPerUnit) {
    xh = face.x_height;
    cap = face.cap_height;
    const double xhRaw = xh * k, capRaw = cap * k;
    fitted = fit && xhRaw >= 3.0 && capRaw <= 32.0 && cap > xh;
    if (!fitted) return;
    xhPx = std::round(xhRaw);
    capPx = std::max(std::round(capRaw), xhPx + 1.0);
  }
  double Map(double v) const {
    if (!fitted) return v * k;
    if (v <= xh) return v * xhPx / xh;  // descenders scale with the x-height
    if (v <= cap) return xhPx + (v - xh) * (capPx - xhPx) / (cap - xh);
    return capPx + (v - cap) * capPx / cap;
  }
};

// Appends the outline to cr's path: font unit (u, v) goes to
// (ox + u kx, oy - fit.Map(v)), so y grows downwards.
void EmitOutline(cairo_t* cr, const GlyphOutline& o, double ox, double oy, double kx,
                 const VerticalFit& fit) {
  const float* p = o.pts.data();
  for (GlyphOutline::Op op : o.ops) {
    switch (op) {
      case GlyphOutline::kMove:
        cairo_move_to(cr, ox + p[0] * kx, oy - fit.Map(p[1]));
        p += 2;
        break;
      case GlyphOutline::kLine:
        cairo_line_to(cr, ox + p[0] * kx, oy - fit.Map(p[1]));
        p += 2;
        break;
      case GlyphOutline::kCubic:
        cairo_curve_to(cr, ox + p[0] * kx, oy - fit.Map(p[1]), ox + p[2] * kx, oy - fit.Map(p[3]),
                       ox + p[4] * kx, oy - fit.Map(p[5]));
        p += 6;
        break;
      case GlyphOutline::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

// Text up to this size in device pixels is drawn from cached glyph masks;
// larger or rotated text is filled from the outlines directly.
constexpr double kMaxMaskedPx = 160.0;
// Glyph masks kept per font before the cache starts over.
constexpr std::size_t kMaxMasksPerFont = 4096;

}  // namespace

FontFace::FontFace() : info(std::make_unique<stbtt_fontinfo>()) {}
FontFace::~FontFace() = default;

int FontFace::GlyphFor(uint32_t codepoint) {
  auto it = glyph_of_codepoint.find(codepoint);
  if (it != glyph_of_codepoint.end()) return it->second;
  int g = stbtt_FindGlyphIndex(info.get(), static_cast<int>(codepoint));
  if (g == 0 && codepoint != kReplacementChar) {
    // Not in the font: U+FFFD if the font has it, else the missing-glyph box.
    const int r = stbtt_FindGlyphIndex(info.get(), static_cast<int>(kReplacementChar));
    if (r != 0) g = r;
  }
  glyph_of_codepoint.emplace(codepoint, g);
  return g;
}

// The glyph's outline in font units, quadratic pieces raised to cubics.
const GlyphOutline& FontFace::Outline(int glyph) {
  auto it = outlines.find(glyph);
  if (it != outlines.end()) return it->second;
  GlyphOutline& o = outlines[glyph];
  int advance = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(info.get(), glyph, &advance, &lsb);
  o.advance = static_cast<float>(advance);
  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(info.get(), glyph, &v);
  float cx = 0.f, cy = 0.f;
  bool open = false;
  for (int i = 0; i < n; ++i) {
    const float x = v[i].x, y = v[i].y;
    switch (v[i].type) {
      case STBTT_vmove:
        if (open) o.ops.push_back(GlyphOutline::kClose);
        o.ops.push_back(GlyphOutline::kMove);
        o.pts.insert(o.pts.end(), {x, y});
        open = true;
        break;
      case STBTT_vline:
        o.ops.push_back(GlyphOutline::kLine);
        o.pts.insert(o.pts.end(), {x, y});
        break;
      case STBTT_vcurve: {
        const float qx = v[i].cx, qy = v[i].cy;
        o.ops.push_back(GlyphOutline::kCubic);
        o.pts.insert(o.pts.end(), {cx + 2.f / 3.f * (qx - cx), cy + 2.f / 3.f * (qy - cy),
                                   x + 2.f / 3.f * (qx - x), y + 2.f / 3.f * (qy - y), x, y});
        break;
      }
      case STBTT_vcubic:
        o.ops.push_back(GlyphOutline::kCubic);
        o.pts.insert(o.pts.end(), {static_cast<float>(v[i].cx), static_cast<float>(v[i].cy),
                                   static_cast<float>(v[i].cx1), static_cast<float>(v[i].cy1), x, y});
        break;
      default:
        break;
    }
    cx = x;
    cy = y;
  }
  if (open) o.ops.push_back(GlyphOutline::kClose);
  if (v) stbtt_FreeShape(info.get(), v);
  return o;
}

float FontFace::KernUnits(int glyph1, int glyph2) const {
  return static_cast<float>(stbtt_GetGlyphKernAdvance(info.get(), glyph1, glyph2));
}

const GlyphMask& FontFace::Mask(int glyph, uint32_t sizeKey, double pxPerUnit, int phase) {
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(glyph)) << 32) |
                       (static_cast<uint64_t>(sizeKey) << 2) | static_cast<uint64_t>(phase & 3);
  auto it = masks.find(key);
  if (it != masks.end()) return it->second;
  if (masks.size() >= kMaxMasksPerFont) masks.clear();
  GlyphMask& m = masks[key];
  const GlyphOutline& o = Outline(glyph);
  if (o.pts.empty()) return m;
  float minX = o.pts[0], maxX = o.pts[0], minY = o.pts[1], maxY = o.pts[1];
  for (std::size_t i = 0; i + 1 < o.pts.size(); i += 2) {
    minX = std::min(minX, o.pts[i]); maxX = std::max(maxX, o.pts[i]);
    minY = std::min(minY, o.pts[i + 1]); maxY = std::max(maxY, o.pts[i + 1]);
  }
  const VerticalFit fit(*this, pxPerUnit, true);
  const double shift = 0.25 * phase;
  const int left = static_cast<int>(std::floor(shift + minX * pxPerUnit)) - 1;
  const int right = static_cast<int>(std::ceil(shift + maxX * pxPerUnit)) + 1;
  const int top = static_cast<int>(std::floor(-fit.Map(maxY))) - 1;
  const int bottom = static_cast<int>(std::ceil(-fit.Map(minY))) + 1;
  m.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
  cairo_t* cr = cairo_create(m.surface);
  EmitOutline(cr, o, shift - left, -top, pxPerUnit, fit);
  cairo_fill(cr);
  cairo_destroy(cr);
  m.x = left;
  m.y = top;
  return m;
}

// UI thread. fileName goes through the substitution table, then the override
// folder, the built-in resources and Debian's font folders. False when the
// file is missing or not a font; text in that id then uses the first font.
bool IGraphicsLinux::RegisterFont(const char* fontID, const char* fileName) {
  if (!fontID || !fontID[0] || !fileName || !fileName[0]) return false;
  for (const auto& f : draw_->fonts)
    if (f->id == fontID) return true;

  auto face = std::make_unique<FontFace>();
  face->id = fontID;
  const std::string file = SubstituteFontFile(fileName);
  std::size_t size = 0;
  if (!LoadResourceBytes(SharedResourceFolder(), file, face->owned, face->data, size) &&
      file.find('/') == std::string::npos) {
    for (const char* dir : kSystemFontDirs) {
      if (ReadResourceFile(std::string(dir) + file, face->owned)) {
        face->data = face->owned.data();
        size = face->owned.size();
        break;
      }
    }
  }
  if (!face->data || size < 12) return false;
  const int offset = stbtt_GetFontOffsetForIndex(face->data, 0);
  if (offset < 0 || !stbtt_InitFont(face->info.get(), face->data, offset)) return false;
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(face->info.get(), &ascent, &descent, &lineGap);
  face->ascent = static_cast<float>(ascent);
  face->descent = static_cast<float>(descent);
  face->units_per_em_scale = stbtt_ScaleForMappingEmToPixels(face->info.get(), 1.f);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stbtt_GetCodepointBox(face->info.get(), 'x', &x0, &y0, &x1, &y1)) face->x_height = static_cast<float>(y1);
  if (stbtt_GetCodepointBox(face->info.get(), 'H', &x0, &y0, &x1, &y1)) face->cap_height = static_cast<float>(y1);
  if (!(face->units_per_em_scale > 0.f)) return false;
  draw_->fonts.push_back(std::move(face));
  return true;
}

// UI thread, from Paint. Near/Center/Far put the run's left edge at L, its
// centre on MW or its right edge at R; Top/Middle/Bottom put the baseline at
// T + ascent, MH + (ascent + descent) / 2 or B + descent. Not clipped to rect.
void IGraphicsLinux::RenderText(const IText& style, const char* utf8, const IRECT& rect,
                                const IBlend* blend) {
  IGraphics::RenderText(style, utf8, rect, blend);
  if (!utf8 || !utf8[0] || !(style.size > 0.f) || !std::isfinite(style.size)) return;
  // A non-finite position would leave cairo in a lasting error state.
  if (!std::isfinite(rect.L) || !std::isfinite(rect.T) || !std::isfinite(rect.R) || !std::isfinite(rect.B))
    return;
  FontFace* face = draw_->FindFont(style.fontID);
  if (!face) return;
  TextRun run;
  Layout(*face, utf8, run);

  const double k = style.size * face->units_per_em_scale;  // points per font unit
  const double w = run.width * k, asc = face->ascent * k, desc = face->descent * k;
  double x = style.align == EAlign::Near ? rect.L : style.align == EAlign::Center ? rect.MW() - 0.5 * w : rect.R - w;
  double base = style.valign == EVAlign::Top ? rect.T + asc
                : style.valign == EVAlign::Middle ? rect.MH() + 0.5 * (asc + desc)
                                                  : rect.B + desc;

  cairo_t* cr = draw_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, BlendOperator(blend));
  const IColor& c = style.fgColor;
  cairo_set_source_rgba(cr, std::clamp(c.R, 0, 255) / 255.0, std::clamp(c.G, 0, 255) / 255.0,
                        std::clamp(c.B, 0, 255) / 255.0,
                        std::clamp(c.A, 0, 255) / 255.0 * BlendWeight(blend));
  const double s = CurrentDrawScale();
  const bool rotated = style.angle != 0.f && std::isfinite(style.angle);
  if (!rotated && style.size * s <= kMaxMaskedPx) {
    // Upright text starts and sits on whole device pixels; each glyph comes
    // from the mask cache at the nearest quarter-pixel phase.
    const double pxPerUnit = k * s;
    const uint32_t sizeKey = static_cast<uint32_t>(std::lround(style.size * s * 64.0));
    const double xd = std::round(x * s), bd = std::round(base * s);
    cairo_identity_matrix(cr);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const double pen = xd + run.pen[i] * pxPerUnit;
      double px = std::floor(pen);
      int phase = static_cast<int>(std::lround((pen - px) * 4.0));
      if (phase == 4) {
        px += 1.0;
        phase = 0;
      }
      const GlyphMask& m = face->Mask(run.glyphs[i], sizeKey, pxPerUnit, phase);
      if (m.surface) cairo_mask_surface(cr, m.surface, px + m.x, bd + m.y);
    }
    cairo_restore(cr);
    return;
  }
  if (rotated) {
    cairo_translate(cr, rect.MW(), rect.MH());
    cairo_rotate(cr, style.angle * M_PI / 180.0);
    cairo_translate(cr, -rect.MW(), -rect.MH());
  }
  const VerticalFit plain(*face, k, false);
  cairo_new_path(cr);
  for (std::size_t i = 0; i < run.glyphs.size(); ++i)
    EmitOutline(cr, face->Outline(run.glyphs[i]), x + run.pen[i] * k, base, k, plain);
  cairo_fill(cr);
  cairo_restore(cr);
}

// UI thread. (0, 0, w, h) in points: kerned advances by ascent - descent,
// from the font's units only, so the same at every draw scale.
void IGraphicsLinux::TextExtent(const IText& style, const char* utf8, IRECT& out) {
  out = IRECT();
  if (!utf8 || !(style.size > 0.f) || !std::isfinite(style.size)) return;
  FontFace* face = draw_->FindFont(style.fontID);
  if (!face) return;
  TextRun run;
  Layout(*face, utf8, run);
  const double k = style.size * face->units_per_em_scale;
  out = IRECT(0.f, 0.f, static_cast<float>(run.width * k),
              static_cast<float>((face->ascent - face->descent) * k));
}

}  // namespace igraphics
}  // namespace iplug
