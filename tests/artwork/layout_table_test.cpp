// The editor's layout table: every control inside the editor, no two controls on
// top of each other (except the deliberate layers), and the plot geometry the
// artwork is drawn for equal to what the graphs derive from their rectangles.
#include "editor/layout_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace L = kolvane::layout;

bool Overlap(const L::Rect& a, const L::Rect& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }
bool Inside(const L::Rect& in, const L::Rect& out) {
  return in.l >= out.l && in.r <= out.r && in.t >= out.t && in.b <= out.b;
}

TEST(LayoutTable, ControlsLieInsideTheEditorAndApartFromEachOther) {
  const auto& controls = L::kControlRects;
  const size_t n = sizeof(L::kControlRects) / sizeof(L::kControlRects[0]);
  for (const auto& c : controls) {
    EXPECT_TRUE(Inside(c.r, L::kEditorRect)) << c.name;
    EXPECT_GT(c.r.W(), 0.f) << c.name;
    EXPECT_GT(c.r.H(), 0.f) << c.name;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      EXPECT_FALSE(Overlap(controls[i].r, controls[j].r)) << controls[i].name << " / " << controls[j].name;
    }
  }
  // The preset menu's parts, and the four oversampling buttons, apart as well.
  EXPECT_FALSE(Overlap(L::kPresetNameRect, L::kPresetPreviousRect));
  EXPECT_FALSE(Overlap(L::kPresetPreviousRect, L::kPresetNextRect));
  for (int i = 0; i + 1 < 4; ++i) EXPECT_FALSE(Overlap(L::kOsButtonRect[i], L::kOsButtonRect[i + 1])) << i;
}

TEST(LayoutTable, LayersLieOnTheirMetersAndGraphs) {
  const L::Rect lamps[] = {L::kInClipRect, L::kDetClipRect, L::kOutClipRect};
  const L::Rect lamp_meters[] = {L::kInMeterRect, L::kDetMeterRect, L::kOutMeterRect};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Inside(lamps[i], lamp_meters[i])) << i;
  const L::Rect peaks[] = {L::kInPeakRect, L::kDetPeakRect, L::kGrPeakRect, L::kOutPeakRect};
  const L::Rect meters[] = {L::kInMeterRect, L::kDetMeterRect, L::kGrMeterRect, L::kOutMeterRect};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Inside(peaks[i], meters[i])) << i;
    // The readout zone drawn in the strip sits under the readout.
    EXPECT_EQ(peaks[i].l - meters[i].l, L::kMeterReadoutZone.l) << i;
    EXPECT_EQ(peaks[i].t - meters[i].t, L::kMeterReadoutZone.t) << i;
  }
  EXPECT_TRUE(Inside(L::kTransferGraphRect, L::kScope1LayerRect));
  EXPECT_TRUE(Inside(L::kEnvelopeGraphRect, L::kScope2LayerRect));
  EXPECT_TRUE(Inside(L::kPresetNameRect, L::kPresetMenuRect));
}

TEST(LayoutTable, PlotGeometryIsWhatTheGraphsDeriveFromTheirRectangles) {
  // Transfer graph: plot 80 % of the rectangle, from (L + 20, T + 10); sizes
  // truncated and rounded down to a multiple of 4.
  const L::Rect t = L::kTransferGraphRect;
  const float w = t.W() * 80.f / 100.f, h = t.H() * 80.f / 100.f;
  const int w4 = static_cast<int>(w) / 4 * 4, h4 = static_cast<int>(h) / 4 * 4;
  EXPECT_EQ(w4, L::kTransferSize);
  EXPECT_EQ(h4, L::kTransferSize);
  EXPECT_EQ(static_cast<int>(t.l + 20.f), L::kTransferX0i);
  EXPECT_EQ(static_cast<int>(t.t + 10.f), L::kTransferY0i);
  EXPECT_EQ(L::kTransferY0i + h4, L::kTransferYb);
  EXPECT_EQ(h4 / 4, L::kTransferGridStep);
  EXPECT_FLOAT_EQ(static_cast<float>(w4) / 80.f, L::kTransferPtPerDb);

  // Envelope graph: 80 % wide, 60 % high, from (L + 20, T + 4); even sizes.
  const L::Rect e = L::kEnvelopeGraphRect;
  const float ew = e.W() * 80.f / 100.f, eh = e.H() * 60.f / 100.f;
  EXPECT_EQ(static_cast<int>(ew) / 2 * 2, L::kEnvelopeW2);
  EXPECT_EQ(static_cast<int>(eh) / 2 * 2, L::kEnvelopeH2);
  EXPECT_EQ(static_cast<int>(e.l + 20.f), L::kEnvelopeX0i);
  EXPECT_EQ(static_cast<int>(e.t + 4.f), L::kEnvelopeY0i);
  EXPECT_EQ(static_cast<int>(e.t + 4.f + eh), L::kEnvelopeY1i);
}

TEST(LayoutTable, SliderHandleTravelsTheTrackFromPlus12ToMinus60) {
  // The handle rectangle the slider computes: top = T + (H - h) * (1 - v).
  const float travel = static_cast<float>(L::kSliderTrack.frame_h - L::kSliderHandle.frame_h);
  struct Case {
    float db;
  } cases[] = {{12.f}, {0.f}, {-18.f}, {-60.f}};
  for (const auto& c : cases) {
    const float v = (c.db + 60.f) / 72.f;
    const float centre = travel * (1.f - v) + 0.5f * L::kSliderHandle.frame_h;
    EXPECT_NEAR(L::SliderHandleCentreY(c.db), centre, 1e-4f) << c.db;
  }
  EXPECT_NEAR(L::SliderHandleCentreY(0.f), 5.f + 200.f * 12.f / 72.f, 1e-4f);
  EXPECT_EQ(L::kSliderTrack.frame_w, L::kSliderHandle.frame_w);
}

TEST(LayoutTable, MeterSegmentsCoverTheirRangesInThreeDbSteps) {
  EXPECT_EQ(L::kLevelSegments * 3.f, L::kLevelTopDb - L::kLevelBottomDb);
  EXPECT_EQ(L::kLevelSegments, L::kLevelMeter.frames - 1);
  EXPECT_EQ(L::kGrSegments * 3, 60);
  EXPECT_EQ(L::kGrSegments, L::kGrMeter.frames - 1);
  // Segments stay between the lamp spot and the readout zone.
  EXPECT_GE(L::kLevelSegTop, L::kMeterLampSpot.b);
  EXPECT_LE(L::kLevelSegBottom, L::kMeterReadoutZone.t);
  EXPECT_LE(L::kGrSegBottom, L::kMeterReadoutZone.t);
}

}  // namespace
