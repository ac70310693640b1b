/*
 * Provides the shared harness for the editor tests: a plug-in subclass whose host callback and
 * parameter handler record what they receive, a paint probe, a link recorder, a scripted file
 * dialog, and a gtest fixture that opens the editor headless and drives it. Open installs window
 * operations and factory and layout hooks on the plug-in, then dispatches the open opcode. The
 * layout hook builds the controls once into EditorControls and stores control indices on the
 * plug-in. Gestures take editor points and scale them by the current draw scale, and Idle advances
 * a manual clock in 20 ms ticks.
 */
#include "tests/editor_controls/editor_fixture.h"

#include <cstring>

#include "platform/iplug/editor_delegate.h"

namespace kolvane_test {

using iplug::igraphics::EUIResizerMode;

// A function-local static lets the host callback, a plain function with no context, reach one
// shared list. It lives for the whole process, so SetUp and Open clear it between tests.
std::vector<HostEvent>& HostEvents() {
  static std::vector<HostEvent> events;
  return events;
}

namespace {

// Host callback handed to the plug-in's constructor. It answers the version query with a fixed
// number and records only automation, begin edit, end edit and display-update opcodes with their
// index and float argument. Every other opcode returns 0 and leaves no trace.
intptr_t RecordingHost(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterAutomate || opcode == vst2::audioMasterBeginEdit ||
      opcode == vst2::audioMasterEndEdit || opcode == vst2::audioMasterUpdateDisplay)
    HostEvents().push_back({opcode, index, opt});
  return 0;
}

// Loads a layout bitmap through the graphics object from the spec's file, frame count and
// side-by-side flag.
BitmapStrip Fetch(IGraphics& g, const L::BitmapSpec& spec) {
  return g.FetchBitmap(spec.file, spec.frames, spec.side_by_side, 0);
}

IRECT ToRect(const L::Rect& r) { return IRECT(r.l, r.t, r.r, r.b); }

// The editor's controls with the layout's construction values, in its order
// (the graphs and their layers left out).
void BuildControls(RecordingPlugin& plugin, IGraphics& g, EditorControls& c) {
  if (g.ControlCount() > 0) return;  // a layout after a resize changes nothing
  // Fonts, the text entry and the popup-menu control are set up before any control is added.
  for (const EditorFontFile& font : kEditorFonts) g.RegisterFont(font.id, font.file);
  g.AddTextEntryControl();
  g.AddPopupMenuControl(kTextMenu, IRECT());
  g.SetTrackMouseOver(true);
  g.SetPerTouchCapture(false);

  // The three hidden binders take indices 0, 1 and 2 in this order (GUI scale, tooltips, update
  // check). The tests read them with ControlAt(0..2) and read index 3 as the background, so adding
  // a control before them shifts every index the tests use.
  for (int param : {kgui_scale, ktooltips, kupdate_check})
    g.AddControl(new IVParameterControlHiddenQZ(IRECT(), param));

  // The grip's rectangle spans the whole base width and height. Its two commands sync and reset
  // the GUI scale.
  c.grip = new IBCornerResizerControlQZ(Fetch(g, L::kButtonResize), kCmdSyncGuiScale,
                                        kCmdResetGuiScale,
                                        IRECT(0.f, 0.f, static_cast<float>(g.BaseWidth()),
                                              static_cast<float>(g.BaseHeight())),
                                        1.f, 1.f);
  g.AddCornerResizer(c.grip, EUIResizerMode::Scale, true);
  // This range matches the plug-in menu's fixed-scale entries, which run from 50% to 300%.
  g.SetScaleLimits(0.5f, 3.0f);

  g.AddControl(new IBBitmapControlQZ(0, 0, Fetch(g, L::kBackground)));

  c.preset_menu = new IBPresetMenuQZ(
      &plugin, ToRect(L::kPresetMenuRect), ToRect(L::kPresetNameRect), ToRect(L::kPresetNameRect),
      L::kPresetPreviousPos.x, L::kPresetPreviousPos.y, kTextPresetName, Fetch(g, L::kButtonPrevious),
      L::kPresetNextPos.x, L::kPresetNextPos.y, Fetch(g, L::kButtonNext), kCmdLoadPresetFile,
      kCmdSavePresetFile, kCmdSaveDefaultPreset, kCmdScanUserPresets, &plugin.presets,
      plugin.data_folder.c_str(), "qzs", L::kPresetNameChars);
  g.AddControl(c.preset_menu, kTagPresetMenu);
  // ControlCount() - 1 is the control just added, so the tooltip lands on the preset menu.
  g.ControlAt(g.ControlCount() - 1)->SetTooltipText("Preset menu");

  c.plugin_menu = new IBInfoMenuQZ(&plugin, L::kPluginMenuPos.x, L::kPluginMenuPos.y,
                                   Fetch(g, L::kPluginMenu), kCmdShowAbout, kCmdCheckUpdate,
                                   plugin.data_folder.c_str(), kChangelogUrl, ktooltips,
                                   kCmdResetGuiScale, kCmdMinGuiScale, plugin.extra_params,
                                   plugin.first_extra_id);
  g.AddControl(c.plugin_menu, 1);

  c.update_icon = new IBUpdateControlQZ(L::kUpdateIconPos.x, L::kUpdateIconPos.y,
                                        Fetch(g, L::kIconUpdate), kCmdCheckUpdate);
  g.AddControl(c.update_icon);
  // The index is read right after AddControl and before any other control is added; otherwise it
  // would name the wrong control.
  plugin.ctl_update_icon = g.ControlCount() - 1;

  // Each helper creates a bitmap control at a layout point, adds it without a tag and returns the
  // typed pointer for EditorControls. Points are cast to int where the constructor takes ints.
  auto selector = [&](const L::Point& p, const L::BitmapSpec& spec, int param) {
    auto* s = new IBPopupMenuQZ(static_cast<int>(p.x), static_cast<int>(p.y), param, Fetch(g, spec));
    g.AddControl(s);
    return s;
  };
  // The gearing goes straight to the value box; callers below pass 16.0 or 4.0.
  auto value_box = [&](const L::Point& p, const L::BitmapSpec& spec, int param, const IText& style,
                       double gearing) {
    auto* b = new IBParameterControlQZ(static_cast<int>(p.x), static_cast<int>(p.y), param,
                                       Fetch(g, spec), style, gearing);
    g.AddControl(b);
    return b;
  };
  auto toggle = [&](const L::Point& p, int param) {
    auto* s = new IBSwitchControlQZ(p.x, p.y, Fetch(g, L::kSwitchSmall), param);
    g.AddControl(s);
    return s;
  };

  // Order here follows the layout. Only the indices stored on the plug-in and the first four
  // tested indices depend on it.
  c.monitor = selector(L::kMonitorSelectorPos, L::kSelectorListen, klisten_mode);
  c.os_buttons = new IBRadioButtonsControl4(
      kos_mode, ToRect(L::kOsRadioRect), ToRect(L::kOsButtonRect[0]), Fetch(g, L::kButtonOs1),
      ToRect(L::kOsButtonRect[1]), Fetch(g, L::kButtonOs2), ToRect(L::kOsButtonRect[2]),
      Fetch(g, L::kButtonOs4), ToRect(L::kOsButtonRect[3]), Fetch(g, L::kButtonOs8));
  g.AddControl(c.os_buttons);
  c.in_channel = selector(L::kInChannelSelectorPos, L::kSelectorChannel, kin_cfg);
  c.in_filter = toggle(L::kInFilterSwitchPos, kin_enable_filter);
  c.low_split = value_box(L::kInLowCutBoxPos, L::kValueBoxSmall, kMB_HP, kTextValueSmall, 16.0);
  c.in_slope = selector(L::kInSlopeSelectorPos, L::kSelectorSlope, kMB_SL);
  c.det_source = selector(L::kDetSourceSelectorPos, L::kSelectorDetIn, ksc_cfg);
  c.comp_type = selector(L::kCompTypeSelectorPos, L::kSelectorCl, kCL_type);
  c.detection = selector(L::kDetectionSelectorPos, L::kSelectorPeakSel, kLDet_mode);
  c.gain_stage = selector(L::kGainStageSelectorPos, L::kSelectorGainSel, kGainStage_mode);
  c.ratio = value_box(L::kRatioBoxPos, L::kValueBox, kRatio, kTextValue, 16.0);
  c.knee = value_box(L::kKneeBoxPos, L::kValueBox, kKnee_db, kTextValue, 4.0);
  c.auto_release = toggle(L::kAutoReleaseSwitchPos, kAutoRelease);
  c.makeup = value_box(L::kMakeupBoxPos, L::kValueBox, kMakeupgain_db, kTextValue, 4.0);
  c.auto_makeup = toggle(L::kAutoMakeupSwitchPos, kAutoMakeupgain);
  c.set_makeup = new IBClickButtonControlQZ(L::kSetMakeupButtonPos.x, L::kSetMakeupButtonPos.y,
                                            Fetch(g, L::kPushButtonSmall), kCmdSetMakeupGain);
  // A quick second press on this button is then handled as another click, not as a double click.
  c.set_makeup->SetDoubleClickAsClick(true);
  g.AddControl(c.set_makeup, kTagMakeupButton);
  // The slider draws from two strips, a handle and a track, and has its own readout text style and
  // box colour.
  c.threshold = new IBSliderControlQZ(L::kThresholdSliderPos.x, L::kThresholdSliderPos.y,
                                      kThreshold_db, Fetch(g, L::kSliderHandle),
                                      Fetch(g, L::kSliderTrack), kTextSlider, kColorSliderReadoutBox,
                                      1.0, 6);
  g.AddControl(c.threshold);

  // Each meter is followed by an invisible click control over the same bounds that sends the reset
  // command. The meter's index is written to the referenced plug-in field before the click control
  // is added, so the field names the bitmap, not the click catcher.
  auto meter = [&](const L::Point& p, const L::BitmapSpec& spec, int cmd, int32_t& index) {
    auto* m = new IBBitmapControlQZ(static_cast<int>(p.x), static_cast<int>(p.y), Fetch(g, spec));
    g.AddControl(m);
    index = g.ControlCount() - 1;
    g.AddControl(new IVClickControlHiddenQZ(m->Bounds(), cmd));
    g.ControlAt(g.ControlCount() - 1)->SetTooltipText("Click to reset");
    return m;
  };
  c.meter_in = meter(L::kInMeterPos, L::kLevelMeter, kCmdResetMetersInput, plugin.ctl_meter_in);
  c.meter_det = meter(L::kDetMeterPos, L::kLevelMeter, kCmdResetMetersDetector, plugin.ctl_meter_det);
  c.meter_gr = meter(L::kGrMeterPos, L::kGrMeter, kCmdResetMetersGain, plugin.ctl_meter_gr);
  c.meter_out = meter(L::kOutMeterPos, L::kLevelMeter, kCmdResetMetersOutput, plugin.ctl_meter_out);

  // Readouts skip hit tests, so a press on them reaches whatever lies beneath.
  auto readout = [&](const L::Rect& r, const char* text) {
    auto* t = new IVTextControlQZ(ToRect(r), text, kTextReadout, kColorReadoutBackground, false);
    g.AddControl(t);
    t->SetSkipsHitTest(true);
    return t;
  };
  c.peak_in = readout(L::kInPeakRect, "-inf");
  // As with the update icon, the index is read right after the AddControl inside readout.
  plugin.ctl_peak_in = g.ControlCount() - 1;
  c.peak_gr = readout(L::kGrPeakRect, "0.0");
  plugin.ctl_peak_gr = g.ControlCount() - 1;

  c.lamp_in = new IBBitmapControlQZ(static_cast<int>(L::kInClipPos.x),
                                    static_cast<int>(L::kInClipPos.y), Fetch(g, L::kClipLamp));
  g.AddControl(c.lamp_in);
  plugin.ctl_clip_in = g.ControlCount() - 1;

  // Set last, so the flag turns true only after every control above was added.
  plugin.controls_built = true;
}

}  // namespace

