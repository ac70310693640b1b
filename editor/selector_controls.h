#pragma once
// The choice controls: the bitmap selector that opens the menu of its
// parameter's value texts, the four oversampling radio buttons, the on/off
// switch and the "Set makeup gain" push button. UI thread only.

#include <vector>

#include "platform/igraphics/icontrols.h"
#include "plugin/editor_commands.h"

// A multi-frame bitmap showing a choice parameter (value index k shows frame
// k + 1); any press opens the menu of the value texts, a double click is a
// second press and opens it again. The wheel does nothing.
class IBPopupMenuQZ : public iplug::igraphics::IControl, public iplug::igraphics::IBitmapBase {
 public:
  IBPopupMenuQZ(int x, int y, int paramIdx, const iplug::igraphics::BitmapStrip& bitmap);
  ~IBPopupMenuQZ() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnHoverStart(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnHoverEnd() override;
  void OnScaleChanged() override;
  void Paint(iplug::igraphics::IGraphics& g) override;
};

// Four bitmap buttons selecting one of the four values of a choice
// parameter: the button of the current value shows its second frame.
class IBRadioButtonsControl4 : public iplug::igraphics::IControl {
 public:
  IBRadioButtonsControl4(int paramIdx, const iplug::igraphics::IRECT& bounds,
                         const iplug::igraphics::IRECT& rect0, const iplug::igraphics::BitmapStrip& bitmap0,
                         const iplug::igraphics::IRECT& rect1, const iplug::igraphics::BitmapStrip& bitmap1,
                         const iplug::igraphics::IRECT& rect2, const iplug::igraphics::BitmapStrip& bitmap2,
                         const iplug::igraphics::IRECT& rect3, const iplug::igraphics::BitmapStrip& bitmap3);
  ~IBRadioButtonsControl4() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Paint(iplug::igraphics::IGraphics& g) override;
  // A new draw scale: the art of that scale (the @2x files from 150 % on).
  void OnScaleChanged() override;

  std::vector<iplug::igraphics::IRECT> button_rects;        // button 0 first
  std::vector<iplug::igraphics::BitmapStrip> button_bitmaps;  // two frames each
};

// The two-frame on/off switch: each press toggles, a double click toggles twice.
class IBSwitchControlQZ : public iplug::igraphics::IBSwitchControl {
 public:
  IBSwitchControlQZ(float x, float y, const iplug::igraphics::BitmapStrip& bitmap, int paramIdx);
  ~IBSwitchControlQZ() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Paint(iplug::igraphics::IGraphics& g) override;
};

// A push button bound to no parameter: every press (a double click is two)
// sends its command to the handler, which may read the press's modifiers
// while it runs. Shows its second frame from press to release.
class IBClickButtonControlQZ : public iplug::igraphics::IBButtonControl, public IPressModsSource {
 public:
  IBClickButtonControlQZ(float x, float y, const iplug::igraphics::BitmapStrip& bitmap, int cmd);
  ~IBClickButtonControlQZ() override = default;
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseRelease(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnDragMove(float x, float y, float dX, float dY,
                  const iplug::igraphics::IMouseMod& mod) override;
  void OnDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  iplug::igraphics::IMouseMod PressMods() const override { return last_mods; }

  int cmd_click;                         // sent on every press; -1 sends nothing
  iplug::igraphics::IMouseMod last_mods;  // of the current press; cleared on release
};
