// The editor's layout on a headless context with a real instance: the 58
// controls in drawing order with their classes, tags, tool tips and recorded
// indices; a repeated layout; a context without a drawing back end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "editor/editor_controls.h"
#include "editor/editor_layout.h"
#include "editor/envelope_graph.h"
#include "editor/transfer_graph.h"
#include "platform/igraphics/igraphics_linux.h"
#include "tests/common/instance_fixture.h"

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

// What each row of the table must be. Kind names the class.
enum Kind {
  // Each enumerator selects one class check in IsKind; kLayer is the only one tested by exact type
  // rather than by cast.
  kHidden, kBitmap, kPreset, kInfo, kUpdate, kSelector, kRadio, kSwitch, kValueBox, kClick,
  kSlider, kResetArea, kReadout, kLayer, kTransfer, kResponse
};
// One expected control. Its table index plus one is the row number used in the trailing comments
// and in the failure traces.
struct Row {
  Kind kind;
  // Compared against ParamIdx(), so a control that is not bound to a parameter must report -1.
  int param;       // -1: unbound
  int tag;
  // A null tip is compared as the empty string, so a control without a tool tip must return ""
  // from TooltipText().
  const char* tip; // null: none
};

// Order matters: row n describes ControlAt(n - 1). Adding a control anywhere in the layout shifts
// every later row and the recorded indices checked below.
const Row kRows[58] = {
    {kHidden, 0, -1, nullptr},                          // 1
    {kHidden, 1, -1, nullptr},
    {kHidden, 31, -1, nullptr},
    {kBitmap, -1, -1, nullptr},                          // 4 background
    {kPreset, -1, 3, "Preset menu"},
    {kInfo, -1, 1, "Plugin info and options"},
    {kUpdate, -1, -1, "Click to check for updates"},
    {kSelector, 3, -1, "Monitor"},
    {kRadio, 2, -1, "OS mode"},
    {kSelector, 4, -1, "Channel selector input"},       // 10
    {kSwitch, 5, -1, "Enable MB-filter input"},
    {kValueBox, 6, -1, "LowCut MB-filter input (Hz)"},
    {kValueBox, 7, -1, "HiCut MB-filter input (Hz)"},
    {kSelector, 8, -1, "Slope MB-filter input"},
    {kSelector, 9, -1, "Detector selector"},
    {kSelector, 10, -1, "Channel selector detector"},
    {kSwitch, 11, -1, "Enable filter detector"},
    {kValueBox, 12, -1, "LowCut filter input (Hz)"},
    {kValueBox, 13, -1, "HiCut filter input (Hz)"},
    {kSelector, 14, -1, "Slope filter detector"},       // 20
    {kSelector, 15, -1, "Comp type"},
    {kSelector, 16, -1, "Detection mode"},
    {kValueBox, 17, -1, "RMS window (ms)"},
    {kValueBox, 28, -1, "Look ahead (ms)"},
    {kValueBox, 29, -1, "MaxGr (dB)"},
    {kSelector, 19, -1, "Gain stage mode"},
    {kValueBox, 20, -1, "Ratio 1:x"},
    {kValueBox, 21, -1, "Knee (dB)"},
    {kValueBox, 22, -1, "Attack (ms)"},
    {kValueBox, 30, -1, "Hold (ms)"},                   // 30
    {kValueBox, 23, -1, "Release (ms)"},
    {kSwitch, 24, -1, "Auto release"},
    {kValueBox, 25, -1, "Makeup gain (dB)"},
    {kSwitch, 26, -1, "Auto makeup gain"},
    {kClick, -1, 5, "Set makeup gain"},
    {kValueBox, 27, -1, "Dry/Wet (%)"},
    {kSlider, 18, -1, "Threshold (dB)"},
    {kBitmap, -1, -1, nullptr},                          // 38 input meter
    {kResetArea, -1, -1, "Click to reset"},
    {kBitmap, -1, -1, nullptr},                          // 40
    {kResetArea, -1, -1, "Click to reset"},
    {kBitmap, -1, -1, nullptr},
    {kResetArea, -1, -1, "Click to reset"},
    {kBitmap, -1, -1, nullptr},
    {kResetArea, -1, -1, "Click to reset"},
    {kReadout, -1, -1, nullptr},                         // 46
    {kReadout, -1, -1, nullptr},
    {kReadout, -1, -1, nullptr},
    {kReadout, -1, -1, nullptr},
    {kBitmap, -1, -1, nullptr},                          // 50 lamps
    {kBitmap, -1, -1, nullptr},
    {kBitmap, -1, -1, nullptr},
    {kLayer, -1, -1, nullptr},                           // 53
    {kTransfer, -1, -1, nullptr},
    {kLayer, -1, -1, "Gain transfer graph and signal heat map"},
    {kLayer, -1, -1, nullptr},
    {kResponse, -1, -1, nullptr},
    {kLayer, -1, -1, "Impules response graph"},         // 58
};

