#include "platform/iplug/iplug_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

namespace iplug {

namespace {

// Longest latency a bypassed block is delayed by: covers a 3 s look-ahead
// plus resampler delay at any oversampling factor.
constexpr double kMaxBypassDelaySeconds = 3.5;

struct ChannelSet {
  int main_in = 0;
  int side_in = 0;
  int out = 0;
};

// "1.1-1 2.2-2": per set, main inputs '.' side-chain inputs '-' outputs.
void ParseChannelIO(const char* text, int* maxIn, int* mainIn, int* maxOut) {
  *maxIn = *mainIn = *maxOut = 0;
  const char* p = text ? text : "";
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    ChannelSet set;
    char* end = nullptr;
    set.main_in = static_cast<int>(std::strtol(p, &end, 10));
    p = end;
    if (*p == '.') {
      set.side_in = static_cast<int>(std::strtol(p + 1, &end, 10));
      p = end;
    }
    if (*p == '-') {
      set.out = static_cast<int>(std::strtol(p + 1, &end, 10));
      p = end;
    }
    while (*p && *p != ' ') ++p;  // skip anything we do not understand
    set.main_in = std::clamp(set.main_in, 0, IPlugProcessor::kMaxChannels);
    set.side_in = std::clamp(set.side_in, 0, IPlugProcessor::kMaxChannels - set.main_in);
    set.out = std::clamp(set.out, 0, IPlugProcessor::kMaxChannels);
    *maxIn = std::max(*maxIn, set.main_in + set.side_in);
    *mainIn = std::max(*mainIn, set.main_in);
    *maxOut = std::max(*maxOut, set.out);
  }
  if (*maxIn == 0 && *maxOut == 0) {
    *maxIn = *mainIn = *maxOut = 2;
  }
}

// The float entry's conversions, plain loops the compiler vectorises; an
// AVX build of them is chosen at run time (the module runs on any x86-64).
// Both are exact (float to double) or round the same way (double to float,
// the current rounding mode), so either gives the same bits.
template <class To, class From>
inline void Convert(const From* src, To* dst, int n) noexcept {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<To>(src[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class To, class From>
[[gnu::target("avx")]] void ConvertAvx(const From* src, To* dst, int n) noexcept {
  Convert(src, dst, n);
}

const bool kHasAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

template <class To, class From>
void ConvertSamples(const From* src, To* dst, int n) noexcept {
  if (kHasAvx)
    ConvertAvx(src, dst, n);
  else
    Convert(src, dst, n);
}
#else
template <class To, class From>
void ConvertSamples(const From* src, To* dst, int n) noexcept {
  Convert(src, dst, n);
}
#endif

}  // namespace

// Everything a process call needs besides the host's buffers, allocated by
// PrepareBuffers on a control thread and swapped in whole.
struct IPlugProcessor::Buffers {
  int capacity = 0;  // frames per piece
  int n_in = 0;
  int n_out = 0;
  double* audio = nullptr;  // n_in inputs, n_out outputs, one zero channel
  int ring_len = 0;
  // The bypass delay: n_out channels of ring_len samples, each channel in
  // room for ring_len doubles. While every sample in it came through the
  // float entry it holds floats (in the first half of each channel's room):
  // half the memory traffic of the writes every block makes. Audio thread
  // only, like ring_write.
  void* ring = nullptr;
  int ring_write = 0;
  bool ring_floats = true;   // a fresh ring is zeros, in either form
  bool ring_blank = true;    // nothing written yet: the form changes for free
  int float_run = 0;         // float-entry samples written since the last double one, at most ring_len

  ~Buffers() {
    std::free(audio);
    std::free(ring);
  }
  double* In(int c) { return audio + static_cast<size_t>(c) * capacity; }
  double* Out(int c) { return audio + static_cast<size_t>(n_in + c) * capacity; }
  double* Zero() { return audio + static_cast<size_t>(n_in + n_out) * capacity; }
  unsigned char* RingRoom(int c) {
    return static_cast<unsigned char*>(ring) + static_cast<size_t>(c) * ring_len * sizeof(double);
  }
  double* RingDoubles(int c) { return reinterpret_cast<double*>(RingRoom(c)); }
  float* RingFloats(int c) { return reinterpret_cast<float*>(RingRoom(c)); }
  // The ring's samples in the other form, in place, channel by channel. The
  // values stay the same: widening is exact, and the ring is narrowed only
  // when every sample in it came from a float. Each sample is moved through
  // memcpy, as the two forms share the bytes.
  void WidenRing() {
    for (int c = 0; c < n_out; ++c) {
      unsigned char* room = RingRoom(c);
      for (int i = ring_len - 1; i >= 0; --i) {  // each double lies over floats i and above
        float f;
        std::memcpy(&f, room + sizeof(float) * static_cast<size_t>(i), sizeof f);
        const double d = f;
        std::memcpy(room + sizeof(double) * static_cast<size_t>(i), &d, sizeof d);
      }
    }
    ring_floats = false;
  }
  void NarrowRing() {
    for (int c = 0; c < n_out; ++c) {
      unsigned char* room = RingRoom(c);
      for (int i = 0; i < ring_len; ++i) {  // each float lies over doubles i and below
        double d;
        std::memcpy(&d, room + sizeof(double) * static_cast<size_t>(i), sizeof d);
        const float f = static_cast<float>(d);
        std::memcpy(room + sizeof(float) * static_cast<size_t>(i), &f, sizeof f);
      }
    }
    ring_floats = true;
  }
};

IPlugProcessor::IPlugProcessor(const PluginConfig& config) {
  ParseChannelIO(config.channelIOStr, &max_in_, &main_in_, &max_out_);
  connected_in_.store(max_in_, std::memory_order_relaxed);
  connected_out_.store(max_out_, std::memory_order_relaxed);
  latency_.store(config.latency > 0 ? config.latency : 0, std::memory_order_relaxed);
  PrepareBuffers(CurrentBlockSize(), CurrentSampleRate());
}

IPlugProcessor::~IPlugProcessor() { delete buffers_.exchange(nullptr); }

void IPlugProcessor::RenderBlock(double** inputs, double** outputs, int nFrames) {
  for (int c = 0; c < max_out_; ++c) {
    if (c < max_in_)
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
    else
      std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

int IPlugProcessor::CountConnectedChannels(int dir) const {
  return dir == 0 ? connected_in_.load(std::memory_order_relaxed)
                  : connected_out_.load(std::memory_order_relaxed);
}

float IPlugProcessor::GainReductionAnswer() {
  if (IsBypassed()) return 0.0f;
  double gr = GainReductionForHost();
  return std::isfinite(gr) ? static_cast<float>(gr) : 0.0f;
}

bool IPlugProcessor::SetConnectedChannels(int nIn, int nOut) {
  if (nIn < 0 || nIn > max_in_ || nOut < 0 || nOut > max_out_) return false;
  connected_in_.store(nIn, std::memory_order_relaxed);
  connected_out_.store(nOut, std::memory_order_relaxed);
  return true;
}

bool IPlugProcessor::SetSampleRateFromHost(double rate) {
  if (!std::isfinite(rate) || !(rate > 0.0)) return false;
  std::lock_guard<std::mutex> lock(prepare_mutex_);
  if (!PrepareBuffers(CurrentBlockSize(), rate)) return false;
  sample_rate_.store(rate, std::memory_order_relaxed);
  HandleStreamChange();
  return true;
}

bool IPlugProcessor::SetBlockSizeFromHost(int frames) {
  if (frames < 1) return false;
  std::lock_guard<std::mutex> lock(prepare_mutex_);
  int old = CurrentBlockSize();
  if (frames < old) {
    // Pieces shrink before the plug-in does.
    if (!PrepareBuffers(frames, CurrentSampleRate())) return false;
    block_size_.store(frames, std::memory_order_relaxed);
    HandleStreamChange();
  } else {
    // The plug-in grows before the pieces do; if our buffers cannot grow the
    // pieces stay at the old size, which the plug-in also handles.
    block_size_.store(frames, std::memory_order_relaxed);
    HandleStreamChange();
    if (frames != old) PrepareBuffers(frames, CurrentSampleRate());
  }
  return true;
}

bool IPlugProcessor::PrepareBuffers(int blockFrames, double rate) {
  if (blockFrames < 1 || !(rate > 0.0)) return false;
  auto* b = new (std::nothrow) Buffers;
  if (!b) return false;
  b->capacity = blockFrames;
  b->n_in = max_in_;
  b->n_out = max_out_;
  size_t audioCount = static_cast<size_t>(b->n_in + b->n_out + 1) * static_cast<size_t>(blockFrames);
  double ringLen = std::ceil(kMaxBypassDelaySeconds * rate) + blockFrames;
  if (ringLen > 1 << 28) ringLen = 1 << 28;
  b->ring_len = static_cast<int>(ringLen);
  // On a cache line: the plug-in reads and writes these channels a vector at
  // a time, and a 64-byte vector off a line's start is two line accesses.
  // Channels are a multiple of 8 doubles apart for the usual block sizes.
  if (void* room = nullptr; posix_memalign(&room, 64, audioCount * sizeof(double)) == 0) {
    std::memset(room, 0, audioCount * sizeof(double));
    b->audio = static_cast<double*>(room);
  }
  b->ring = std::calloc(static_cast<size_t>(std::max(b->n_out, 1)) * static_cast<size_t>(b->ring_len), sizeof(double));
  if (!b->audio || !b->ring) {
    delete b;
    return false;
  }
  Buffers* old = buffers_.exchange(b, std::memory_order_seq_cst);
  // A block that took the old buffers before the exchange may still run.
  while (blocks_in_flight_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  delete old;
  return true;
}

void IPlugProcessor::RunPiece(Buffers& b, double** in, double** out, int n, bool from_floats) noexcept {
  const int L = b.ring_len;
  const int connectedMain = std::min(CountConnectedChannels(0), main_in_ > 0 ? main_in_ : max_in_);
  // A double sample cannot go into the floats (hosts seldom change entries).
  if (!from_floats) {
    if (b.ring_floats && b.ring_blank)
      b.ring_floats = false;  // a double-entry host pays nothing
    else if (b.ring_floats)
      b.WidenRing();
    b.float_run = 0;
  }
  // Every block feeds the bypass delay, so switching to bypass is seamless;
  // it is written before the plug-in runs because in and out may be one buffer.
  // The float entry's samples are floats, so narrowing them is exact.
  const int first = std::min(n, L - b.ring_write);
  for (int c = 0; c < b.n_out; ++c) {
    const double* src = connectedMain > 0 ? in[std::min(c, connectedMain - 1)] : b.Zero();
    if (b.ring_floats) {
      ConvertSamples(src, b.RingFloats(c) + b.ring_write, first);
      ConvertSamples(src + first, b.RingFloats(c), n - first);
    } else {
      std::memcpy(b.RingDoubles(c) + b.ring_write, src, sizeof(double) * static_cast<size_t>(first));
      std::memcpy(b.RingDoubles(c), src + first, sizeof(double) * static_cast<size_t>(n - first));
    }
  }
  b.ring_blank = false;
  if (from_floats && !b.ring_floats) {
    b.float_run = std::min(L, b.float_run + n);
    if (b.float_run == L) b.NarrowRing();  // the last double sample has been written over
  }
  if (IsBypassed()) {
    const int delay = std::clamp(CurrentLatency(), 0, L - b.capacity);
    for (int c = 0; c < b.n_out; ++c) {
      int pos = b.ring_write - delay;
      if (pos < 0) pos += L;
      for (int i = 0; i < n; ++i) {
        out[c][i] = b.ring_floats ? b.RingFloats(c)[pos] : b.RingDoubles(c)[pos];
        if (++pos == L) pos = 0;
      }
    }
  } else {
    try {
      RenderBlock(in, out, n);
    } catch (...) {
      // Nothing may unwind into the host: a failed block is silence.
      for (int c = 0; c < b.n_out; ++c) std::memset(out[c], 0, sizeof(double) * static_cast<size_t>(n));
    }
  }
  b.ring_write = (b.ring_write + n) % L;
}

template <class Sample>
void IPlugProcessor::Process(Sample** inputs, Sample** outputs, int nFrames) noexcept {
  if (nFrames <= 0) return;
  blocks_in_flight_.fetch_add(1, std::memory_order_seq_cst);
  Buffers* b = buffers_.load(std::memory_order_seq_cst);
  if (!b) {
    for (int c = 0; c < max_out_; ++c)
      if (outputs && outputs[c]) std::memset(outputs[c], 0, sizeof(Sample) * static_cast<size_t>(nFrames));
    blocks_in_flight_.fetch_sub(1, std::memory_order_release);
    return;
  }
  double* in[kMaxChannels];
  double* out[kMaxChannels];
  const int n_convert = std::is_same<Sample, double>::value ? b->n_in : InputsToConvert();
  for (int offset = 0; offset < nFrames;) {
    const int n = std::min(b->capacity, nFrames - offset);
    for (int c = 0; c < b->n_in; ++c) {
      const Sample* src = (inputs && inputs[c] && c < n_convert) ? inputs[c] + offset : nullptr;
      if constexpr (std::is_same<Sample, double>::value) {
        in[c] = src ? const_cast<double*>(src) : b->Zero();
      } else if (src) {
        double* dst = b->In(c);
        ConvertSamples(src, dst, n);
        in[c] = dst;
      } else {
        in[c] = b->Zero();
      }
    }
    for (int c = 0; c < b->n_out; ++c) {
      Sample* dst = (outputs && outputs[c]) ? outputs[c] + offset : nullptr;
      if constexpr (std::is_same<Sample, double>::value)
        out[c] = dst ? dst : b->Out(c);
      else
        out[c] = b->Out(c);
    }
    RunPiece(*b, in, out, n, !std::is_same<Sample, double>::value);
    if constexpr (!std::is_same<Sample, double>::value) {
      for (int c = 0; c < b->n_out; ++c) {
        Sample* dst = (outputs && outputs[c]) ? outputs[c] + offset : nullptr;
        if (!dst) continue;
        const double* src = b->Out(c);
        ConvertSamples(src, dst, n);
      }
    }
    offset += n;
  }
  blocks_in_flight_.fetch_sub(1, std::memory_order_release);
}

void IPlugProcessor::ProcessFloat(float** inputs, float** outputs, int nFrames) noexcept {
  Process(inputs, outputs, nFrames);
}

void IPlugProcessor::ProcessDouble(double** inputs, double** outputs, int nFrames) noexcept {
  Process(inputs, outputs, nFrames);
}

}  // namespace iplug
