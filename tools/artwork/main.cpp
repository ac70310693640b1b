// kolvane_artwork_gen: draws the editor's bitmaps.
//
//   kolvane_artwork_gen --fonts ROBOTO DEJAVU DEJAVU_BOLD --out DIR
//       writes every bitmap as DIR/name.png and DIR/name@2x.png (drawn natively at
//       twice the pixel size). The output is the same on every run.
//   kolvane_artwork_gen [--fonts ...] --contact-sheet DIR
//       writes contact_sheet.png, contact_sheet@2x.png, composite.png and
//       composite@2x.png into DIR, to judge the artwork by eye.
// Both first check that no text of the background lies under a control or on
// another text, and fail otherwise.
//
// Build tool: runs on its main thread only.
#include "tools/artwork/artwork.h"
#include "tools/artwork/background_check.h"
#include "tools/artwork/preview.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kDefaultRoboto[] = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
const char kDefaultDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDefaultDejaVuBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

int Usage() {
  std::fprintf(stderr,
               "usage: kolvane_artwork_gen [--fonts ROBOTO DEJAVU DEJAVU_BOLD] (--out DIR | --contact-sheet DIR)\n");
  return 2;
}

bool WriteAll(const std::string& dir) {
  for (const auto& piece : artwork::AllPieces()) {
    const std::string base = dir + "/" + piece.spec.file;
    const std::string stem = base.substr(0, base.size() - 4);  // without ".png"
    if (!artwork::RenderStrip(piece, 1)->WritePng(base)) return false;
    if (!artwork::RenderStrip(piece, 2)->WritePng(stem + "@2x.png")) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fonts[3] = {kDefaultRoboto, kDefaultDejaVu, kDefaultDejaVuBold};
  std::string out_dir, sheet_dir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--fonts") && i + 3 < argc) {
      for (auto& f : fonts) f = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (!std::strcmp(argv[i], "--contact-sheet") && i + 1 < argc) {
      sheet_dir = argv[++i];
    } else {
      return Usage();
    }
  }
  if (out_dir.empty() == sheet_dir.empty()) return Usage();
  const std::string dir = out_dir.empty() ? sheet_dir : out_dir;
  mkdir(dir.c_str(), 0755);

  artwork::LoadFonts(fonts[0], fonts[1], fonts[2]);
  // Captions must never slide under a control: a layout change that makes one do so
  // stops the build here.
  const auto problems = artwork::CheckBackgroundText();
  for (const auto& p : problems) std::fprintf(stderr, "kolvane_artwork_gen: %s\n", p.c_str());
  if (!problems.empty()) {
    artwork::UnloadFonts();
    return 1;
  }
  bool ok = true;
  if (!out_dir.empty()) {
    ok = WriteAll(out_dir);
  } else {
    ok = artwork::WriteContactSheet(dir + "/contact_sheet.png", 1) &&
         artwork::WriteContactSheet(dir + "/contact_sheet@2x.png", 2) &&
         artwork::WriteComposite(dir + "/composite.png", 1) &&
         artwork::WriteComposite(dir + "/composite@2x.png", 2);
    if (ok) std::printf("wrote %s/{contact_sheet,composite}{,@2x}.png\n", dir.c_str());
  }
  artwork::UnloadFonts();
  if (!ok) {
    std::fprintf(stderr, "kolvane_artwork_gen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
