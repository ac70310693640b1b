/*
 * Builds the factory presets from a table. Each row gives the thirteen compressor values plus any
 * routing pairs, and PairsOf flattens a row into (index, value) pairs. FillPresetFromNamedParams
 * turns those pairs into a full value array, using defaults for every parameter not named, and
 * writes it as the record's state block. MakeFactoryPresets runs once: it fills the instance's own
 * Init record, appends an Init and every table row to the factory list, and may copy Init into
 * slot zero.
 */
#include "plugin/factory_presets.h"

#include <memory>
#include <vector>

#include "plugin/kolvane2.h"
#include "plugin/state_container.h"

namespace {

// The compressor section (parameters 15 to 27) of a factory preset, then the
// settings of parameters 2 to 14 that differ from their defaults.
struct FactoryPreset {
  const char* name;
  double cl_type, ldet_mode, rms_window, threshold_db, gainstage_mode, ratio, knee_db,
      attack_ms, release_ms, autorelease, makeupgain_db, automakeupgain, dry_wet;
  // Applied before the compressor section, so where both name an index the compressor value wins.
  std::vector<NamedParam> routing;
};

// Shared routing lists that several rows point at, so identical routing is written once.
const std::vector<NamedParam> kNoRouting;
const std::vector<NamedParam> kTwiceOversampled = {{kos_mode, 1}};
const std::vector<NamedParam> kFullBandFilters = {
    {kMB_HP, 1}, {kMB_LP, 22049}, {kDF_HP, 1}, {kDF_LP, 22049}};

// Nineteen rows, because Init is not in the table and kFactoryPresetCount counts it as the
// twentieth preset.
const FactoryPreset kFactoryPresets[kFactoryPresetCount - 1] = {
    // name, type, detection, RMS ms, threshold, gain stage, ratio, knee, attack, release,
    // auto release, make-up, auto make-up, dry/wet
    {"Drums: Bus Parallel", 0, 0, 0, -20, 0, 4, 3, 30, 100, 0, 0, 0, 75, kNoRouting},
    {"Drums: Kick Round Ambience", 1, 0, 0, -20, 0, 10, 1, 30, 200, 0, 1, 0, 100, kNoRouting},
    {"Drums: HiHat Slight Control", 0, 0, 0, -15, 0, 4, 1, 1, 50, 0, 1, 0, 90, kNoRouting},
    {"Drums: OH Focus Ride", 1, 0, 0, -15, 0, 4, 1, 1, 500, 0, 0, 0, 100,
     {{kin_enable_filter, 1}, {kMB_HP, 1500}, {kMB_LP, 10000}, {kMB_SL, 1}}},
    {"Drums: Snare Room Slight Parallel", 0, 0, 0, -27, 0, 8, 0, 40, 200, 0, 2, 0, 80,
     kNoRouting},
    {"Drums: Toms Round", 0, 0, 0, -10, 0, 3, 1, 0.1, 500, 0, 6, 0, 100, kNoRouting},
    {"E-Bass: Hard Slight Parallel", 0, 0, 0, -20, 0, 4, 3, 3, 200, 0, 8, 0, 40, kNoRouting},
    {"A-Guitar: Strum Round Slight Parallel", 1, 0, 0, -12, 0, 2.5, 1, 0.1, 150, 0, 6, 0, 80,
     kNoRouting},
    {"E-Guitar: Solo Round Slight Parallel", 1, 0, 0, -10, 0, 2.5, 1, 0.3, 550, 0, 5, 0, 90,
     kNoRouting},
    {"E-Guitar: Shred Slight Parallel", 0, 0, 2, -23, 0, 8, 0, 20, 60, 0, 6, 0, 80,
     {{kin_enable_filter, 1}, {kMB_HP, 80}, {kMB_LP, 700}}},
    {"Vocals: Lead Male Modern Slight Parallel", 1, 0, 0, -16.6, 0, 2.8, 2, 10, 50, 0, 6, 0, 90,
     {{kdet_enable_filter, 1}, {kDF_HP, 200}, {kDF_LP, 8000}}},
    {"Vocals: Lead Female Modern Soft", 1, 0, 0, -15.2, 0, 4, 2, 10, 50, 0, 3.5, 0, 100,
     {{kMB_HP, 200}, {kMB_LP, 5500}, {kdet_enable_filter, 1}, {kDF_HP, 200}, {kDF_LP, 5500}}},
    {"Piano: Modern Moderate Slight Parallel", 0, 0, 0, -17.7, 0, 3, 3, 1, 70, 0, 5, 0, 75.8,
     kNoRouting},
    {"Strings: Smooth", 0, 0, 0, -16, 0, 4, 2, 0.1, 50, 1, 0, 0, 90, kNoRouting},
    {"Bus: Vintage 1 2xOS", 1, 0, 0, -9, 1, 4, 3, 0.05, 25, 0, 4.1, 0, 100, kTwiceOversampled},
    {"Master: Glue Vintage 2xOS", 1, 0, 0, -9, 1, 1.5, 3, 10, 100, 0, 1.4, 0, 90,
     kTwiceOversampled},
    {"Master: Modern Parallel 2xOS", 1, 0, 0, -7.5, 0, 2, 1, 0.05, 100, 1, 2.5, 0, 70,
     kTwiceOversampled},
    {"Bus: Vintage Black 76", 0, 0, 0, -7.1, 1, 4, 0, 4, 50, 0, 0, 0, 100, kFullBandFilters},
    {"Bus: Vintage Blue 76", 0, 0, 0, -12.8, 1, 4, 3, 4, 20, 0, 1, 0, 100, kFullBandFilters},
};

std::vector<NamedParam> PairsOf(const FactoryPreset& preset)
{
  // Routing pairs go first and FillPresetFromNamedParams lets a later pair win, so a duplicate
  // index takes the compressor value. "Drums: OH Focus Ride" gives 4 routing pairs plus 13
  // compressor pairs, 17 in all.
  std::vector<NamedParam> pairs = preset.routing;
  const NamedParam compressor[] = {
      {kCL_type, preset.cl_type},           {kLDet_mode, preset.ldet_mode},
      {kRMS_window, preset.rms_window},     {kThreshold_db, preset.threshold_db},
      {kGainStage_mode, preset.gainstage_mode}, {kRatio, preset.ratio},
      {kKnee_db, preset.knee_db},           {kAttack_ms, preset.attack_ms},
      {kRelease_ms, preset.release_ms},     {kAutoRelease, preset.autorelease},
      {kMakeupgain_db, preset.makeupgain_db}, {kAutoMakeupgain, preset.automakeupgain},
      {kdry_wet, preset.dry_wet},
  };
  pairs.insert(pairs.end(), std::begin(compressor), std::end(compressor));
  return pairs;
}

} // namespace

