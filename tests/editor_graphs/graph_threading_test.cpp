// A host thread hands the graphs new settings and asks for recomputes while
// the UI thread paints them: no race, and the last request is never lost.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "editor/envelope_graph.h"
#include "editor/transfer_graph.h"
#include "tests/editor_graphs/graph_fixture.h"

using namespace graph_test;

namespace {

TEST(GraphThreading, RequestsDuringPaintAreServed)
{
  LiveEngine live;
  RecordingGraphics ctx;
  IScope1 transfer(IRECT(272, 216, 424, 368));
  IScope2 response(IRECT(272, 384, 424, 456));
  double in[122] = {}, out[122] = {}, time[122] = {}, level[122] = {};

  // The hand-over as a processing reset on a host thread does it.
  auto hand_over = [&] {
    std::lock_guard<std::recursive_mutex> lock(live.dsp_mutex);
    transfer.curve_in_db = in;
    transfer.curve_out_db = out;
    transfer.curve_points = 122;
    transfer.engine = live.engine.get();
    transfer.dsp_lock = &live.dsp_mutex;
    transfer.RequestRecompute();
    response.resp_time_ms = time;
    response.resp_level = level;
    response.resp_points = 122;
    response.engine = live.engine.get();
    response.dsp_lock = &live.dsp_mutex;
    response.RequestRecompute();
  };
  hand_over();

  std::atomic<bool> done{false};
  double last_threshold = 0.0;
  std::thread host([&] {
    for (int k = 0; k < 200; ++k) {
      kolvane::EngineParams p = DefaultParams();
      p.threshold_db = -(k % 50);
      p.attack_ms = 5.0 + k % 7;
      live.Set(p);  // under the lock
      last_threshold = p.threshold_db;
      transfer.SetThresholdMarker(p.threshold_db);
      transfer.RequestRecompute();
      response.RequestRecompute();
      transfer.MarkDirty(true, -1);
      if (k % 50 == 0) hand_over();
      std::this_thread::yield();
    }
    done = true;
  });
  int paints = 0;
  while (!done || paints < 20) {
    transfer.Paint(ctx.g);
    response.Paint(ctx.g);
    ctx.rec.Clear();
    ++paints;
  }
  host.join();

  // Whatever the interleaving, the next paint shows the last settings.
  transfer.Paint(ctx.g);
  response.Paint(ctx.g);
  EXPECT_LE(transfer.RecomputeCount(), paints + 1);
  for (int i = 0; i < 122; ++i) {
    const double d = in[i];
    const double expected = d <= last_threshold ? d : last_threshold + (d - last_threshold) / 2.0;
    ASSERT_NEAR(out[i], expected, 1e-6) << "point " << i;
  }
  EXPECT_GT(response.RecomputeCount(), 0);
}

}  // namespace
