#include "tools/artwork/background_check.h"

#include "tools/artwork/artwork.h"

#include <cstdio>

namespace artwork {

namespace L = kolvane::layout;

namespace {
bool Overlap(double al, double at, double ar, double ab, double bl, double bt, double br, double bb) {
  // Inked edges may touch; anti-aliasing fringes of a quarter point are ignored.
  const double e = 0.25;
  return al + e < br && bl + e < ar && at + e < bb && bt + e < ab;
}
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
      if (Overlap(a.l, a.t, a.r, a.b, ctl.r.l, ctl.r.t, ctl.r.r, ctl.r.b)) {
        std::snprintf(msg, sizeof msg, "\"%s\" (%.1f,%.1f,%.1f,%.1f) lies under the %s", a.text.c_str(), a.l, a.t,
                      a.r, a.b, ctl.name);
        problems.push_back(msg);
      }
    }
    for (size_t j = i + 1; j < inks.size(); ++j) {
      const TextInk& b = inks[j];
      if (Overlap(a.l, a.t, a.r, a.b, b.l, b.t, b.r, b.b)) {
        std::snprintf(msg, sizeof msg, "\"%s\" overlaps \"%s\"", a.text.c_str(), b.text.c_str());
        problems.push_back(msg);
      }
    }
  }
  return problems;
}

}  // namespace artwork
