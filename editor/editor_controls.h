#pragma once
// Every control class of the editor, for the layout.

#include "editor/corner_resizer.h"
#include "editor/passive_controls.h"
#include "editor/plugin_menu.h"
#include "editor/preset_menu.h"
#include "editor/selector_controls.h"
#include "editor/threshold_slider.h"
#include "editor/update_icon.h"
#include "editor/value_box.h"
