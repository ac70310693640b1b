/*
 * Implements the update icon as a bitmap-strip control bound to no parameter. A press forwards
 * cmd_update to the editor delegate as a command, hovering switches the painted frame, and the
 * other gestures and any stored value have no effect.
 */
#include "editor/update_icon.h"

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

IBUpdateControlQZ::IBUpdateControlQZ(float x, float y, const BitmapStrip& bitmap, int cmd)
    : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())), -1),
      IBitmapBase(bitmap),
      cmd_update(cmd) {
  AttachIControl(this);
  SetTooltipText("Click to check for updates");
}

void IBUpdateControlQZ::OnMouseDown(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  // -1 means no command, so nothing reaches the delegate.
  if (cmd_update == -1) return;
  if (iplug::IEditorDelegate* plugin = Plugin())
    plugin->HandleParamOrCommand(cmd_update, iplug::kSourceEditor, -1);
}

// These overrides and the ones below do nothing, so release, drag, double click and wheel leave
// the icon unchanged.
void IBUpdateControlQZ::OnMouseRelease(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBUpdateControlQZ::OnDragMove(float x, float y, float dX, float dY, const IMouseMod& mod) {
  (void)x; (void)y; (void)dX; (void)dY; (void)mod;
}
void IBUpdateControlQZ::OnDoubleClick(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
}
void IBUpdateControlQZ::OnWheel(float x, float y, const IMouseMod& mod, float d) {
  (void)x; (void)y; (void)mod; (void)d;
}

void IBUpdateControlQZ::OnHoverStart(float x, float y, const IMouseMod& mod) {
  (void)x; (void)y; (void)mod;
  hover = true;
  // Only a repaint is needed to show the hover frame: with no parameter bound, there is no value
  // to send.
  MarkDirty(false, -1);
}

void IBUpdateControlQZ::OnHoverEnd() {
  hover = false;
  MarkDirty(false, -1);
}

void IBUpdateControlQZ::Paint(IGraphics& g) {
  // Frame 2 while the pointer is over the icon, otherwise frame 1.
  g.RenderBitmapFrame(mBitmap, Bounds(), hover ? 2 : 1, &Blend());
}

void IBUpdateControlQZ::OnScaleChanged() {
  // Without a graphics context the current bitmap is kept.
  if (IGraphics* g = Graphics()) mBitmap = g->RefetchBitmap(mBitmap);
}

void IBUpdateControlQZ::StoreValue(double v, int slot) { (void)v; (void)slot; }