iplug::PresetSlot* MakePresetFromNamedParams(Kolvane2& plugin, const char* name, int count,
                                             const NamedParam* pairs)
{
  // The unique_ptr holds the record until Add returns, so it is freed if Add throws. After that
  // the factory list holds it.
  auto record = std::make_unique<iplug::PresetSlot>();
  plugin.presets.factory.Add(record.get());
  iplug::PresetSlot* added = record.release();  // the list owns it now
  plugin.FillPresetFromNamedParams(added, name, count, pairs);
  return added;
}

// Construction thread.
void Kolvane2::FillPresetFromNamedParams(iplug::PresetSlot* record, const char* name, int count,
                                         const NamedParam* pairs)
{
  // A null record is left untouched: nothing is named or written.
  if (!record) return;
  record->initialized = 1;
  record->SetName(name);

  double values[kNumParams];
  // Any slot still holding the marker afterwards gets its default, so a pair whose value equals
  // kNotNamedMarker counts as unnamed.
  for (double& v : values) v = kNotNamedMarker;
  // Null pairs or a count of zero or less leaves every slot marked, which gives all defaults, as
  // for Init. Indices outside [0, kNumParams) are skipped.
  for (int i = 0; pairs && i < count; ++i)
    if (pairs[i].index >= 0 && pairs[i].index < kNumParams)
      values[pairs[i].index] = pairs[i].value;  // a later pair wins
  for (int i = 0; i < kNumParams; ++i)
    if (values[i] == kNotNamedMarker) values[i] = ParameterAt(i)->DefaultValue();

  // The state block takes the name as the record stored it, not the caller's pointer.
  WriteValuesStateBlock(*this, values, record->state, record->Name());
}

// Construction thread; later the preset menu on the UI thread. The
// framework copies under its slot lock: the host may be reading the slots
// for a chunk on its own thread. A bad index or no memory leaves the slot.
void Kolvane2::CopyPresetToSlot(const iplug::PresetSlot* source, int slot)
{
  // A null source does nothing.
  if (source) CopyIntoPresetSlot(slot, *source);
}

iplug::PresetSlot* Kolvane2::FindUninitializedPreset(const WDL_PtrList<iplug::PresetSlot>& list)
{
  // Null entries are skipped. Returns the first record whose initialized flag is 0, or null when
  // every record is initialized.
  for (int i = 0; i < list.GetSize(); ++i)
    if (list.Get(i) && !list.Get(i)->initialized) return list.Get(i);
  return nullptr;
}

// Construction thread, once, after the 32 host parameters exist.
int Kolvane2::MakeFactoryPresets()
{
  // The instance's own Init record, plus a separate Init entry at the head of the factory list,
  // both with every default.
  FillPresetFromNamedParams(&presets.init, "Init", 0, nullptr);
  MakePresetFromNamedParams(*this, "Init", 0, nullptr);
  // Slot 0 gets Init only when the instance keeps its own preset lists.
  if (presets.use_own_lists) CopyPresetToSlot(&presets.init, 0);

  // Adds the 19 table rows after Init, so the factory list grows by 20 in this call.
  for (const FactoryPreset& preset : kFactoryPresets) {
    const std::vector<NamedParam> pairs = PairsOf(preset);
    MakePresetFromNamedParams(*this, preset.name, static_cast<int>(pairs.size()), pairs.data());
  }
  // The constant is returned whatever the list actually holds.
  return kFactoryPresetCount;
}
