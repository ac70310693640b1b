/*
 * Tests ProcessorChain using an element that logs every call it receives into a shared Journal.
 * The log lets the tests check the order of processing and format calls, the skipping of inactive
 * elements, and that the chain deletes each appended element once when it is destroyed. RunBlock
 * does nothing until SetFormat has run. Each active element processes the previous element's
 * output. Null channel pointers and blocks of changing length must be handled. ElementAt moves a
 * cursor that clamps at either end.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dsp_utils/processor_chain.h"

namespace kolvane::test {
namespace {

// Records what the chain does to it: its calls, its format, its deletion.
struct Journal {
  // Element names in call order; format calls add the call and its value after the name.
  std::vector<std::string> calls;
  // Counted by the element destructor; the fixture's Journal outlives every chain.
  int deletions = 0;
};

// out = in * scale + offset on every channel.
class AffineElement : public ChainElement {
 public:
  // Elements are active by default; an inactive one can only be made through this constructor.
  AffineElement(Journal* journal, std::string name, double scale, double offset,
                bool active = true)
      : journal_(journal), name_(std::move(name)), scale_(scale), offset_(offset),
        active_(active) {}
  ~AffineElement() override { ++journal_->deletions; }

  // Only the first channels_ channels are touched, and none before SetChannelCount. In the
  // null-channel test, a channel with a null input still comes out as the offset, so the element
  // must receive zeros for that channel.
  void ProcessBlock(double** in, double** out, int nFrames) noexcept override {
    journal_->calls.push_back(name_);
    for (int ch = 0; ch < channels_; ++ch) {
      if (out[ch] == nullptr) continue;
      for (int i = 0; i < nFrames; ++i) out[ch][i] = in[ch][i] * scale_ + offset_;
    }
  }
  void SetChannelCount(int channels) override {
    channels_ = channels;
    journal_->calls.push_back(name_ + " channels " + std::to_string(channels));
  }
  void SetSecondFormat(int value) override {
    journal_->calls.push_back(name_ + " second " + std::to_string(value));
  }
  void SetThirdFormat(double value) override {
    // Cast to int for the log, so 44100.0 is recorded as "44100".
    journal_->calls.push_back(name_ + " third " + std::to_string(static_cast<int>(value)));
  }
  bool IsActive() const noexcept override { return active_; }

 private:
  Journal* journal_;
  std::string name_;
  double scale_;
  double offset_;
  bool active_;
  // Zero until SetChannelCount, so an unformatted element writes no samples.
  int channels_ = 0;
};

// Two channels of four frames, run through a chain.
struct ChainFixture : testing::Test {
  Journal journal;
  std::vector<double> in_l{1, 2, 3, 4}, in_r{-1, -2, -3, -4};
  // Outputs start at 7.0 so that a run which writes nothing is detectable.
  std::vector<double> out_l = std::vector<double>(4, 7.0), out_r = std::vector<double>(4, 7.0);
  // Arrays of channel pointers, two channels of four frames each.
  double* in[2] = {in_l.data(), in_r.data()};
  double* out[2] = {out_l.data(), out_r.data()};
};

TEST_F(ChainFixture, ElementsRunInOrderEachOnThePreviousOutput) {
  ProcessorChain chain;
  // Append returns the new element count.
  EXPECT_EQ(chain.Append(new AffineElement(&journal, "double", 2.0, 0.0)), 1);
  EXPECT_EQ(chain.Append(new AffineElement(&journal, "plus one", 1.0, 1.0)), 2);
  EXPECT_EQ(chain.Append(new AffineElement(&journal, "triple", 3.0, 0.0)), 3);
  chain.SetFormat(2, 512, 48000.0);
  // Clears the format calls so that only RunBlock's calls remain in the log.
  journal.calls.clear();

  chain.RunBlock(in, out, 4);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"double", "plus one", "triple"}));
  // Each output is (2x + 1) * 3: for 1 that is 2, 3, 9, and for 4 it is 8, 9, 27; the right
  // channel gives -1 to -2 to -1 to -3.
  EXPECT_EQ(out_l, (std::vector<double>{9, 15, 21, 27}));  // (2x + 1) * 3
  EXPECT_EQ(out_r, (std::vector<double>{-3, -9, -15, -21}));
  EXPECT_EQ(in_l, (std::vector<double>{1, 2, 3, 4}));  // input untouched
}

TEST_F(ChainFixture, SetFormatReachesEveryElementInOrder) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "a", 1.0, 0.0));
  chain.Append(new AffineElement(&journal, "b", 1.0, 0.0));
  // Each element gets all three format calls before the next element gets any.
  chain.SetFormat(2, 256, 44100.0);
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"a channels 2", "a second 256", "a third 44100",
                                      "b channels 2", "b second 256", "b third 44100"}));
  EXPECT_EQ(chain.ChannelCount(), 2);
  EXPECT_EQ(chain.SecondFormat(), 256);
  EXPECT_EQ(chain.ThirdFormat(), 44100.0);
}

TEST_F(ChainFixture, InactiveElementsArePassedOver) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "double", 2.0, 0.0));
  chain.Append(new AffineElement(&journal, "off", 100.0, 100.0, /*active=*/false));
  chain.Append(new AffineElement(&journal, "plus one", 1.0, 1.0));
  // The second and third format values are 0 here; only the channel count matters to
  // AffineElement.
  chain.SetFormat(2, 0, 0.0);
  journal.calls.clear();
  chain.RunBlock(in, out, 4);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"double", "plus one"}));
  // 2x + 1 gives 1 to 3; had "off" run, the values would be far larger (100x + 100).
  EXPECT_EQ(out_l, (std::vector<double>{3, 5, 7, 9}));
}

