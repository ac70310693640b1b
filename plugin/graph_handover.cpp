// Hands the editor's graphs their data: after the layout (UI thread) and after
// every signal-path rebuild or OS Mode change (a host thread holding
// dsp_mutex).

#include <mutex>

#include "plugin/kolvane2.h"

namespace {

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void HandOverHistograms(TransferGraphFeed& graph, const LevelHistogram* in,
                        const LevelHistogram* out)
{
  constexpr auto relaxed = std::memory_order_relaxed;
  graph.hist_in_bins.store(in ? in->Bins() : nullptr, relaxed);
  graph.hist_in_count.store(in ? in->bin_count : 0, relaxed);
  graph.hist_in_peak.store(in ? in->Peak() : 0.0, relaxed);
  graph.hist_out_bins.store(out ? out->Bins() : nullptr, relaxed);
  graph.hist_out_count.store(out ? out->bin_count : 0, relaxed);
  graph.hist_out_peak.store(out ? out->Peak() : 0.0, relaxed);
}

}  // namespace

void Kolvane2::UpdateGraphControls()
{
  iplug::igraphics::IGraphics* ui = EditorGraphics();
  if (!ui) return;
  // Closing the editor clears controls_built and the graph pointers under
  // this lock before the controls go, so inside it they are either valid or
  // null, whichever thread this runs on.
  std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
  if (!controls_built) return;

  // The editor's tool tips are switched on the UI thread (idle work).
  editor_requests.PostTooltips();

  constexpr auto relaxed = std::memory_order_relaxed;
  if (TransferGraphFeed* graph = transfer_graph) {
    graph->curve_in_db.store(transfer_in_db.get(), relaxed);
    graph->curve_out_db.store(transfer_out_db.get(), relaxed);
    graph->curve_points.store(transfer_points, relaxed);
    graph->engine.store(engine.get(), relaxed);
    graph->dsp_lock.store(&dsp_mutex, relaxed);
    HandOverHistograms(*graph, hist_in.get(), hist_out.get());
    graph->threshold_db.store(Clamp(threshold_db, -60.0, 20.0), relaxed);
    graph->RequestRecompute();
  }
  if (ResponseGraphFeed* graph = response_graph) {
    graph->resp_time_ms.store(response_time_ms.get(), relaxed);
    graph->resp_level.store(response_level.get(), relaxed);
    graph->resp_points.store(response_points, relaxed);
    graph->engine.store(engine.get(), relaxed);
    graph->dsp_lock.store(&dsp_mutex, relaxed);
    graph->RequestRecompute();
  }
}
