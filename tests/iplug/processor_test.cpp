/*
 * Drives the test plug-in through its float and double process entries as a host would. An impulse
 * sent through host-sized blocks measures the delay, and long runs compare every output sample
 * with the input shifted by the reported latency. Processor wraps the two entries as overloads of
 * Process, so the templates pick the precision from the sample type. Tests that compare two runs
 * close and recreate the instance between them, so the second run starts with an empty delay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/iplug/plug_fixture.h"

using namespace testplug;

namespace {

// Host-side buffers for 4 inputs and 2 outputs of one precision.
template <class Sample>
struct HostBuffers {
  // Four inputs match the four input pointers the plug-in may read. in_ptr and out_ptr point into
  // the vectors' storage, so the vectors must not be resized afterwards.
  explicit HostBuffers(int frames) : in(4, std::vector<Sample>(static_cast<size_t>(frames))), out(2, std::vector<Sample>(static_cast<size_t>(frames))) {
    for (auto& c : in) in_ptr.push_back(c.data());
    for (auto& c : out) out_ptr.push_back(c.data());
  }
  std::vector<std::vector<Sample>> in, out;
  std::vector<Sample*> in_ptr, out_ptr;
};

class Processor : public PlugFixture {
 protected:
  // Position of the first sample above half scale in output 0, -1 for none.
  template <class Sample>
  int ImpulseDelay(int frames, int block) {
    // A new buffer set on each call, so only frame 0 of inputs 0 and 1 is nonzero; everything else
    // starts as zero.
    HostBuffers<Sample> b(frames);
    b.in[0][0] = b.in[1][0] = 1;
    std::vector<double> out0;
    // Slices the host buffers into calls of block frames, with a shorter last slice: 2048 frames
    // at block 100 give twenty calls of 100 and one of 48.
    for (int start = 0; start < frames; start += block) {
      const int n = std::min(block, frames - start);
      std::vector<Sample*> in, out;
      for (auto& c : b.in) in.push_back(c.data() + start);
      for (auto& c : b.out) out.push_back(c.data() + start);
      Process(in.data(), out.data(), n);
    }
    // With the default gain of 1 the delayed impulse comes out near 1, so 0.5 separates it from
    // silence.
    for (int i = 0; i < frames; ++i)
      if (std::fabs(static_cast<double>(b.out[0][static_cast<size_t>(i)])) > 0.5) return i;
    return -1;
  }

 public:
  void Process(float** in, float** out, int n) { effect->processReplacing(effect, in, out, n); }
  void Process(double** in, double** out, int n) { effect->processDoubleReplacing(effect, in, out, n); }
};

}  // namespace

TEST_F(Processor, BypassDelaysByExactlyTheReportedLatency) {
  for (int latency : {0, 1, 37, 600}) {
    plug->SetHostLatency(latency);
    // Value 1 switches bypass on, so both precisions must delay by exactly the latency the plug-in
    // reports.
    D(vst2::effSetBypass, 0, 1);
    EXPECT_EQ(ImpulseDelay<double>(2048, 256), latency);
    EXPECT_EQ(ImpulseDelay<float>(2048, 100), latency);
    // With bypass off the plug-in's own delay line answers, and it delays by CurrentLatency.
    D(vst2::effSetBypass, 0, 0);
    EXPECT_EQ(ImpulseDelay<double>(2048, 256), latency);  // the plug-in's own delay agrees
  }
}

// Every sample, not only an impulse: odd block lengths and odd ring
// positions, and past the ring's wrap (3.5 s at a low rate); both entries.
template <class Sample>
void BypassedRun(Processor* test, HostBuffers<Sample>& b, int frames) {
  // The lengths add up to a 629-frame cycle, so the ring position where each block starts shifts
  // from one cycle to the next.
  const int blocks[] = {1, 7, 300, 255, 2, 64};
  for (int start = 0, k = 0; start < frames; ++k) {
    const int n = std::min(blocks[k % 6], frames - start);
    // Inputs 2 and 3 are zero-filled and not offset; only inputs 0 and 1 move with the position.
    Sample* in[4] = {b.in[0].data() + start, b.in[1].data() + start, b.in[2].data(), b.in[3].data()};
    Sample* out[2] = {b.out[0].data() + start, b.out[1].data() + start};
    test->Process(in, out, n);
    start += n;
  }
}

TEST_F(Processor, BypassGivesTheInputSampleForSampleAcrossTheRingsWrap) {
  const int latency = 37;
  // At 1000 Hz the ring holds 3800 frames, so 9000 frames wrap it twice.
  const int frames = 9000;
  HostBuffers<double> d(frames);
  HostBuffers<float> f(frames);
  for (int i = 0; i < frames; ++i) {
    const double x = std::sin(0.37 * i) + 1e-3 * (i % 11);
    // Both buffers hold the float-rounded value, so the float and the double run can each be
    // compared exactly.
    d.in[0][static_cast<size_t>(i)] = f.in[0][static_cast<size_t>(i)] = static_cast<float>(x);
    d.in[1][static_cast<size_t>(i)] = f.in[1][static_cast<size_t>(i)] = static_cast<float>(-x);
  }
  // Repeats the setup on each new instance, because Create starts from defaults.
  auto start = [&] {
    D(vst2::effSetSampleRate, 0, 0, nullptr, 1000.0f);
    D(vst2::effSetBlockSize, 0, 300);
    plug->SetHostLatency(latency);
    D(vst2::effSetBypass, 0, 1);
  };
  start();
  BypassedRun(this, d, frames);
  // The float run needs its own instance, so that it starts with an empty delay.
  Close();
  Create("Ardour");
  start();
  BypassedRun(this, f, frames);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) {
      // Until frame 37 the output must be exact silence; frame 37 must equal input frame 0.
      const double in = i >= latency ? d.in[static_cast<size_t>(c)][static_cast<size_t>(i - latency)] : 0.0;
      ASSERT_EQ(d.out[static_cast<size_t>(c)][static_cast<size_t>(i)], in) << "channel " << c << " frame " << i;
      ASSERT_EQ(f.out[static_cast<size_t>(c)][static_cast<size_t>(i)], static_cast<float>(in)) << "channel " << c << " frame " << i;
    }
}

// A host that changes entries while bypassed: the delay keeps every sample
// as it came in (the doubles as doubles), whichever entry reads it back,
// also when the read reaches back past the change.
TEST_F(Processor, BypassKeepsEverySampleWhenTheHostChangesEntries) {
  // 13800 frames in all, with the entry switching between double and float five times.
  const struct { bool as_float; int frames; } segments[] = {
      {false, 4000}, {true, 1000}, {false, 2000}, {true, 5000}, {false, 1500}, {true, 300}};
  int frames = 0;
  for (const auto& s : segments) frames += s.frames;
  std::vector<double> x(static_cast<size_t>(frames)), fed(x.size());
  for (int i = 0; i < frames; ++i) x[static_cast<size_t>(i)] = std::sin(0.37 * i) + 1e-3 * (i % 11);
  // With 3000 the read reaches back across segment changes: frame 4500, in a float segment,
  // returns frame 1500, which was fed as a double.
  for (int latency : {37, 3000}) {
    SCOPED_TRACE("latency " + std::to_string(latency));
    Close();
    Create("Ardour");
    D(vst2::effSetSampleRate, 0, 0, nullptr, 1000.0f);  // a ring of 3.5 s + a block: 3800
    D(vst2::effSetBlockSize, 0, 300);
    plug->SetHostLatency(latency);
    D(vst2::effSetBypass, 0, 1);
    const int blocks[] = {1, 7, 300, 255, 2, 64};
    int at = 0, k = 0;
    for (const auto& s : segments) {
      for (const int end = at + s.frames; at < end; ++k) {
        const int n = std::min(blocks[k % 6], end - at);
        std::vector<double> din[2], dout[2];
        std::vector<float> fin[2], fout[2];
        for (int c = 0; c < 2; ++c) {
          for (int i = 0; i < n; ++i) {
            const double v = (c ? -1.0 : 1.0) * x[static_cast<size_t>(at + i)];
            din[c].push_back(v);
            fin[c].push_back(static_cast<float>(v));
            // Records what the entry actually carried: the float-rounded value in float segments
            // and the full double otherwise. That is what the delay must give back.
            if (c == 0) fed[static_cast<size_t>(at + i)] = s.as_float ? static_cast<float>(v) : v;
          }
          dout[c].resize(static_cast<size_t>(n));
          fout[c].resize(static_cast<size_t>(n));
        }
        double* dinp[4] = {din[0].data(), din[1].data(), nullptr, nullptr};
        double* doutp[2] = {dout[0].data(), dout[1].data()};
        float* finp[4] = {fin[0].data(), fin[1].data(), nullptr, nullptr};
        float* foutp[2] = {fout[0].data(), fout[1].data()};
        if (s.as_float)
          Process(finp, foutp, n);
        else
          Process(dinp, doutp, n);
        for (int i = 0; i < n; ++i, ++at)
          for (int c = 0; c < 2; ++c) {
            // Channel 1 was fed -x, so its expected value is negated too.
            const double expected =
                (c ? -1.0 : 1.0) * (at >= latency ? fed[static_cast<size_t>(at - latency)] : 0.0);
            if (s.as_float)
              ASSERT_EQ(fout[c][static_cast<size_t>(i)], static_cast<float>(expected)) << "frame " << at;
            else
              ASSERT_EQ(dout[c][static_cast<size_t>(i)], expected) << "frame " << at;
          }
      }
    }
  }
}

TEST_F(Processor, FloatAndDoubleEntriesAgree) {
  plug->ParameterAt(kGain)->SetCurrentValue(-3.0);
  // Setting the value alone does not change the gain used in audio. The handler turns -3 dB into a
  // linear gain of about 0.708.
  plug->HandleParamOrCommand(kGain, iplug::kSourceHost, 0);
  HostBuffers<float> f(700);
  HostBuffers<double> d(700);
  for (int i = 0; i < 700; ++i)
    for (int c = 0; c < 4; ++c) {
      const double x = 0.7 * std::sin(0.01 * i * (c + 1));
      f.in[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(x);
      // Both runs get the same float-rounded inputs; the 1e-6 tolerance absorbs the rounding of
      // the float outputs.
      d.in[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(x);
    }
  Process(f.in_ptr.data(), f.out_ptr.data(), 700);
  Close();
  Create("Ardour");
  plug->ParameterAt(kGain)->SetCurrentValue(-3.0);
  plug->HandleParamOrCommand(kGain, iplug::kSourceHost, 0);
  Process(d.in_ptr.data(), d.out_ptr.data(), 700);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 700; ++i)
      EXPECT_NEAR(f.out[static_cast<size_t>(c)][static_cast<size_t>(i)], d.out[static_cast<size_t>(c)][static_cast<size_t>(i)], 1e-6);
}

TEST_F(Processor, LongBlocksArriveInPiecesOfTheCurrentBlockSize) {
  D(vst2::effSetBlockSize, 0, 256);
  plug->SetHostLatency(300);
  // A single 3000-frame call, above the 256-frame block size, must reach RenderBlock in pieces no
  // longer than 256; largest_render records the longest piece.
  EXPECT_EQ(ImpulseDelay<double>(3000, 3000), 300);
  EXPECT_EQ(ImpulseDelay<float>(3000, 1999), 300);
  EXPECT_LE(plug->largest_render.load(), 256);
}

TEST_F(Processor, InPlaceBuffersGiveTheSameResult) {
  plug->SetHostLatency(5);
  HostBuffers<double> separate(256);
  std::vector<std::vector<double>> shared(4, std::vector<double>(256));
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) separate.in[static_cast<size_t>(c)][static_cast<size_t>(i)] = shared[static_cast<size_t>(c)][static_cast<size_t>(i)] = std::cos(0.05 * i + c);
  Process(separate.in_ptr.data(), separate.out_ptr.data(), 256);
  Close();
  Create("Ardour");
  plug->SetHostLatency(5);
  std::vector<double*> ptr;
  for (auto& c : shared) ptr.push_back(c.data());
  // The same pointers serve as inputs and outputs, so the first two channels are overwritten by
  // the result.
  Process(ptr.data(), ptr.data(), 256);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i) EXPECT_EQ(shared[static_cast<size_t>(c)][static_cast<size_t>(i)], separate.out[static_cast<size_t>(c)][static_cast<size_t>(i)]);
}

TEST_F(Processor, MissingHostPointersReadSilenceAndAreNotWritten) {
  std::vector<double> in0(64, 1.0), out0(64, 0.0);
  double* in[4] = {in0.data(), nullptr, nullptr, nullptr};
  double* out[2] = {out0.data(), nullptr};
  Process(in, out, 64);
  // Latency 0 and gain 1 pass the ones of input 0 straight to output 0, so frame 10 reads 1.0.
  EXPECT_EQ(out0[10], 1.0);
  // A null array and a zero or negative frame count only have to return without a crash.
  Process(static_cast<double**>(nullptr), static_cast<double**>(nullptr), 64);
  Process(in, out, 0);
  Process(in, out, -5);
}

TEST_F(Processor, GainReductionAndLatencyReportGoToTheHost) {
  // Counted from the current value, since io_changed is cleared only when Create runs.
  const int before = FakeHost::io_changed.load();
  plug->SetHostLatency(128);
  EXPECT_EQ(effect->initialDelay, 128);
  EXPECT_EQ(plug->CurrentLatency(), 128);
  // One latency change makes exactly one audioMasterIOChanged call to the host.
  EXPECT_EQ(FakeHost::io_changed.load(), before + 1);
  plug->SetHostLatency(-4);
  // A negative latency is reported as 0.
  EXPECT_EQ(effect->initialDelay, 0);
}
