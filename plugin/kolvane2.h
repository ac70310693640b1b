#pragma once
// The plug-in instance: one per insert slot. Owns the engine, the oversampler,
// the level histograms, the graph curve buffers, the preset lists, the
// parameter caches, the DSP lock and the request flags the idle work serves.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/comp_engine.h"
#include "engine/oversampler.h"
#include "platform/iplug/iplug_vst2.h"
#include "platform/iplug/wdl_ptrlist.h"
#include "plugin/editor_commands.h"
#include "plugin/graph_feed.h"
#include "plugin/level_histogram.h"
#include "plugin/param_ids.h"
#include "plugin/pdc_handler.h"
#include "plugin/plug_paths.h"
#include "plugin/preset_lists.h"
#include "plugin/relaxed.h"
#include "plugin/xml_parameters.h"
#include "plugin/xml_preset.h"

struct NamedParam;

class Kolvane2 : public iplug::IPlugVST2,
                 public IMPlugPaths,
                 public IExtPDCHandler,
                 public IXMLPreset,
                 public IXMLParameters {
public:
  static constexpr int kCurvePoints = 122;

  // Thread: the host's, inside the entry point, under the process-wide
  // creation lock.
  explicit Kolvane2(const iplug::HostCallbackInfo& host);
  // Thread: the host's, at its close request; no other thread reaches the
  // instance any more (the idle timer is stopped first).
  ~Kolvane2() override;

  // --- framework overrides ---
  void EditorOpened() override;   // main thread
  void EditorClosed() override;   // main thread
  // Any thread (host automation, state restore, editor).
  void HandleParamOrCommand(int index, iplug::ChangeSource source, int sampleOffset) override;
  bool WriteState(iplug::StateChunk& chunk) override;
  int ReadState(const iplug::StateChunk& chunk, int startPos) override;
  int CheckState(const iplug::StateChunk& chunk, int startPos) const override;
  // Our timer thread or the host's idle, every ~20 ms, editor open or not:
  // the latency report only.
  void IdleTick() override;
  // Host UI thread, every ~20 ms while the editor is open: resize, about box,
  // version page, update icon, meters, graph and tool-tip requests.
  void EditorIdleTick() override;
  // The GUI Scale parameter, clamped to the editor's range. Any thread.
  float EditorScaleForHost() const override;
  // UI thread, from EditorIdleTick: meters, readouts, lamps, graph markers.
  void UpdateMeters();
  // Host control thread, or the audio thread before a longer block.
  void HandleStreamChange() override;
  // Audio thread.
  void RenderBlock(double** inputs, double** outputs, int nFrames) override;
  // Thread of the host's query; no lock.
  double GainReductionForHost() override;
  // Audio thread: with the side chain off only the main pair is read.
  int InputsToConvert() const override;

  // --- construction steps ---
  void InitPlugControls();
  void DefineParameters();
  int MakeFactoryPresets();

  // --- parameter handler and factory presets (defined by their own files) ---
  void SetParameterFromPlugin(int index, double value);  // UI thread
  double FixedGUIScaleValue(int entry) const;
  void FillPresetFromNamedParams(iplug::PresetSlot* record, const char* name, int count,
                                 const NamedParam* pairs);
  void CopyPresetToSlot(const iplug::PresetSlot* source, int slot);
  static iplug::PresetSlot* FindUninitializedPreset(const WDL_PtrList<iplug::PresetSlot>& list);

  // Hands the graphs their data (curve arrays, engine, lock, heat map,
  // threshold) and asks both to recompute, after the layout and after every
  // rebuild. UI thread, or a host thread that holds dsp_mutex; it re-checks
  // controls_built under that lock, so it never reaches a closed editor.
  void UpdateGraphControls();

  // --- signal path (callers hold dsp_mutex, except the constructor) ---
  // Builds a new path for the current host rate, block size and OS Mode and
  // recomputes the latency. Everything new is built before anything is
  // replaced: false (old path, rate and block size kept) when memory runs out.
  bool RebuildDSP();
  void PushEngineParams();
  int ComputeLatency() const;
  // Takes dsp_mutex: the four engine meters (gain 1, levels 0), both
  // histograms and the published gain reduction start again.
  void ResetMeters();
  // The parameter change's last step: recompute the latency, hand it over for
  // reporting, and report at once to the hosts that take it there.
  void LatencyStep();
  // Factor of an OS Mode value: 1, 2, 4, 8 for 0..3 (and the table beyond).
  static int OversamplingFactor(int os_mode_value);

  // --- block processing (audio thread, dsp_mutex held) ---
  void ProcessFrames(double** inputs, double** outputs, int nFrames, int nIn, int nOut) noexcept;
  // One piece of a block through the oversampler and the frame loop.
  void RenderOversampled(double** inputs, double** outputs, int nFrames, int nIn,
                         int nOut) noexcept;

  // The cached real value of a host parameter, as a double.
  double CacheValue(int index) const;
  // Stores a parameter's real value in its cache (integer caches truncate);
  // true when the cache changed.
  bool StoreCache(int index, double value);
  // The engine settings the caches hold.
  kolvane::EngineParams EngineParamsFromCaches() const;

  // --- fields (declaration order of the data model) ---
  double host_rate = 44100.0;  // rate the signal path was built for, Hz
  int32_t host_block = 512;    // block size it was built for, frames
  Relaxed<int32_t> latency{0}; // current latency, host samples
  Relaxed<bool> about_requested{false};
  Relaxed<bool> update_requested{false};
  std::recursive_mutex dsp_mutex;  // the DSP lock
  Relaxed<bool> meters_pending{false};
  Relaxed<bool> resize_pending{false};

  // Parameter caches, in parameter-table order. Every one is a relaxed atomic:
  // host, UI and audio threads read them without the lock.
  Relaxed<double> gui_scale{1.0};
  Relaxed<int32_t> tooltips{1};
  Relaxed<int32_t> update_check{1};
  Relaxed<int32_t> os_mode{0};
  Relaxed<int32_t> listen_mode{5};
  Relaxed<int32_t> in_cfg{0};
  Relaxed<int32_t> in_enable_filter{0};
  Relaxed<double> mb_hp{300.0};
  Relaxed<double> mb_lp{3400.0};
  Relaxed<int32_t> mb_sl{0};
  Relaxed<int32_t> sc_cfg{0};
  Relaxed<int32_t> det_cfg{0};
  Relaxed<int32_t> det_enable_filter{0};
  Relaxed<double> df_hp{300.0};
  Relaxed<double> df_lp{3400.0};
  Relaxed<int32_t> df_sl{0};
  Relaxed<int32_t> cl_type{1};
  Relaxed<int32_t> ldet_mode{0};
  Relaxed<double> rms_window{0.0};
  Relaxed<double> threshold_db{0.0};
  Relaxed<int32_t> gainstage_mode{0};
  Relaxed<double> ratio{2.0};
  Relaxed<double> ratio_max{50.0};
  Relaxed<double> knee_db{0.0};
  Relaxed<double> attack_ms{10.0};
  Relaxed<double> release_ms{50.0};
  Relaxed<double> hold_ms{0.0};
  Relaxed<int32_t> autorelease{0};
  Relaxed<double> makeupgain_db{0.0};
  Relaxed<int32_t> automakeupgain{0};
  Relaxed<double> dry_wet{100.0};
  Relaxed<double> lookahead{0.0};
  Relaxed<double> maxgr{-96.0};
  // Bumped (release) after every write of a cache the frame loop reads per
  // frame (routing, filter switches and slopes, detector mode, monitor,
  // dry/wet): the loop polls this one value per frame and reloads those
  // caches (acquire) only when it moved.
  std::atomic<uint32_t> frame_settings_gen{0};

  // Control indices, valid only while controls_built is set.
  int32_t ctl_meter_in = -1, ctl_meter_det = -1, ctl_meter_out = -1, ctl_meter_gr = -1;
  int32_t ctl_clip_in = -1, ctl_clip_det = -1, ctl_clip_out = -1;
  int32_t ctl_peak_in = -1, ctl_peak_det = -1, ctl_peak_gr = -1, ctl_peak_out = -1;

  std::unique_ptr<kolvane::CompEngine> engine;  // replaced by every rebuild
  std::unique_ptr<LevelHistogram> hist_in;      // never move once made
  std::unique_ptr<LevelHistogram> hist_out;
  int32_t transfer_points = 0;
  std::unique_ptr<double[]> transfer_in_db, transfer_out_db;
  int32_t response_points = 0;
  std::unique_ptr<double[]> response_time_ms, response_level;
  int32_t ctl_transfer_graph = -1;
  TransferGraphFeed* transfer_graph = nullptr;  // the transfer graph; not owned
  int32_t ctl_response_graph = -1;
  ResponseGraphFeed* response_graph = nullptr;  // the envelope graph; not owned
  int32_t meter_period = 0;   // frames at the processing rate between meter refreshes
  int32_t meter_counter = 0;  // audio thread only
  // Its Init builds new sets beside the running ones and swaps them in only
  // once complete, so a failed rebuild keeps the old path.
  kolvane::Oversampler oversampler;
  int32_t ctl_update_icon = -1;
  WDL_PtrList<iplug::IParam> extra_params;  // owned
  int32_t first_extra_id = -1;
  Relaxed<bool> controls_built{false};
  PresetLists presets;
  Relaxed<bool> editor_open{false};

  // Editor work the handler posts from any thread; the idle work serves it.
  EditorRequests editor_requests;

  // The gain meter's bar (a linear gain) behind the host's gain-reduction
  // answer, published at the end of every block so the query never follows
  // the engine pointer (a rebuild may free it). The query turns it into dB,
  // so the audio thread takes no logarithm for it.
  Relaxed<double> gain_reduction_bar{1.0};
};

// The process-wide update flags: set once by the first editor tick with the
// "Online Update Check" option on, and the last version check's answer.
uint8_t UpdateCheckDone();
uint8_t UpdateAvailable();
void SetUpdateFlagsForTest(uint8_t done, uint8_t available);

// Creates one instance under a process-wide lock, so two host threads never
// construct at the same time. Null when construction fails.
Kolvane2* CreatePluginInstance(const iplug::HostCallbackInfo& host);
