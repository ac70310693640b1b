// Placeholders for the parts of the context that are still being written
// (menus and text entry). Each goes when its real implementation lands.
#include "platform/igraphics/igraphics.h"

namespace iplug {
namespace igraphics {

void IGraphics::ShowMenuAtControl(IControl* owner, IPopupMenu& menu, const IRECT& anchor, int valIdx) {
  (void)anchor;
  if (owner) owner->OnMenuChoice(nullptr, valIdx);
  (void)menu;
}

void IGraphics::PromptForParameterValue(IControl* control, const IRECT& r, int valIdx) {
  (void)control; (void)r; (void)valIdx;
}

}  // namespace igraphics
}  // namespace iplug
