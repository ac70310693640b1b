// A tiny plug-in on the framework, for the framework's own tests: a gain with
// a delay whose length is its latency, and counters that show what the
// framework called.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "platform/iplug/iplug_vst2.h"

namespace testplug {

enum Param { kGain = 0, kTime, kMode, kDelay, kLongName, kNumParams };

constexpr int kMaxDelay = 2000;

class TestPlug : public iplug::IPlugVST2 {
 public:
  explicit TestPlug(iplug::HostCallbackInfo host);
  ~TestPlug() override;

  void HandleParamOrCommand(int index, iplug::ChangeSource source, int sampleOffset) override;
  void IdleTick() override;
  void EditorIdleTick() override;
  void HandleStreamChange() override;
  void RenderBlock(double** inputs, double** outputs, int nFrames) override;
  double GainReductionForHost() override;

  // Counters the tests read.
  std::atomic<int> handler_calls{0};
  std::atomic<int> handler_calls_by_source[5] = {};
  std::atomic<int> stream_changes{0};
  std::atomic<int> idle_ticks{0};
  std::atomic<int> idle_ticks_off_main{0};  // ticks not on main_thread
  std::atomic<int> editor_idle_ticks{0};
  std::atomic<int> editor_idle_ticks_off_main{0};
  std::thread::id main_thread;
  std::atomic<int> largest_render{0};
  std::atomic<bool> throw_in_handler{false};
  static std::atomic<int> live_instances;

 private:
  std::atomic<double> gain_{1.0};
  std::atomic<int> pending_latency_{0};
  std::vector<double> delay_[2];  // sized at construction, never per block
  int write_ = 0;
};

// The callback tests hand the in-process instance: answers like a host and
// records what it was told.
struct FakeHost {
  static const char* product;
  static std::atomic<int> io_changed;
  static std::atomic<int> automate;
  static intptr_t Callback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                           float opt);
  static void Reset(const char* productName);
};

}  // namespace testplug
