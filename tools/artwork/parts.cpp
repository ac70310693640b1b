#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

#include <algorithm>

namespace artwork {

using namespace palette;

void RaisedFace(Canvas& c, double x, double y, double w, double h, double radius, Look look) {
  // Dark outer edge, gradient face, 1-pt light along the top inside the edge.
  c.FillRound(x, y, w, h, radius, kEdgeDark);
  const Rgba top = look == Look::Hover ? kRaisedHoverTop : look == Look::Pressed ? kPressedTop : kRaisedTop;
  const Rgba bot =
      look == Look::Hover ? kRaisedHoverBottom : look == Look::Pressed ? kPressedBottom : kRaisedBottom;
  c.FillRoundV(x + 1, y + 1, w - 2, h - 2, std::max(0.0, radius - 1), top, bot);
  if (look != Look::Pressed) {
    c.HLine(x + radius, x + w - radius, y + 1, kHighlight);
  } else {
    c.HLine(x + radius, x + w - radius, y + 1, Rgb255(0, 0, 0, 70));
  }
}

void RecessedField(Canvas& c, double x, double y, double w, double h, double radius) {
  // Light lower lip (the field is sunk into the panel), dark rim, dark face with a
  // shadow along its top.
  c.FillRound(x, y, w, h, radius, Rgb255(255, 255, 255, 16));
  c.FillRound(x, y, w, h - 1, radius, Rgb255(8, 9, 10));
  c.FillRound(x + 1, y + 1, w - 2, h - 3, std::max(0.0, radius - 1), kField);
  c.HLine(x + radius, x + w - radius, y + 1, Rgb255(0, 0, 0, 110));
}

void SelectorFrame(Canvas& c, double w, double h, const char* text, double text_size) {
  RaisedFace(c, 0, 0, w, h, 3, Look::Normal);
  // Down-triangle in the right-hand zone, behind a faint divider.
  const double zone = 11;
  const double tx = w - zone * 0.5 - 0.5;
  const double ty = h * 0.5;
  c.VLine(w - zone - 1, 4, h - 4, Rgb255(0, 0, 0, 60));
  c.VLine(w - zone, 4, h - 4, Rgb255(255, 255, 255, 14));
  c.Triangle(tx - 3.5, ty - 1.75, tx + 3.5, ty - 1.75, tx, ty + 2.25, kAccent);
  // Value text, centred in the remaining width. A text too long for it is set a
  // little tighter first, then smaller.
  const double avail = w - zone - 5;
  double size = text_size, tracking = 0;
  for (; size > 7.0; size -= 0.25) {
    if (c.TextWidth(Font::Roboto, size, text) <= avail) break;
    if (c.TextWidth(Font::Roboto, size, text, -0.25) <= avail) {
      tracking = -0.25;
      break;
    }
  }
  c.TextInBox(Font::Roboto, size, kText, text, 3, 0, w - zone - 3, h - 0.5, Align::Centre, tracking);
}

}  // namespace artwork
