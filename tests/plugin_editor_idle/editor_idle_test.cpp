// The editor's share of the idle work on a headless context: meters,
// readouts, lamps and graph markers; the update flags; about and version
// requests served once; a resize held back while a menu shows; and the size
// the host is given before the window exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin/about_box.h"
#include "plugin/graph_feed.h"
#include "plugin/kolvane2.h"
#include "tests/common/temp_dir.h"

namespace {

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::ITextControl;

struct HostRecord {
  std::vector<std::pair<int, int>> size_requests;
};
// This is a global because Host is a plain function with no user-data pointer. SetUp clears it so
// requests from an earlier test do not count.
HostRecord g_host;

// Answers the version query and records each size-window request, taking the width from index and
// the height from value. Every other opcode returns 0.
intptr_t Host(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float)
{
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterSizeWindow) {
    g_host.size_requests.emplace_back(index, static_cast<int>(value));
    return 1;
  }
  return 0;
}

// A readout as the editor's: redraws only when its text changes.
class Readout : public ITextControl {
public:
  Readout() : ITextControl(IRECT(0, 0, 22, 9), "") {}
  void ReplaceText(const char* text) override
  {
    // Equal text returns before changes is counted or the control is marked dirty. changes
    // therefore counts only real changes.
    if (mStr == text) return;
    ITextControl::ReplaceText(text);
    ++changes;
    MarkDirty(true, -1);
  }
  int changes = 0;
};

// A headless context with its drawing context ready, as the editor's.
class Context : public IGraphics {
public:
  // The 664 by 462 base size is what the resize and size tests scale: times 1.5 it gives 996 by
  // 693.
  explicit Context(iplug::IEditorDelegate& d) : IGraphics(d, 664, 462, 60, 1.0f) {}
  // Reporting a ready drawing context lets editor commands and idle work proceed without a real
  // window.
  bool DrawingContextReady() const override { return true; }
};

// This is both a control and a TransferGraphFeed. The plugin can publish markers and histograms
// into it, and the test can read them back and check its dirty flag.
class Graph : public IControl, public TransferGraphFeed {
};

class Links : public iplug::igraphics::ILinkOpener {
public:
  // Records the target instead of opening it, so a test can count how often the version-check
  // address was opened.
  bool Open(const char* target) override
  {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

class Messages : public iplug::igraphics::IMessageSink {
public:
  // Records each message and caption instead of showing a dialog, so a test can count how often
  // the about box was served.
  void OnMessage(const char* text, const char* caption) override
  {
    texts.push_back(text);
    captions.push_back(caption);
  }
  std::vector<std::string> texts, captions;
};

class EditorIdleTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_host = HostRecord();
    // The update flags are shared by all instances and would carry over between tests without this
    // reset.
    SetUpdateFlagsForTest(0, 0);
    plugin.reset(new Kolvane2(&Host));
    ui = std::make_unique<Context>(*plugin);
    ui->SetLinkOpener(&links);
    ui->SetMessageSink(&messages);
  }
  void TearDown() override
  {
    // The editor is closed while the plugin still exists. The plugin is destroyed before the
    // context, because its editor factory refers to that context. The data folder is removed last.
    if (plugin->EditorGraphics()) plugin->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
    plugin.reset();
    ui.reset();
    ASSERT_TRUE(data.Remove());
  }

