// The stand-in host: loads a VST 2.4 plug-in .so the way a host does
// (dlopen, VSTPluginMain or main, dispatcher, host callback) and runs audio
// through it. Used by the kolvane-host tool and by tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/vst2_abi.h"

namespace khost {

struct HostIdentity {
  std::string product = "kolvane-host";  // tests pose as "Ardour", "REAPER", ...
  std::string vendor = "Kolvane";
};

// One call of the plug-in's editor-facing host requests, in order.
struct HostEvent {
  int32_t opcode = 0;  // audioMasterAutomate, BeginEdit, EndEdit, SizeWindow
  int32_t index = 0;   // parameter, or the width for SizeWindow
  intptr_t value = 0;  // the height for SizeWindow
  float opt = 0.0f;    // the normalised value for Automate
};

// Audio as separate channels of doubles.
using Channels = std::vector<std::vector<double>>;

class PluginHost {
 public:
  // Loads the library and creates one instance (entry "VSTPluginMain", else
  // "main"). Null and an error text on failure.
  static std::unique_ptr<PluginHost> Load(const std::string& path, const HostIdentity& identity,
                                          std::string* error, const char* entryName = nullptr);
  ~PluginHost();  // effClose, then dlclose
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  vst2::AEffect* Effect() const { return effect_; }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  // The usual start-up sequence: open, rate, block size, speaker arrangement, resume.
  void Start(double rate, int block, int nIn, int nOut);
  void Open();
  bool SetSampleRate(double rate);
  bool SetBlockSize(int frames);
  bool SetSpeakers(int nIn, int nOut);
  void Resume();
  void Suspend();
  bool SetBypass(bool on);

  int NumParams() const { return effect_->numParams; }
  std::string ParamName(int index);
  std::string ParamLabel(int index);
  std::string ParamDisplay(int index);
  bool CanBeAutomated(int index);
  // By display value, through effString2Parameter.
  bool SetParamText(int index, const std::string& text);
  void SetParamNormalized(int index, float value);
  float ParamNormalized(int index);
  // Index of a parameter by its name (or a decimal index), -1 when none.
  int FindParam(const std::string& nameOrIndex);
  std::string EffectName();
  std::string VendorString();
  std::string ProductString();
  std::string PinLabel(bool input, int index);

  // The 'PreS'/'GRdB' query; false when the plug-in does not answer it.
  bool GainReduction(float* db);
  // initialDelay, read atomically (the plug-in may update it on any thread).
  int Latency() const;

  std::vector<uint8_t> GetChunk(bool program);
  bool SetChunk(const std::vector<uint8_t>& bytes, bool program);

  void ProcessFloat(float** in, float** out, int frames);
  void ProcessDouble(double** in, double** out, int frames);

  // What the plug-in told us through the callback.
  int IOChangedCount() const { return io_changed_.load(); }
  int LatencyAtLastIOChanged() const { return latency_at_io_changed_.load(); }
  int AutomateCount() const { return automate_.load(); }
  int UpdateDisplayCount() const { return update_display_.load(); }
  double HostRate() const { return rate_; }
  // Automate, begin/end edit and size-window requests since the last clear.
  std::vector<HostEvent> Events() const;
  void ClearEvents();
  // Called for audioMasterSizeWindow (width, height) on the plug-in's
  // thread; its answer goes back to the plug-in. Without one the host agrees.
  void SetSizeWindowHandler(std::function<bool(int, int)> handler);
  int HostBlock() const { return block_; }

  // The callback handed to the plug-in.
  static intptr_t Callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt);

 private:
  PluginHost() = default;
  intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  void* library_ = nullptr;
  vst2::AEffect* effect_ = nullptr;
  HostIdentity identity_;
  double rate_ = 44100.0;
  int block_ = 512;
  bool open_ = false;
  vst2::VstTimeInfo time_{};
  std::atomic<int> io_changed_{0};
  std::atomic<int> latency_at_io_changed_{-1};
  std::atomic<int> automate_{0};
  std::atomic<int> update_display_{0};
  mutable std::mutex events_mutex_;
  std::vector<HostEvent> events_;
  std::function<bool(int, int)> size_window_;
};

struct ProcessOptions {
  int block = 512;
  bool use_double = true;
  bool bypass = false;
  int main_channels = 2;  // 1 or 2
  int side_channels = 0;  // 0 to 2
};

struct ProcessReport {
  int latency = 0;
  double peak_in_db = -144.0;
  double peak_out_db = -144.0;
  double max_gain_reduction_db = 0.0;  // the most negative answer seen
  bool gain_reduction_answered = false;
  bool used_double = false;  // false when the plug-in has no double entry
  bool processed = false;    // false when the plug-in has no replacing entry at all
};

// Runs main (and side-chain) channels through the started plug-in block by
// block; out receives main_channels channels of the same length. Falls back
// to the float entry when the plug-in offers no double one.
ProcessReport ProcessAudio(PluginHost& host, const Channels& main, const Channels& side, Channels& out,
                           const ProcessOptions& options);

// The built-in signal: a drum-like loop (kick, snare, hats, bass) as the
// stereo main input and the kick alone as the stereo side-chain.
void MakeDefaultSignal(double rate, double seconds, Channels& main, Channels& side);

double PeakDb(const Channels& channels);

bool ReadWav(const std::string& path, Channels& channels, double* rate, std::string* error);
bool WriteWav(const std::string& path, const Channels& channels, double rate, std::string* error);

// Text of the effect record and every parameter (name, label, display,
// can-be-automated), as the tool prints it.
std::string DescribePlugin(PluginHost& host);

}  // namespace khost

namespace khost {
// A program chunk ("tffp" envelope around one state block) holding the given
// XML parameter document, as the plug-in writes it; lets the tool apply a
// preset file (.qzs) through the host chunk path.
std::vector<uint8_t> ProgramChunkFromDocument(const std::string& xml);

// Sets plain values of named parameters through the state: reads the
// plug-in's program chunk, replaces each "val" in its XML document and hands
// the chunk back. This is how the tool reaches parameters a host may not
// automate (they ignore host changes). False and an error text on failure.
// Sends a unit impulse (halfway through frames of silence on both main
// channels, nothing on the side-chain, so smoothed delays have settled)
// through the started plug-in and returns the delay of the output's largest
// magnitude in samples; -1 when the output is silent.
int MeasureImpulseDelay(PluginHost& host, const ProcessOptions& options, int frames);

bool SetParamsThroughState(PluginHost& host, const std::vector<std::pair<std::string, std::string>>& values,
                           std::string* error);
}  // namespace khost
