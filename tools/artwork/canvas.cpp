/*
 * Draws the generator's artwork into cairo image surfaces measured in points, and passes text to
 * cairo as pre-shaped glyphs. LoadFonts fills a global table of cairo font faces from FreeType
 * once. SetFont indexes that table by the Font enum, so LoadFonts must run before any text call;
 * UnloadFonts releases the faces, then cairo's static data, then FreeType. Each Canvas owns one
 * surface and context scaled by its pixel scale. Shape helpers set the source colour, build a path
 * and fill it, while text goes through Shape for glyph positions, SnapY for the baseline and an
 * optional ink log.
 */
#include "tools/artwork/canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace artwork {

namespace {

FT_Library g_ft = nullptr;
cairo_font_face_t* g_faces[3] = {nullptr, nullptr, nullptr};
const cairo_user_data_key_t kFaceKey{};

cairo_font_face_t* LoadFace(const std::string& path) {
  FT_Face face = nullptr;
  if (FT_New_Face(g_ft, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "kolvane_artwork_gen: cannot load font %s\n", path.c_str());
    std::exit(2);
  }
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
  // The FreeType face lives as long as cairo's font face.
  cairo_font_face_set_user_data(cf, &kFaceKey, face,
                                [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
  return cf;
}

}  // namespace

// Each channel, alpha included, moves linearly: red 0.2 towards 0.6 at t = 0.25 gives 0.3.
Rgba Mix(const Rgba& a, const Rgba& b, double t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba WithAlpha(const Rgba& c, double a) { return Rgba{c.r, c.g, c.b, a}; }
// Lighter moves each colour channel the given share of its distance to 1, and Darker scales it by
// 1 - amount; alpha is kept. With red 0.4, Lighter by 0.12 gives 0.472 and Darker by 0.22 gives
// 0.312.
Rgba Lighter(const Rgba& c, double amount) {
  return Rgba{c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
}
Rgba Darker(const Rgba& c, double amount) {
  return Rgba{c.r * (1 - amount), c.g * (1 - amount), c.b * (1 - amount), c.a};
}

void LoadFonts(const std::string& roboto, const std::string& dejavu, const std::string& dejavu_bold) {
  // A non-null library marks the fonts as loaded, so later calls return at once, even with other
  // paths.
  if (g_ft) return;
  if (FT_Init_FreeType(&g_ft) != 0) {
    std::fprintf(stderr, "kolvane_artwork_gen: FreeType does not start\n");
    std::exit(2);
  }
  g_faces[0] = LoadFace(roboto);
  g_faces[1] = LoadFace(dejavu);
  g_faces[2] = LoadFace(dejavu_bold);
}

void UnloadFonts() {
  for (auto*& f : g_faces) {
    if (f) cairo_font_face_destroy(f);
    f = nullptr;
  }
  // cairo keeps scaled fonts cached; drop them before FreeType goes.
  cairo_debug_reset_static_data();
  if (g_ft) FT_Done_FreeType(g_ft);
  g_ft = nullptr;
}

Canvas::Canvas(int w_pt, int h_pt, int scale) : scale_(scale) {
  // The surface is w_pt * scale by h_pt * scale pixels, and cairo_scale lets every later call use
  // points: a 30 x 22 canvas at scale 2 is 60 x 44 pixels.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_pt * scale, h_pt * scale);
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale, scale);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, fo);
  cairo_font_options_destroy(fo);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

bool Canvas::WritePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

static void SetColour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void Canvas::Fill(double x, double y, double w, double h, const Rgba& c) {
  SetColour(cr_, c);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void Canvas::RoundRectPath(double x, double y, double w, double h, double r) {
  // The radius is capped at half the shorter side, so a 30 x 4 box asked for r = 3 gets r = 2. The
  // new sub-path keeps the outline from joining any earlier point, so two calls build two separate
  // loops, as the even-odd bezel needs.
  r = std::min(r, std::min(w, h) * 0.5);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr_);
}

void Canvas::FillRound(double x, double y, double w, double h, double r, const Rgba& c) {
  SetColour(cr_, c);
  RoundRectPath(x, y, w, h, r);
  cairo_fill(cr_);
}

void Canvas::FillRoundV(double x, double y, double w, double h, double r, const Rgba& top,
                        const Rgba& bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr_, p);
  RoundRectPath(x, y, w, h, r);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void Canvas::StrokeRoundInside(double x, double y, double w, double h, double r, const Rgba& c,
                               double width) {
  SetColour(cr_, c);
  cairo_set_line_width(cr_, width);
  // The path is inset by half the line width so the stroke lies wholly inside the box: width 1 at
  // x = 1 puts the path at 1.5, inking x 1..2. The radius shrinks by the same amount and never
  // goes below 0.
  const double i = width * 0.5;
  RoundRectPath(x + i, y + i, w - width, h - width, std::max(0.0, r - i));
  cairo_stroke(cr_);
}

void Canvas::HLine(double x0, double x1, double y, const Rgba& c, double width) {
  Fill(x0, y, x1 - x0, width, c);
}

void Canvas::VLine(double x, double y0, double y1, const Rgba& c, double width) {
  Fill(x, y0, width, y1 - y0, c);
}

void Canvas::Line(double x0, double y0, double x1, double y1, const Rgba& c, double width) {
  SetColour(cr_, c);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  cairo_stroke(cr_);
  // Restores the butt cap so later strokes on this context are not rounded.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, const Rgba& c) {
  SetColour(cr_, c);
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_close_path(cr_);
  cairo_fill(cr_);
}

void Canvas::Circle(double cx, double cy, double r, const Rgba& c) {
  SetColour(cr_, c);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr_);
}

void Canvas::RadialGlow(double cx, double cy, double r, const Rgba& inner, const Rgba& outer) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
  cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
  cairo_set_source(cr_, p);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void Canvas::SetFont(Font f, double size) {
  cairo_set_font_face(cr_, g_faces[static_cast<int>(f)]);
  cairo_set_font_size(cr_, size);
}

// Rounds in device pixels, not points: at scale 2, y = 10.3 becomes 20.6, then 21, then 10.5 pt.
double Canvas::SnapY(double y) const {
  double dx = 0, dy = y;
  cairo_user_to_device(cr_, &dx, &dy);
  dy = std::round(dy);
  cairo_device_to_user(cr_, &dx, &dy);
  return dy;
}

namespace {
struct Glyphs {
  std::vector<cairo_glyph_t> glyphs;
  double width = 0;
};

// Positions come out relative to the origin 0, 0; on a shaping failure the result is empty with
// width 0, and Text then draws nothing. Glyph i moves right by tracking x i, so three glyphs with
// tracking 0.4 shift by 0, 0.4 and 0.8; the width includes these shifts but no space after the
// last glyph.
Glyphs Shape(cairo_t* cr, const std::string& utf8, double tracking) {
  Glyphs out;
  cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
  cairo_glyph_t* g = nullptr;
  int n = 0;
  if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, utf8.c_str(), static_cast<int>(utf8.size()), &g, &n,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
    return out;
  }
  out.glyphs.assign(g, g + n);
  cairo_glyph_free(g);
  for (int i = 0; i < n; ++i) out.glyphs[i].x += tracking * i;
  if (n > 0) {
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(sf, out.glyphs.data(), n, &ext);
    // Advance width: the last glyph's origin plus its advance.
    cairo_text_extents_t last;
    cairo_scaled_font_glyph_extents(sf, &out.glyphs[n - 1], 1, &last);
    out.width = out.glyphs[n - 1].x + last.x_advance;
  }
  return out;
}
}  // namespace

double Canvas::TextWidth(Font f, double size, const std::string& utf8, double tracking) {
  cairo_save(cr_);
  SetFont(f, size);
  const double w = Shape(cr_, utf8, tracking).width;
  cairo_restore(cr_);
  return w;
}

double Canvas::CapHeight(Font f, double size) {
  cairo_save(cr_);
  SetFont(f, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr_, "H", &ext);
  cairo_restore(cr_);
  // The bearing of "H" is negative above the baseline, so its negation is the cap height in
  // points.
  return -ext.y_bearing;
}

double Canvas::Text(Font f, double size, const Rgba& c, const std::string& utf8, double x, double y,
                    Align align, double tracking) {
  cairo_save(cr_);
  SetFont(f, size);
  Glyphs g = Shape(cr_, utf8, tracking);
  double x0 = x;
  // Alignment shifts the whole run by its advance width; Left keeps x as the start, and only the
  // baseline is snapped.
  if (align == Align::Centre) x0 = x - g.width * 0.5;
  if (align == Align::Right) x0 = x - g.width;
  const double by = SnapY(y);
  for (auto& gl : g.glyphs) {
    gl.x += x0;
    gl.y += by;
  }
  SetColour(cr_, c);
  cairo_show_glyphs(cr_, g.glyphs.data(), static_cast<int>(g.glyphs.size()));
  if (ink_log_ && !g.glyphs.empty()) {
    cairo_text_extents_t ext;
    cairo_glyph_extents(cr_, g.glyphs.data(), static_cast<int>(g.glyphs.size()), &ext);
    // The extents count from the first glyph's origin.
    double l = g.glyphs[0].x + ext.x_bearing, t = g.glyphs[0].y + ext.y_bearing;
    double r = l + ext.width, b = t + ext.height;
    // Back to the canvas's own points (drawing may be translated into a frame).
    cairo_user_to_device(cr_, &l, &t);
    cairo_user_to_device(cr_, &r, &b);
    // Dividing device pixels by the scale gives points of the untransformed canvas, even when the
    // text was drawn inside a translated frame.
    ink_log_->push_back(TextInk{utf8, l / scale_, t / scale_, r / scale_, b / scale_});
  }
  cairo_restore(cr_);
  return g.width;
}

double Canvas::TextInBox(Font f, double size, const Rgba& c, const std::string& utf8, double l, double t,
                         double r, double b, Align align, double tracking) {
  const double cap = CapHeight(f, size);
  // The baseline sits half the cap height below the box's middle, so capitals are centred: a box
  // from 0 to 22 with a cap height of 6 gets its baseline at 14.
  const double y = 0.5 * (t + b) + 0.5 * cap;
  const double x = align == Align::Left ? l : align == Align::Right ? r : 0.5 * (l + r);
  return Text(f, size, c, utf8, x, y, align, tracking);
}

void Canvas::Blit(const Canvas& src, double x, double y, double alpha) {
  cairo_save(cr_);
  // The translation is in points; scaling by 1 / scale_ then maps one source pixel to one device
  // pixel, which holds only when the source uses this canvas's scale.
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, 1.0 / scale_, 1.0 / scale_);
  cairo_set_source_surface(cr_, src.surface_, 0, 0);
  cairo_paint_with_alpha(cr_, alpha);
  cairo_restore(cr_);
}

void Canvas::BlitFrame(const Canvas& src, int frame_w_pt, int frame_h_pt, bool side_by_side, int frame,
                       double x, double y) {
  cairo_save(cr_);
  // The clip keeps one frame's rectangle, and the source is shifted back by frame times the frame
  // size. With side-by-side frames 30 pt wide, frame 2 shifts by 60 pt, so its pixels land at x.
  cairo_rectangle(cr_, x, y, frame_w_pt, frame_h_pt);
  cairo_clip(cr_);
  const double ox = side_by_side ? frame * frame_w_pt : 0;
  const double oy = side_by_side ? 0 : frame * frame_h_pt;
  cairo_translate(cr_, x - ox, y - oy);
  cairo_scale(cr_, 1.0 / scale_, 1.0 / scale_);
  cairo_set_source_surface(cr_, src.surface_, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

}  // namespace artwork
