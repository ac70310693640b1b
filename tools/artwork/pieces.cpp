/*
 * Lists every bitmap the tool draws, pairing each layout spec with its draw function, and renders
 * one piece as a strip holding all its frames. AllPieces sets the order in which the PNG writer,
 * the contact sheet and the composite visit the pieces. RenderStrip calls the draw function once
 * per frame, with the canvas moved and clipped to that frame's cell, so each draw function works
 * in frame-local coordinates.
 */
#include "tools/artwork/artwork.h"

namespace artwork {

namespace L = kolvane::layout;

const std::vector<Piece>& AllPieces() {
  // A function-local static is built once, on the first call, and the returned reference stays
  // valid until the program ends.
  static const std::vector<Piece> pieces = {
      {L::kBackground, DrawBackground},
      {L::kButtonResize, DrawButtonResize},
      {L::kButtonPrevious, DrawButtonPrevious},
      {L::kButtonNext, DrawButtonNext},
      {L::kPluginMenu, DrawPluginMenu},
      {L::kIconUpdate, DrawIconUpdate},
      {L::kSelectorListen, DrawSelectorListen},
      {L::kButtonOs1, DrawButtonOs1},
      {L::kButtonOs2, DrawButtonOs2},
      {L::kButtonOs4, DrawButtonOs4},
      {L::kButtonOs8, DrawButtonOs8},
      {L::kSelectorChannel, DrawSelectorChannel},
      {L::kSwitchSmall, DrawSwitchSmall},
      {L::kValueBoxSmall, DrawValueBoxSmall},
      {L::kSelectorSlope, DrawSelectorSlope},
      {L::kSelectorDetIn, DrawSelectorDetIn},
      {L::kSelectorCl, DrawSelectorCl},
      {L::kSelectorPeakSel, DrawSelectorPeakSel},
      {L::kValueBox, DrawValueBox},
      {L::kSelectorGainSel, DrawSelectorGainSel},
      {L::kPushButtonSmall, DrawPushButtonSmall},
      {L::kSliderTrack, DrawSliderTrack},
      {L::kSliderHandle, DrawSliderHandle},
      {L::kLevelMeter, DrawLevelMeter},
      {L::kGrMeter, DrawGrMeter},
      {L::kClipLamp, DrawClipLamp},
      {L::kScope1Bottom, DrawScope1Bottom},
      {L::kScope1Draw, DrawScope1Draw},
      {L::kScope1Top, DrawScope1Top},
      {L::kScope2Bottom, DrawScope2Bottom},
      {L::kScope2Draw, DrawScope2Draw},
      {L::kScope2Top, DrawScope2Top},
  };
  return pieces;
}

std::unique_ptr<Canvas> RenderStrip(const Piece& piece, int scale) {
  const auto& s = piece.spec;
  auto canvas = std::make_unique<Canvas>(s.PngW(), s.PngH(), scale);
  cairo_t* cr = canvas->cr();
  // Frames run left to right when side_by_side, otherwise top to bottom; with 14-pt-high stacked
  // frames, frame 3 starts at y = 42. The clip keeps an overshooting draw out of the neighbouring
  // frames, and save/restore drops both the translate and the clip before the next frame.
  for (int f = 0; f < s.frames; ++f) {
    cairo_save(cr);
    const double ox = s.side_by_side ? f * s.frame_w : 0;
    const double oy = s.side_by_side ? 0 : f * s.frame_h;
    cairo_translate(cr, ox, oy);
    cairo_rectangle(cr, 0, 0, s.frame_w, s.frame_h);
    cairo_clip(cr);
    piece.draw(*canvas, f);
    cairo_restore(cr);
  }
  return canvas;
}

}  // namespace artwork
