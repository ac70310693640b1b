// The host parameters: definition from the parameter table, and the
// instance's cached real values by index.

#include "plugin/kolvane2.h"
#include "plugin/param_specs.h"

namespace {

void DefineFromSpec(iplug::IParam& param, const ParamSpec& spec, double default_value)
{
  const int flags = spec.cannot_automate ? iplug::IParam::kFlagCannotAutomate : 0;
  if (spec.kind == ParamSpec::kContinuous) {
    if (spec.shape_exponent == 1.0)
      param.DefineContinuous(spec.name, spec.unit_label, flags, spec.group,
                             iplug::IParam::ShapeLinear(), kUnitCodeContinuous, nullptr,
                             default_value, spec.min_value, spec.max_value, spec.step);
    else
      param.DefineContinuous(spec.name, spec.unit_label, flags, spec.group,
                             iplug::IParam::ShapePowCurve(spec.shape_exponent),
                             kUnitCodeContinuous, nullptr, default_value, spec.min_value,
                             spec.max_value, spec.step);
    return;
  }
  param.DefineChoice(spec.name, static_cast<int>(default_value), spec.ChoiceCount(),
                     spec.unit_label, flags, spec.group);
  for (int v = 0; v < spec.ChoiceCount(); ++v) param.AddValueText(v, spec.texts[v]);
}

} // namespace

void Kolvane2::DefineParameters()
{
  // Defaults come from the caches, so the two agree by construction.
  for (int index : kParamDefinitionOrder)
    DefineFromSpec(*ParameterAt(index), kParamSpecs[index], CacheValue(index));

  MakeFactoryPresets();

  first_extra_id = kfixed_gui_scale;
  auto* fixed_scale = new iplug::IParam();
  DefineFromSpec(*fixed_scale, kFixedGuiScaleSpec, kFixedGuiScaleDefault);
  extra_params.Add(fixed_scale);
}

double Kolvane2::CacheValue(int index) const
{
  switch (index) {
    case kgui_scale: return gui_scale;
    case ktooltips: return tooltips;
    case kos_mode: return os_mode;
    case klisten_mode: return listen_mode;
    case kin_cfg: return in_cfg;
    case kin_enable_filter: return in_enable_filter;
    case kMB_HP: return mb_hp;
    case kMB_LP: return mb_lp;
    case kMB_SL: return mb_sl;
    case ksc_cfg: return sc_cfg;
    case kdet_cfg: return det_cfg;
    case kdet_enable_filter: return det_enable_filter;
    case kDF_HP: return df_hp;
    case kDF_LP: return df_lp;
    case kDF_SL: return df_sl;
    case kCL_type: return cl_type;
    case kLDet_mode: return ldet_mode;
    case kRMS_window: return rms_window;
    case kThreshold_db: return threshold_db;
    case kGainStage_mode: return gainstage_mode;
    case kRatio: return ratio;
    case kKnee_db: return knee_db;
    case kAttack_ms: return attack_ms;
    case kRelease_ms: return release_ms;
    case kAutoRelease: return autorelease;
    case kMakeupgain_db: return makeupgain_db;
    case kAutoMakeupgain: return automakeupgain;
    case kdry_wet: return dry_wet;
    case klookahead: return lookahead;
    case kmaxgr: return maxgr;
    case kHold_ms: return hold_ms;
    case kupdate_check: return update_check;
    default: return 0.0;
  }
}

kolvane::EngineParams Kolvane2::EngineParamsFromCaches() const
{
  kolvane::EngineParams p;
  p.mb_sl = mb_sl;
  p.df_sl = df_sl;
  p.cl_type = cl_type;
  p.ldet_mode = ldet_mode;
  p.gainstage_mode = gainstage_mode;
  p.mb_hp = mb_hp;
  p.mb_lp = mb_lp;
  p.df_hp = df_hp;
  p.df_lp = df_lp;
  p.rms_window = rms_window;
  p.lookahead = lookahead;
  p.threshold_db = threshold_db;
  p.ratio = ratio;
  p.ratio_max = ratio_max;
  p.knee_db = knee_db;
  p.attack_ms = attack_ms;
  p.release_ms = release_ms;
  p.autorelease = autorelease;
  p.makeupgain_db = makeupgain_db;
  p.automakeupgain = automakeupgain;
  p.maxgr = maxgr;
  p.hold_ms = hold_ms;
  return p;
}

bool Kolvane2::StoreCache(int index, double value)
{
  // Integer caches hold the value truncated toward zero.
  auto store_int = [value](Relaxed<int32_t>& cache) {
    const int32_t v = static_cast<int32_t>(value);
    if (cache == v) return false;
    cache = v;
    return true;
  };
  auto store_double = [value](Relaxed<double>& cache) {
    if (cache == value) return false;
    cache = value;
    return true;
  };
  switch (index) {
    case kgui_scale: return store_double(gui_scale);
    case ktooltips: return store_int(tooltips);
    case kos_mode: return store_int(os_mode);
    case klisten_mode: return store_int(listen_mode);
    case kin_cfg: return store_int(in_cfg);
    case kin_enable_filter: return store_int(in_enable_filter);
    case kMB_HP: return store_double(mb_hp);
    case kMB_LP: return store_double(mb_lp);
    case kMB_SL: return store_int(mb_sl);
    case ksc_cfg: return store_int(sc_cfg);
    case kdet_cfg: return store_int(det_cfg);
    case kdet_enable_filter: return store_int(det_enable_filter);
    case kDF_HP: return store_double(df_hp);
    case kDF_LP: return store_double(df_lp);
    case kDF_SL: return store_int(df_sl);
    case kCL_type: return store_int(cl_type);
    case kLDet_mode: return store_int(ldet_mode);
    case kRMS_window: return store_double(rms_window);
    case kThreshold_db: return store_double(threshold_db);
    case kGainStage_mode: return store_int(gainstage_mode);
    case kRatio: return store_double(ratio);
    case kKnee_db: return store_double(knee_db);
    case kAttack_ms: return store_double(attack_ms);
    case kRelease_ms: return store_double(release_ms);
    case kAutoRelease: return store_int(autorelease);
    case kMakeupgain_db: return store_double(makeupgain_db);
    case kAutoMakeupgain: return store_int(automakeupgain);
    case kdry_wet: return store_double(dry_wet);
    case klookahead: return store_double(lookahead);
    case kmaxgr: return store_double(maxgr);
    case kHold_ms: return store_double(hold_ms);
    case kupdate_check: return store_int(update_check);
    default: return false;
  }
}
