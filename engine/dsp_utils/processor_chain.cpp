/*
 * ProcessorChain keeps its elements in an OwnedItemList, which deletes each one through
 * DeleteChainElement when the chain is destroyed. SetFormat sizes one scratch buffer per channel
 * and forwards the format to the elements. RunBlock copies the input into scratch, lets each
 * active element read scratch and write out, then copies out back into scratch so the next element
 * reads it.
 */
#include "engine/dsp_utils/processor_chain.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kolvane {

void DeleteChainElement(ChainElement* element) {
  delete element;
}

ProcessorChain::ProcessorChain() noexcept : elements_(kListCallsDestroy, DeleteChainElement) {}

int ProcessorChain::Append(ChainElement* element) {
  return elements_.Append(element);
}

ChainElement* ProcessorChain::ElementAt(int index) noexcept {
  return elements_.At(index);
}

int ProcessorChain::Count() const noexcept {
  return elements_.Count();
}

void ProcessorChain::SetFormat(int channels, int second, double third) {
  channels_ = channels;
  second_ = second;
  third_ = third;
  scratch_.resize(static_cast<std::size_t>(std::max(channels, 0)));
  scratch_ptrs_.assign(scratch_.size(), nullptr);
  elements_.ForEach([&](ChainElement* element) {
    if (element == nullptr) return;
    element->SetChannelCount(channels);
    element->SetSecondFormat(second);
    element->SetThirdFormat(third);
  });
}

void ProcessorChain::RunBlock(double** in, double** out, int nFrames) {
  // The channel count comes from the scratch buffers, so a negative count passed to SetFormat
  // leaves zero channels and every block does nothing.
  const int channels = static_cast<int>(scratch_.size());
  if (nFrames <= 0 || channels == 0) return;
  const std::size_t frames = static_cast<std::size_t>(nFrames);
  auto input = [&](int ch) { return in != nullptr ? in[ch] : nullptr; };
  auto output = [&](int ch) { return out != nullptr ? out[ch] : nullptr; };

  if (elements_.Count() == 0) {
    for (int ch = 0; ch < channels; ++ch) {
      if (input(ch) != nullptr && output(ch) != nullptr) {
        // memmove: callers may pass the same buffer for input and output.
        std::memmove(output(ch), input(ch), frames * sizeof(double));
      }
    }
    return;
  }

  for (int ch = 0; ch < channels; ++ch) {
    std::vector<double>& buffer = scratch_[static_cast<std::size_t>(ch)];
    // Buffers only grow: after a 512-frame block, a 256-frame block reuses them.
    if (buffer.size() < frames) buffer.resize(frames);
    // Refreshed every block, since a resize may move the buffer.
    scratch_ptrs_[static_cast<std::size_t>(ch)] = buffer.data();
    if (input(ch) != nullptr) {
      std::copy(input(ch), input(ch) + frames, buffer.begin());
    } else {
      std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(frames), 0.0);
    }
  }

  elements_.ForEach([&](ChainElement* element) {
    if (element == nullptr || !element->IsActive()) return;
    element->ProcessBlock(scratch_ptrs_.data(), out, nFrames);
    // The next element reads this one's output.
    for (int ch = 0; ch < channels; ++ch) {
      // Where an output channel is null the scratch buffer is not refreshed, so the next element
      // reads it as this element left it.
      if (output(ch) != nullptr) {
        std::copy(output(ch), output(ch) + frames, scratch_[static_cast<std::size_t>(ch)].begin());
      }
    }
  });
}

}  // namespace kolvane
