/*
 * Builds two preview images from the pieces. The contact sheet lays out every strip whole, with a
 * label under it. The composite places chosen frames at the editor's layout positions and draws
 * sample texts and graph curves over them. Both render strips through RenderStrip at the requested
 * scale and return the canvas's PNG-writing result. The composite finds pieces by file name, so a
 * name missing from AllPieces ends the run.
 */
#include "tools/artwork/preview.h"

#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace artwork {

using namespace palette;
namespace L = kolvane::layout;

namespace {

// Draws a checkerboard of 6-pt squares in two greys. Each second row is shifted by 6, so with the
// 12 step the light squares alternate. The clip trims the partial squares at the right and bottom
// edges.
void Checker(Canvas& c, double x, double y, double w, double h) {
  c.Fill(x, y, w, h, Rgb255(92, 92, 96));
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  for (double yy = y; yy < y + h; yy += 6) {
    for (double xx = x + (static_cast<int>((yy - y) / 6) % 2) * 6; xx < x + w; xx += 12) {
      c.Fill(xx, yy, 6, 6, Rgb255(108, 108, 112));
    }
  }
  cairo_restore(cr);
}

// A linear search by file name. An unknown name prints and aborts, because the function must
// return a reference to an existing piece.
const Piece& PieceByName(const char* file) {
  for (const auto& p : AllPieces()) {
    if (std::string(p.spec.file) == file) return p;
  }
  std::fprintf(stderr, "no bitmap %s\n", file);
  std::abort();
}

}  // namespace

// Works in two passes. The first only measures, to find each cell's position and the sheet's
// height. The second draws on a canvas of that final size.
bool WriteContactSheet(const std::string& path, int scale) {
  // Flow layout: every strip whole (all frames, as stored), with its name and
  // frame count under it, on a checkerboard that shows the transparency.
  const int sheet_w = 1400;
  struct Placed {
    const Piece* piece;
    double x, y;
  };
  std::vector<Placed> placed;
  // The cursor starts at the 16-pt margin. A cell that would pass sheet_w - 16 wraps to a new row,
  // placed 14 below the tallest cell of the current row: at x = 1200 a 200-wide cell gives 1400 >
  // 1384, so it wraps. A row's first cell is placed even if it is wider than the sheet.
  double x = 16, y = 16, row_h = 0;
  // A 1x1 canvas exists only to measure label widths during layout.
  Canvas probe(1, 1, 1);
  for (const auto& p : AllPieces()) {
    char label[128];
    // The label is the file name, the frame count with h (side by side) or v (stacked), and the
    // frame size; 3 side-by-side 40x20 frames give "3h 40x20".
    std::snprintf(label, sizeof label, "%s  %d%s %dx%d", p.spec.file, p.spec.frames,
                  p.spec.side_by_side ? "h" : "v", p.spec.frame_w, p.spec.frame_h);
    // The cell is as wide as the wider of strip and label, so a long label never runs into the
    // next cell. The height adds 16 for the label line.
    const double w = std::max<double>(p.spec.PngW(), probe.TextWidth(Font::Roboto, 9, label));
    const double h = p.spec.PngH() + 16;
    if (x + w > sheet_w - 16) {
      x = 16;
      y += row_h + 14;
      row_h = 0;
    }
    placed.push_back({&p, x, y});
    x += w + 14;
    row_h = std::max(row_h, h);
  }
  // The height is the last row's top, plus its tallest cell, plus a 16 bottom margin.
  const int sheet_h = static_cast<int>(y + row_h + 16);
  Canvas sheet(sheet_w, sheet_h, scale);
  sheet.Fill(0, 0, sheet_w, sheet_h, Rgb255(24, 24, 26));
  for (const auto& pl : placed) {
    const auto& s = pl.piece->spec;
    auto strip = RenderStrip(*pl.piece, scale);
    Checker(sheet, pl.x, pl.y, s.PngW(), s.PngH());
    sheet.Blit(*strip, pl.x, pl.y);
    // This uses the same format as the layout pass, so the drawn label matches the width that was
    // measured for it.
    char label[128];
    std::snprintf(label, sizeof label, "%s  %d%s %dx%d", s.file, s.frames, s.side_by_side ? "h" : "v",
                  s.frame_w, s.frame_h);
    sheet.Text(Font::Roboto, 9, kCaption, label, pl.x, pl.y + s.PngH() + 11, Align::Left);
  }
  return sheet.WritePng(path);
}

