// The layers under and over the transfer graph (scope1) and the envelope graph
// (scope2). The graphs draw their own curves and axis numbers between them.
#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

#include <cmath>

namespace artwork {

using namespace palette;
namespace L = kolvane::layout;

namespace {

const Rgba kPlot = Rgb255(15, 16, 19);
const Rgba kGrid = Rgb255(255, 255, 255, 20);
const Rgba kGridMajor = Rgb255(255, 255, 255, 34);

// Opaque body of a graph layer: the bezel's ground and the plot well.
void ScopeBody(Canvas& c, double w, double h) {
  c.FillRound(0, 0, w, h, 4, kEdgeDark);
  c.FillRound(1, 1, w - 2, h - 2, 3, kPlot);
}

// Bezel ring of the top layers: everything inside stays transparent.
void ScopeBezel(Canvas& c, double w, double h) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  c.RoundRectPath(0, 0, w, h, 4);
  c.RoundRectPath(2, 2, w - 4, h - 4, 2.5);
  cairo_set_source_rgba(cr, kEdgeDark.r, kEdgeDark.g, kEdgeDark.b, 1);
  cairo_fill(cr);
  cairo_restore(cr);
  c.StrokeRoundInside(1, 1, w - 2, h - 2, 3, kLine, 1.0);
  // A faint inner shadow along the top edge.
  c.HLine(4, w - 4, 2, Rgb255(0, 0, 0, 90));
}

}  // namespace

void DrawScope1Bottom(Canvas& c, int /*frame*/) {
  const auto& s = L::kScope1Bottom;
  ScopeBody(c, s.frame_w, s.frame_h);
  const double x0 = L::kTransferX0i - L::kScope1LayerPos.x;
  const double y0 = L::kTransferY0i - L::kScope1LayerPos.y;
  const double n = L::kTransferSize;
  // Plot ground, the two heat-strip lanes (top: input, right: output).
  c.Fill(x0, y0, n + 1, n + 1, Rgb255(20, 22, 26));
  c.Fill(x0, y0, n + 1, 10, Rgb255(12, 13, 15));
  c.Fill(x0 + n - 10, y0, 11, n + 1, Rgb255(12, 13, 15));
  // Grid every 30 pt (20 dB); the 0 dB lines slightly brighter.
  for (int k = 0; k <= 4; ++k) {
    const double g = k * L::kTransferGridStep;
    const bool zero_x = k == 3;  // input 0 dB
    const bool zero_y = k == 1;  // output 0 dB, counted from the top
    c.VLine(x0 + g, y0, y0 + n + 1, zero_x ? kGridMajor : kGrid);
    c.HLine(x0, x0 + n + 1, y0 + g, zero_y ? kGridMajor : kGrid);
  }
  // Unity line (output = input), dashed.
  cairo_t* cr = c.cr();
  cairo_save(cr);
  const double dash[] = {2.0, 2.0};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
  cairo_move_to(cr, x0 + 0.5, y0 + n + 0.5);
  cairo_line_to(cr, x0 + n + 0.5, y0 + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawScope1Draw(Canvas&, int) {}  // gives the graph its size only

void DrawScope1Top(Canvas& c, int /*frame*/) {
  ScopeBezel(c, L::kScope1Top.frame_w, L::kScope1Top.frame_h);
}

void DrawScope2Bottom(Canvas& c, int /*frame*/) {
  const auto& s = L::kScope2Bottom;
  ScopeBody(c, s.frame_w, s.frame_h);
  const double x0 = L::kEnvelopeX0i - L::kScope2LayerPos.x;
  const double y0 = L::kEnvelopeY0i - L::kScope2LayerPos.y;
  const double w = L::kEnvelopeW2, h = L::kEnvelopeY1i - L::kEnvelopeY0i;
  c.Fill(x0, y0, w + 1, h + 1, Rgb255(20, 22, 26));
  for (int k = 0; k <= 4; ++k) c.VLine(x0 + k * w / 4, y0, y0 + h + 1, k == 0 ? kGridMajor : kGrid);
  c.HLine(x0, x0 + w + 1, y0, kGrid);
  // Half level where the graph puts it: the bottom line minus trunc(0.5 x plot height).
  const double plot_h = L::kScope2Draw.frame_h * 60.0 / 100.0;
  c.HLine(x0, x0 + w + 1, y0 + h - std::trunc(0.5 * plot_h), kGrid);
  c.HLine(x0, x0 + w + 1, y0 + h, kGridMajor);
  c.Text(Font::Roboto, 7, kCaptionDim, "%", x0 - 14, y0 + h * 0.5 + 2.5, Align::Right);
  c.Text(Font::Roboto, 7, kCaptionDim, "ENVELOPE  RESPONSE  \xC2\xB7  ms", x0 + w * 0.5, s.frame_h - 5.5, Align::Centre, 0.3);
}

void DrawScope2Draw(Canvas&, int) {}  // gives the graph its size only

void DrawScope2Top(Canvas& c, int /*frame*/) {
  ScopeBezel(c, L::kScope2Top.frame_w, L::kScope2Top.frame_h);
}

}  // namespace artwork
