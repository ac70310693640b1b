#include "editor/value_gestures.h"

#include <cmath>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/iparam.h"

namespace {
bool HasRealSteps(const iplug::IParam* param) {
  return param && param->IsStepped() && param->StepSize() > 0.0 &&
         param->Maximum() > param->Minimum();
}
}  // namespace

double WheelStepValue(const iplug::IParam* param, double current,
                      const iplug::igraphics::IMouseMod& mod, float d) {
  const double step = mod.C ? 0.1 : (mod.S ? 0.001 : 0.01);
  if (!HasRealSteps(param) || d == 0.f) return current + static_cast<double>(d) * step;

  double lo, hi;
  param->ValueLimits(lo, hi);
  double plain = current * (hi - lo) + lo;
  plain += d > 0.f ? param->StepSize() : -param->StepSize();  // one step per event
  if (plain < lo) plain = lo;
  if (plain > hi) plain = hi;
  plain = std::round(plain * 1000.0) / 1000.0;  // halves away from zero
  return (plain - lo) / (hi - lo);
}

double TruncateToStep(const iplug::IParam* param, double normalized) {
  if (!HasRealSteps(param)) return normalized;
  double lo, hi;
  param->ValueLimits(lo, hi);
  const double step = param->StepSize();
  double plain = normalized * (hi - lo) + lo;
  double rest = std::fmod(plain, step);
  // A value on a step can leave almost a whole step as its remainder
  // (5.75 by 0.01 gives 0.00999...): rounding noise, not a part to drop.
  if (std::fabs(std::fabs(rest) - step) <= step * 1e-9) rest = 0.0;
  plain -= rest;
  return (plain - lo) / (hi - lo);
}

PromptHoverScope::PromptHoverScope(iplug::igraphics::IGraphics* g, int prompt_hover_index)
    : g_(g) {
  if (!g_) return;
  saved_ = g_->MouseOverControlIndex;
  g_->MouseOverControlIndex = prompt_hover_index;
}

PromptHoverScope::~PromptHoverScope() {
  if (g_) g_->MouseOverControlIndex = saved_;
}
