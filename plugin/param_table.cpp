// The host parameters: definition from the parameter table, and the
// instance's cached real values by index.

#include "plugin/kolvane2.h"
#include "plugin/param_specs.h"

namespace {

// Defines one parameter from its spec row. The default comes from the caller, and a choice
// truncates it to a whole entry.
void DefineFromSpec(iplug::IParam& param, const ParamSpec& spec, double default_value)
{
  const int flags = spec.cannot_automate ? iplug::IParam::kFlagCannotAutomate : 0;
  if (spec.kind == ParamSpec::kContinuous) {
    // Only an exponent of exactly 1.0 gets the linear shape; any other value takes a power curve
    // with that exponent, and the two calls are otherwise alike.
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
  // ChoiceCount is max_value + 1: OS Mode's 3 gives four entries, "1x" to "8x", each taking its
  // text by value.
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

  // Runs once all 32 host parameters exist and before the extra parameter is added.
  MakeFactoryPresets();

  // The extra parameter gets id 50, outside the host range, and starts at entry 2 ("100%").
  first_extra_id = kfixed_gui_scale;
  auto* fixed_scale = new iplug::IParam();
  DefineFromSpec(*fixed_scale, kFixedGuiScaleSpec, kFixedGuiScaleDefault);
  extra_params.Add(fixed_scale);
}

namespace {

// Where each parameter's value lives: its cache in the instance (whole
// numbers or doubles) and, for the settings the engine takes, its field of
// EngineParams. One row per host parameter, in index order.
struct ParamField {
  // Int and Real each fill exactly one cache pointer per row, plus an engine field of the same
  // type where there is one.
  int index;
  Relaxed<int32_t> Kolvane2::*int_cache;
  Relaxed<double> Kolvane2::*double_cache;
  int kolvane::EngineParams::*engine_int;
  double kolvane::EngineParams::*engine_double;
};

using K = Kolvane2;
using E = kolvane::EngineParams;

constexpr ParamField Int(int index, Relaxed<int32_t> K::*cache, int E::*engine = nullptr)
{
  return {index, cache, nullptr, engine, nullptr};
}
constexpr ParamField Real(int index, Relaxed<double> K::*cache, double E::*engine = nullptr)
{
  return {index, nullptr, cache, nullptr, engine};
}

// Rows built without an engine field (GUI, routing, monitor, dry/wet and update-check settings)
// live only in the instance, and EngineParamsFromCaches skips them.
constexpr ParamField kParamFields[kNumParams] = {
    Real(kgui_scale, &K::gui_scale),
    Int(ktooltips, &K::tooltips),
    Int(kos_mode, &K::os_mode),
    Int(klisten_mode, &K::listen_mode),
    Int(kin_cfg, &K::in_cfg),
    Int(kin_enable_filter, &K::in_enable_filter),
    Real(kMB_HP, &K::mb_hp, &E::mb_hp),
    Real(kMB_LP, &K::mb_lp, &E::mb_lp),
    Int(kMB_SL, &K::mb_sl, &E::mb_sl),
    Int(ksc_cfg, &K::sc_cfg),
    Int(kdet_cfg, &K::det_cfg),
    Int(kdet_enable_filter, &K::det_enable_filter),
    Real(kDF_HP, &K::df_hp, &E::df_hp),
    Real(kDF_LP, &K::df_lp, &E::df_lp),
    Int(kDF_SL, &K::df_sl, &E::df_sl),
    Int(kCL_type, &K::cl_type, &E::cl_type),
    Int(kLDet_mode, &K::ldet_mode, &E::ldet_mode),
    Real(kRMS_window, &K::rms_window, &E::rms_window),
    Real(kThreshold_db, &K::threshold_db, &E::threshold_db),
    Int(kGainStage_mode, &K::gainstage_mode, &E::gainstage_mode),
    Real(kRatio, &K::ratio, &E::ratio),
    Real(kKnee_db, &K::knee_db, &E::knee_db),
    Real(kAttack_ms, &K::attack_ms, &E::attack_ms),
    Real(kRelease_ms, &K::release_ms, &E::release_ms),
    Int(kAutoRelease, &K::autorelease, &E::autorelease),
    Real(kMakeupgain_db, &K::makeupgain_db, &E::makeupgain_db),
    Int(kAutoMakeupgain, &K::automakeupgain, &E::automakeupgain),
    Real(kdry_wet, &K::dry_wet),
    Real(klookahead, &K::lookahead, &E::lookahead),
    Real(kmaxgr, &K::maxgr, &E::maxgr),
    Real(kHold_ms, &K::hold_ms, &E::hold_ms),
    Int(kupdate_check, &K::update_check),
};

// Row i must hold index i, because the lookups index kParamFields directly; a misplaced row fails
// the build.
constexpr bool RowsInIndexOrder()
{
  for (int i = 0; i < kNumParams; ++i)
    if (kParamFields[i].index != i) return false;
  return true;
}
static_assert(RowsInIndexOrder(), "one row per parameter, in index order");

} // namespace

double Kolvane2::CacheValue(int index) const
{
  // An out-of-range index reads as 0.0.
  if (index < 0 || index >= kNumParams) return 0.0;
  const ParamField& f = kParamFields[index];
  return f.int_cache ? static_cast<double>(this->*f.int_cache)
                     : static_cast<double>(this->*f.double_cache);
}

kolvane::EngineParams Kolvane2::EngineParamsFromCaches() const
{
  kolvane::EngineParams p;
  for (const ParamField& f : kParamFields) {
    // An engine field is set only alongside the cache of its own type, so each copy pairs like
    // with like.
    if (f.engine_int) p.*f.engine_int = this->*f.int_cache;
    if (f.engine_double) p.*f.engine_double = this->*f.double_cache;
  }
  p.ratio_max = ratio_max;  // a setting of the instance, not a parameter
  return p;
}

bool Kolvane2::StoreCache(int index, double value)
{
  if (index < 0 || index >= kNumParams) return false;
  const ParamField& f = kParamFields[index];
  if (f.int_cache) {
    // Integer caches hold the value truncated toward zero.
    Relaxed<int32_t>& cache = this->*f.int_cache;
    // Truncates toward zero: 2.9 stores 2 and -0.7 stores 0. An equal result returns false, so
    // ApplyParameterChange skips the change's treatment.
    const int32_t v = static_cast<int32_t>(value);
    if (cache == v) return false;
    cache = v;
    return true;
  }
  Relaxed<double>& cache = this->*f.double_cache;
  // Doubles compare exactly, so any difference, however small, counts as a change and returns
  // true.
  if (cache == value) return false;
  cache = value;
  return true;
}
