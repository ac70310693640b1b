// The audio side of an instance: rate, block size, latency, connected
// channels, bypass, and the process entries that prepare double buffers and
// call the plug-in's RenderBlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/iplug/plugin_config.h"

namespace iplug {

class IPlugProcessor {
 public:
  static constexpr int kMaxChannels = 8;

  explicit IPlugProcessor(const PluginConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // Audio thread, for every block that is not bypassed. inputs and outputs
  // hold MaxNumChannels pointers each (connected or not), nFrames <=
  // CurrentBlockSize(). Default: inputs to outputs.
  virtual void RenderBlock(double** inputs, double** outputs, int nFrames);
  // Control thread (or whichever thread set the rate or block size): the
  // framework has stored the new CurrentSampleRate / CurrentBlockSize, or the
  // host switched the plug-in off.
  virtual void HandleStreamChange() {}
  // Thread of the host's query; the gain reduction in dB (0 or negative).
  virtual double GainReductionForHost() { return 0.0; }
  // Audio thread, before each block of the float entry: how many of the
  // first inputs the next RenderBlock may read. Only those are converted;
  // the others arrive as silence. Default: all of them.
  virtual int InputsToConvert() const { return kMaxChannels; }

  double CurrentSampleRate() const { return sample_rate_.load(std::memory_order_relaxed); }
  int CurrentBlockSize() const { return block_size_.load(std::memory_order_relaxed); }
  // The latency the host was last told, in samples.
  int CurrentLatency() const { return latency_.load(std::memory_order_relaxed); }
  // Connected channels, a prefix of the pins: dir 0 inputs, 1 outputs.
  int CountConnectedChannels(int dir) const;
  int MaxNumChannels(int dir) const { return dir == 0 ? max_in_ : max_out_; }
  // Main (non side-chain) inputs of the widest channel set.
  int MainInputCount() const { return main_in_; }
  bool IsBypassed() const { return bypassed_.load(std::memory_order_relaxed); }
  // The answer to the host's gain-reduction query: 0 while bypassed.
  float GainReductionAnswer();

 protected:
  // Control thread. False (nothing changed) for a non-finite or non-positive
  // rate, or when the buffers cannot be prepared.
  bool SetSampleRateFromHost(double rate);
  // Control thread. False (nothing changed) for a size below 1 or when the
  // buffers cannot be prepared. Calls HandleStreamChange in an order that keeps
  // a concurrently running block within both the old and the new size.
  bool SetBlockSizeFromHost(int frames);
  // Counts from the host's speaker arrangement; false when outside the pins.
  bool SetConnectedChannels(int nIn, int nOut);
  void SetBypassed(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }
  void StoreLatency(int samples) { latency_.store(samples, std::memory_order_relaxed); }

  // Audio thread entries. Blocks longer than the prepared size are processed
  // in pieces; nothing is allocated and no lock is taken here.
  void ProcessFloat(float** inputs, float** outputs, int nFrames) noexcept;
  void ProcessDouble(double** inputs, double** outputs, int nFrames) noexcept;

 private:
  struct Buffers;
  // Allocates buffers for the current rate and block size and swaps them in,
  // waiting until no block still uses the old ones. Control thread only.
  bool PrepareBuffers(int blockFrames, double rate);
  template <class Sample>
  void Process(Sample** inputs, Sample** outputs, int nFrames) noexcept;
  // from_floats: the block came through the float entry.
  void RunPiece(Buffers& b, double** in, double** out, int n, bool from_floats) noexcept;

  int max_in_ = 0;
  int max_out_ = 0;
  int main_in_ = 0;
  std::atomic<int> connected_in_{0};
  std::atomic<int> connected_out_{0};
  std::atomic<double> sample_rate_{44100.0};
  std::atomic<int> block_size_{512};
  std::atomic<int> latency_{0};
  std::atomic<bool> bypassed_{false};

  std::mutex prepare_mutex_;              // serialises control-thread preparation
  std::atomic<Buffers*> buffers_{nullptr};
  std::atomic<int> blocks_in_flight_{0};  // audio threads inside a process call
};

}  // namespace iplug