// Everything the plug-in reports to the host therefore lands in HostEvents.
RecordingPlugin::RecordingPlugin() : Kolvane2(&RecordingHost) {}

// The call is recorded before it is forwarded, so the list keeps call order whatever the base
// class does with the id.
void RecordingPlugin::HandleParamOrCommand(int index, iplug::ChangeSource source, int sampleOffset) {
  calls.push_back({index, source, sampleOffset});
  Kolvane2::HandleParamOrCommand(index, source, sampleOffset);
}

// Keeps the recorded calls whose id is kNumParams or higher, in their original order.
std::vector<HandlerCall> RecordingPlugin::Commands() const {
  std::vector<HandlerCall> out;
  for (const HandlerCall& call : calls)
    if (call.index >= kNumParams) out.push_back(call);
  return out;
}

// A frame counts only when its bounds lie wholly inside within; touching edges are allowed, and a
// frame straddling the border is dropped. Results keep paint order with one entry per draw, so a
// file drawn twice yields two entries.
std::vector<int> PaintProbe::FramesOf(const std::string& name, const IRECT* within) const {
  std::vector<int> out;
  for (const PaintedFrame& f : frames) {
    if (f.name != name) continue;
    if (within && !(f.bounds.L >= within->L && f.bounds.R <= within->R && f.bounds.T >= within->T &&
                    f.bounds.B <= within->B))
      continue;
    out.push_back(f.frame);
  }
  return out;
}

