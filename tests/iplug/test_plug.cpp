/*
 * Implements the test plug-in and the fake host callback. The constructor defines five parameters,
 * among them a Delay that cannot be automated and a name and unit longer than 31 bytes, and it
 * sizes the delay lines once. Parameter changes reach audio through atomics: the gain handler
 * stores a linear gain that RenderBlock reads, and the Delay handler stores a pending latency that
 * IdleTick passes to the host. FakeHost keeps static counters that Reset clears before each new
 * instance.
 */
#include "tests/iplug/test_plug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace testplug {

std::atomic<int> TestPlug::live_instances{0};
const char* FakeHost::product = "";
std::atomic<int> FakeHost::io_changed{0};
std::atomic<int> FakeHost::automate{0};

namespace {

iplug::PluginConfig MakeConfig() {
  iplug::PluginConfig c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  c.channelIOStr = "1.1-1 2.2-2";
  c.pluginName = "TestPlug";
  c.productName = "TestPlug Product";
  c.makerName = "Tester";
  c.vendorVersion = 0x00010203;
  c.uniqueID = vst2::FourCC('T', 's', 'P', 'l');
  c.makerID = vst2::FourCC('T', 's', 't', 'r');
  c.plugDoesChunks = true;
  c.plugHasUI = true;
  c.plugWidth = 400;
  c.plugHeight = 300;
  return c;
}

}  // namespace

TestPlug::TestPlug(iplug::HostCallbackInfo host) : iplug::IPlugVST2(host, MakeConfig()) {
  using iplug::IParam;
  ParameterAt(kGain)->DefineContinuous("Gain", "dB", 0, "Main", IParam::ShapeLinear(), 21, nullptr, 0.0, -60.0,
                                       12.0, 0.1);
  ParameterAt(kTime)->DefineContinuous("Time", "ms", 0, "Main", IParam::ShapePowCurve(2.0), 21, nullptr, 10.0,
                                       0.0, 1000.0, 0.001);
  ParameterAt(kMode)->DefineChoice("Mode", 1, 3, "", 0, "Main");
  ParameterAt(kMode)->AddValueText(0, "Alpha");
  ParameterAt(kMode)->AddValueText(1, "Beta");
  ParameterAt(kMode)->AddValueText(2, "Gamma");
  ParameterAt(kDelay)->DefineContinuous("Delay", "smp", IParam::kFlagCannotAutomate, "Main",
                                        IParam::ShapeLinear(), 21, nullptr, 0.0, 0.0, kMaxDelay, 1.0);
  ParameterAt(kLongName)
      ->DefineContinuous("A Parameter Name Far Longer Than Thirty-One Bytes", "a unit label longer than 31 bytes", 0,
                         "Other", IParam::ShapeLinear(), 21, nullptr, 0.5, 0.0, 1.0, 0.01);
  // 4096 slots exceed kMaxDelay, so a read up to 2000 frames behind the write position always
  // finds the sample written that long ago.
  for (auto& line : delay_) line.assign(4096, 0.0);
  main_thread = std::this_thread::get_id();
  live_instances.fetch_add(1);
}

TestPlug::~TestPlug() { live_instances.fetch_sub(1); }

void TestPlug::HandleParamOrCommand(int index, iplug::ChangeSource source, int) {
  if (throw_in_handler.load()) throw std::runtime_error("handler failure");
  handler_calls.fetch_add(1);
  // Only sources 0 to 4 have a slot in the per-source array; any other source counts only in
  // handler_calls.
  if (source >= 0 && source <= 4) handler_calls_by_source[source].fetch_add(1);
  // Decibels to a linear factor: -6 dB gives about 0.501, and 0 dB gives 1.
  if (index == kGain) gain_.store(std::pow(10.0, ParameterAt(kGain)->CurrentValue() / 20.0));
  if (index == kDelay) pending_latency_.store(static_cast<int>(ParameterAt(kDelay)->CurrentValue()));
}

// The latency reaches the host from the idle work, as for most hosts.
void TestPlug::IdleTick() {
  idle_ticks.fetch_add(1);
  if (std::this_thread::get_id() != main_thread) idle_ticks_off_main.fetch_add(1);
  const int pending = pending_latency_.load();
  // Reports only when the host code is not -1 and the pending value differs, so repeated ticks do
  // not report again.
  if (CurrentHostCode() != -1 && pending != CurrentLatency()) SetHostLatency(pending);
}

void TestPlug::EditorIdleTick() {
  editor_idle_ticks.fetch_add(1);
  if (std::this_thread::get_id() != main_thread) editor_idle_ticks_off_main.fetch_add(1);
}

void TestPlug::HandleStreamChange() { stream_changes.fetch_add(1); }

void TestPlug::RenderBlock(double** inputs, double** outputs, int nFrames) {
  int seen = largest_render.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads seen, and the loop stops once nFrames is stored or a
  // larger value is already there. For example, with 256 stored, 300 replaces it.
  while (nFrames > seen && !largest_render.compare_exchange_weak(seen, nFrames)) {
  }
  const int nIn = CountConnectedChannels(0);
  // The clamp keeps the read within the ring even when the host latency is larger: 3000 becomes
  // 2000.
  const int delay = std::clamp(CurrentLatency(), 0, kMaxDelay);
  const double g = gain_.load(std::memory_order_relaxed);
  const int len = static_cast<int>(delay_[0].size());
  for (int i = 0; i < nFrames; ++i) {
    for (int c = 0; c < 2; ++c) {
      // With one connected input, or none, both outputs read input 0; with two or more, output c
      // reads input c.
      const double x = inputs[std::min(c, std::max(nIn, 1) - 1) % 2][i];
      delay_[c][static_cast<size_t>(write_)] = x;
      int r = write_ - delay;
      // Wraps back into the ring: with write_ at 10, a delay of 37 and 4096 slots, r is 4069.
      if (r < 0) r += len;
      outputs[c][i] = g * delay_[c][static_cast<size_t>(r)];
    }
    write_ = (write_ + 1) % len;
  }
}

// Only a cut counts as reduction; a boost reports 0.
double TestPlug::GainReductionForHost() { return std::min(0.0, ParameterAt(kGain)->CurrentValue()); }

void FakeHost::Reset(const char* productName) {
  product = productName;
  io_changed.store(0);
  automate.store(0);
}

intptr_t FakeHost::Callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case vst2::audioMasterVersion:
      return vst2::kVstVersion;
    case vst2::audioMasterGetProductString:
      std::strncpy(static_cast<char*>(ptr), product, 63);
      return 1;
    case vst2::audioMasterIOChanged:
      io_changed.fetch_add(1);
      return 1;
    case vst2::audioMasterAutomate:
      automate.fetch_add(1);
      return 1;
    default:
      // Any other opcode is answered with 0.
      return 0;
  }
}

}  // namespace testplug
