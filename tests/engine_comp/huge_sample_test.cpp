// A single huge but finite sample must not latch the averaging detectors,
// and the guard that prevents it must leave ordinary audio untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

// FNV-1a over the bits of the doubles it is fed.
class BitHash {
 public:
  void Add(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      h_ ^= (bits >> (8 * i)) & 0xFFu;
      h_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// A second and a half of the block test programme through every detection, style
// and gain stage, on the quick path and on the general one (band split,
// detector filter, look-ahead), frame by frame or in runs. The hash covers
// every output sample and the meters after each run.
std::uint64_t LongRunHash(bool block_path) {
  const BlockSignal s = MakeBlockSignal(72000, 48000.0, false);
  BitHash hash;
  for (int ldet : {0, 1, 2})
    for (int cl : {0, 1})
      for (int stage : {0, 1, 2})
        for (int general : {0, 1}) {
          EngineParams p = EverydayParams();
          p.ldet_mode = ldet;
          p.cl_type = cl;
          p.gainstage_mode = stage;
          p.hold_ms = 2.0;
          p.knee_db = 4.0;
          p.lookahead = general ? 1.5 : 0.0;
          auto e = MakeEngine(48000.0, p);
          e->core.SeedNoise(11);
          Selectors sel;
          sel.sc_on = 1;
          sel.mb_on = general;
          sel.det_flt_on = general;
          const int frames = static_cast<int>(s.l.size());
          std::vector<double> ol(frames), orr(frames);
          int at = 0;
          for (int n : RunLengths(frames)) {
            if (block_path) {
              e->ProcessBlock(sel.sc_on, sel.in_mode, sel.mb_on, 1, sel.det_mode, s.l.data() + at,
                              s.r.data() + at, s.sl.data() + at, s.sr.data() + at, sel.dry_wet,
                              sel.det_flt_on, 2, sel.monitor, ol.data() + at, orr.data() + at, n);
            } else {
              for (int i = at; i < at + n; ++i) {
                e->ProcessSample(sel.sc_on, sel.in_mode, sel.mb_on, 1, sel.det_mode, s.l[i],
                                 s.r[i], s.sl[i], s.sr[i], sel.dry_wet, sel.det_flt_on, 2,
                                 sel.monitor);
                ol[i] = e->out_l;
                orr[i] = e->out_r;
              }
            }
            for (int i = at; i < at + n; ++i) {
              hash.Add(ol[i]);
              hash.Add(orr[i]);
            }
            hash.Add(e->core.in_meter.Hold());
            hash.Add(e->core.det_meter.Bar());
            hash.Add(e->core.gain_meter.Bar());
            hash.Add(e->core.out_meter.Hold());
            at += n;
          }
        }
  return hash.value();
}

TEST(HugeSample, OrdinaryAudioIsBitIdenticalToTheUnguardedDetectors) {
  // Taken from the build before the detectors were guarded (same compiler
  // flags; the settings' coefficients come from the C library's pow and exp).
  constexpr std::uint64_t kBefore = 0x35dd88b008687d59ull;
  const std::uint64_t frame_path = LongRunHash(false);
  EXPECT_EQ(frame_path, kBefore) << std::hex << frame_path;
  EXPECT_EQ(LongRunHash(true), frame_path);
}

// One sample of 1e200 (or -1e300) into a -6 dBFS tone, RMS and BS.1770
// detection, frame path and block path. Before the guard, the square
// overflowed and the averages held NaN for good: the gain stayed at 1.
TEST(HugeSample, AveragesStayFiniteAndCompressionComesBack) {
  constexpr double kFs = 48000.0;
  const int window = static_cast<int>(0.01 * kFs);  // the 10 ms RMS window
  const int spike_at = static_cast<int>(0.3 * kFs);
  const int frames = static_cast<int>(4.0 * kFs);
  std::vector<double> tone(frames);
  for (int k = 0; k < frames; ++k) tone[k] = 0.5 * std::sin(2.0 * kPi * 1000.0 * k / kFs);

  for (int ldet : {1, 2})
    for (double spike : {1e200, -1e300})
      for (bool block_path : {false, true}) {
        SCOPED_TRACE(std::string(ldet == 1 ? "RMS" : "BS.1770") + ", spike " +
                     std::to_string(spike) + (block_path ? ", block path" : ", frame path"));
        EngineParams p = CompressingParams();
        p.ldet_mode = ldet;
        p.rms_window = 10.0;
        auto hit = MakeEngine(kFs, p);
        auto reference = MakeEngine(kFs, p);
        const Selectors s;
        std::vector<double> l(tone), r(tone), out_l(frames), out_r(frames);
        l[spike_at] = spike;
        auto finite_levels = [&] {
          const CLCore& c = hit->core;
          return std::isfinite(c.in_level) && std::isfinite(c.det_level) &&
                 std::isfinite(c.out_level) && std::isfinite(c.in_rms.ms) &&
                 std::isfinite(c.det_rms.ms) && std::isfinite(c.out_rms.ms) &&
                 std::isfinite(c.env_level) && std::isfinite(c.gain);
        };
        // Up to the spike, to one window after it, then on to the end.
        int at = 0;
        for (int end : {spike_at, spike_at + window, frames}) {
          for (; at < end;) {
            const int n = !block_path ? 1 : (end - at < 256 ? end - at : 256);
            hit->ProcessBlock(s.sc_on, s.in_mode, s.mb_on, s.mb_slope, s.det_mode, l.data() + at,
                              r.data() + at, l.data() + at, r.data() + at, s.dry_wet,
                              s.det_flt_on, s.det_slope, s.monitor, out_l.data() + at,
                              out_r.data() + at, n);
            at += n;
          }
          if (end == spike_at) continue;
          EXPECT_TRUE(finite_levels()) << (end - spike_at) << " frames after the spike";
          EXPECT_LT(hit->core.gain, 0.5) << "not compressing " << (end - spike_at)
                                         << " frames after the spike";
        }
        // 3.7 s on, the spike is forgotten: the gain is the untouched engine's.
        for (int k = 0; k < frames; ++k) Step(*reference, s, tone[k], tone[k], tone[k], tone[k]);
        EXPECT_NEAR(hit->core.gain, reference->core.gain, 1e-9 * reference->core.gain);
      }
}

}  // namespace
}  // namespace kolvane::test
