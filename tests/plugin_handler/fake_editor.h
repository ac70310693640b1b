#pragma once
// A stand-in for the editor's graphics context with the few controls the
// parameter handler reaches: the two graphs, the preset menu (tag 3) and the
// "Set makeup gain" button (tag 5). Opened and closed through the
// framework's editor path, as a host would.

#include <cmath>
#include <vector>

#include "plugin/editor_commands.h"
#include "tests/plugin_handler/handler_test_plugin.h"

namespace kolvane_test {

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;

class FakeControl : public IControl {
public:
  void MarkDirty(bool notify, int valIdx) override
  {
    ++dirty_marks;
    last_notify = notify;
    last_slot = valIdx;
  }
  int dirty_marks = 0;
  bool last_notify = false;
  int last_slot = 0;
};

class FakeGraph : public FakeControl, public IGraphRecompute {
public:
  void RequestRecompute() override { ++recomputes; }
  void SetThresholdMarker(double threshold_db) override { marker_db = threshold_db; }
  int recomputes = 0;
  double marker_db = NAN;
};

class FakePresetMenu : public FakeControl, public IPresetPathSource {
public:
  const WDL_String& ChosenPath() const override { return path; }
  WDL_String path;
};

class FakeMakeupButton : public FakeControl, public IPressModsSource {
public:
  IMouseMod PressMods() const override { return mods; }
  IMouseMod mods;
};

struct SentValue {
  int index;
  double value;
  bool normalized;
};

class FakeGraphics : public IGraphics {
public:
  FakeGraphics() : controls{&transfer, &response, &preset_menu, &makeup_button} {}

  bool DrawingContextReady() const override { return ready; }
  int ControlCount() const override { return static_cast<int>(controls.size()); }
  IControl* ControlAt(int index) const override
  {
    return index >= 0 && index < ControlCount() ? controls[index] : nullptr;
  }
  IControl* ControlByTag(int tag) const override
  {
    if (tag == kTagPresetMenu && has_preset_menu) return controls[2];
    if (tag == kTagMakeupButton && has_makeup_button) return controls[3];
    return nullptr;
  }
  void ShowTooltips(bool show) override { tooltip_calls.push_back(show); }
  float CurrentDrawScale() const override { return draw_scale; }

  FakeGraph transfer, response;
  FakePresetMenu preset_menu;
  FakeMakeupButton makeup_button;
  std::vector<IControl*> controls;
  bool ready = true;
  bool has_preset_menu = true;
  bool has_makeup_button = true;
  float draw_scale = 1.0f;
  std::vector<bool> tooltip_calls;
  std::vector<SentValue> sent;
};

// Opens the plug-in's editor on `ui` through the framework, with a layout
// that registers the graphs as the real one does.
inline bool OpenEditor(TestPlugin& plugin, FakeGraphics& ui)
{
  iplug::GraphicsWindowOps ops;
  ops.open_window = [](IGraphics*, void*) { return true; };
  ops.destroy = [](IGraphics*) {};  // the test owns the context
  ops.send_value = [](IGraphics* g, int index, double value, bool normalized) {
    static_cast<FakeGraphics*>(g)->sent.push_back({index, value, normalized});
  };
  iplug::SetGraphicsWindowOps(ops);
  plugin.EditorFactory = [&ui]() -> IGraphics* { return &ui; };
  plugin.EditorLayout = [&plugin](IGraphics*) {
    plugin.ctl_transfer_graph = 0;
    plugin.ctl_response_graph = 1;
    plugin.controls_built = true;
  };
  const bool opened = plugin.Dispatch(vst2::effEditOpen, 0, 0, &ui, 0.0f) == 1;
  ui.sent.clear();  // what opening sent is not what a test looks at
  return opened;
}

inline void CloseEditor(TestPlugin& plugin) { plugin.Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f); }

} // namespace kolvane_test
