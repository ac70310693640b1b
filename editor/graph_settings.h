#pragma once
// The graphs' recompute step: under the instance's DSP lock, take the
// recompute request and copy the live core's rate and settings in one step.
// UI thread.

#include "engine/cl_core.h"
#include "plugin/graph_feed.h"

namespace kolvane {
namespace editor {

enum class GraphFetch {
  kNothing,    // no lock or no engine handed over yet: draw nothing
  kDraw,       // draw what was computed before
  kRecompute,  // settings copied: recompute from the copy, then draw
};

// Takes feed.dsp_lock; with an engine present, exchanges the recompute flag
// for false and, when it was set, copies the engine core's settings and
// sample rate into `copy`. A request made after the exchange stays set.
GraphFetch FetchGraphSettings(GraphFeedBase& feed, CLCore& copy);

// A core for a curve: Init at the copied rate (no look-ahead lines), then the
// copied settings. The caller applies its overrides and calls Update.
void StartCurveCore(CLCore& core, const CLCore& copy);

}  // namespace editor
}  // namespace kolvane
