#include "editor/graph_settings.h"

#include <mutex>

#include "engine/comp_engine.h"

namespace kolvane {
namespace editor {

GraphFetch FetchGraphSettings(GraphFeedBase& feed, CLCore& copy)
{
  std::recursive_mutex* lock = feed.dsp_lock.load(std::memory_order_acquire);
  if (!lock) return GraphFetch::kNothing;
  std::lock_guard<std::recursive_mutex> guard(*lock);
  const CompEngine* engine = feed.engine.load(std::memory_order_relaxed);
  if (!engine) return GraphFetch::kNothing;
  if (!feed.recompute.exchange(false, std::memory_order_acq_rel)) return GraphFetch::kDraw;
  copy.CopySettingsFrom(engine->core);
  copy.sample_rate = engine->core.sample_rate;
  return GraphFetch::kRecompute;
}

void StartCurveCore(CLCore& core, const CLCore& copy)
{
  // Init keeps the settings but the envelope style and gain stage, so the
  // settings go in after it.
  core.Init(copy.sample_rate, CLCore::Lines::kSkip);
  core.CopySettingsFrom(copy);
}

}  // namespace editor
}  // namespace kolvane
