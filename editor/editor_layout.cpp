// The editor's control table, built once per graphics context. UI thread.

#include "editor/editor_layout.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "editor/editor_controls.h"
#include "editor/envelope_graph.h"
#include "editor/editor_styles.h"
#include "editor/layout_table.h"
#include "editor/transfer_graph.h"
#include "platform/iplug/iparam.h"
#include "plugin/kolvane2.h"
#include "plugin/param_ids.h"

#ifndef KOLVANE2_WEB_HOST
#define KOLVANE2_WEB_HOST "www.vexmoor.com"
#endif

using iplug::igraphics::BitmapStrip;
using iplug::igraphics::EUIResizerMode;
using iplug::igraphics::IBitmapControl;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::FrameRectAt;
using iplug::igraphics::IRECT;

namespace {

namespace layout = kolvane::layout;

// Short name that goes into the change-log address built in AddTopBar.
constexpr const char* kShortProductName = "kolvane";
// Length limit handed to SetFormatted for that address.
constexpr int kChangelogMaxChars = 1024;

// Both types hold left, top, right and bottom, so the fields map one to one in the constructor's
// order.
IRECT ToIRect(const layout::Rect& r) { return IRECT(r.l, r.t, r.r, r.b); }

// Adds the rows in order: fetches bitmaps, attaches, records indices and sets
// tool tips.
class RowBuilder {
public:
  // Holds only a reference, so the builder must not outlive the context it fills.
  explicit RowBuilder(IGraphics& g) : g_(g) {}

  BitmapStrip Bitmap(const layout::BitmapSpec& spec)
  {
    return g_.FetchBitmap(spec.file, spec.frames, spec.side_by_side, 0);
  }

  // Attaches c with tag; returns its index (the position just added).
  int Add(IControl* c, const char* tooltip = nullptr, int tag = -1)
  {
    g_.AddControl(c, tag, "");
    // The index is read back as the last position. This holds only because controls are appended
    // one at a time with nothing removed in between.
    const int index = g_.ControlCount() - 1;
    if (tooltip) {
      // The tip goes on the control found at the new index; if that lookup gives null, the control
      // simply has no tip.
      if (IControl* last = g_.ControlAt(index)) last->SetTooltipText(tooltip);
    }
    return index;
  }

