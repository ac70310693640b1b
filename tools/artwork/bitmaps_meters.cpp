// Level and gain-reduction meter strips, the clip lamp and the threshold slider.
#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace artwork {

using namespace palette;
namespace L = kolvane::layout;

namespace {

const Rgba kWell = Rgb255(13, 14, 16);  // inside of a meter strip
// Scale numerals: 7-pt Roboto with a true minus sign (U+2212).
const Font kScaleFont = Font::Roboto;
constexpr double kScaleSize = 7.0;
const Rgba kScaleColour = Rgb255(158, 162, 168);
const char kMinus[] = "\xE2\x88\x92";

std::string DbText(int db, bool plus_sign) {
  if (db < 0) return kMinus + std::to_string(-db);
  if (db > 0 && plus_sign) return "+" + std::to_string(db);
  return std::to_string(db);
}

// The strip's body: dark bezel and well, the peak readout well at the bottom.
void MeterBody(Canvas& c, const L::BitmapSpec& s) {
  const double w = s.frame_w, h = s.frame_h;
  c.FillRound(0, 0, w, h, 3, kEdgeDark);
  c.FillRound(1, 1, w - 2, h - 2, 2, kWell);
  c.HLine(3, w - 3, h - 1, Rgb255(255, 255, 255, 12));
  // Readout well: wide enough for "-60.0" right-aligned on the readout's right edge.
  const auto& z = L::kMeterReadoutZone;
  c.FillRound(3, z.t - 1, z.r + 1 - 3, z.H() + 3, 2, Rgb255(4, 4, 5));
  c.HLine(5, z.r - 1, z.b + 1, Rgb255(255, 255, 255, 10));
}

void Segment(Canvas& c, double y, double h, const Rgba& zone, bool lit) {
  const double x = L::kMeterSegL, w = L::kMeterSegR - L::kMeterSegL;
  if (!lit) {
    c.Fill(x, y, w, h, Unlit(zone));
    return;
  }
  c.FillRoundV(x, y, w, h, 0.0, Lighter(zone, 0.18), Darker(zone, 0.08));
  c.HLine(x, x + w, y, Rgb255(255, 255, 255, 60));
}

void ScaleNumeral(Canvas& c, double y, const std::string& text) {
  const double cap = c.CapHeight(kScaleFont, kScaleSize);
  c.Text(kScaleFont, kScaleSize, kScaleColour, text, L::kMeterScaleR, y + cap * 0.5, Align::Right);
}

}  // namespace

void DrawLevelMeter(Canvas& c, int frame) {
  const auto& s = L::kLevelMeter;
  MeterBody(c, s);
  // Clip-lamp spot: a dark socket the lamp sits in, with its label.
  const auto& lamp = L::kMeterLampSpot;
  c.Circle(lamp.MW(), lamp.MH(), 6.0, Rgb255(4, 4, 5));
  for (int i = 0; i < L::kLevelSegments; ++i) {
    const double db_top = L::kLevelBottomDb + 3.0 * (i + 1);
    const Rgba zone = db_top <= L::kLevelYellowFromDb ? kGreen : db_top <= L::kLevelRedFromDb ? kYellow : kRed;
    const double y = L::kLevelSegBottom - L::kLevelSegPitch * (i + 1);
    Segment(c, y, L::kLevelSegHeight, zone, i < frame);
  }
  // Numerals every 6 dB on the segment boundaries; 0 dB marked by a tick.
  for (int db = 12; db >= -60; db -= 6) {
    double y = L::kLevelSegTop + (12 - db) / 3.0 * L::kLevelSegPitch - 0.5;
    if (db == 12) y += 0.5;
    if (db == -60) y -= 1.5;  // clear of the readout well
    ScaleNumeral(c, y, DbText(db, true));
  }
}

