// A processing stage that ProcessorChain runs; the chain owns its elements.
#pragma once

namespace kolvane {

class ChainElement {
 public:
  virtual ~ChainElement() = default;

  // Reads nFrames from each in channel and writes each out channel. `out` or
  // any of its channel pointers may be null (nothing to write there); the in
  // channels are the chain's own buffers and never are.
  virtual void ProcessBlock(double** in, double** out, int nFrames) noexcept = 0;

  // The chain's format, passed on by ProcessorChain::SetFormat.
  virtual void SetChannelCount(int channels) = 0;
  virtual void SetSecondFormat(int value) = 0;
  virtual void SetThirdFormat(double value) = 0;

  // An inactive element is passed over: the signal reaches the next one unchanged.
  virtual bool IsActive() const noexcept = 0;
};

}  // namespace kolvane