  // Positions are cut to whole pixels for the value box, so 120.7 becomes 120. The gearing passes
  // through untouched; the rows use 4, 16, 32 or 64.
  int ValueBox(const layout::Point& p, const layout::BitmapSpec& spec, int param,
               const iplug::igraphics::IText& style, double gearing, const char* tooltip)
  {
    return Add(new IBParameterControlQZ(static_cast<int>(p.x), static_cast<int>(p.y), param,
                                        Bitmap(spec), style, gearing),
               tooltip);
  }
  int Selector(const layout::Point& p, const layout::BitmapSpec& spec, int param,
               const char* tooltip)
  {
    return Add(new IBPopupMenuQZ(static_cast<int>(p.x), static_cast<int>(p.y), param, Bitmap(spec)),
               tooltip);
  }
  // Unlike the value box and selector, the position stays fractional, and every switch uses the
  // same small switch strip.
  int Switch(const layout::Point& p, int param, const char* tooltip)
  {
    return Add(new IBSwitchControlQZ(p.x, p.y, Bitmap(layout::kSwitchSmall), param), tooltip);
  }
  int Display(const layout::Point& p, const layout::BitmapSpec& spec)
  {
    // The returned index is what the meters and clip lamps store on the plug-in.
    return Add(new IBBitmapControlQZ(static_cast<int>(p.x), static_cast<int>(p.y), Bitmap(spec)));
  }
  int Layer(const layout::Point& p, const layout::BitmapSpec& spec, const char* tooltip = nullptr)
  {
    // Plain library bitmap control, used for the layers above and below the two graphs.
    return Add(new IBitmapControl(p.x, p.y, Bitmap(spec)), tooltip);
  }
  int Readout(const layout::Rect& r, const char* text)
  {
    auto* readout = new IVTextControlQZ(ToIRect(r), text, kTextReadout, kColorReadoutBackground,
                                        false);
    // Hit tests pass over readouts, so a click on one reaches whatever control lies beneath it.
    readout->SetSkipsHitTest(true);
    return Add(readout);
  }

private:
  IGraphics& g_;
};

void AddHiddenBinders(RowBuilder& rows)
{
  // The rectangles are empty, so these three controls take no screen space and only stay bound to
  // their parameters.
  rows.Add(new IVParameterControlHiddenQZ(IRECT(), kgui_scale));
  rows.Add(new IVParameterControlHiddenQZ(IRECT(), ktooltips));
  rows.Add(new IVParameterControlHiddenQZ(IRECT(), kupdate_check));
}

void AddCornerResizer(Kolvane2& plugin, IGraphics& g, RowBuilder& rows)
{
  // Built from the context's unscaled base size, so the grip sits in the editor's own bottom-right
  // corner.
  const IRECT base(0.f, 0.f, static_cast<float>(g.BaseWidth()),
                   static_cast<float>(g.BaseHeight()));
  auto* grip = new IBCornerResizerControlQZ(rows.Bitmap(layout::kButtonResize), kCmdSyncGuiScale,
                                            kCmdResetGuiScale, base, layout::kResizerDrawOffset.x,
                                            layout::kResizerDrawOffset.y);
  // A resize repeats the layout, which then finds the controls and returns.
  if (!g.LayoutOnResize) g.LayoutOnResize = [&plugin](IGraphics* ctx) { LayoutEditor(plugin, ctx); };
  // Scale mode makes a drag scale the whole editor rather than change its size in pixels.
  g.AddCornerResizer(grip, EUIResizerMode::Scale, true);

  // kgui_scale must be a registered parameter by now, because its pointer is used straight away.
  const iplug::IParam* scale = plugin.ParameterAt(kgui_scale);
  const float lo = static_cast<float>(scale->Minimum());
  const float hi = static_cast<float>(scale->Maximum());
  // Sorting the two ends keeps the limits valid even if the range is stored reversed: a minimum of
  // 2 and a maximum of 0.5 still give limits 0.5 to 2.
  g.SetScaleLimits(std::min(lo, hi), std::max(lo, hi));
}

void AddTopBar(Kolvane2& plugin, RowBuilder& rows)
{
  // Added before the other top-bar controls, so the background is drawn beneath them.
  rows.Add(new IBBitmapControlQZ(0, 0, rows.Bitmap(layout::kBackground)));

  // Preset menu: the name box and the two step buttons.
  const BitmapStrip prev = rows.Bitmap(layout::kButtonPrevious);
  const BitmapStrip next = rows.Bitmap(layout::kButtonNext);
  const IRECT name_box = ToIRect(layout::kPresetNameRect);
  // The union of the name box and both button frames becomes the menu's bounds, so a click on any
  // of the three reaches this one control.
  const IRECT bounds = name_box
                           .Union(FrameRectAt(layout::kPresetPreviousPos.x,
                                          layout::kPresetPreviousPos.y, prev))
                           .Union(FrameRectAt(layout::kPresetNextPos.x, layout::kPresetNextPos.y, next));
  // A single control owns the name box, both step buttons, the load, save, default and scan
  // commands, and the plug-in's preset list. The tag lets it be found later.
  rows.Add(new IBPresetMenuQZ(&plugin, bounds, name_box, name_box, layout::kPresetPreviousPos.x,
                              layout::kPresetPreviousPos.y, kTextPresetName, prev,
                              layout::kPresetNextPos.x, layout::kPresetNextPos.y, next,
                              kCmdLoadPresetFile, kCmdSavePresetFile, kCmdSaveDefaultPreset,
                              kCmdScanUserPresets, &plugin.presets, plugin.data_folder.c_str(),
                              "qzs", layout::kPresetNameChars),
           "Preset menu", kTagPresetMenu);

  // Plug-in menu, with the change-log page of the maker's web site.
  WDL_String changelog;
  // The host and the short name fill the change-log address, which is built here once per layout.
  changelog.SetFormatted(kChangelogMaxChars, "https://%s/products/%s#Changelog", KOLVANE2_WEB_HOST,
                         kShortProductName);
  // The info menu carries the about, update and scale commands, the tooltips parameter, and the
  // plug-in's extra parameters from first_extra_id on.
  rows.Add(new IBInfoMenuQZ(&plugin, layout::kPluginMenuPos.x, layout::kPluginMenuPos.y,
                            rows.Bitmap(layout::kPluginMenu), kCmdShowAbout, kCmdCheckUpdate,
                            plugin.data_folder.c_str(), changelog.Get(), ktooltips,
                            kCmdResetGuiScale, kCmdMinGuiScale, plugin.extra_params,
                            plugin.first_extra_id),
           "Plugin info and options", kTagPluginMenu);

  // The index is kept so the plug-in can reach the icon later. A click sends the same update
  // command as the info menu.
  plugin.ctl_update_icon =
      rows.Add(new IBUpdateControlQZ(layout::kUpdateIconPos.x, layout::kUpdateIconPos.y,
                                     rows.Bitmap(layout::kIconUpdate), kCmdCheckUpdate),
               "Click to check for updates");

  rows.Selector(layout::kMonitorSelectorPos, layout::kSelectorListen, klisten_mode, "Monitor");

  // Oversampling: four buttons, the bounds reach to their largest edges.
  const layout::BitmapSpec os_specs[4] = {layout::kButtonOs1, layout::kButtonOs2,
                                          layout::kButtonOs4, layout::kButtonOs8};
  BitmapStrip os_bitmaps[4];
  IRECT os_rects[4];
  // The bounds start at the first button's top-left corner with right and bottom at zero, then
  // grow to the largest edges. Buttons ending at x 200 and 260 give R = 260. The first position
  // must therefore be the top-left one.
  IRECT os_bounds(layout::kOsButtonPos[0].x, layout::kOsButtonPos[0].y, 0.f, 0.f);
  for (int i = 0; i < 4; ++i) {
    os_bitmaps[i] = rows.Bitmap(os_specs[i]);
    os_rects[i] = FrameRectAt(layout::kOsButtonPos[i].x, layout::kOsButtonPos[i].y, os_bitmaps[i]);
    os_bounds.R = std::max(os_bounds.R, os_rects[i].R);
    os_bounds.B = std::max(os_bounds.B, os_rects[i].B);
  }
  // One radio control owns all four rectangles and bitmaps, bound to kos_mode.
  rows.Add(new IBRadioButtonsControl4(kos_mode, os_bounds, os_rects[0], os_bitmaps[0], os_rects[1],
                                      os_bitmaps[1], os_rects[2], os_bitmaps[2], os_rects[3],
                                      os_bitmaps[3]),
           "OS mode");
}

void AddFilterRow(RowBuilder& rows)
{
  // The input half comes first: channel, filter switch, low and high cut, then slope.
  rows.Selector(layout::kInChannelSelectorPos, layout::kSelectorChannel, kin_cfg,
                "Channel selector input");
  rows.Switch(layout::kInFilterSwitchPos, kin_enable_filter, "Enable MB-filter input");
  rows.ValueBox(layout::kInLowCutBoxPos, layout::kValueBoxSmall, kMB_HP, kTextValueSmall, 16.0,
                "LowCut MB-filter input (Hz)");
  rows.ValueBox(layout::kInHighCutBoxPos, layout::kValueBoxSmall, kMB_LP, kTextValueSmall, 16.0,
                "HiCut MB-filter input (Hz)");
  rows.Selector(layout::kInSlopeSelectorPos, layout::kSelectorSlope, kMB_SL,
                "Slope MB-filter input");
  // The detector half repeats that pattern, with a source selector added at the front.
  rows.Selector(layout::kDetSourceSelectorPos, layout::kSelectorDetIn, ksc_cfg,
                "Detector selector");
  rows.Selector(layout::kDetChannelSelectorPos, layout::kSelectorChannel, kdet_cfg,
                "Channel selector detector");
  rows.Switch(layout::kDetFilterSwitchPos, kdet_enable_filter, "Enable filter detector");
  rows.ValueBox(layout::kDetLowCutBoxPos, layout::kValueBoxSmall, kDF_HP, kTextValueSmall, 16.0,
                "LowCut filter input (Hz)");
  rows.ValueBox(layout::kDetHighCutBoxPos, layout::kValueBoxSmall, kDF_LP, kTextValueSmall, 16.0,
                "HiCut filter input (Hz)");
  rows.Selector(layout::kDetSlopeSelectorPos, layout::kSelectorSlope, kDF_SL,
                "Slope filter detector");
}

void AddCompressor(RowBuilder& rows)
{
  // Value boxes here use gearing 4 for the dB and percentage values, 32 for the times and the RMS
  // window, and 64 for look-ahead.
  rows.Selector(layout::kCompTypeSelectorPos, layout::kSelectorCl, kCL_type, "Comp type");
  rows.Selector(layout::kDetectionSelectorPos, layout::kSelectorPeakSel, kLDet_mode,
                "Detection mode");
  rows.ValueBox(layout::kRmsWindowBoxPos, layout::kValueBox, kRMS_window, kTextValue, 32.0,
                "RMS window (ms)");
  rows.ValueBox(layout::kLookaheadBoxPos, layout::kValueBox, klookahead, kTextValue, 64.0,
                "Look ahead (ms)");
  rows.ValueBox(layout::kMaxGrBoxPos, layout::kValueBox, kmaxgr, kTextValue, 4.0, "MaxGr (dB)");
  rows.Selector(layout::kGainStageSelectorPos, layout::kSelectorGainSel, kGainStage_mode,
                "Gain stage mode");
  rows.ValueBox(layout::kRatioBoxPos, layout::kValueBox, kRatio, kTextValue, 16.0, "Ratio 1:x");
  rows.ValueBox(layout::kKneeBoxPos, layout::kValueBox, kKnee_db, kTextValue, 4.0, "Knee (dB)");
  rows.ValueBox(layout::kAttackBoxPos, layout::kValueBox, kAttack_ms, kTextValue, 32.0,
                "Attack (ms)");
  rows.ValueBox(layout::kHoldBoxPos, layout::kValueBox, kHold_ms, kTextValue, 32.0, "Hold (ms)");
  rows.ValueBox(layout::kReleaseBoxPos, layout::kValueBox, kRelease_ms, kTextValue, 32.0,
                "Release (ms)");
  rows.Switch(layout::kAutoReleaseSwitchPos, kAutoRelease, "Auto release");
  rows.ValueBox(layout::kMakeupBoxPos, layout::kValueBox, kMakeupgain_db, kTextValue, 4.0,
                "Makeup gain (dB)");
  rows.Switch(layout::kAutoMakeupSwitchPos, kAutoMakeupgain, "Auto makeup gain");
  // Tagged so the button can be found again; a click sends kCmdSetMakeupGain.
  rows.Add(new IBClickButtonControlQZ(layout::kSetMakeupButtonPos.x, layout::kSetMakeupButtonPos.y,
                                      rows.Bitmap(layout::kPushButtonSmall), kCmdSetMakeupGain),
           "Set makeup gain", kTagMakeupButton);
  rows.ValueBox(layout::kDryWetBoxPos, layout::kValueBox, kdry_wet, kTextValue, 4.0,
                "Dry/Wet (%)");
  // The slider gets its own handle and track strips plus a readout box color.
  rows.Add(new IBSliderControlQZ(layout::kThresholdSliderPos.x, layout::kThresholdSliderPos.y,
                                 kThreshold_db, rows.Bitmap(layout::kSliderHandle),
                                 rows.Bitmap(layout::kSliderTrack), kTextSlider,
                                 kColorSliderReadoutBox, 1.0, 6),
           "Threshold (dB)");
}

void AddMeters(Kolvane2& plugin, IGraphics& g, RowBuilder& rows)
{
  // The fields are references, so writing m.index stores straight into the plug-in's meter index
  // fields.
  struct MeterRow {
    const layout::Point& pos;
    const layout::BitmapSpec& spec;
    int reset_cmd;
    int32_t& index;
  };
  MeterRow meters[4] = {
      {layout::kInMeterPos, layout::kLevelMeter, kCmdResetMetersInput, plugin.ctl_meter_in},
      {layout::kDetMeterPos, layout::kLevelMeter, kCmdResetMetersDetector, plugin.ctl_meter_det},
      {layout::kGrMeterPos, layout::kGrMeter, kCmdResetMetersGain, plugin.ctl_meter_gr},
      {layout::kOutMeterPos, layout::kLevelMeter, kCmdResetMetersOutput, plugin.ctl_meter_out},
  };
  for (MeterRow& m : meters) {
    m.index = rows.Display(m.pos, m.spec);
    // The reset area lies exactly over the meter.
    const IRECT meter_rect = g.ControlAt(m.index)->Bounds();
    // Added after its meter, so it lies above the meter and takes the click.
    rows.Add(new IVClickControlHiddenQZ(meter_rect, m.reset_cmd), "Click to reset");
  }
  // Level readouts start at "-inf" until a value arrives.
  plugin.ctl_peak_in = rows.Readout(layout::kInPeakRect, "-inf");
  plugin.ctl_peak_det = rows.Readout(layout::kDetPeakRect, "-inf");
  char no_reduction[16];
  // Gives "0.0", the starting reading for gain reduction; the buffer has ample room.
  std::snprintf(no_reduction, sizeof no_reduction, "%.1lf", 0.0);
  plugin.ctl_peak_gr = rows.Readout(layout::kGrPeakRect, no_reduction);
  plugin.ctl_peak_out = rows.Readout(layout::kOutPeakRect, "-inf");
  // The clip lamps are display controls whose indices the plug-in keeps.
  plugin.ctl_clip_in = rows.Display(layout::kInClipPos, layout::kClipLamp);
  plugin.ctl_clip_det = rows.Display(layout::kDetClipPos, layout::kClipLamp);
  plugin.ctl_clip_out = rows.Display(layout::kOutClipPos, layout::kClipLamp);
}

// The two graphs between their lower and upper layers; returns them for the
// instance to record once the build is complete.
void AddGraphs(Kolvane2& plugin, RowBuilder& rows, IScope1*& transfer, IScope2*& response)
{
  // The lower layer is added before the graph and the upper one after it, so the graph is drawn
  // between them.
  rows.Layer(layout::kScope1LayerPos, layout::kScope1Bottom);
  const BitmapStrip scope1_size = rows.Bitmap(layout::kScope1Draw);
  // The draw strip only sizes the graph: its frame rectangle at the graph's position becomes the
  // bounds.
  transfer = new IScope1(FrameRectAt(layout::kTransferGraphPos.x, layout::kTransferGraphPos.y,
                                 scope1_size));
  // The graph keeps the lower layer composed with its own settings parts.
  transfer->SetUnderlay(rows.Bitmap(layout::kScope1Bottom), layout::kScope1LayerPos.x,
                        layout::kScope1LayerPos.y);
  plugin.ctl_transfer_graph = rows.Add(transfer);
  rows.Layer(layout::kScope1LayerPos, layout::kScope1Top, "Gain transfer graph and signal heat map");

  rows.Layer(layout::kScope2LayerPos, layout::kScope2Bottom);
  const BitmapStrip scope2_size = rows.Bitmap(layout::kScope2Draw);
  response = new IScope2(FrameRectAt(layout::kEnvelopeGraphPos.x, layout::kEnvelopeGraphPos.y,
                                 scope2_size));
  // Unlike the transfer graph, this one gets no underlay.
  plugin.ctl_response_graph = rows.Add(response);
  rows.Layer(layout::kScope2LayerPos, layout::kScope2Top, "Impules response graph");
}

}  // namespace