void DrawGrMeter(Canvas& c, int frame) {
  const auto& s = L::kGrMeter;
  MeterBody(c, s);
  c.Text(Font::Roboto, 6.0, kCaptionDim, "dB", L::kMeterSegR, L::kMeterLampSpot.MH() + 2.2, Align::Right,
         0.2);
  for (int i = 0; i < L::kGrSegments; ++i) {
    const double db_top = 3.0 * i;  // reduction at the segment's upper edge
    const Rgba zone = db_top < L::kGrYellowFromDb ? kGreen : db_top < L::kGrRedFromDb ? kYellow : kRed;
    const double y = L::kGrSegTop + L::kGrSegPitch * i;
    Segment(c, y, L::kGrSegHeight, zone, i < frame);
  }
  for (int db = 0; db <= 60; db += 6) {
    double y = L::kGrSegTop + db / 3.0 * L::kGrSegPitch - 0.5;
    if (db == 0) y += 0.5;
    ScaleNumeral(c, y, std::to_string(db));
  }
}

void DrawClipLamp(Canvas& c, int frame) {
  const double cx = 5, cy = 5;
  c.Circle(cx, cy, 5.0, Rgb255(6, 6, 7));
  if (frame == 0) {
    c.Circle(cx, cy, 3.75, Rgb255(72, 22, 20));
    c.RadialGlow(cx - 1, cy - 1.2, 2.5, Rgba{1, 1, 1, 0.12}, Rgba{1, 1, 1, 0});
  } else {
    c.RadialGlow(cx, cy, 5.0, WithAlpha(kRed, 0.9), WithAlpha(kRed, 0.2));
    c.Circle(cx, cy, 3.75, Lighter(kRed, 0.1));
    c.RadialGlow(cx - 0.8, cy - 1.0, 3.0, Rgba{1, 0.9, 0.85, 0.85}, Rgba{1, 1, 1, 0});
  }
}

void DrawSliderTrack(Canvas& c, int /*frame*/) {
  const auto& s = L::kSliderTrack;
  const double gl = L::kSliderGrooveL, gr = L::kSliderGrooveR;
  const double top = L::SliderHandleCentreY(L::kSliderTopDb);
  const double bottom = L::SliderHandleCentreY(L::kSliderBottomDb);
  // Groove: a dark slot with a lit lower lip.
  c.FillRound(gl - 1, top - 3, gr - gl + 2, bottom - top + 6, 2.5, Rgb255(255, 255, 255, 14));
  c.FillRound(gl - 1, top - 3, gr - gl + 2, bottom - top + 5, 2.5, kEdgeDark);
  c.FillRound(gl, top - 2, gr - gl, bottom - top + 3, 1.5, Rgb255(6, 6, 7));
  // Ticks every 6 dB right of the groove, numerals left of it.
  for (int db = 12; db >= -60; db -= static_cast<int>(L::kSliderTickStepDb)) {
    const double y = std::floor(L::SliderHandleCentreY(static_cast<float>(db)));
    const bool zero = db == 0;
    c.HLine(gr + 1, s.frame_w - (zero ? 0 : 1), y, zero ? kAccent : kLine);
    c.HLine(L::kSliderCapL, gl - 1, y, zero ? kAccent : kLine);
    const double cap = c.CapHeight(kScaleFont, kScaleSize);
    c.Text(kScaleFont, kScaleSize, zero ? kCaption : kScaleColour, DbText(db, true), L::kSliderCapL - 1,
           y + 0.5 + cap * 0.5, Align::Right);
  }
}

void DrawSliderHandle(Canvas& c, int /*frame*/) {
  // The cap covers the groove and the ticks; the numerals stay visible to its left.
  const auto& s = L::kSliderHandle;
  const double x = L::kSliderCapL, w = s.frame_w - L::kSliderCapL, h = s.frame_h;
  // A fader cap brighter than the other raised parts, with a lit index line.
  c.FillRound(x, 0, w, h, 2, kEdgeDark);
  c.FillRoundV(x + 1, 1, w - 2, h - 2, 1, Rgb255(112, 118, 127), Rgb255(74, 78, 86));
  c.HLine(x + 2, x + w - 2, 1, Rgb255(255, 255, 255, 50));
  c.Fill(x + 1, h * 0.5 - 1, w - 2, 2, kAccent);
  c.HLine(x + 1, x + w - 1, h * 0.5 + 1, Rgb255(0, 0, 0, 90));
}

}  // namespace artwork