// Every call is recorded, including the file's content on entry, before answering. Answers are
// consumed from the front. When none are left, or the next is empty, it returns false and leaves
// file untouched, which the caller takes as a cancel.
bool ScriptedFileDialog::AskForFile(WDL_String& file, const WDL_String& folder,
                                    iplug::igraphics::EFileAction action, const char* extension) {
  calls.push_back({folder.Get(), action, extension ? extension : "", file.Get()});
  std::string answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.erase(answers.begin());
  }
  if (answer.empty()) return false;
  file.Set(answer.c_str());
  return true;
}

// The editor is not opened here, so each test picks its scale through Open.
void EditorTest::SetUp() {
  HostEvents().clear();
  plugin = std::make_unique<RecordingPlugin>();
}

// The editor is closed before the plug-in is destroyed, because the graphics object was built on
// that plug-in.
void EditorTest::TearDown() {
  Close();
  plugin.reset();
}

// Window operations are global. Opening succeeds without a real window, destroy deletes the
// graphics object, and values go through the framework's send function.
void EditorTest::Open(float scale) {
  iplug::GraphicsWindowOps ops;
  ops.open_window = [](IGraphics*, void*) { return true; };
  ops.destroy = [](IGraphics* g) { delete g; };
  ops.send_value = iplug::igraphics::GraphicsSendValue;
  iplug::SetGraphicsWindowOps(ops);

  // The scale is set on the plug-in before the open dispatch, and the factory captures it, so the
  // graphics object is built at that scale.
  plugin->gui_scale = scale;
  plugin->EditorFactory = [this, scale]() -> IGraphics* {
    auto* g = new IGraphicsLinux(*plugin, L::kEditorWidth, L::kEditorHeight, L::kEditorFps, scale);
    // The clock, observer, link opener and dialog provider are attached before the object is
    // returned. ui is set inside the factory because the dispatch returns only an int.
    g->UseManualClock(1000);
    g->SetDrawObserver(&probe);
    g->SetLinkOpener(&links);
    g->SetFileDialogProvider(&dialogs);
    ui = g;
    return g;
  };
  plugin->EditorLayout = [this](IGraphics* g) { BuildControls(*plugin, *g, c); };
  // Either assertion ends Open early when the editor fails to come up.
  ASSERT_EQ(plugin->Dispatch(vst2::effEditOpen, 0, 0, &parent_window, 0.0f), 1);
  ASSERT_NE(ui, nullptr);
  // Two ticks let the editor run its first idle work. What opening produced is then moved to
  // open_calls or cleared, so each test sees only what it caused.
  Idle(2);
  open_calls = plugin->calls;
  plugin->calls.clear();
  HostEvents().clear();
  probe.Clear();
}

