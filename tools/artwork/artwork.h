#pragma once
// The editor's artwork: every bitmap, with the function that draws one frame of it.
// Build tool: main thread only.

#include "editor/layout_table.h"
#include "tools/artwork/canvas.h"

#include <memory>
#include <vector>

namespace artwork {

// Draws frame `frame` (0-based) with the canvas origin at the frame's top-left
// corner and drawing clipped to the frame.
using DrawFrameFn = void (*)(Canvas& c, int frame);

struct Piece {
  kolvane::layout::BitmapSpec spec;
  DrawFrameFn draw;
};

// All 32 bitmaps, in the order of the layout table's list.
const std::vector<Piece>& AllPieces();

// The whole strip (all frames) at a pixel scale of 1 or 2.
std::unique_ptr<Canvas> RenderStrip(const Piece& piece, int scale);

// Drawing functions, one per bitmap (bitmaps_*.cpp).
void DrawBackground(Canvas& c, int frame);
void DrawButtonResize(Canvas& c, int frame);
void DrawButtonPrevious(Canvas& c, int frame);
void DrawButtonNext(Canvas& c, int frame);
void DrawPluginMenu(Canvas& c, int frame);
void DrawIconUpdate(Canvas& c, int frame);
void DrawSelectorListen(Canvas& c, int frame);
void DrawButtonOs1(Canvas& c, int frame);
void DrawButtonOs2(Canvas& c, int frame);
void DrawButtonOs4(Canvas& c, int frame);
void DrawButtonOs8(Canvas& c, int frame);
void DrawSelectorChannel(Canvas& c, int frame);
void DrawSwitchSmall(Canvas& c, int frame);
void DrawValueBoxSmall(Canvas& c, int frame);
void DrawSelectorSlope(Canvas& c, int frame);
void DrawSelectorDetIn(Canvas& c, int frame);
void DrawSelectorCl(Canvas& c, int frame);
void DrawSelectorPeakSel(Canvas& c, int frame);
void DrawValueBox(Canvas& c, int frame);
void DrawSelectorGainSel(Canvas& c, int frame);
void DrawPushButtonSmall(Canvas& c, int frame);
void DrawSliderTrack(Canvas& c, int frame);
void DrawSliderHandle(Canvas& c, int frame);
void DrawLevelMeter(Canvas& c, int frame);
void DrawGrMeter(Canvas& c, int frame);
void DrawClipLamp(Canvas& c, int frame);
void DrawScope1Bottom(Canvas& c, int frame);
void DrawScope1Draw(Canvas& c, int frame);
void DrawScope1Top(Canvas& c, int frame);
void DrawScope2Bottom(Canvas& c, int frame);
void DrawScope2Draw(Canvas& c, int frame);
void DrawScope2Top(Canvas& c, int frame);

// Shared parts (parts.cpp).
enum class Look { Normal, Hover, Pressed };
// A raised button face filling (x, y, w, h).
void RaisedFace(Canvas& c, double x, double y, double w, double h, double radius, Look look);
// A recessed dark field filling (x, y, w, h).
void RecessedField(Canvas& c, double x, double y, double w, double h, double radius);
// A selector frame: raised face, value text and a small down-triangle at the right.
void SelectorFrame(Canvas& c, double w, double h, const char* text, double text_size);

}  // namespace artwork
