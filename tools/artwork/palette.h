#pragma once
// The editor's palette: one dark scheme shared by every bitmap.
// Build tool: constants only.

#include "tools/artwork/canvas.h"

namespace artwork {
namespace palette {

constexpr Rgba kPanel = Rgb255(30, 32, 36);      // editor ground
constexpr Rgba kSection = Rgb255(40, 43, 48);    // section bands
constexpr Rgba kHeader = Rgb255(21, 22, 25);     // title bar
constexpr Rgba kLine = Rgb255(70, 74, 80);       // rules and outlines
constexpr Rgba kEdgeDark = Rgb255(14, 15, 17);   // outer edge of raised parts
constexpr Rgba kCaption = Rgb255(200, 202, 205); // captions
constexpr Rgba kCaptionDim = Rgb255(138, 142, 148);
constexpr Rgba kText = Rgb255(232, 234, 237);    // value texts on controls
constexpr Rgba kField = Rgb255(18, 19, 22);      // value fields, plots
constexpr Rgba kAccent = Rgb255(64, 170, 200);
constexpr Rgba kGreen = Rgb255(60, 200, 80);
constexpr Rgba kYellow = Rgb255(230, 200, 40);
constexpr Rgba kRed = Rgb255(230, 50, 40);
// Raised controls (buttons, selectors): a soft top-to-bottom gradient.
constexpr Rgba kRaisedTop = Rgb255(66, 70, 77);
constexpr Rgba kRaisedBottom = Rgb255(51, 54, 60);
constexpr Rgba kRaisedHoverTop = Rgb255(78, 83, 91);
constexpr Rgba kRaisedHoverBottom = Rgb255(60, 64, 71);
constexpr Rgba kPressedTop = Rgb255(34, 36, 40);
constexpr Rgba kPressedBottom = Rgb255(44, 47, 52);
constexpr Rgba kHighlight = Rgb255(255, 255, 255, 22);  // 1-pt top edge light

// An unlit meter segment: about 20 % of its zone colour on the field.
inline Rgba Unlit(const Rgba& zone) { return Mix(kField, zone, 0.2); }

}  // namespace palette
}  // namespace artwork