void EditorTest::Close() {
  // Closing twice is harmless, so TearDown can call this after a test that already closed the
  // editor.
  if (!ui) return;
  plugin->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
  ui = nullptr;
  // The pointers are reset because the framework destroyed those controls with the editor.
  c = EditorControls();
}

void EditorTest::Press(float x, float y, IMouseMod mod) {
  // For example, (100, 50) in points at scale 1.5 becomes (150, 75) in window pixels.
  const float s = ui->CurrentDrawScale();
  ui->OnMouseDown(x * s, y * s, mod);
}
void EditorTest::Release(float x, float y, IMouseMod mod) {
  const float s = ui->CurrentDrawScale();
  ui->OnMouseUp(x * s, y * s, mod);
}
void EditorTest::Move(float x, float y, IMouseMod mod) {
  const float s = ui->CurrentDrawScale();
  ui->OnMouseMove(x * s, y * s, mod);
}
void EditorTest::Wheel(float x, float y, float d, IMouseMod mod) {
  const float s = ui->CurrentDrawScale();
  // The framework call takes the modifier before the delta, unlike this helper.
  ui->OnMouseWheel(x * s, y * s, mod, d);
}

void EditorTest::Click(float x, float y, IMouseMod mod) {
  Press(x, y, mod);
  Release(x, y, mod);
  Idle(25);  // half a second: the next press starts a new click
}

