#pragma once
// The gestures the value boxes and the threshold slider share: the wheel
// step, the truncation of a dragged value to the parameter's step, and the
// hover index a typed value is applied under. UI thread.

#include "platform/igraphics/icontrol.h"

namespace iplug {
class IParam;
}

// The normalised value one wheel event of delta d gives: 0.01 of the range
// per unit (0.001 with Shift, 0.1 with Control, with or without Shift). A
// stepped parameter with a real step and range instead moves one step in its
// own units per event, limited to its range and rounded to 0.001.
double WheelStepValue(const iplug::IParam* param, double current, const iplug::igraphics::IMouseMod& mod,
                      float d);

// A dragged normalised value truncated towards zero to a multiple of the
// parameter's step (counted from 0, not from the minimum), when the
// parameter is stepped with a real step and range; else unchanged.
double TruncateToStep(const iplug::IParam* param, double normalized);

// Applies a typed value with the context's mouse-over index set to the one
// saved when the entry opened, then puts the current index back.
class PromptHoverScope {
 public:
  PromptHoverScope(iplug::igraphics::IGraphics* g, int prompt_hover_index);
  ~PromptHoverScope();
  PromptHoverScope(const PromptHoverScope&) = delete;
  PromptHoverScope& operator=(const PromptHoverScope&) = delete;

 private:
  iplug::igraphics::IGraphics* g_;
  int saved_ = -1;
};
