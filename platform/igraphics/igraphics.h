// The graphics layer as the plug-in sees it: the open editor's graphics
// context and its controls, as small virtual interfaces. The X11/cairo
// context and test doubles both stand behind them. Every call here belongs to
// the main (UI) thread: the context and its controls may be destroyed at any
// moment by closing the window, which also happens on that thread.
#pragma once

#include <cstdint>

namespace iplug {
namespace igraphics {

// Mouse buttons and keyboard modifiers of a gesture.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Control
  bool A = false;  // Alt
  int64_t touchID = 0;
  float touchRadius = 0.0f;
};

class IControl {
 public:
  IControl() = default;
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Asks for a redraw at the next frame; notify also hands the value of slot
  // valIdx (-1: every slot) to the control's action.
  virtual void MarkDirty(bool notify, int valIdx = -1) {
    (void)notify;
    (void)valIdx;
  }
};

// Neutral defaults, so a stand-in overrides only what its caller uses.
class IGraphics {
 public:
  IGraphics() = default;
  virtual ~IGraphics() = default;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // The drawing context exists (the window is realised): only then may the
  // plug-in reach the editor.
  virtual bool DrawingContextReady() const { return false; }

  virtual int ControlCount() const { return 0; }
  // Null outside 0 .. ControlCount() - 1.
  virtual IControl* ControlAt(int index) const {
    (void)index;
    return nullptr;
  }
  // The first control registered under tag, or null.
  virtual IControl* ControlByTag(int tag) const {
    (void)tag;
    return nullptr;
  }

  virtual void ShowTooltips(bool show) { (void)show; }
  // Scale of the editor against its 664 x 462 base size (1.0 = 100 %).
  virtual float CurrentDrawScale() const { return 1.0f; }
};

}  // namespace igraphics
}  // namespace iplug
