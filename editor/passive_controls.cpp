/*
 * Four controls that show state or forward a click but never edit a parameter themselves. The
 * hidden binder draws nothing yet keeps a parameter index, so that parameter's values still reach
 * it. The bitmap display draws its tracked frame and swallows every mouse event it gets. The click
 * area calls the plugin's handler directly on a press, and the text label redraws only when its
 * text differs.
 */
#include "editor/passive_controls.h"

#include <cstring>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::IActionFunction;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

// ------------------------------------------------------------ hidden binder

IVParameterControlHiddenQZ::IVParameterControlHiddenQZ(const IRECT& bounds, int paramIdx,
                                                       IActionFunction action)
    : IControl(bounds, paramIdx, std::move(action)) {}

// Draws nothing: the control exists only for its parameter binding.
void IVParameterControlHiddenQZ::Paint(IGraphics& g) { (void)g; }

// ----------------------------------------------------------- bitmap display

IBBitmapControlQZ::IBBitmapControlQZ(int x, int y, const BitmapStrip& bitmap)
    : IControl(FrameRectAt(static_cast<float>(x), static_cast<float>(y), bitmap), -1),
      IBitmapBase(bitmap) {
  // Attaches this control to the bitmap base before any paint or scale change uses it.
  AttachIControl(this);
}

// Each mouse handler below takes the event and drops it, so a press on the bitmap has no effect.
void IBBitmapControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBBitmapControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBBitmapControlQZ::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y; (void)dX; (void)dY; (void)mod;
}
void IBBitmapControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBBitmapControlQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y; (void)mod; (void)d;
}

void IBBitmapControlQZ::Paint(IGraphics& g) { PaintTrackedFrame(g); }

void IBBitmapControlQZ::OnScaleChanged() {
  // Without a graphics context the current bitmap is kept.
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
}

// -------------------------------------------------------- click-only area

IVClickControlHiddenQZ::IVClickControlHiddenQZ(const IRECT& bounds, int cmd)
    : IControl(bounds, -1, nullptr), cmd_click(cmd) {}

void IVClickControlHiddenQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  if (cmd_click < 0) return;
  // Straight to the handler: no edit gesture, no parameter, no host.
  if (iplug::IEditorDelegate* plugin = Plugin())
    plugin->HandleParamOrCommand(cmd_click, iplug::kSourceEditor, -1);
}

// Release does nothing, so the whole action happens on the press.
void IVClickControlHiddenQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}

void IVClickControlHiddenQZ::Paint(IGraphics& g) { (void)g; }

// ------------------------------------------------------------- text label

IVTextControlQZ::IVTextControlQZ(const IRECT& bounds, const char* str, const IText& style,
                                 const IColor& bgColor, bool fitToText)
    : ITextControl(bounds, str, style, bgColor, fitToText) {}

void IVTextControlQZ::ReplaceText(const char* str) {
  if (!str) str = "";
  if (mStr == str) return;  // byte for byte: nothing to redraw
  mStr = str;
  // Refitting comes before the dirty mark so the redraw sees the new bounds.
  if (mFitToText) FitBoundsToText();
  // Unbound and without an action, so this only asks for the redraw.
  MarkDirty(true, -1);
}
