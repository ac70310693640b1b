#include "tools/artwork/background_check.h"

#include "tools/artwork/artwork.h"

#include <cstdio>

namespace artwork {

namespace L = kolvane::layout;

namespace {
// True when the rectangles come closer than `gap` (negative: overlap by more than it).
bool Near(double al, double at, double ar, double ab, double bl, double bt, double br, double bb, double gap) {
  return al < br + gap && bl < ar + gap && at < bb + gap && bt < ab + gap;
}
// Texts keep clear of controls (a quarter point of anti-aliasing fringe aside) and
// keep a visible gap between each other.
constexpr double kControlFringe = -0.25;
constexpr double kTextGap = 2.0;
}  // namespace

std::vector<std::string> CheckBackgroundText() {
  std::vector<TextInk> inks;
  {
    Canvas c(L::kEditorWidth, L::kEditorHeight, 1);
    c.RecordText(&inks);
    DrawBackground(c, 0);
  }
  std::vector<std::string> problems;
  char msg[256];
  for (size_t i = 0; i < inks.size(); ++i) {
    const TextInk& a = inks[i];
    if (a.l < 0 || a.t < 0 || a.r > L::kEditorWidth || a.b > L::kEditorHeight) {
      std::snprintf(msg, sizeof msg, "\"%s\" (%.1f,%.1f,%.1f,%.1f) leaves the editor", a.text.c_str(), a.l, a.t, a.r, a.b);
      problems.push_back(msg);
    }
    for (const auto& ctl : L::kControlRects) {
      if (Near(a.l, a.t, a.r, a.b, ctl.r.l, ctl.r.t, ctl.r.r, ctl.r.b, kControlFringe)) {
        std::snprintf(msg, sizeof msg, "\"%s\" (%.1f,%.1f,%.1f,%.1f) lies under the %s", a.text.c_str(), a.l, a.t,
                      a.r, a.b, ctl.name);
        problems.push_back(msg);
      }
    }
    for (size_t j = i + 1; j < inks.size(); ++j) {
      const TextInk& b = inks[j];
      if (Near(a.l, a.t, a.r, a.b, b.l, b.t, b.r, b.b, kTextGap)) {
        std::snprintf(msg, sizeof msg, "\"%s\" crowds \"%s\"", a.text.c_str(), b.text.c_str());
        problems.push_back(msg);
      }
    }
  }
  return problems;
}

}  // namespace artwork
