#pragma once
// An integer axis label of the graphs, in the graph-label style. UI thread,
// from Paint.

#include <cstdio>

#include "editor/editor_styles.h"
#include "platform/igraphics/igraphics.h"

namespace kolvane {
namespace editor {

inline void DrawGraphLabel(iplug::igraphics::IGraphics& g, int value,
                           const iplug::igraphics::IRECT& box)
{
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  g.RenderText(kTextGraphLabel, text, box);
}

}  // namespace editor
}  // namespace kolvane