// Unlike the empty chain below, a chain with only inactive elements does not copy the input to the
// output.
TEST_F(ChainFixture, AllInactiveLeavesTheOutputAlone) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "off", 2.0, 0.0, false));
  chain.SetFormat(2, 0, 0.0);
  chain.RunBlock(in, out, 4);
  EXPECT_EQ(out_l, std::vector<double>(4, 7.0));
}

TEST_F(ChainFixture, EmptyChainPassesTheInputThrough) {
  ProcessorChain chain;
  chain.SetFormat(2, 0, 0.0);
  chain.RunBlock(in, out, 4);
  EXPECT_EQ(out_l, in_l);
  EXPECT_EQ(out_r, in_r);
  // With the same arrays as input and output, the pass-through must leave the values as they are.
  chain.RunBlock(in, in, 4);  // in place
  EXPECT_EQ(in_l, (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(ChainFixture, UnformattedChainDoesNothing) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "double", 2.0, 0.0));
  // Without SetFormat no element is called and nothing is written, even by an empty chain, which
  // otherwise copies its input.
  chain.RunBlock(in, out, 4);
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(out_l, std::vector<double>(4, 7.0));
  ProcessorChain empty;
  empty.RunBlock(in, out, 4);
  EXPECT_EQ(out_l, std::vector<double>(4, 7.0));
}

TEST_F(ChainFixture, NullChannelsAreSkippedAndNullInputIsSilence) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "plus one", 1.0, 1.0));
  chain.SetFormat(2, 0, 0.0);
  // Input right channel null, output left channel null.
  double* partial_in[2] = {in_l.data(), nullptr};
  double* partial_out[2] = {nullptr, out_r.data()};
  chain.RunBlock(partial_in, out, 4);
  // Left is x + 1 and right, with a null input, is 0 + 1.
  EXPECT_EQ(out_l, (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(out_r, std::vector<double>(4, 1.0));
  chain.RunBlock(in, partial_out, 4);
  // The right channel gets -1 to -4 plus one; the left channel, whose output pointer is null, is
  // skipped.
  EXPECT_EQ(out_r, (std::vector<double>{0, -1, -2, -3}));
}

// The first block has 4 frames and the second format value is 0, yet a 1000-frame block must still
// be processed in full: 0.5 doubled gives 1.0 at every frame.
TEST_F(ChainFixture, LongerBlocksAfterShorterOnes) {
  ProcessorChain chain;
  chain.Append(new AffineElement(&journal, "double", 2.0, 0.0));
  chain.SetFormat(1, 0, 0.0);
  std::vector<double> long_in(1000, 0.5), long_out(1000, 0.0);
  double* li[1] = {long_in.data()};
  double* lo[1] = {long_out.data()};
  chain.RunBlock(in, out, 4);
  chain.RunBlock(li, lo, 1000);
  EXPECT_EQ(long_out, std::vector<double>(1000, 1.0));
}

TEST_F(ChainFixture, EveryElementIsDeletedOnceWithTheChain) {
  {
    ProcessorChain chain;
    for (int i = 0; i < 5; ++i) chain.Append(new AffineElement(&journal, "e", 1.0, 0.0));
    chain.SetFormat(2, 0, 0.0);
    chain.RunBlock(in, out, 4);
    // Running and formatting delete nothing; deletions happen only when the chain goes out of
    // scope.
    EXPECT_EQ(journal.deletions, 0);
  }
  EXPECT_EQ(journal.deletions, 5);
}

// The calls move the cursor forwards, back, past the tail, back again and before the head.
// Out-of-range indices clamp to the nearest end, and an empty chain gives null.
TEST_F(ChainFixture, ElementAtWalksTheCursorAndStopsAtTheEnds) {
  ProcessorChain chain;
  EXPECT_EQ(chain.ElementAt(0), nullptr);
  std::vector<ChainElement*> elements;
  for (int i = 0; i < 4; ++i) {
    elements.push_back(new AffineElement(&journal, "e", 1.0, 0.0));
    chain.Append(elements.back());
  }
  EXPECT_EQ(chain.Count(), 4);
  EXPECT_EQ(chain.ElementAt(1), elements[1]);
  EXPECT_EQ(chain.ElementAt(3), elements[3]);
  EXPECT_EQ(chain.ElementAt(0), elements[0]);
  EXPECT_EQ(chain.ElementAt(9), elements[3]);   // past the tail: the tail
  EXPECT_EQ(chain.ElementAt(2), elements[2]);   // and back from there
  EXPECT_EQ(chain.ElementAt(-5), elements[0]);  // before the head: the head
}

}  // namespace
}  // namespace kolvane::test
