#pragma once
// IScope1: the gain transfer graph. Draws the compressor's static curve
// (output over input, -60..+20 dB on both axes) computed from a private copy of
// the live core, the threshold as a cross of lines, the detector's level and
// peak as translucent areas, and two heat strips of the input and output level
// histograms. The instance feeds it through TransferGraphFeed.
// UI thread, except the feed's fields (see plugin/graph_feed.h).

#include <cstdint>
#include <vector>

#include "engine/cl_core.h"
#include "platform/igraphics/igraphics.h"
#include "plugin/graph_feed.h"

class IScope1 : public iplug::igraphics::IControl, public TransferGraphFeed {
public:
  explicit IScope1(const iplug::igraphics::IRECT& rect);

  // UI thread, when the control is dirty.
  void Paint(iplug::igraphics::IGraphics& g) override;

  // Fills in_db/out_db (n points from -60 dB in steps of 80/n dB) from a core
  // with the given settings; make-up and look-ahead play no part. Nothing
  // happens when an array is null. UI thread (or any thread owning the arrays).
  static void ComputeTransferCurve(const kolvane::CLCore& settings, double* in_db,
                                   double* out_db, int32_t n);

  // Heat colour of a histogram bin with count c, for the histogram's peak p.
  static iplug::igraphics::IColor HeatColor(double c, double p);

  // Plot geometry (floats): x0, y0 and the plot's width and height.
  float PlotX0() const { return x0_; }
  float PlotY0() const { return y0_; }
  float PlotW() const { return w_; }
  float PlotH() const { return h_; }

  // How many curve recomputes have run (tests).
  int RecomputeCount() const { return recomputes_; }

  // The artwork under the graph (the scope's lower layer, a control of its
  // own) with its top-left corner at (x, y) in points. Where it is opaque
  // under the whole graph and falls on whole device pixels, the graph keeps
  // it composed with the settings parts and paints over everything under
  // its bounds (OpaqueBounds), so that only the graph is drawn again while
  // it plays. UI thread.
  void SetUnderlay(const iplug::igraphics::IBitmap& bitmap, float x, float y);
  void OnScaleChanged() override;
  iplug::igraphics::IRECT OpaqueBounds() const override;

private:
  // The plot's integer geometry for one paint.
  struct Grid {
    int x0i, y0i, w4, h4, hq, wq, yb;
    double sx, sy;
  };
  // What the settings layer was drawn from; a paint with anything else
  // draws it again.
  struct LayerKey {
    int recomputes = -1;
    float scale = 0.f;
    iplug::igraphics::IRECT bounds;
    iplug::igraphics::IBlend blend;
    double threshold_db = 0.0;
    std::vector<double> in_db, out_db;
  };

  void OnBoundsChanged() override;
  Grid MakeGrid() const;
  void PaintHeatStrips(iplug::igraphics::IGraphics& g, int x0i, int y0i, int w4, int h4);
  // The parts that change only with the settings: labels, threshold cross
  // and the curve.
  void PaintSettingsParts(iplug::igraphics::IGraphics& g, const Grid& grid, double threshold,
                          const double* in, const double* out, int32_t n);
  // key without the curve; in and out are null when there is no curve.
  bool LayerIsCurrent(const LayerKey& key, const double* in, const double* out, int32_t n) const;
  // The two heat-strip lanes (points): top (input) and right (output).
  void Lanes(const Grid& grid, iplug::igraphics::IRECT lanes[2]) const;
  // The underlay covers the bounds opaquely, on whole device pixels, with
  // the lanes, and the graph blends plainly: the composed layers apply.
  bool UnderlayCovers(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT* lanes) const;
  // The composed layers from the settings layer; false when one fails.
  bool BuildComposed(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT lanes[2]);
  void DropComposed();

  float x0_ = 0.f, y0_ = 0.f, x1_ = 0.f, y1_ = 0.f;
  float h_ = 0.f, w_ = 0.f;
  int recomputes_ = 0;
  // The settings parts at the current draw scale, drawn again only when
  // the curve, the scale, the geometry or the threshold changes (during
  // playback only the heat strips and the level areas change).
  iplug::igraphics::ILayerPtr layer_;
  LayerKey layer_key_;
  std::vector<iplug::igraphics::IColor> heat_;  // one heat strip's cells
  iplug::igraphics::IBitmap underlay_;
  float underlay_x_ = 0.f, underlay_y_ = 0.f;
  // Made with the settings layer: the underlay with the settings parts over
  // it across the bounds but in the heat-strip lanes, where it is the
  // underlay alone; and the settings parts in the lanes alone (the strips
  // lie between the two).
  iplug::igraphics::ILayerPtr ground_;
  iplug::igraphics::ILayerPtr lanes_over_;
};
