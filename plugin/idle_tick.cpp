// The idle work in its two shares. IdleTick runs on our timer thread or in
// the host's idle call and only reports the latency. EditorIdleTick runs on
// the host's UI thread from the editor's idle (effEditIdle) and serves, in
// order: the editor resize, the update option, the about box, the
// version-check page, the update icon and the meter refresh, then the graph
// and tool-tip requests the handler posted. (The graphs' hand-over,
// UpdateGraphControls, lives with the graph feed.)

#include <atomic>
#include <cstdint>
#include <mutex>

#include "plugin/about_box.h"
#include "plugin/kolvane2.h"
#include "plugin/meter_display.h"

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::ITextControl;

namespace {

// One pair for every instance in the process.
std::atomic<uint8_t> g_update_check_done{0};
std::atomic<uint8_t> g_update_available{0};

IControl* ControlIfPresent(IGraphics& ui, int32_t index)
{
  return (index >= 0 && index < ui.ControlCount()) ? ui.ControlAt(index) : nullptr;
}

// A control's value and redraw when v differs (a non-number always differs).
void ShowValue(IGraphics& ui, int32_t index, double v)
{
  IControl* c = ControlIfPresent(ui, index);
  if (!c) return;
  const double current = c->ValueOf(0);
  if (current == v) return;
  c->StoreValue(v, 0);
  c->MarkDirty(true, -1);
}

void ShowText(IGraphics& ui, int32_t index, const char* text)
{
  if (auto* label = dynamic_cast<ITextControl*>(ControlIfPresent(ui, index))) label->ReplaceText(text);
}

} // namespace

uint8_t UpdateCheckDone() { return g_update_check_done.load(); }
uint8_t UpdateAvailable() { return g_update_available.load(); }
void SetUpdateFlagsForTest(uint8_t done, uint8_t available)
{
  g_update_check_done = done;
  g_update_available = available;
}

// Timer thread or the host's idle: never touches the editor.
void Kolvane2::IdleTick()
{
  // One host takes its report from the audio block instead.
  if (CurrentHostCode() != iplug::kHostProTools && CurrentLatency() != pending_latency)
    ReportLatency(this, pending_latency);
}

// Host UI thread (effEditIdle), editor open.
void Kolvane2::EditorIdleTick()
{
  IGraphics* ui = PresentEditor(*this);
  if (!editor_open || !ui) return;

  // A resize asked for while a menu shows waits until it has closed.
  if (resize_pending && !ui->PopupMenuShowing()) {
    resize_pending = false;
    ui->ApplyEditorSize(664, 462, static_cast<float>(gui_scale), true);
  }
  if (update_check >= 1 && g_update_check_done.load() == 0) {
    g_update_check_done = 1;
    g_update_available = 0;
  }
  if (about_requested) {
    about_requested = false;
    ShowAboutBox();
  }
  if (update_requested) {
    update_requested = false;
    g_update_available =
        static_cast<uint8_t>(CheckForUpdate("Kolvane2", "2.0.16", VersionCheckAddressFormat()) != 0);
  }

  if (controls_built) {
    if (IControl* icon = ControlIfPresent(*ui, ctl_update_icon)) {
      const double v = icon->ValueOf(0);
      const bool available = g_update_available.load() != 0;
      if (v == 0.0 && available) {
        icon->StoreValue(1.0, 0);
        icon->MarkDirty(true, -1);
      } else if (v == 1.0 && !available) {
        icon->StoreValue(0.0, 0);
        icon->MarkDirty(true, -1);
      }
    }
    if (meters_pending) {
      meters_pending = false;
      UpdateMeters();
    }
  }
  ServeEditorRequests(*this);
}

// UI thread, from EditorIdleTick.
void Kolvane2::UpdateMeters()
{
  IGraphics* ui = PresentEditor(*this);
  if (!ui) return;
  MeterReadings m;
  {
    std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
    if (!engine) return;
    const kolvane::CLCore& core = engine->core;
    const kolvane::PeakMeter* meters[4] = {&core.in_meter, &core.det_meter, &core.gain_meter,
                                           &core.out_meter};
    for (int i = 0; i < 4; ++i) {
      m.bar[i] = meters[i]->Bar();
      m.hold[i] = meters[i]->Hold();
    }
    const bool knee = core.knee_db > 0.0;
    m.gain_at_hold = core.StaticGain(knee, m.hold[kMeterDet]);
    m.gain_at_bar = core.StaticGain(knee, m.bar[kMeterDet]);
  }
  const MeterDisplay d = ComputeMeterDisplay(m);

  const int32_t meters[4] = {ctl_meter_in, ctl_meter_det, ctl_meter_gr, ctl_meter_out};
  const int32_t readouts[4] = {ctl_peak_in, ctl_peak_det, ctl_peak_gr, ctl_peak_out};
  const int32_t lamps[4] = {ctl_clip_in, ctl_clip_det, -1, ctl_clip_out};
  const int order[4] = {kMeterIn, kMeterDet, kMeterGain, kMeterOut};
  for (int k = 0; k < 4; ++k) ShowValue(*ui, meters[k], d.meter_value[order[k]]);
  for (int k = 0; k < 4; ++k) {
    ShowText(*ui, readouts[k], d.readout[order[k]]);
    if (lamps[k] >= 0) ShowValue(*ui, lamps[k], d.lamp[order[k]]);
  }

  if (TransferGraphFeed* graph = transfer_graph) {
    graph->hold_point.Set(d.hold_in_db, d.hold_out_db);
    graph->level_point.Set(d.level_in_db, d.level_out_db);
    graph->hist_in_bins.store(hist_in->Bins(), std::memory_order_relaxed);
    graph->hist_in_count.store(hist_in->bin_count, std::memory_order_relaxed);
    graph->hist_in_peak.store(hist_in->Peak(), std::memory_order_relaxed);
    graph->hist_out_bins.store(hist_out->Bins(), std::memory_order_relaxed);
    graph->hist_out_count.store(hist_out->bin_count, std::memory_order_relaxed);
    graph->hist_out_peak.store(hist_out->Peak(), std::memory_order_relaxed);
  }
  if (IControl* c = ControlIfPresent(*ui, ctl_transfer_graph)) c->MarkDirty(true, -1);
}
