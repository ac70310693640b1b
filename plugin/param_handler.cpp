// Every parameter change and every editor command reaches the plug-in here.

#include <cmath>
#include <mutex>

#include "plugin/editor_commands.h"
#include "plugin/kolvane2.h"

namespace {

// What a changed parameter value sets off (besides its cache).
enum class Treatment {
  kResize,        // 0 "GUI Scale": the idle work resizes the editor
  kTooltips,      // 1 "Toggle Tooltips"
  kOversampling,  // 2 "OS Mode": new oversampler and engine
  kMonitorOnly,   // 3 "Monitor": cached without comparison, read per frame
  kUpdateCheck,   // 31: the option only clears the cache
  kMeterReset,    // read per frame: routing, filter switches, dry/wet
  kEnginePush,    // filter and compressor settings
};

Treatment TreatmentOf(int index)
{
  switch (index) {
    case kgui_scale: return Treatment::kResize;
    case ktooltips: return Treatment::kTooltips;
    case kos_mode: return Treatment::kOversampling;
    case klisten_mode: return Treatment::kMonitorOnly;
    case kupdate_check: return Treatment::kUpdateCheck;
    case kin_cfg:
    case kin_enable_filter:
    case ksc_cfg:
    case kdet_cfg:
    case kdet_enable_filter:
    case kdry_wet: return Treatment::kMeterReset;
    default: return Treatment::kEnginePush;
  }
}

// The caches the frame loop reads per frame.
bool ReadPerFrame(int index)
{
  return index == klisten_mode || index == kin_cfg || index == kin_enable_filter ||
         index == kMB_SL || index == ksc_cfg || index == kdet_cfg ||
         index == kdet_enable_filter || index == kDF_SL || index == kdry_wet;
}

// Tells the frame loop to reload its per-frame caches; release, so the loop
// that sees the new count also sees the cache just written.
void BumpFrameSettings(Kolvane2& plugin)
{
  plugin.frame_settings_gen.fetch_add(1, std::memory_order_release);
}

// The envelope graph depends only on these.
bool ShapesResponseGraph(int index)
{
  return index == kCL_type || index == kAttack_ms || index == kRelease_ms ||
         index == kAutoRelease || index == kHold_ms;
}

bool SourcePasses(const Kolvane2& plugin, int index, iplug::ChangeSource source)
{
  switch (source) {
    case iplug::kSourceReset:
    case iplug::kSourcePreset:
    case iplug::kSourceEditor:
      return true;
    case iplug::kSourceHost: {
      // Host automation of "GUI Scale", "Toggle Tooltips", "LookAhead" and
      // "Online Update Check" is dropped; commands never come from the host.
      const iplug::IParam* param = index < kNumParams ? plugin.ParameterAt(index) : nullptr;
      return param && param->CanAutomate();
    }
    default:
      return false;  // kSourceToEditor and anything unknown
  }
}

void ChangeOversampling(Kolvane2& plugin, double previous_mode)
{
  std::lock_guard<std::recursive_mutex> lock(plugin.dsp_mutex);
  if (!plugin.RebuildDSP()) {
    // Out of memory: the old path runs on, so the cache keeps the old mode
    // (and the next pass over the parameters tries again).
    plugin.os_mode = static_cast<int32_t>(previous_mode);
    return;
  }
  plugin.UpdateGraphControls();
}

void ApplyParameterChange(Kolvane2& plugin, int index)
{
  const double value = plugin.ParameterAt(index)->CurrentValue();
  const Treatment treatment = TreatmentOf(index);
  if (treatment == Treatment::kMonitorOnly) {
    plugin.listen_mode = static_cast<int32_t>(value);
    BumpFrameSettings(plugin);
    return;
  }
  if (treatment == Treatment::kUpdateCheck) {
    plugin.update_check = 0;
    return;
  }

  const double previous = plugin.CacheValue(index);
  if (!plugin.StoreCache(index, value)) return;  // unchanged
  if (ReadPerFrame(index)) BumpFrameSettings(plugin);
  switch (treatment) {
    case Treatment::kResize:
      plugin.resize_pending = true;
      break;
    case Treatment::kTooltips:
      plugin.editor_requests.PostTooltips();
      break;
    case Treatment::kOversampling:
      ChangeOversampling(plugin, previous);
      break;
    case Treatment::kMeterReset:
      plugin.ResetMeters();
      break;
    case Treatment::kEnginePush:
      PushSettingsAndResetMeters(plugin);
      if (ShapesResponseGraph(index)) plugin.editor_requests.PostResponseGraph();
      break;
    default:
      break;
  }
}

} // namespace

// Thread: the caller's. Host threads for automation, the opening pass and
// the host's state restore; the UI thread for editor gestures, commands and
// the preset menu. The framework has already stored the new value and holds
// no lock. Editor objects are never touched from here except by commands,
// which only the editor's controls send, on the UI thread.
void Kolvane2::HandleParamOrCommand(int index, iplug::ChangeSource source, int /*sampleOffset*/)
{
  if (!SourcePasses(*this, index, source)) return;  // not even the latency step
  try {
    if (index >= 0 && index < kNumParams)
      ApplyParameterChange(*this, index);
    else
      RunEditorCommand(*this, index);
  } catch (...) {
    // Out of memory in a file command or a rebuild: the change is dropped;
    // nothing may escape into the host or the editor's event loop.
  }
  LatencyStep();
}

// UI thread (GUI-scale commands, "Set makeup gain").
void Kolvane2::SetParameterFromPlugin(int index, double value)
{
  if (index < 0 || index >= kNumParams || std::isnan(value)) return;
  iplug::IParam* param = ParameterAt(index);
  if (!param || value == param->CurrentValue()) return;
  const double normalized = param->ToNormalized(param->Constrain(value));
  ApplyNormalizedParameter(index, false, normalized);  // tells the host, not the handler
  // The controls show what the parameter stored (stepped and clamped).
  SendValueToControls(index, param->CurrentValue(), false);
}

double Kolvane2::FixedGUIScaleValue(int entry) const
{
  // Entries 1 to 9 of "Fixed GUI Scale" ("75%" to "275%").
  static constexpr double kScales[] = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75};
  const iplug::IParam* scale = ParameterAt(kgui_scale);
  if (entry == 0) return scale->Minimum();
  if (entry >= 1 && entry <= 9) return kScales[entry - 1];
  if (entry == 10) return scale->Maximum();
  return scale->DefaultValue();
}
