#include "plugin/kolvane2.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include "plugin/editor_install.h"
#include "plugin/param_keys.h"
#include "plugin/instance_config.h"

Kolvane2::Kolvane2(const iplug::HostCallbackInfo& host)
    : iplug::IPlugVST2(host, kolvane_config::MakePluginConfig()),
      IMPlugPaths(this)
{
  // The paths mixin has made the data folders by now.
  presets.use_own_lists = true;
  presets.keys = kParamKeys;
  keys = kParamKeys;
  restrict_enabled = true;
  accept_alternatives = true;

  // "HasUI=0" in plugin.ini: the host is told there is no editor.
  if (ReadIniInt("GUI", "HasUI", 1) == 0) SetEditorEnabled(false);

  srand(static_cast<unsigned>(clock()));

  host_rate = CurrentSampleRate();
  host_block = CurrentBlockSize();
  latency = CurrentLatency();

  // An instance without a signal path is of no use to the host: fail the
  // creation instead (the entry point answers null).
  if (!RebuildDSP()) throw std::bad_alloc();

  DefineParameters();

  // "default.qzs" sets the parameters (not the caches: the host's opening
  // pass brings them to the engine) and the host's preset slot.
  LoadDefaultPreset(*this, WDL_String(vst2_folder.c_str()));

  gui_scale = ParameterAt(kgui_scale)->CurrentValue();
  InitPlugControls();
}

Kolvane2::~Kolvane2()
{
  // The idle tick reads the instance: it must not outlive its members.
  StopIdleTimer();
  engine.reset();
  hist_in.reset();
  hist_out.reset();
  transfer_in_db.reset();
  transfer_out_db.reset();
  response_time_ms.reset();
  response_level.reset();
  extra_params.Empty(true);
  oversampler.Free();
}

void Kolvane2::InitPlugControls()
{
  // The editor's factory and layout, from the editor the module was linked
  // with; without one the framework opens no window.
  InstallRegisteredEditor(*this);
}

void Kolvane2::EditorOpened()
{
  for (int i = 0; i < ParameterCount(); ++i) {
    const iplug::IParam* param = ParameterAt(i);
    if (!param) continue;
    double v = param->CurrentValue();
    if (param->IsStepped() && param->StepSize() > 0.0)
      v = std::round(v / param->StepSize()) * param->StepSize();
    if (v < param->Minimum()) v = param->Minimum();
    if (v > param->Maximum()) v = param->Maximum();
    double x = param->UnitFromValue(v);
    if (!(x >= 0.0)) x = 0.0;
    if (x > 1.0) x = 1.0;
    SendValueToControls(i, x, true);
  }
  editor_open = true;
}

void Kolvane2::EditorClosed()
{
  editor_open = false;
  // Under the lock: a parameter change or a graph hand-over on a host thread
  // must not reach controls that are about to go.
  std::lock_guard<std::recursive_mutex> lock(dsp_mutex);
  controls_built = false;
  transfer_graph = nullptr;
  response_graph = nullptr;
}

float Kolvane2::EditorScaleForHost() const
{
  const iplug::IParam* scale = ParameterAt(kgui_scale);
  double s = scale ? scale->CurrentValue() : 1.0;
  if (!(s >= iplug::igraphics::kMinDrawScale)) s = iplug::igraphics::kMinDrawScale;
  if (s > iplug::igraphics::kMaxDrawScale) s = iplug::igraphics::kMaxDrawScale;
  return static_cast<float>(s);
}
