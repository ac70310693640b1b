/*
 * Carries out the editor's commands and the requests queued for it, on the editor's side.
 * RunEditorCommand dispatches each command id. Most commands do nothing while PresentEditor finds
 * no ready editor, but the scale resets and the meter resets run regardless. Anything that reads
 * or replaces the engine does so under the DSP lock, because a rebuild may swap it.
 * ServeEditorRequests takes the pending tooltip and graph requests once the controls exist, and
 * PushSettingsAndResetMeters queues a transfer-graph refresh after each settings push.
 */
#include "plugin/editor_commands.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "engine/silence_level.h"
#include "plugin/kolvane2.h"
#include "plugin/meter_display.h"
#include "plugin/preset_names.h"

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;

namespace {

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void RefreshGraph(IGraphics& ui, int control_index, bool with_threshold, double threshold_db)
{
  // A graph index that is negative or past the control count is ignored, so a missing graph costs
  // nothing.
  if (control_index < 0 || control_index >= ui.ControlCount()) return;
  IControl* control = ui.ControlAt(control_index);
  if (!control) return;
  if (auto* graph = dynamic_cast<IGraphRecompute*>(control)) {
    if (with_threshold) graph->SetThresholdMarker(threshold_db);
    graph->RequestRecompute();
  }
  // The control is redrawn even when it is not a graph.
  control->MarkDirty(true, -1);
}

// The path chosen in the preset menu's last dialog; empty without the menu.
WDL_String ChosenPresetPath(IGraphics& ui)
{
  auto* menu = dynamic_cast<const IPresetPathSource*>(ui.ControlByTag(kTagPresetMenu));
  return menu ? menu->ChosenPath() : WDL_String();
}

void LoadPresetFile(Kolvane2& plugin, IGraphics& ui)
{
  const WDL_String path = ChosenPresetPath(ui);
  if (path.Empty()) return;  // a cancelled dialog
  WDL_String name;
  plugin.LoadPresetXML(plugin, path, name, false, false, false, false, nullptr);
}

void SavePresetFile(Kolvane2& plugin, IGraphics& ui)
{
  const WDL_String path = ChosenPresetPath(ui);
  if (path.Empty()) return;
  const WDL_String name(PresetNameFromPath(path.Get()).c_str());
  plugin.SavePresetXML(plugin, path, name, false, nullptr);
}

void ScanUserPresets(Kolvane2& plugin)
{
  // The list is emptied before the rescan, so a deleted file drops out of the menu.
  plugin.presets.user.ClearAll();
  for (const std::string& file : ListUserPresetFiles(plugin.data_folder)) {
    const WDL_String path(file.c_str());
    WDL_String name;
    // A file that does not load is skipped and the scan goes on with the next one.
    if (!plugin.LoadPresetXML(plugin, path, name, false, true, false, false, nullptr)) continue;
    auto record = std::make_unique<iplug::PresetSlot>();
    // A file gone or broken since the test load gives no record.
    if (!plugin.FillPresetRecordFromFile(plugin, record.get(), path,
                                         plugin.presets.restrict_to_keys.load()))
      continue;
    plugin.presets.user.Add(record.get());
    // Ownership passes to the list only after Add. Until then the unique_ptr frees a record that
    // is skipped.
    record.release();  // the list owns it now
  }
}

// GUI scale from the plug-in's side: parameter, cache, and a resize at the
// next idle tick.
void SetGuiScale(Kolvane2& plugin, double scale)
{
  plugin.gui_scale = scale;
  plugin.SetParameterFromPlugin(kgui_scale, scale);
  // The resize waits for the next idle tick; only the flag is set here.
  plugin.resize_pending = true;
}

void SyncGuiScale(Kolvane2& plugin, IGraphics& ui)
{
  // The editor already has this scale: no resize. The cache takes the value
  // the parameter stored (clamped to its range) and so does the editor.
  plugin.SetParameterFromPlugin(kgui_scale, static_cast<double>(ui.CurrentDrawScale()));
  // Reading back from the parameter keeps the cache equal to the clamped value.
  plugin.gui_scale = plugin.ParameterAt(kgui_scale)->CurrentValue();
}

void FixedGuiScale(Kolvane2& plugin)
{
  // Extra parameters are stored from index 0, so the id is shifted by first_extra_id.
  const iplug::IParam* fixed = plugin.extra_params.Get(kfixed_gui_scale - plugin.first_extra_id);
  // With no such parameter the entry is -1, and FixedGUIScaleValue decides what that means.
  const int entry = fixed ? static_cast<int>(fixed->CurrentValue()) : -1;
  SetGuiScale(plugin, plugin.FixedGUIScaleValue(entry));
}

void SetMakeupGain(Kolvane2& plugin)
{
  // Matching the gain is done only while automakeupgain is 0, but the settings push and the meter
  // reset below happen in either case.
  if (plugin.automakeupgain != 0) return;

  IGraphics* ui = PresentEditor(plugin);
  auto* button = ui ? dynamic_cast<const IPressModsSource*>(ui->ControlByTag(kTagMakeupButton))
                    : nullptr;
  if (button) {
    // Holding shift lowers the result by a further 0.1 dB.
    const double shift_db = button->PressMods().S ? 0.1 : 0.0;
    double peak = 0.0;
    {
      // The engine may be replaced by a rebuild: follow it under the lock.
      std::lock_guard<std::recursive_mutex> lock(plugin.dsp_mutex);
      if (plugin.engine) peak = std::fabs(plugin.engine->core.out_meter.Hold());
    }
    // Nothing measured (transport stopped, or the second press of a double
    // click right after the reset): no level to match, keep the gain.
    if (peak > kolvane::kSilenceMagnitude) {
      // The gain moves so the held output peak reads 0 dB. With a gain of 2.0 dB and a peak shown
      // as -1.5 dB, the new gain is 2.0 - (-1.5) = 3.5 dB, or 3.4 dB with shift. The result is
      // limited to -24..24 dB.
      const double gain_db =
          Clamp(plugin.makeupgain_db - MeterDbOneDecimal(peak) - shift_db, -24.0, 24.0);
      plugin.SetParameterFromPlugin(kMakeupgain_db, gain_db);
      // The cache takes the value the parameter stored, after its own clamping.
      plugin.makeupgain_db = plugin.ParameterAt(kMakeupgain_db)->CurrentValue();
    }
  }
  // The reset also clears the held peak, so a second press straight away measures nothing and
  // keeps the gain.
  PushSettingsAndResetMeters(plugin);
}

} // namespace