void LayoutEditor(Kolvane2& plugin, IGraphics* g)
{
  // A null context builds nothing and changes nothing.
  if (!g) return;
  if (!g->DrawingContextReady()) {
    // With no drawing context the editor is disabled and no controls are added, so a later call on
    // a ready context can still build them.
    plugin.SetEditorEnabled(false);
    return;
  }
  // Repeated after a resize: everything is in place already.
  if (g->ControlCount() > 0) return;

  // Fonts are registered before any control whose text style might use them.
  for (const EditorFontFile& font : kEditorFonts) g->RegisterFont(font.id, font.file);
  g->AddTextEntryControl();
  // The popup menu uses the menu text style; its empty rectangle gives it no fixed place.
  g->AddPopupMenuControl(kTextMenu, IRECT());
  // Mouse-over tracking is what makes PointerOver work, for example for the resizer's hover frame.
  g->SetTrackMouseOver(true);
  g->SetPerTouchCapture(false);

  // The call order fixes each control's index and its draw order, and the indices stored on the
  // plug-in depend on that order.
  RowBuilder rows(*g);
  AddHiddenBinders(rows);
  AddCornerResizer(plugin, *g, rows);
  AddTopBar(plugin, rows);
  AddFilterRow(rows);
  AddCompressor(rows);
  AddMeters(plugin, *g, rows);
  IScope1* transfer = nullptr;
  IScope2* response = nullptr;
  AddGraphs(plugin, rows, transfer, response);

  {
    // A hand-over on a host thread reads these only under the lock and only
    // once the controls are marked built.
    std::lock_guard<std::recursive_mutex> lock(plugin.dsp_mutex);
    // Published only after every row is added, so a reader never sees a half-built table.
    plugin.transfer_graph = transfer;
    plugin.response_graph = response;
    // The flag is set last, still under the lock, after both pointers are in place.
    plugin.controls_built = true;
  }
  // Tooltips are shown only when the tooltips setting is positive.
  g->ShowTooltips(plugin.tooltips > 0);
  // Runs after the graphs are published, so the update can reach them.
  plugin.UpdateGraphControls();
}
