#pragma once
// A real plug-in instance with its editor open on a headless context, the
// editor's controls placed as the layout places them, and the means to drive
// them as a user would: presses, drags, the wheel and keys in window pixels,
// menu choices, and idle ticks on a manual clock. A probe records what the
// controls paint; recorders stand in for the file dialog and the link opener.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_controls.h"
#include "editor/editor_styles.h"
#include "editor/layout_table.h"
#include "platform/igraphics/igraphics_linux.h"
#include "plugin/kolvane2.h"
#include "tests/common/temp_dir.h"

namespace kolvane_test {

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::IBitmap;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IGraphicsLinux;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
namespace L = kolvane::layout;

// What the host heard: automation, edit gestures and display updates.
struct HostEvent {
  int32_t opcode;
  int32_t index;
  float value;
};
std::vector<HostEvent>& HostEvents();

// One call of the parameter handler.
struct HandlerCall {
  int index;
  iplug::ChangeSource source;
  int offset;
  bool operator==(const HandlerCall& o) const {
    return index == o.index && source == o.source && offset == o.offset;
  }
};

class RecordingPlugin : public Kolvane2 {
 public:
  RecordingPlugin();
  void HandleParamOrCommand(int index, iplug::ChangeSource source, int sampleOffset) override;
  // The handler calls with ids above the parameter range (commands, 50).
  std::vector<HandlerCall> Commands() const;
  std::vector<HandlerCall> calls;
};

// One bitmap frame, text or fill the controls painted.
struct PaintedFrame {
  std::string name;
  IRECT bounds;
  int frame;
  int art_scale;  // 1 for the plain file, 2 for the @2x one
};
struct PaintedText {
  std::string text;
  IRECT rect;
  IColor colour;
  float size;
};
struct PaintedFill {
  IColor colour;
  IRECT rect;
};
class PaintProbe : public iplug::igraphics::IDrawObserver {
 public:
  void OnBitmapFrame(const IBitmap& bitmap, const IRECT& bounds, int frame) override {
    frames.push_back({bitmap.ResourceName(), bounds, frame, bitmap.DrawScale()});
  }
  void OnText(const IText& style, const char* utf8, const IRECT& rect) override {
    texts.push_back({utf8 ? utf8 : "", rect, style.fgColor, style.size});
  }
  void OnFill(const IColor& colour, const IRECT& rect) override { fills.push_back({colour, rect}); }
  void Clear() {
    frames.clear();
    texts.clear();
    fills.clear();
  }
  // The frames painted of one file (within one rectangle, when given).
  std::vector<int> FramesOf(const std::string& name, const IRECT* within = nullptr) const;
  std::vector<PaintedFrame> frames;
  std::vector<PaintedText> texts;
  std::vector<PaintedFill> fills;
};

class RecordingLinkOpener : public iplug::igraphics::ILinkOpener {
 public:
  bool Open(const char* target) override {
    opened.emplace_back(target ? target : "");
    return true;
  }
  std::vector<std::string> opened;
};

// Answers each dialog with the next scripted path ("" = cancel).
class ScriptedFileDialog : public iplug::igraphics::IFileDialogProvider {
 public:
  bool AskForFile(WDL_String& file, const WDL_String& folder, iplug::igraphics::EFileAction action,
                  const char* extension) override;
  std::vector<std::string> answers;
  struct Call {
    std::string folder;
    iplug::igraphics::EFileAction action;
    std::string extension;
    std::string file_on_entry;
  };
  std::vector<Call> calls;
};

// The controls the fixture placed, as the layout places them.
struct EditorControls {
  IBPresetMenuQZ* preset_menu = nullptr;
  IBInfoMenuQZ* plugin_menu = nullptr;
  IBUpdateControlQZ* update_icon = nullptr;
  IBPopupMenuQZ* monitor = nullptr;
  IBRadioButtonsControl4* os_buttons = nullptr;
  IBPopupMenuQZ* in_channel = nullptr;
  IBSwitchControlQZ* in_filter = nullptr;
  IBParameterControlQZ* low_split = nullptr;  // gearing 16
  IBPopupMenuQZ* in_slope = nullptr;
  IBPopupMenuQZ* det_source = nullptr;
  IBPopupMenuQZ* comp_type = nullptr;
  IBPopupMenuQZ* detection = nullptr;
  IBPopupMenuQZ* gain_stage = nullptr;
  IBParameterControlQZ* ratio = nullptr;    // gearing 16
  IBParameterControlQZ* knee = nullptr;     // gearing 4
  IBParameterControlQZ* makeup = nullptr;   // gearing 4
  IBSwitchControlQZ* auto_release = nullptr;
  IBSwitchControlQZ* auto_makeup = nullptr;
  IBClickButtonControlQZ* set_makeup = nullptr;
  IBSliderControlQZ* threshold = nullptr;
  IBBitmapControlQZ* meter_in = nullptr;
  IBBitmapControlQZ* meter_det = nullptr;
  IBBitmapControlQZ* meter_gr = nullptr;
  IBBitmapControlQZ* meter_out = nullptr;
  IBBitmapControlQZ* lamp_in = nullptr;
  IVTextControlQZ* peak_in = nullptr;
  IVTextControlQZ* peak_gr = nullptr;
  IBCornerResizerControlQZ* grip = nullptr;
};

constexpr const char* kChangelogUrl = "https://vexmoor.example/products/kolvane#Changelog";

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the editor at a draw scale (the instance's GUI scale is set first).
  void Open(float scale = 1.f);
  void Close();

  // Gestures in editor points, converted to window pixels at the current scale.
  void Press(float x, float y, IMouseMod mod = IMouseMod(true));
  void Release(float x, float y, IMouseMod mod = IMouseMod(true));
  void Move(float x, float y, IMouseMod mod = IMouseMod());
  void Wheel(float x, float y, float d, IMouseMod mod = IMouseMod());
  // Press and release, then enough idle time that the next press is no
  // double click.
  void Click(float x, float y, IMouseMod mod = IMouseMod(true));
  void DoubleClick(float x, float y, IMouseMod mod = IMouseMod(true));
  // Press at (x, y), move by dy points in steps, release.
  void Drag(float x, float y, float dy, IMouseMod mod = IMouseMod(true));
  void Type(const char* text);
  void Key(int keysym);
  // Idle passes (20 ms each on the manual clock).
  void Idle(int ticks = 1);
  // Paints the rectangle now and returns what the probe saw.
  void PaintNow(const IRECT& rect);
  void PaintAll() { PaintNow(IRECT(0.f, 0.f, 664.f, 462.f)); }

  double Value(int param) const { return plugin->ParameterAt(param)->CurrentValue(); }
  double Normalized(int param) const { return plugin->ParameterAt(param)->NormalizedValue(); }
  // Sets a parameter as the host would, and shows it on the editor.
  void SetFromHost(int param, double value);

  static IRECT Rect(const L::Rect& r) { return IRECT(r.l, r.t, r.r, r.b); }
  static float CX(const L::Rect& r) { return r.MW(); }
  static float CY(const L::Rect& r) { return r.MH(); }

  TempDataHome data{"kolvane_editor"};
  std::unique_ptr<RecordingPlugin> plugin;
  IGraphicsLinux* ui = nullptr;  // owned by the framework while open
  EditorControls c;
  PaintProbe probe;
  RecordingLinkOpener links;
  ScriptedFileDialog dialogs;
  int parent_window = 0;
  std::vector<HandlerCall> open_calls;  // what opening the editor sent
};

}  // namespace kolvane_test
