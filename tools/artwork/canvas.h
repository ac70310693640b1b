#pragma once
// Drawing helpers of the artwork generator: a cairo image surface in editor points
// at a pixel scale (1 or 2), the three editor fonts loaded straight from their TTF
// files (no font lookup, so the output is the same on every machine with the same
// packages), and the few shapes the artwork is made of.
// Build tool: single-threaded, main thread only.

#include <cairo.h>

#include <string>
#include <vector>

namespace artwork {

struct Rgba {
  double r, g, b, a;
};
// From 0..255 components, like the editor's IColor (alpha last here).
constexpr Rgba Rgb255(int r, int g, int b, int a = 255) {
  return Rgba{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}
Rgba Mix(const Rgba& a, const Rgba& b, double t);  // a at t = 0, b at t = 1
Rgba WithAlpha(const Rgba& c, double a);
Rgba Lighter(const Rgba& c, double amount);  // towards white
Rgba Darker(const Rgba& c, double amount);   // towards black

enum class Font { Roboto, DejaVu, DejaVuBold };
enum class Align { Left, Centre, Right };

// Loads the three fonts once; aborts the program with a message when a file is
// missing (the build cannot make artwork without them).
void LoadFonts(const std::string& roboto, const std::string& dejavu, const std::string& dejavu_bold);
void UnloadFonts();

// The inked rectangle of one drawn text, in points (see Canvas::RecordText).
struct TextInk {
  std::string text;
  double l, t, r, b;
};

class Canvas {
 public:
  // A transparent surface of round(w * scale) x round(h * scale) pixels; drawing
  // coordinates are points.
  Canvas(int w_pt, int h_pt, int scale);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int scale() const { return scale_; }
  double px() const { return 1.0 / scale_; }  // one device pixel in points

  // Saves the PNG; false on failure.
  bool WritePng(const std::string& path) const;

  // --- shapes (points) ---
  void Fill(double x, double y, double w, double h, const Rgba& c);
  void RoundRectPath(double x, double y, double w, double h, double r);
  void FillRound(double x, double y, double w, double h, double r, const Rgba& c);
  // Vertical gradient fill of a rounded rectangle, top colour to bottom colour.
  void FillRoundV(double x, double y, double w, double h, double r, const Rgba& top, const Rgba& bottom);
  // A 1-pt outline that lies exactly on pixels: the path runs through the
  // centres of the rectangle's outer ring of pixels.
  void StrokeRoundInside(double x, double y, double w, double h, double r, const Rgba& c, double width = 1.0);
  // Crisp 1-pt (or `width`) horizontal and vertical lines covering whole pixels:
  // HLine covers rows y .. y + width, VLine columns x .. x + width.
  void HLine(double x0, double x1, double y, const Rgba& c, double width = 1.0);
  void VLine(double x, double y0, double y1, const Rgba& c, double width = 1.0);
  void Line(double x0, double y0, double x1, double y1, const Rgba& c, double width);
  void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, const Rgba& c);
  void Circle(double cx, double cy, double r, const Rgba& c);
  void RadialGlow(double cx, double cy, double r, const Rgba& inner, const Rgba& outer);

  // --- text ---
  // Baseline at y, snapped to whole device pixels; tracking adds space between
  // glyphs (points). Returns the drawn width.
  double Text(Font f, double size, const Rgba& c, const std::string& utf8, double x, double y,
              Align align, double tracking = 0.0);
  // Centred in the box vertically on the cap height, horizontally by `align`.
  double TextInBox(Font f, double size, const Rgba& c, const std::string& utf8, double l, double t,
                   double r, double b, Align align, double tracking = 0.0);
  double TextWidth(Font f, double size, const std::string& utf8, double tracking = 0.0);
  double CapHeight(Font f, double size);

  // While set, every Text call appends the rectangle its glyphs ink (in the
  // canvas's untransformed points) to the log; null stops recording.
  void RecordText(std::vector<TextInk>* log) { ink_log_ = log; }

  // Draws another canvas's surface at (x, y) points, both at the same scale.
  void Blit(const Canvas& src, double x, double y, double alpha = 1.0);
  // Draws only the frame `frame` (0-based) of a strip canvas at (x, y).
  void BlitFrame(const Canvas& src, int frame_w_pt, int frame_h_pt, bool side_by_side, int frame,
                 double x, double y);

 private:
  void SetFont(Font f, double size);
  double SnapY(double y) const;

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int scale_ = 1;
  std::vector<TextInk>* ink_log_ = nullptr;
};

}  // namespace artwork