IGraphics* PresentEditor(const Kolvane2& plugin)
{
  IGraphics* ui = plugin.EditorGraphics();
  // An editor whose drawing context is not ready counts as absent.
  return (ui && ui->DrawingContextReady()) ? ui : nullptr;
}

void ServeEditorRequests(Kolvane2& plugin)
{
  IGraphics* ui = PresentEditor(plugin);
  if (!ui) return;
  EditorRequests& requests = plugin.editor_requests;
  if (requests.TakeTooltips()) ui->ShowTooltips(plugin.tooltips > 0);

  // Until the controls are built, the graph requests are not taken and stay pending.
  if (!plugin.controls_built || ui->ControlCount() < 1) return;
  double threshold_db = 0.0;
  if (requests.TakeTransferGraph(threshold_db))
    RefreshGraph(*ui, plugin.ctl_transfer_graph, true, threshold_db);
  if (requests.TakeResponseGraph()) RefreshGraph(*ui, plugin.ctl_response_graph, false, 0.0);
}

void PushSettingsAndResetMeters(Kolvane2& plugin)
{
  {
    std::lock_guard<std::recursive_mutex> lock(plugin.dsp_mutex);
    if (plugin.engine) plugin.engine->SetParameters(plugin.EngineParamsFromCaches());
    plugin.ResetMeters();
  }
  // The threshold marker is kept within -60..20 dB.
  plugin.editor_requests.PostTransferGraph(Clamp(plugin.threshold_db, -60.0, 20.0));
}

void RunEditorCommand(Kolvane2& plugin, int id)
{
  IGraphics* ui = PresentEditor(plugin);
  switch (id) {
    case kCmdShowAbout:
      // Only a flag is set; the box itself is shown later from the editor's idle work, and a
      // request already pending is not set again.
      if (ui && !plugin.about_requested) plugin.about_requested = true;
      break;
    case kCmdCheckUpdate:
      if (ui && !plugin.update_requested) plugin.update_requested = true;
      break;
    case kCmdLoadPresetFile:
      if (ui) LoadPresetFile(plugin, *ui);
      break;
    case kCmdSavePresetFile:
      if (ui) SavePresetFile(plugin, *ui);
      break;
    case kCmdSaveDefaultPreset:
      if (ui) plugin.SaveDefaultPreset(plugin, WDL_String(plugin.vst2_folder.c_str()));
      break;
    case kCmdScanUserPresets:
      if (ui) ScanUserPresets(plugin);
      break;
    case kCmdSyncGuiScale:
      if (ui) SyncGuiScale(plugin, *ui);
      break;
    case kCmdResetGuiScale:
      // The scale commands that need no editor state run even without an editor.
      SetGuiScale(plugin, 1.0);
      break;
    case kCmdMinGuiScale:
      SetGuiScale(plugin, plugin.ParameterAt(kgui_scale)->Minimum());
      break;
    // This case uses a parameter id as its command id, so that id must not clash with any kCmd
    // value.
    case kfixed_gui_scale:
      FixedGuiScale(plugin);
      break;
    case kCmdSetMakeupGain:
      SetMakeupGain(plugin);
      break;
    // All four reset commands clear every meter.
    case kCmdResetMetersInput:
    case kCmdResetMetersDetector:
    case kCmdResetMetersGain:
    case kCmdResetMetersOutput:
      plugin.ResetMeters();
      break;
    default:
      break;
  }
}
