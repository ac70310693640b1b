#pragma once
// IScope2: the envelope (step response) graph. A private copy of the live
// core, set up as a limiter at -3 dBFS, processes silence, a full-scale step
// and a half-scale step; the graph draws the output level over time. The
// instance feeds it through ResponseGraphFeed. UI thread.

#include <cstdint>

#include "engine/cl_core.h"
#include "platform/igraphics/igraphics.h"
#include "plugin/graph_feed.h"

class IScope2 : public iplug::igraphics::IControl, public ResponseGraphFeed {
public:
  explicit IScope2(const iplug::igraphics::IRECT& rect);

  // UI thread, when the control is dirty.
  void Paint(iplug::igraphics::IGraphics& g) override;

  // The test signal's segment ends, ms: the full-scale step ends at t1, the
  // hold part at t2, the signal at t3.
  struct SegmentTimes {
    double t1, t2, t3;
  };
  static SegmentTimes TestSignalTimes(double attack_ms, double hold_ms, double release_ms);

  // Runs the test signal through a core with the given settings (as a
  // limiter at -3 dB, no knee, make-up, automatic release or look-ahead) and
  // stores n points of (time, output level). Nothing happens when an array
  // is null or the signal is shorter than one sample. UI thread.
  static void ComputeEnvelopeResponse(const kolvane::CLCore& settings, double* time_ms,
                                      double* level, int32_t n);

  float PlotX0() const { return x0_; }
  float PlotY0() const { return y0_; }
  float PlotW() const { return w_; }
  float PlotH() const { return h_; }
  int RecomputeCount() const { return recomputes_; }

private:
  void OnBoundsChanged() override;

  float x0_ = 0.f, y0_ = 0.f, x1_ = 0.f, y1_ = 0.f;
  float h_ = 0.f, w_ = 0.f;
  int recomputes_ = 0;
};
