// The context's input, overlay and redraw state. Private to the graphics
// layer's sources. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/igraphics/igraphics.h"

namespace iplug {
namespace igraphics {

struct UiState {
  std::vector<std::unique_ptr<IControl>> controls;
  std::vector<std::pair<int, IControl*>> tags;  // first registration wins
  std::unique_ptr<ICornerResizerControl> grip;
  EUIResizerMode drag_mode = EUIResizerMode::Scale;
  bool layout_on_resize = false;
  bool resize_in_progress = false;
  float min_scale = kMinDrawScale;
  float max_scale = kMaxDrawScale;
  bool track_mouse_over = false;
  bool per_touch_capture = false;
  bool tooltips_enabled = false;
  bool text_entry_enabled = false;
  bool menus_enabled = false;
  IText menu_style;
  IRECT menu_bounds;
  std::string bundle_id;
  std::string shared_folder;
};

}  // namespace igraphics
}  // namespace iplug