  // Opens the editor through the framework with a layout of the controls the
  // meter refresh reaches.
  void Open()
  {
    iplug::GraphicsWindowOps ops;
    // No real window is created, and opening always reports success.
    ops.open_window = [](IGraphics*, void*) { return true; };
    ops.destroy = [](IGraphics*) {};  // the test owns the context
    iplug::SetGraphicsWindowOps(ops);
    IGraphics* context = ui.get();
    // The plugin builds its editor from this test-owned context instead of making one.
    plugin->EditorFactory = [context]() { return context; };
    plugin->EditorLayout = [this](IGraphics* g) {
      Kolvane2& p = *plugin;
      // Each add stores the control in the context and returns its index, which the plugin uses to
      // reach the control during the idle tick.
      auto add = [g](IControl* c) { return static_cast<int32_t>(g->ControlIndex(g->AddControl(c))); };
      for (int i = 0; i < 4; ++i) meters[i] = new IControl(IRECT(0, 0, 36, 228));
      for (int i = 0; i < 4; ++i) readouts[i] = new Readout();
      for (int i = 0; i < 3; ++i) lamps[i] = new IControl(IRECT(0, 0, 10, 10));
      icon = new IControl(IRECT(0, 0, 28, 28));
      graph = new Graph();
      p.ctl_meter_in = add(meters[0]);
      p.ctl_meter_det = add(meters[1]);
      p.ctl_meter_gr = add(meters[2]);
      p.ctl_meter_out = add(meters[3]);
      p.ctl_peak_in = add(readouts[0]);
      p.ctl_peak_det = add(readouts[1]);
      p.ctl_peak_gr = add(readouts[2]);
      p.ctl_peak_out = add(readouts[3]);
      p.ctl_clip_in = add(lamps[0]);
      p.ctl_clip_det = add(lamps[1]);
      p.ctl_clip_out = add(lamps[2]);
      p.ctl_update_icon = add(icon);
      p.ctl_transfer_graph = add(graph);
      p.transfer_graph = graph;
      // This is set after every index is stored; the meter refresh waits for this flag.
      p.controls_built = true;
    };
    ASSERT_EQ(plugin->Dispatch(vst2::effEditOpen, 0, 0, nullptr, 0.0f), 1);
    // Dirty flags left over from opening are cleared, so later checks see only what the idle tick
    // redraws.
    for (int i = 0; i < ui->ControlCount(); ++i) ui->ControlAt(i)->ClearDirty();
  }

  void SetMeter(kolvane::PeakMeter& meter, double bar, double hold)
  {
    // Bar and hold are the two readings the idle tick takes from each engine meter.
    meter.bar_a.store(bar);
    meter.hold_a.store(hold);
  }

  kolvane_test::TempDataHome data{"kolvane_editor_idle"};
  std::unique_ptr<Kolvane2> plugin;
  std::unique_ptr<Context> ui;
  Links links;
  Messages messages;
  IControl* meters[4] = {};
  Readout* readouts[4] = {};
  IControl* lamps[3] = {};
  IControl* icon = nullptr;
  Graph* graph = nullptr;
};

TEST_F(EditorIdleTest, MeterRefreshShowsLevelsAndRedrawsOnlyWhatChanged)
{
  Open();
  kolvane::CLCore& core = plugin->engine->core;
  // Input hold 1.02 is +0.17 dB, shown as 0.2, and lights the clip lamp. Bar 0.5 is -6.02 dB and
  // maps to (-6.02 + 60) / 72, about 0.750. Gain bar 0.5 maps to 1 - 53.98 / 60, about 0.1003.
  SetMeter(core.in_meter, 0.5, 1.02);
  SetMeter(core.det_meter, 1.0, 1.0);
  SetMeter(core.gain_meter, 0.5, 0.5);
  SetMeter(core.out_meter, 0.0, 0.0);
  plugin->meters_pending = true;
  plugin->EditorIdleTick();
  // Serving the meters clears the flag, so each request gives one refresh.
  EXPECT_FALSE(plugin->meters_pending);

  EXPECT_NEAR(meters[0]->ValueOf(0), (20 * std::log10(0.5) + 60) / 72, 1e-12);
  EXPECT_NEAR(meters[1]->ValueOf(0), 60.0 / 72.0, 1e-12);
  EXPECT_NEAR(meters[2]->ValueOf(0), 0.1003, 5e-5);
  EXPECT_EQ(meters[3]->ValueOf(0), 0.0);
  EXPECT_STREQ(readouts[0]->GetText(), "0.2");
  EXPECT_STREQ(readouts[1]->GetText(), "0.0");
  EXPECT_STREQ(readouts[2]->GetText(), "-6.0");
  EXPECT_STREQ(readouts[3]->GetText(), "-inf");
  EXPECT_EQ(lamps[0]->ValueOf(0), 1.0);  // +0.2 dB: clipped
  EXPECT_EQ(lamps[1]->ValueOf(0), 0.0);  // exactly 0.0 dB: not
  EXPECT_EQ(lamps[2]->ValueOf(0), 0.0);
  // The graph gets the detector hold 1.0 as a 0 dB marker, plus copies of both histograms.
  EXPECT_TRUE(graph->IsDirty());
  EXPECT_DOUBLE_EQ(graph->hold_point.in_db.load(), 0.0);
  EXPECT_EQ(graph->hist_in_bins.load(), plugin->hist_in->Bins());
  EXPECT_EQ(graph->hist_out_count.load(), plugin->hist_out->bin_count);

  // The same readings again: only the graph redraws.
  for (int i = 0; i < ui->ControlCount(); ++i) ui->ControlAt(i)->ClearDirty();
  plugin->meters_pending = true;
  plugin->EditorIdleTick();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(meters[i]->IsDirty()) << i;
  // changes staying at 1 shows that the readouts received equal text and did not redraw.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readouts[i]->changes, 1) << i;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lamps[i]->IsDirty()) << i;
  EXPECT_TRUE(graph->IsDirty());

  // Nothing pending: nothing is read or redrawn.
  graph->ClearDirty();
  // Without meters_pending the tick reads nothing, so this new output level never reaches the
  // meter.
  SetMeter(core.out_meter, 1.0, 1.0);
  plugin->EditorIdleTick();
  EXPECT_FALSE(graph->IsDirty());
  EXPECT_EQ(meters[3]->ValueOf(0), 0.0);
}