// dynamic_cast yields null on a mismatch, which converts to false. A derived class therefore
// passes any check that names one of its bases.
bool IsKind(const IControl* c, Kind k)
{
  switch (k) {
    case kHidden: return dynamic_cast<const IVParameterControlHiddenQZ*>(c);
    case kBitmap: return dynamic_cast<const IBBitmapControlQZ*>(c);
    case kPreset: return dynamic_cast<const IBPresetMenuQZ*>(c);
    case kInfo: return dynamic_cast<const IBInfoMenuQZ*>(c);
    case kUpdate: return dynamic_cast<const IBUpdateControlQZ*>(c);
    case kSelector: return dynamic_cast<const IBPopupMenuQZ*>(c);
    case kRadio: return dynamic_cast<const IBRadioButtonsControl4*>(c);
    case kSwitch: return dynamic_cast<const IBSwitchControlQZ*>(c);
    case kValueBox: return dynamic_cast<const IBParameterControlQZ*>(c);
    case kClick: return dynamic_cast<const IBClickButtonControlQZ*>(c);
    case kSlider: return dynamic_cast<const IBSliderControlQZ*>(c);
    case kResetArea: return dynamic_cast<const IVClickControlHiddenQZ*>(c);
    case kReadout: return dynamic_cast<const IVTextControlQZ*>(c);
    // Exact type comparison: a class derived from IBitmapControl fails this row even though a cast
    // to IBitmapControl would succeed.
    case kLayer: return typeid(*c) == typeid(iplug::igraphics::IBitmapControl);
    case kTransfer: return dynamic_cast<const IScope1*>(c);
    case kResponse: return dynamic_cast<const IScope2*>(c);
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// Window operations of a headless editor: no window, the context is freed
// on close, values reach the controls.
void UseHeadlessWindowOps()
{
  // open_window reports success without creating any window, so layout runs with no platform
  // window.
  iplug::GraphicsWindowOps ops;
  ops.open_window = [](IGraphics*, void*) { return true; };
  // The ops own the context: closing the editor deletes it, so the reference Open() returned is
  // dangling after Close().
  ops.destroy = [](IGraphics* g) { delete g; };
  ops.send_value = [](IGraphics* g, int index, double value, bool normalized) {
    g->SendValueToControls(index, value, normalized);
  };
  // Installed before InstallEditor and before any open, so every editor these tests open uses
  // these headless operations.
  iplug::SetGraphicsWindowOps(ops);
}

class EditorLayout : public kolvane_test::InstanceFixture {
protected:
  void SetUp() override
  {
    InstanceFixture::SetUp();
    UseHeadlessWindowOps();
    InstallEditor(*plugin_);
  }
  void TearDown() override
  {
    // Runs for every test, including tests that never opened the editor and tests that already
    // closed it.
    Close();
    InstanceFixture::TearDown();
  }
  // Opens the editor the way the host does.
  IGraphics& Open()
  {
    // Static, so the parent pointer passed to the host call stays valid; the headless open_window
    // ignores it.
    static int parent = 0;
    EXPECT_EQ(plugin_->Dispatch(vst2::effEditOpen, 0, 0, &parent, 0.f), 1);
    IGraphics* g = plugin_->EditorGraphics();
    EXPECT_NE(g, nullptr);
    return *g;
  }
  void Close() { plugin_->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.f); }
};

TEST_F(EditorLayout, TheControlTable)
{
  IGraphics& g = Open();
  // The count is asserted first so that the loop never reads past the end of the control list.
  ASSERT_EQ(g.ControlCount(), 58);
  for (int i = 0; i < 58; ++i) {
    const IControl* c = g.ControlAt(i);
    const Row& row = kRows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // On a mismatch, prints the implementation type name of the control actually found.
    EXPECT_TRUE(IsKind(c, row.kind)) << typeid(*c).name();
    EXPECT_EQ(c->ParamIdx(), row.param);
    EXPECT_EQ(c->Tag(), row.tag);
    EXPECT_STREQ(c->TooltipText(), row.tip ? row.tip : "");
  }
  // Tags map back to table rows: tag 1 is ControlAt(5), the info menu at row 6; tag 3 is row 5,
  // the preset menu; tag 5 is row 35, the makeup gain button.
  EXPECT_EQ(g.ControlByTag(1), g.ControlAt(5));
  EXPECT_EQ(g.ControlByTag(3), g.ControlAt(4));
  EXPECT_EQ(g.ControlByTag(5), g.ControlAt(34));
  // Layout also sets up resizing: a corner resizer and a draw scale range of 0.5 to 3.
  EXPECT_NE(g.CornerResizer(), nullptr);
  EXPECT_FLOAT_EQ(g.MinScale(), 0.5f);
  EXPECT_FLOAT_EQ(g.MaxScale(), 3.0f);
  EXPECT_TRUE(g.TrackMouseOver());
}

TEST_F(EditorLayout, RecordedIndicesAndGraphs)
{
  IGraphics& g = Open();
  const Kolvane2& p = *plugin_;
  EXPECT_TRUE(p.controls_built);
  struct Recorded {
    int32_t index;
    int row;
  };
  // Each pair ties an index the plug-in records during layout to a one-based table row. For
  // example, ctl_update_icon must be 6, the update control at row 7.
  const Recorded recorded[] = {
      {p.ctl_update_icon, 7},     {p.ctl_meter_in, 38},        {p.ctl_meter_det, 40},
      {p.ctl_meter_gr, 42},       {p.ctl_meter_out, 44},       {p.ctl_peak_in, 46},
      {p.ctl_peak_det, 47},       {p.ctl_peak_gr, 48},         {p.ctl_peak_out, 49},
      {p.ctl_clip_in, 50},        {p.ctl_clip_det, 51},        {p.ctl_clip_out, 52},
      {p.ctl_transfer_graph, 54}, {p.ctl_response_graph, 57},
  };
  for (const Recorded& r : recorded) EXPECT_EQ(r.index, r.row - 1) << "row " << r.row;
  // The control at row 54 must be the same object as the plug-in's transfer feed. The cast through
  // IScope1 to TransferGraphFeed must give exactly the stored pointer.
  EXPECT_EQ(static_cast<TransferGraphFeed*>(dynamic_cast<IScope1*>(g.ControlAt(53))),
            p.transfer_graph);
  EXPECT_EQ(static_cast<ResponseGraphFeed*>(dynamic_cast<IScope2*>(g.ControlAt(56))),
            p.response_graph);

  // The graphs have their data and a recompute waiting.
  EXPECT_EQ(p.transfer_graph->engine.load(), p.engine.get());
  EXPECT_EQ(p.transfer_graph->curve_points.load(), Kolvane2::kCurvePoints);
  EXPECT_TRUE(p.transfer_graph->recompute.load());
  EXPECT_EQ(p.response_graph->resp_level.load(), p.response_level.get());
  EXPECT_TRUE(p.response_graph->recompute.load());

  // Readouts start as the meters do: no level, no reduction.
  const char* texts[] = {"-inf", "-inf", "0.0", "-inf"};
  for (int i = 0; i < 4; ++i) {
    auto* readout = dynamic_cast<IVTextControlQZ*>(g.ControlAt(45 + i));
    ASSERT_NE(readout, nullptr);
    EXPECT_STREQ(readout->GetText(), texts[i]);
    // Readouts must not take mouse events.
    EXPECT_TRUE(readout->SkipsHitTest());
  }
  // Each reset area lies exactly over its meter; the graph sits inside its layers.
  for (int meter : {37, 39, 41, 43}) {
    const IRECT a = g.ControlAt(meter)->Bounds(), b = g.ControlAt(meter + 1)->Bounds();
    // Edges are compared exactly, with no tolerance.
    EXPECT_TRUE(a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B) << meter;
  }
  // ControlAt(53) is the transfer graph at row 54, whose expected top-left corner is 272, 216.
  const IRECT graph = g.ControlAt(53)->Bounds();
  EXPECT_EQ(graph.L, 272.f);
  EXPECT_EQ(graph.T, 216.f);
  EXPECT_GT(graph.W(), 0.f);
}

TEST_F(EditorLayout, ASecondLayoutAddsNothing)
{
  IGraphics& g = Open();
  IControl* first = g.ControlAt(0);
  const int32_t meter = plugin_->ctl_meter_out;
  TransferGraphFeed* graph = plugin_->transfer_graph;
  // Runs layout again on a context that already holds the controls. It must leave the controls,
  // the recorded indices and the feed pointers as they were, rather than append a second set.
  plugin_->EditorLayout(&g);
  EXPECT_EQ(g.ControlCount(), 58);
  EXPECT_EQ(g.ControlAt(0), first);
  EXPECT_EQ(plugin_->ctl_meter_out, meter);
  EXPECT_EQ(plugin_->transfer_graph, graph);
}

TEST_F(EditorLayout, ClosingDropsTheGraphs)
{
  // Tool tips are on for a fresh instance.
  EXPECT_TRUE(Open().TooltipsEnabled());
  Close();
  EXPECT_FALSE(plugin_->controls_built);
  EXPECT_EQ(plugin_->transfer_graph, nullptr);
  EXPECT_EQ(plugin_->response_graph, nullptr);
  // A rebuild's hand-over after the close reaches nothing.
  plugin_->UpdateGraphControls();
  // Reopening builds a complete new set; the tool tips follow their option.
  plugin_->tooltips = 0;
  IGraphics& g = Open();
  EXPECT_EQ(g.ControlCount(), 58);
  EXPECT_FALSE(g.TooltipsEnabled());
  EXPECT_TRUE(plugin_->controls_built);
  EXPECT_NE(plugin_->transfer_graph, nullptr);
}

TEST_F(EditorLayout, NoDrawingContextNoEditor)
{
  // Constructed directly instead of through the window ops, so it never gets a drawing back end.
  IGraphics bare;  // no drawing back end
  ASSERT_FALSE(bare.DrawingContextReady());
  ASSERT_TRUE(plugin_->EditorEnabled());
  // Layout on a context that is not ready turns the editor off and adds no controls and no feeds.
  plugin_->EditorLayout(&bare);
  EXPECT_FALSE(plugin_->EditorEnabled());
  EXPECT_EQ(bare.ControlCount(), 0);
  EXPECT_FALSE(plugin_->controls_built);
  EXPECT_EQ(plugin_->transfer_graph, nullptr);
}

TEST_F(EditorLayout, OpensAtTheGuiScale)
{
  // Set before opening, so the layout uses this scale.
  plugin_->gui_scale = 2.0;
  IGraphics& g = Open();
  EXPECT_FLOAT_EQ(g.CurrentDrawScale(), 2.0f);
  // 664 points at scale 2 give 1328 pixels.
  EXPECT_EQ(g.WindowWidth(), 1328);
  EXPECT_STREQ(g.ResourceBundleId(), "com.Vexmoor.vst.Kolvane2");
  EXPECT_STREQ(g.SharedResourceFolder(), "Kolvane2");
  // Bitmaps are fetched for that scale: the background is its @2x variant.
  auto* background = dynamic_cast<IBBitmapControlQZ*>(g.ControlAt(3));
  ASSERT_NE(background, nullptr);
  // The background bitmap is loaded at draw scale 2 and still reports the base width of 664.
  EXPECT_EQ(background->Bitmap().DrawScale(), 2);
  EXPECT_EQ(background->Bitmap().W(), 664);
}

}  // namespace
