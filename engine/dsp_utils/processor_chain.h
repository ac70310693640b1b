// Runs a multichannel block through a list of elements in order, each
// element reading the previous active element's output.
#pragma once

#include <vector>

#include "engine/dsp_utils/chain_element.h"
#include "engine/dsp_utils/owned_item_list.h"

namespace kolvane {

// The destroy callback of the chain's list.
void DeleteChainElement(ChainElement* element);

// Not thread-safe: the owner calls everything from one thread, or serialises.
class ProcessorChain {
 public:
  ProcessorChain() noexcept;
  ProcessorChain(const ProcessorChain&) = delete;
  ProcessorChain& operator=(const ProcessorChain&) = delete;
  ~ProcessorChain() = default;  // the list deletes every element once

  // Takes ownership of `element`; returns the new element count.
  int Append(ChainElement* element);

  // Moves the list cursor to `index`; out-of-range indices give the nearer
  // end's element, an empty chain gives null.
  ChainElement* ElementAt(int index) noexcept;

  int Count() const noexcept;

  int ChannelCount() const noexcept { return channels_; }
  int SecondFormat() const noexcept { return second_; }
  double ThirdFormat() const noexcept { return third_; }

  // Stores the format and passes it to every element in order. Allocates the
  // per-channel scratch buffers: call at preparation time.
  void SetFormat(int channels, int second, double third);

  // Until SetFormat is called the chain has no channels and a block does
  // nothing. Null channel pointers are skipped; a null input channel enters
  // the chain as silence. When no element is active the output is left as it
  // was. Allocates only when a block is longer than every earlier one.
  void RunBlock(double** in, double** out, int nFrames);

 private:
  int channels_ = 0;
  int second_ = 0;
  double third_ = 0.0;
  OwnedItemList<ChainElement> elements_;
  std::vector<std::vector<double>> scratch_;  // one buffer per channel
  std::vector<double*> scratch_ptrs_;
};

}  // namespace kolvane