TEST_F(EditorIdleTest, MetersWaitForTheControls)
{
  plugin->meters_pending = true;
  plugin->EditorIdleTick();  // no editor
  // No editor is open, so the request stays pending instead of being dropped.
  EXPECT_TRUE(plugin->meters_pending);
  Open();
  plugin->controls_built = false;
  plugin->EditorIdleTick();
  // The editor exists but its controls are marked as not built, so the request still waits.
  EXPECT_TRUE(plugin->meters_pending);
  plugin->controls_built = true;
  plugin->EditorIdleTick();
  EXPECT_FALSE(plugin->meters_pending);
  EXPECT_STREQ(readouts[3]->GetText(), "-inf");
}

TEST_F(EditorIdleTest, UpdateOptionSetsTheFlagsOnceAndTheIconFollows)
{
  SetUpdateFlagsForTest(0, 1);
  Open();
  // With the option on and the check not yet done, the tick marks the check done and the update as
  // not available, even though the flag was 1 before.
  plugin->update_check = 1;
  plugin->EditorIdleTick();
  EXPECT_EQ(UpdateCheckDone(), 1);
  EXPECT_EQ(UpdateAvailable(), 0);
  EXPECT_EQ(icon->ValueOf(0), 0.0);

  SetUpdateFlagsForTest(1, 1);  // a later answer: the next ticks leave the flags alone
  plugin->EditorIdleTick();
  EXPECT_EQ(UpdateCheckDone(), 1);
  EXPECT_EQ(UpdateAvailable(), 1);
  // The icon follows UpdateAvailable on each tick. It is marked dirty only when its value changes,
  // which the following tick shows.
  EXPECT_EQ(icon->ValueOf(0), 1.0);
  EXPECT_TRUE(icon->IsDirty());
  icon->ClearDirty();
  plugin->EditorIdleTick();
  EXPECT_FALSE(icon->IsDirty());
  SetUpdateFlagsForTest(1, 0);
  plugin->EditorIdleTick();
  EXPECT_EQ(icon->ValueOf(0), 0.0);
}

TEST_F(EditorIdleTest, OptionOffLeavesTheFlags)
{
  Open();
  plugin->update_check = 0;
  plugin->EditorIdleTick();
  // With the option off, the tick leaves the done flag at 0.
  EXPECT_EQ(UpdateCheckDone(), 0);
}

TEST_F(EditorIdleTest, AboutAndVersionRequestsAreServedOnce)
{
  plugin->HandleParamOrCommand(kCmdShowAbout, iplug::kSourceEditor, -1);  // no editor: no request
  EXPECT_FALSE(plugin->about_requested);
  vst2::VstSpeakerArrangement in{}, out{};
  in.numChannels = 2;  // the side-chain pair left unconnected
  out.numChannels = 2;
  // The host connects two inputs and two outputs. The about text therefore shows 2-2 connected
  // beside the 4-2 totals.
  ASSERT_EQ(plugin->Dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out, 0.0f), 1);
  Open();
  plugin->HandleParamOrCommand(kCmdShowAbout, iplug::kSourceEditor, -1);
  plugin->HandleParamOrCommand(kCmdCheckUpdate, iplug::kSourceEditor, -1);
  EXPECT_TRUE(messages.texts.empty());  // the idle work serves them, not the handler
  EXPECT_TRUE(links.opened.empty());
  SetUpdateFlagsForTest(1, 1);
  plugin->EditorIdleTick();
  // There are two ticks but only one message and one opened link, because each request is cleared
  // when it is served.
  plugin->EditorIdleTick();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.captions[0], "About");
  EXPECT_NE(messages.texts[0].find("\nFormat: VST2 x64 (INTEL, CAIRO, X11)\n"), std::string::npos);
  EXPECT_NE(messages.texts[0].find("\nChannels: 2-2 (4-2)\n"), std::string::npos) << messages.texts[0];
  ASSERT_EQ(links.opened.size(), 1u);
  EXPECT_EQ(links.opened[0], VersionCheckAddress("Kolvane2", "2.0.16", VersionCheckAddressFormat()));
  EXPECT_EQ(UpdateAvailable(), 0);  // nothing is learnt
}