// No idle separates the two pairs, so the second press falls within the double-click window.
void EditorTest::DoubleClick(float x, float y, IMouseMod mod) {
  Press(x, y, mod);
  Release(x, y, mod);
  Press(x, y, mod);
  Release(x, y, mod);
  Idle(25);
}

// The pointer moves in eight equal steps of dy / 8 with x fixed, ending exactly at y + dy. For
// example, dy = 40 passes 5, 10, ... and 40 points below the press.
void EditorTest::Drag(float x, float y, float dy, IMouseMod mod) {
  Press(x, y, mod);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) Move(x, y + dy * static_cast<float>(i) / steps, mod);
  Release(x, y + dy, mod);
  Idle(25);
}

// Each byte goes out as its own key with a one-character string, so multi-byte UTF-8 arrives byte
// by byte. The unsigned cast keeps bytes above 127 from becoming negative key codes.
void EditorTest::Type(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char one[2] = {*p, '\0'};
    ui->OnKeyDown(static_cast<unsigned char>(*p), one, IMouseMod());
  }
}

// Sends a key code with no text, for keys such as Return.
void EditorTest::Key(int keysym) { ui->OnKeyDown(keysym, nullptr, IMouseMod()); }

void EditorTest::Idle(int ticks) {
  // Each tick advances the manual clock by 20 ms, so Idle(25) is half a second.
  for (int i = 0; i < ticks; ++i) ui->Tick(20);
}

void EditorTest::PaintNow(const IRECT& rect) {
  // Clearing first leaves the probe holding only what this paint drew.
  probe.Clear();
  ui->Draw(rect);
}

// Mimics host automation in three steps: set the value, run the handler with the host source and
// offset -1, then push the normalized value to the controls. Both the plug-in state and the editor
// follow.
void EditorTest::SetFromHost(int param, double value) {
  iplug::IParam* p = plugin->ParameterAt(param);
  p->SetCurrentValue(value);
  plugin->HandleParamOrCommand(param, iplug::kSourceHost, -1);
  ui->SendValueToControls(param, p->NormalizedValue(), true);
}

}  // namespace kolvane_test
