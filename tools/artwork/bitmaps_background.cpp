// The editor's background: bands, section titles, every caption, the preset name
// field and the product and maker names. All positions come from the layout table.
#include "tools/artwork/artwork.h"
#include "tools/artwork/palette.h"

namespace artwork {

using namespace palette;
namespace L = kolvane::layout;

namespace {

Align ToAlign(L::TextAlign a) {
  return a == L::TextAlign::Left ? Align::Left : a == L::TextAlign::Right ? Align::Right : Align::Centre;
}

// A band: flat fill with a light top edge and a dark bottom edge.
void Band(Canvas& c, const L::Rect& r, const Rgba& top, const Rgba& bottom) {
  c.FillRoundV(r.l, r.t, r.W(), r.H(), 0, top, bottom);
  c.HLine(r.l, r.r, r.t, Rgb255(255, 255, 255, 14));
  c.HLine(r.l, r.r, r.b - 1, Rgb255(0, 0, 0, 90));
}

// A vertical divider inside a band: a dark line with a light line beside it.
void Divider(Canvas& c, double x, double y0, double y1) {
  c.VLine(x, y0, y1, Rgb255(0, 0, 0, 80));
  c.VLine(x + 1, y0, y1, Rgb255(255, 255, 255, 12));
}

void SectionTitle(Canvas& c, const L::Title& t) {
  const double w = c.Text(Font::DejaVuBold, 8, kAccent, t.text, t.x, t.baseline, ToAlign(t.align), 1.2);
  (void)w;
}

void CaptionText(Canvas& c, const L::Caption& cap, double size = 10.0) {
  c.TextInBox(Font::Roboto, size, kCaption, cap.text, cap.box.l - 10, cap.box.t, cap.box.r + 10, cap.box.b,
              Align::Centre);
}

}  // namespace

void DrawBackground(Canvas& c, int /*frame*/) {
  // Ground and bands.
  c.Fill(0, 0, L::kEditorWidth, L::kEditorHeight, kPanel);
  const auto& h = L::kHeaderBand;
  c.FillRoundV(h.l, h.t, h.W(), h.H(), 0, Rgb255(27, 28, 32), kHeader);
  c.HLine(h.l, h.r, h.b - 1, Rgb255(0, 0, 0, 160));
  Band(c, L::kFilterBand, kSection, Rgb255(37, 40, 45));
  Band(c, L::kMainBand, kSection, Rgb255(36, 39, 44));
  Divider(c, L::kFilterDividerX, L::kFilterBand.t + 8, L::kFilterBand.b - 8);
  Divider(c, L::kMainDividerLeftX, L::kMainBand.t + 8, L::kMainBand.b - 8);
  Divider(c, L::kMainDividerRightX, L::kMainBand.t + 8, L::kMainBand.b - 8);

  // Product and maker.
  const auto& p = L::kProductTitle;
  // "Kolvane" in white, the "2" in the accent colour.
  const double wk = c.Text(Font::DejaVuBold, 24, kText, "Kolvane", p.x, p.baseline, ToAlign(p.align), 0.2);
  c.Text(Font::DejaVuBold, 24, kAccent, "2", p.x + wk + 1, p.baseline, Align::Left);
  const auto& m = L::kMakerTitle;
  c.Text(Font::DejaVuBold, 10, kCaptionDim, m.text, m.x, m.baseline, ToAlign(m.align), 1.2);
  const auto& t = L::kTagline;
  c.Text(Font::Roboto, 9, kCaptionDim, t.text, t.x, t.baseline, ToAlign(t.align), 1.2);

  // Section titles with a thin rule running on to the section's edge.
  for (const auto& t : L::kSectionTitles) SectionTitle(c, t);

  // Preset name field.
  const auto& n = L::kPresetNameRect;
  RecessedField(c, n.l, n.t, n.W(), n.H() + 1, 3);

  // Captions and meter titles.
  for (const auto& cap : L::kCaptions) CaptionText(c, cap);
  for (const auto& cap : L::kMeterTitles) {
    c.TextInBox(Font::DejaVuBold, 8, kCaption, cap.text, cap.box.l, cap.box.t, cap.box.r, cap.box.b,
                Align::Centre, 0.6);
  }
}

}  // namespace artwork
