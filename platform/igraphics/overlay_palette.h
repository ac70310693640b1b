// The colours the layer's own overlays (menus, text entry, tool tips,
// messages) and the default grip share, so they match the editor's palette
// in one place.
#pragma once

#include "platform/igraphics/igraphics_types.h"

namespace iplug {
namespace igraphics {

const IColor kOverlayPanel(255, 240, 241, 243);  // menu and message panels
const IColor kOverlayLine(255, 70, 74, 80);      // borders, the grip's lines
const IColor kOverlayAccent(255, 64, 170, 200);  // hovered row, caret, dragged grip

}  // namespace igraphics
}  // namespace iplug