bool WriteComposite(const std::string& path, int scale) {
  // The whole panel as the editor shows it: background, every control at its layout
  // rectangle in a typical state, with sample value texts, readouts and curves in
  // the editor's text styles, so the artwork can be judged as a whole.
  Canvas c(L::kEditorWidth, L::kEditorHeight, scale);
  // A cache keyed by file name, so each strip is rendered once per call even when several of its
  // frames are used. The meter and small-button strips are placed several times.
  std::map<std::string, std::unique_ptr<Canvas>> strips;
  auto frame = [&](const char* file, int f, L::Point at) {
    const Piece& p = PieceByName(file);
    auto& s = strips[file];
    // strips[file] creates a null entry on first use, and that null is what triggers the render.
    if (!s) s = RenderStrip(p, scale);
    c.BlitFrame(*s, p.spec.frame_w, p.spec.frame_h, p.spec.side_by_side, f, at.x, at.y);
  };
  const Rgba white = Rgb255(255, 255, 255);
  // Places frame 0 of a value box and centres the sample text, in white DejaVu, over the whole
  // frame.
  auto value = [&](L::Point at, const L::BitmapSpec& spec, const char* text, double size) {
    frame(spec.file, 0, at);
    c.TextInBox(Font::DejaVu, size, white, text, at.x, at.y, at.x + spec.frame_w, at.y + spec.frame_h,
                Align::Centre);
  };

  // Later blits paint over earlier ones, so the background comes first. Each graph is drawn as
  // bottom layer, then curves, then top layer.
  frame("background.png", 0, {0, 0});
  frame("button_previous.png", 0, L::kPresetPreviousPos);
  frame("button_next.png", 0, L::kPresetNextPos);
  const auto& n = L::kPresetNameRect;
  c.TextInBox(Font::DejaVuBold, 16, Rgb255(159, 160, 161), "Drums: ... rallel", n.l, n.t, n.r, n.b,
              Align::Centre);
  frame("pluginmenu.png", 0, L::kPluginMenuPos);
  frame("iconupdateavailable.png", 0, L::kUpdateIconPos);
  frame("selector_listen.png", 5, L::kMonitorSelectorPos);
  frame("ob_button_os1_small.png", 0, L::kOsButtonPos[0]);
  frame("ob_button_os2_small.png", 1, L::kOsButtonPos[1]);
  frame("ob_button_os4_small.png", 0, L::kOsButtonPos[2]);
  frame("ob_button_os8_small.png", 0, L::kOsButtonPos[3]);

  frame("selector_channel.png", 0, L::kInChannelSelectorPos);
  frame("ob_button_small.png", 1, L::kInFilterSwitchPos);
  value(L::kInLowCutBoxPos, L::kValueBoxSmall, "300", 12);
  value(L::kInHighCutBoxPos, L::kValueBoxSmall, "3400", 12);
  frame("selector_slope.png", 1, L::kInSlopeSelectorPos);
  frame("selector_det_in.png", 1, L::kDetSourceSelectorPos);
  frame("selector_channel.png", 3, L::kDetChannelSelectorPos);
  frame("ob_button_small.png", 0, L::kDetFilterSwitchPos);
  value(L::kDetLowCutBoxPos, L::kValueBoxSmall, "22049", 12);
  value(L::kDetHighCutBoxPos, L::kValueBoxSmall, "3400", 12);
  frame("selector_slope.png", 7, L::kDetSlopeSelectorPos);

  frame("selector_cl.png", 1, L::kCompTypeSelectorPos);
  frame("selector_peaksel.png", 2, L::kDetectionSelectorPos);
  value(L::kRmsWindowBoxPos, L::kValueBox, "3000.0", 13);
  value(L::kLookaheadBoxPos, L::kValueBox, "5000.000", 13);
  value(L::kMaxGrBoxPos, L::kValueBox, "-96.0", 13);
  frame("selector_gainsel.png", 2, L::kGainStageSelectorPos);
  value(L::kRatioBoxPos, L::kValueBox, "2.0", 13);
  value(L::kKneeBoxPos, L::kValueBox, "6.0", 13);
  value(L::kAttackBoxPos, L::kValueBox, "10.000", 13);
  value(L::kHoldBoxPos, L::kValueBox, "0.000", 13);
  value(L::kReleaseBoxPos, L::kValueBox, "1000.000", 13);
  frame("ob_button_small.png", 1, L::kAutoReleaseSwitchPos);
  value(L::kMakeupBoxPos, L::kValueBox, "-12.5", 13);
  frame("ob_button_small.png", 0, L::kAutoMakeupSwitchPos);
  frame("ob_button1_small.png", 0, L::kSetMakeupButtonPos);
  value(L::kDryWetBoxPos, L::kValueBox, "100", 13);

  // Slider at -18 dB, with the hover readout.
  frame("slider_12-60db_base.png", 0, L::kThresholdSliderPos);
  const auto& sr = L::kThresholdSliderRect;
  // Gets the handle's centre for -18 dB from the layout. Subtracting half the handle's frame
  // height gives its top edge, measured from the slider rectangle's top.
  const double hy = sr.t + L::SliderHandleCentreY(-18.f) - 0.5 * L::kSliderHandle.frame_h;
  frame("slider_12-60db_act.png", 0, {sr.l, static_cast<float>(hy)});
  {
    // The readout box is six digits wide and one text line high. It is centred on the slider's
    // horizontal middle, sits on its bottom edge, and is filled semi-transparent dark behind the
    // text.
    const double tw = c.TextWidth(Font::DejaVu, 10, "000000");
    const double th = 10 * 1.164;  // DejaVu ascent - descent at 10 pt
    const double bx = sr.MW() - tw * 0.5;
    c.Fill(bx, sr.b - th, tw, th, Rgb255(36, 36, 36, 191));
    c.TextInBox(Font::DejaVu, 10, white, "-18.0", bx, sr.b - th, bx + tw, sr.b, Align::Centre);
  }

  frame("led_meter_12-60db.png", 19, L::kInMeterPos);
  frame("led_meter_12-60db.png", 22, L::kDetMeterPos);
  frame("gr_meter_0-60db.png", 4, L::kGrMeterPos);
  frame("led_meter_12-60db.png", 17, L::kOutMeterPos);
  frame("led_small.png", 0, L::kInClipPos);
  frame("led_small.png", 1, L::kDetClipPos);
  frame("led_small.png", 0, L::kOutClipPos);
  auto readout = [&](const L::Rect& r, const char* t) {
    c.TextInBox(Font::DejaVu, 10, white, t, r.l, r.t, r.r, r.b, Align::Right);
  };
  readout(L::kInPeakRect, "-3.2");
  readout(L::kDetPeakRect, "1.5");
  readout(L::kGrPeakRect, "10.4");
  readout(L::kOutPeakRect, "-inf");

  // Transfer graph: labels, threshold, a 4:1 curve with a 6 dB knee at -24 dB.
  frame("scope1_bot.png", 0, L::kScope1LayerPos);
  {
    // X and Y map -60..20 dB onto n points and cut to whole points. With n = 120, -24 dB gives
    // trunc(36 * 120 / 80) = 54 from x0, or up from yb.
    const double x0 = L::kTransferX0i, y0 = L::kTransferY0i, yb = L::kTransferYb, n = L::kTransferSize;
    auto X = [&](double d) { return x0 + std::trunc((d + 60) * n / 80); };
    auto Y = [&](double d) { return yb - std::trunc((d + 60) * n / 80); };
    const char* out_labels[] = {"20", "0", "-20", "-40", "-60"};
    const char* in_labels[] = {"-60", "-40", "-20", "0", "20"};
    // There are five labels per axis, a quarter of n apart. Output labels fall from top to bottom,
    // and input labels rise from left to right.
    for (int k = 0; k < 5; ++k) {
      const double y = y0 + k * n / 4, x = x0 + k * n / 4;
      c.TextInBox(Font::Roboto, 11, white, out_labels[k], x0 - 12, y - 5, x0 - 2, y + 5, Align::Right);
      c.TextInBox(Font::Roboto, 11, white, in_labels[k], x - 5, yb + 5, x + 5, yb + 15, Align::Right);
    }
    const double t = -24;
    c.Line(x0, Y(t), x0 + n, Y(t), Rgb255(95, 95, 191, 64), 1.0);
    c.Line(X(t), yb, X(t), y0, Rgb255(95, 95, 191, 64), 1.0);
    c.Fill(x0, Y(-20), X(-8) - x0, yb + 1 - 1 - Y(-20), Rgb255(255, 0, 0, 64));
    double px = -60, py = -60;
    // Samples the curve every 80/122 dB. Above t + 3 the slope is 1/4. Within 3 dB of t a
    // quadratic knee applies: at d = t + 3 it gives t + 3 - 0.75 * 36 / 12 = t + 0.75, which
    // matches the 4:1 branch. The first sample only seeds px and py.
    for (double d = -59.3; d <= 18.7; d += 80.0 / 122) {
      double o = d;
      if (d > t + 3) o = t + (d - t) / 4;
      else if (d > t - 3) o = d + (0.25 - 1) * (d - t + 3) * (d - t + 3) / 12;
      if (d > -59.3) c.Line(X(px), Y(py), X(d), Y(o), Rgb255(223, 223, 223, 191), 2.0);
      px = d;
      py = o;
    }
    // Draws 120 one-point strips along the top and right edges. v is a triangle that peaks at i =
    // 70 and is 0 at 40 and 100. Colour runs from green at v = 0.5 (for example i = 55) to red at
    // v = 1, and strips with v below 0.2 get zero alpha.
    for (int i = 0; i < 120; ++i) {
      const double v = std::max(0.0, 1 - std::fabs(i - 70) / 30.0);
      const double a = v >= 0.2 ? v : 0;
      c.Fill(x0 + i, y0, 1, 10,
             Rgba{std::max(0.0, 2 * v - 1), 1 - std::fabs(2 * v - 1), 0, a});
      c.Fill(x0 + n - 10, yb - i, 10, 1, Rgba{std::max(0.0, 2 * v - 1), 1 - std::fabs(2 * v - 1), 0, a});
    }
  }
  frame("scope1_top.png", 0, L::kScope1LayerPos);

  // Envelope graph: labels and a typical response.
  frame("scope2_bot.png", 0, L::kScope2LayerPos);
  {
    // Time runs from 0 to 199.18 across w2 points, and the level runs from 0 to 1 across H = 43.2
    // points up from y1. The curve has 120 segments starting from (x0, y1).
    const double x0 = L::kEnvelopeX0i, y0 = L::kEnvelopeY0i, y1 = L::kEnvelopeY1i;
    const double h2 = L::kEnvelopeH2, w2 = L::kEnvelopeW2;
    c.TextInBox(Font::Roboto, 11, white, "100", x0 - 12, y0 - 5, x0 - 2, y0 + 5, Align::Right);
    c.TextInBox(Font::Roboto, 11, white, "0", x0 - 12, y0 + h2 - 5, x0 - 2, y0 + h2 + 5, Align::Right);
    const double ty = y0 + h2 + 3;
    const char* tl[] = {"0", "99", "199"};
    const double tx[] = {x0, x0 + w2 / 2, x0 + w2};
    for (int k = 0; k < 3; ++k) c.TextInBox(Font::Roboto, 11, white, tl[k], tx[k] - 5, ty, tx[k] + 5, ty + 10, Align::Right);
    const double H = 43.2;
    double lx = x0, ly = y1;
    for (int i = 1; i < 121; ++i) {
      const double tms = i * 199.18 / 120;
      double lvl = 0;
      // The level is 0 before 10. From 10 to 30 it falls from 1 toward 0.708 with a constant of 4.
      // After that it falls toward 0.5 with a constant of 25.
      if (tms >= 10 && tms < 30) lvl = 0.708 + 0.292 * std::exp(-(tms - 10) / 4);
      if (tms >= 30) lvl = 0.5 + (0.708 - 0.5) * std::exp(-(tms - 30) / 25);
      const double nx = x0 + std::trunc(tms * w2 / 199.18), ny = y1 - std::trunc(lvl * H);
      c.Line(lx, ly, nx, ny, Rgb255(223, 223, 223, 191), 1.0);
      lx = nx;
      ly = ny;
    }
  }
  frame("scope2_top.png", 0, L::kScope2LayerPos);

  // Corner grip, drawn offset by (1, 1) like the editor does.
  frame("button_resize.png", 0,
        {L::kResizerRect.l + L::kResizerDrawOffset.x, L::kResizerRect.t + L::kResizerDrawOffset.y});
  return c.WritePng(path);
}

}  // namespace artwork