TEST_F(EditorIdleTest, ResizeRequestedWhileAMenuShowsWaitsForItToClose)
{
  Open();
  iplug::igraphics::IPopupMenu menu;
  menu.AppendItem("one");
  menu.AppendItem("two");
  ui->ShowMenuAtControl(meters[0], menu, IRECT(10, 10, 60, 30));
  ASSERT_TRUE(ui->PopupMenuShowing());

  plugin->gui_scale = 1.5;
  plugin->resize_pending = true;
  // While the menu shows, each tick keeps the resize pending, draws at the old scale and sends the
  // host nothing.
  plugin->EditorIdleTick();
  plugin->EditorIdleTick();
  EXPECT_TRUE(plugin->resize_pending);
  EXPECT_EQ(ui->CurrentDrawScale(), 1.0f);
  EXPECT_TRUE(g_host.size_requests.empty());

  ui->DismissMenu();
  // Once the menu is gone, the tick applies the scale and asks the host once for 664 by 462 times
  // 1.5, that is 996 by 693.
  plugin->EditorIdleTick();
  EXPECT_FALSE(plugin->resize_pending);
  EXPECT_EQ(ui->CurrentDrawScale(), 1.5f);
  ASSERT_EQ(g_host.size_requests.size(), 1u);
  EXPECT_EQ(g_host.size_requests[0], std::make_pair(996, 693));
}

TEST(EditorSize, HostGetsTheScaledSizeBeforeTheWindowExists)
{
  kolvane_test::TempDataHome data_home("kolvane_editor_rect");
  const std::string vst2 = data_home.DataFolder() + "/VST2";
  ASSERT_TRUE(std::filesystem::create_directories(vst2));
  FILE* file = fopen((vst2 + "/default.qzs").c_str(), "wb");
  ASSERT_TRUE(file);
  // The default preset sets GUI Scale to 1.5, so the new instance starts at that scale without any
  // editor.
  fputs("<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
        "<PluginVendor>Vexmoor</PluginVendor>\n<PluginName>Kolvane2</PluginName>\n"
        "<PluginVersion>v2.0.16</PluginVersion>\n<Preset name=\"Big\">\n<Parameter>\n"
        "<Param name=\"GUI Scale\" val=\"1.500000\" />\n</Parameter>\n</Preset>\n</PresetXMLTree>\n",
        file);
  fclose(file);

  // The instance is built through CreatePluginInstance so the default preset is loaded. No editor
  // or window is opened in this test.
  std::unique_ptr<Kolvane2> plugin(CreatePluginInstance(&Host));
  ASSERT_TRUE(plugin);
  vst2::ERect* rect = nullptr;
  ASSERT_EQ(plugin->Dispatch(vst2::effEditGetRect, 0, 0, &rect, 0.0f), 1);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->right - rect->left, 996);
  EXPECT_EQ(rect->bottom - rect->top, 693);

  const struct {
    double scale;
    int w, h;
  } cases[] = {{1.0, 664, 462}, {0.5, 332, 231}, {3.0, 1992, 1386}, {1.25, 830, 578}, {0.75, 498, 347}};
  for (const auto& c : cases) {
    // Setting the parameter alone is enough for the next size query to use the new scale.
    plugin->ParameterAt(kgui_scale)->SetCurrentValue(c.scale);
    ASSERT_EQ(plugin->Dispatch(vst2::effEditGetRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->right, c.w) << c.scale;
    EXPECT_EQ(rect->bottom, c.h) << c.scale;
  }
  plugin.reset();
  ASSERT_TRUE(data_home.Remove());
}

} // namespace
