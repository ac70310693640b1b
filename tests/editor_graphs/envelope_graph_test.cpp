// The envelope graph: test-signal times, the response and its drawing.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/envelope_graph.h"
#include "tests/editor_graphs/graph_fixture.h"

using namespace graph_test;
using kolvane::CLCore;

namespace {

// The rows fit t1 = 10 + 2·max(attack, 10), t2 = t1 + 2·max(hold, 10) and t3 = max(200, t2 +
// 2·release), all in ms: attack 20, hold 15 and release 300 give 50, 80 and 680.
TEST(EnvelopeTimes, SegmentTable)
{
  struct Case {
    double attack, hold, release;
    double t1, t2, t3;
  };
  const Case cases[] = {
      {10.0, 0.0, 50.0, 30.0, 50.0, 200.0},     // defaults: 10 is not above 10
      {20.0, 15.0, 300.0, 50.0, 80.0, 680.0},
      {10.5, 10.0, 10.0, 31.0, 51.0, 200.0},
      {500.0, 200.0, 2000.0, 1010.0, 1410.0, 5410.0},
      {0.0, 0.0, 0.0, 30.0, 50.0, 200.0},
  };
  for (const Case& c : cases) {
    const IScope2::SegmentTimes t = IScope2::TestSignalTimes(c.attack, c.hold, c.release);
    EXPECT_DOUBLE_EQ(t.t1, c.t1) << c.attack;
    EXPECT_DOUBLE_EQ(t.t2, c.t2) << c.hold;
    EXPECT_DOUBLE_EQ(t.t3, c.t3) << c.release;
  }
}

// Compute sets the live engine under its lock, copies its core's settings and sample rate into a
// separate CLCore, and fills 122 time and level points from that copy.
class EnvelopeResponse : public ::testing::Test {
protected:
  void Compute(const kolvane::EngineParams& p)
  {
    live.Set(p);
    CLCore settings;
    settings.CopySettingsFrom(live.engine->core);
    settings.sample_rate = live.engine->core.sample_rate;
    IScope2::ComputeEnvelopeResponse(settings, time, level, 122);
  }
  LiveEngine live;
  double time[122] = {};
  double level[122] = {};
};

TEST_F(EnvelopeResponse, DefaultShapeAndSampling)
{
  Compute(DefaultParams());
  // 8820 samples at 44.1 kHz, every 72nd stored; point 121 holds k = 8784.
  EXPECT_DOUBLE_EQ(time[0], 0.0);
  // Point 1 lies one stride of 72 samples in: 72 / 44.1 ≈ 1.633 ms.
  EXPECT_NEAR(time[1], 72 / 44.1, 1e-9);
  EXPECT_NEAR(time[121], 8784 / 44.1, 1e-9);
  EXPECT_NEAR(time[121], 199.18, 0.01);

  // The bands follow the default segment times: silence until 10 ms, the full-scale step until t1
  // = 30 ms, and the half-scale input near t3 = 200 ms.
  for (int i = 0; i < 122; ++i) {
    if (time[i] < 10.0) {
      EXPECT_LT(std::fabs(level[i]), 1e-3) << "silence at " << time[i];
    } else if (time[i] < 30.0) {
      // Full scale, limited towards -3 dB at the attack's pace.
      EXPECT_LE(level[i], 1.0 + 1e-9);
      EXPECT_GT(level[i], 0.6);
    } else if (time[i] > 190.0) {
      EXPECT_NEAR(level[i], 0.5, 0.01) << "back to the half-scale input";
    }
  }
  // During the step the output falls from full scale towards the threshold.
  int early = 0;
  while (time[early] < 10.0) ++early;
  int late = early;
  while (time[late] < 28.0) ++late;
  EXPECT_GT(level[early], 0.95);
  EXPECT_LT(level[late], level[early] - 0.2);
  // -3 dB as a linear level, about 0.708, is the lower bound.
  EXPECT_GT(level[late], std::pow(10.0, -3.0 / 20.0) - 1e-3);
}

// A maxgr of -1 dB caps the reduction during the step, so the level stays at or above 10^(-1/20) ≈
// 0.891.
TEST_F(EnvelopeResponse, GainFloorBoundsTheStep)
{
  kolvane::EngineParams p = DefaultParams();
  p.maxgr = -1.0;
  Compute(p);
  for (int i = 0; i < 122; ++i) {
    if (time[i] >= 10.0 && time[i] < 30.0) {
      EXPECT_GE(level[i], 0.891) << time[i];
    }
  }
}

TEST_F(EnvelopeResponse, LongTimesStretchTheSignal)
{
  kolvane::EngineParams p = DefaultParams();
  p.attack_ms = 20.0;
  p.hold_ms = 15.0;
  p.release_ms = 300.0;
  Compute(p);
  // t3 for these times is 680 ms, or 29988 samples; the stride is 29988 / 122 = 245, and the last
  // stored sample is 29987 / 245 × 245 = 29890, about 677.78 ms.
  const int total = static_cast<int>(680.0 * 44.1);
  const int step = total / 122;
  EXPECT_NEAR(time[121], (total - 1) / step * step / 44.1, 1e-9);
}

TEST(EnvelopeRate, TooLowARateLeavesTheArrays)
{
  CLCore settings;
  settings.sample_rate = 4.0;  // 200 ms is less than one sample
  double time[3] = {5, 5, 5}, level[3] = {5, 5, 5};
  IScope2::ComputeEnvelopeResponse(settings, time, level, 3);
  // Each pair still sums to 5 + 5, so neither array was written.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(time[i] + level[i], 10.0);
}

// Before the arrays, engine and lock are handed over nothing is drawn; after a request, one
// recompute runs and five labels and 120 segments appear.
TEST(EnvelopePaint, LabelsAndLine)
{
  LiveEngine live;
  RecordingGraphics ctx;
  // The editor's envelope graph: 152 x 72 at (272, 384).
  IScope2 graph(IRECT(272, 384, 424, 456));
  double time[122] = {}, level[122] = {};
  ctx.g.SetDrawObserver(&ctx.rec);
  graph.Paint(ctx.g);
  EXPECT_TRUE(ctx.rec.texts.empty() && ctx.rec.lines.empty());

  graph.resp_time_ms = time;
  graph.resp_level = level;
  graph.resp_points = 122;
  graph.engine = live.engine.get();
  graph.dsp_lock = &live.dsp_mutex;
  graph.RequestRecompute();
  graph.Paint(ctx.g);
  EXPECT_EQ(graph.RecomputeCount(), 1);

  // The labels 99 and 199 are checked below at the plot's middle and right edge, in line with the
  // default response's span of about 199 ms.
  const char* expected[] = {"100", "0", "0", "99", "199"};
  ASSERT_EQ(ctx.rec.texts.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ctx.rec.texts[i].text, expected[i]);
  // x0i = 292, y0i = 388, h2 = 42, w2 = 120, wh = 60.
  EXPECT_EQ(ctx.rec.texts[0].rect.MH(), 388);
  EXPECT_EQ(ctx.rec.texts[1].rect.MH(), 388 + 42);
  EXPECT_EQ(ctx.rec.texts[3].rect.MW(), 292 + 60);
  EXPECT_EQ(ctx.rec.texts[4].rect.MW(), 292 + 120);
  EXPECT_EQ(ctx.rec.texts[4].rect.T, 388 + 42 + 3);

  // n - 2 segments; silence lies on the bottom line y1i = 431.
  ASSERT_EQ(ctx.rec.lines.size(), 120u);
  EXPECT_EQ(ctx.rec.lines[0].y1, 431);
  EXPECT_EQ(ctx.rec.lines[0].x1, 292);
  // Every segment starts between one point above the plot's top, 388, and its bottom line, 431.
  for (const Line& l : ctx.rec.lines) {
    EXPECT_GE(l.y1, 388 - 1);
    EXPECT_LE(l.y1, 431);
  }
}

}  // namespace
