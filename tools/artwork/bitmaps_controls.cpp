// Buttons, selectors, switches, value fields and icons.
#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

#include <cmath>

namespace artwork {

using namespace palette;
namespace L = kolvane::layout;

namespace {

// Clamps frame to the last text, so a frame past the end repeats it: DrawSelectorDetIn has N = 2,
// so frame 5 shows texts[1], "SideChain". N is deduced from the array, so adding a text to a
// kTexts list needs no other count.
template <int N>
void Selector(Canvas& c, int frame, const L::BitmapSpec& spec, const char* const (&texts)[N],
              double size) {
  static_assert(N > 0, "a selector shows at least one value");
  SelectorFrame(c, spec.frame_w, spec.frame_h, texts[frame < N ? frame : N - 1], size);
}

// Oversampling factor button: frame 1 off, frame 2 selected (lit in the accent).
void OsButton(Canvas& c, int frame, const char* text) {
  // Every oversampling button takes its size from kButtonOs1, so all four share one frame size.
  const auto& s = L::kButtonOs1;
  const double w = s.frame_w, h = s.frame_h;
  // Frame 0 draws the plain raised key with a caption-coloured label. Any other frame draws a dark
  // edge, an accent gradient inset by 1 pt with a white highlight row, and a dark label.
  if (frame == 0) {
    RaisedFace(c, 0, 0, w, h, 3, Look::Normal);
    c.TextInBox(Font::DejaVuBold, 8.5, kCaption, text, 0, 0, w, h - 0.5, Align::Centre);
  } else {
    c.FillRound(0, 0, w, h, 3, kEdgeDark);
    c.FillRoundV(1, 1, w - 2, h - 2, 2, Lighter(kAccent, 0.12), Darker(kAccent, 0.22));
    c.HLine(3, w - 3, 1, Rgb255(255, 255, 255, 60));
    c.TextInBox(Font::DejaVuBold, 8.5, Rgb255(10, 22, 28), text, 0, 0, w, h - 0.5, Align::Centre);
  }
}

// Step arrow for the preset buttons: dir -1 left, +1 right.
void ArrowButton(Canvas& c, int frame, int dir) {
  const double w = 24, h = 24;
  RaisedFace(c, 0, 0, w, h, 3, frame == 0 ? Look::Normal : Look::Pressed);
  // Only the pressed frame moves the arrow, 0.5 pt down so it sinks with the face; the x offset is
  // zero in both frames.
  const double cx = w * 0.5 + (frame == 0 ? 0 : 0), cy = h * 0.5 + (frame == 0 ? 0 : 0.5);
  const Rgba col = frame == 0 ? kCaption : kAccent;
  // A negative dir puts the base at cx + 2.5 and the apex at cx - 3.5, pointing left. Zero or
  // positive mirrors these points, so every arrow is 6 pt wide and 9 pt tall.
  if (dir < 0) {
    c.Triangle(cx + 2.5, cy - 4.5, cx + 2.5, cy + 4.5, cx - 3.5, cy, col);
  } else {
    c.Triangle(cx - 2.5, cy - 4.5, cx - 2.5, cy + 4.5, cx + 3.5, cy, col);
  }
}

}  // namespace

void DrawButtonPrevious(Canvas& c, int frame) { ArrowButton(c, frame, -1); }
void DrawButtonNext(Canvas& c, int frame) { ArrowButton(c, frame, +1); }

void DrawButtonResize(Canvas& c, int frame) {
  // Three diagonal grip ridges towards the bottom-right corner; lit while hovered or
  // dragged. The editor draws the grip one point right and down of its square, so
  // the ridges keep clear of the last row and column.
  const Rgba col = frame == 0 ? kCaptionDim : kAccent;
  const Rgba shade = Rgb255(0, 0, 0, 160);
  // Ridge i runs from (e - o, e) to (e, e - o) with o = 3.5, 7.5, 11.5, so the first ridge spans
  // 9.5..13 on both axes and the longest starts at 1.5. The shadow copy is drawn first, 1 pt right
  // and down, so the coloured ridge lies over it.
  const double e = 13.0;
  for (int i = 0; i < 3; ++i) {
    const double o = 3.5 + 4.0 * i;
    c.Line(e - o + 1, e + 1, e + 1, e - o + 1, shade, 1.3);
    c.Line(e - o, e, e, e - o, col, 1.3);
  }
}

void DrawPluginMenu(Canvas& c, int frame) {
  const double w = 26, h = 24;
  RaisedFace(c, 0, 0, w, h, 3, frame == 0 ? Look::Normal : Look::Hover);
  const Rgba col = frame == 0 ? kCaption : kAccent;
  // Three 12 x 2 pt bars at y = 7, 11 and 15 leave 2 pt gaps; frame 0 uses the normal look, any
  // other frame the hover look.
  for (int i = 0; i < 3; ++i) c.Fill(7, 7 + 4 * i, 12, 2, col);
}

void DrawIconUpdate(Canvas& c, int frame) {
  // A round badge with a download arrow; the hover frame lights it in the accent.
  const double cx = 14, cy = 14;
  c.Circle(cx, cy, 11.5, kEdgeDark);
  if (frame == 0) {
    c.Circle(cx, cy, 10.5, kRaisedBottom);
    c.RadialGlow(cx, cy - 3, 10.5, Rgba{1, 1, 1, 0.10}, Rgba{1, 1, 1, 0.0});
  } else {
    c.Circle(cx, cy, 10.5, Darker(kAccent, 0.15));
    c.RadialGlow(cx, cy - 3, 10.5, Rgba{1, 1, 1, 0.25}, Rgba{1, 1, 1, 0.0});
  }
  const Rgba col = frame == 0 ? kAccent : Rgb255(250, 252, 253);
  // The shaft runs from cy - 6.5 to cy + 1 and the head starts at cy + 0.5, so the two overlap
  // with no seam. The tip is at cy + 5.5, and the bar under it spans cy + 6.5..cy + 8, inside the
  // 10.5 pt disc.
  c.Fill(cx - 1.25, cy - 6.5, 2.5, 7.5, col);
  c.Triangle(cx - 5, cy + 0.5, cx + 5, cy + 0.5, cx, cy + 5.5, col);
  c.Fill(cx - 6, cy + 6.5, 12, 1.5, col);
}

void DrawSelectorListen(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Main", "Main + MB", "Main + MB + CL", "Det", "Det + Flt", "Out"};
  Selector(c, frame, L::kSelectorListen, kTexts, 10.0);
}

void DrawButtonOs1(Canvas& c, int frame) { OsButton(c, frame, "1x"); }
void DrawButtonOs2(Canvas& c, int frame) { OsButton(c, frame, "2x"); }
void DrawButtonOs4(Canvas& c, int frame) { OsButton(c, frame, "4x"); }
void DrawButtonOs8(Canvas& c, int frame) { OsButton(c, frame, "8x"); }

void DrawSelectorChannel(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Stereo", "Left", "Right", "Mid+Side", "Mid", "Side"};
  Selector(c, frame, L::kSelectorChannel, kTexts, 10.0);
}

void DrawSwitchSmall(Canvas& c, int frame) {
  // On/off switch: a raised key with an LED in the middle.
  const double w = 30, h = 22;
  RaisedFace(c, 0, 0, w, h, 3, Look::Normal);
  const double cx = w * 0.5, cy = h * 0.5;
  c.Circle(cx, cy, 4.5, Rgb255(10, 11, 12));
  if (frame == 0) {
    c.Circle(cx, cy, 3.5, Mix(kField, kAccent, 0.22));
    c.RadialGlow(cx - 1, cy - 1.2, 2.5, Rgba{1, 1, 1, 0.10}, Rgba{1, 1, 1, 0});
  } else {
    // The wide halo is painted before the 3.5 pt LED, so the LED covers its middle and the glow
    // shows only around it; the highlight comes last, on top of the LED.
    c.RadialGlow(cx, cy, 9.0, WithAlpha(kAccent, 0.35), WithAlpha(kAccent, 0.0));
    c.Circle(cx, cy, 3.5, kAccent);
    c.RadialGlow(cx - 0.8, cy - 1.0, 3.0, Rgba{1, 1, 1, 0.75}, Rgba{1, 1, 1, 0});
  }
}

// The frame is ignored, so every frame of the strip is the same recessed field.
void DrawValueBoxSmall(Canvas& c, int /*frame*/) {
  RecessedField(c, 0, 0, L::kValueBoxSmall.frame_w, L::kValueBoxSmall.frame_h, 3);
}

void DrawValueBox(Canvas& c, int /*frame*/) {
  RecessedField(c, 0, 0, L::kValueBox.frame_w, L::kValueBox.frame_h, 3);
}

void DrawSelectorSlope(Canvas& c, int frame) {
  static const char* const kTexts[] = {"24dB", "48dB", "72dB", "96dB", "120dB", "144dB", "168dB", "192dB"};
  Selector(c, frame, L::kSelectorSlope, kTexts, 10.0);
}

void DrawSelectorDetIn(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Main", "SideChain"};
  Selector(c, frame, L::kSelectorDetIn, kTexts, 10.0);
}

void DrawSelectorCl(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Classic", "Clean"};
  Selector(c, frame, L::kSelectorCl, kTexts, 10.0);
}

void DrawSelectorPeakSel(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Peak", "RMS", "BS.1770"};
  Selector(c, frame, L::kSelectorPeakSel, kTexts, 10.0);
}

void DrawSelectorGainSel(Canvas& c, int frame) {
  static const char* const kTexts[] = {"Modern", "Vintage", "Vintage Clean"};
  Selector(c, frame, L::kSelectorGainSel, kTexts, 10.0);
}

void DrawPushButtonSmall(Canvas& c, int frame) {
  const double w = 30, h = 22;
  RaisedFace(c, 0, 0, w, h, 3, frame == 0 ? Look::Normal : Look::Pressed);
  // The pressed frame moves both box edges 1 pt down, so the label shifts with the pressed face
  // and keeps its size.
  c.TextInBox(Font::DejaVuBold, 8, frame == 0 ? kCaption : kAccent, "SET", 0, frame == 0 ? 0 : 1, w,
              h - 0.5 + (frame == 0 ? 0 : 1), Align::Centre, 0.4);
}

}  // namespace artwork
