// The gain computer exists three times: the per-frame path (ProcessSample),
// the block path's passes (ProcessBlock) and the vector curve kernels. Any
// change to one that the others do not share must show here. Random settings
// over every mode, settings pushed between runs and in the middle of them,
// runs of 1 to 700 frames, in-place and separate buffers, bursts of NaN,
// infinity and huge samples; outputs, meters and state compared to the bit.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/comp_engine.h"
#include "engine/filter_block.h"
#include "engine/static_gain_simd.h"
#include "tests/engine_block/block_test_signal.h"

namespace kolvane::test {
namespace {

using Rng = std::mt19937_64;

double Uniform(Rng& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int Pick(Rng& rng, int lo, int hi) {  // lo..hi inclusive
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}
bool Chance(Rng& rng, double p) { return Uniform(rng, 0.0, 1.0) < p; }

EngineParams RandomParams(Rng& rng) {
  EngineParams p = EverydayParams();
  p.cl_type = Pick(rng, 0, 1);
  p.ldet_mode = Pick(rng, 0, 2);
  p.gainstage_mode = Pick(rng, 0, 2);
  p.mb_sl = Pick(rng, 0, 7);
  p.df_sl = Pick(rng, 0, 7);
  p.mb_hp = Uniform(rng, 40.0, 800.0);
  p.mb_lp = Uniform(rng, 1000.0, 12000.0);
  p.df_hp = Uniform(rng, 20.0, 500.0);
  p.df_lp = Uniform(rng, 2000.0, 20000.0);
  p.rms_window = Chance(rng, 0.1) ? 0.0 : Uniform(rng, 0.1, 100.0);
  p.lookahead = Chance(rng, 0.7) ? 0.0 : Uniform(rng, 0.0, 4.0);
  p.threshold_db = Uniform(rng, -60.0, 0.0);
  const int ratio_kind = Pick(rng, 0, 3);
  p.ratio = ratio_kind == 0 ? 1.0 : (ratio_kind == 1 ? p.ratio_max : Uniform(rng, 1.1, 20.0));
  p.knee_db = Chance(rng, 0.4) ? 0.0 : Uniform(rng, 0.1, 12.0);
  p.attack_ms = Chance(rng, 0.15) ? 0.0 : Uniform(rng, 0.01, 50.0);
  p.release_ms = Chance(rng, 0.05) ? 0.0 : Uniform(rng, 1.0, 500.0);
  const int hold_kind = Pick(rng, 0, 3);  // none, under a frame, a few frames, long
  p.hold_ms = hold_kind == 0   ? 0.0
              : hold_kind == 1 ? Uniform(rng, 0.0, 0.02)
              : hold_kind == 2 ? Uniform(rng, 0.02, 2.0)
                               : Uniform(rng, 2.0, 200.0);
  p.autorelease = Chance(rng, 0.3) ? 1 : 0;
  p.makeupgain_db = Uniform(rng, -6.0, 12.0);
  p.automakeupgain = Chance(rng, 0.2) ? 1 : 0;
  p.maxgr = Chance(rng, 0.1) ? 0.0 : Uniform(rng, -60.0, -1.0);
  return p;
}

// What automation does between two runs: mostly one setting, sometimes all.
EngineParams Automate(Rng& rng, const EngineParams& p) {
  if (Chance(rng, 0.15)) return RandomParams(rng);
  EngineParams q = p;
  switch (Pick(rng, 0, 6)) {
    case 0: q.threshold_db = Uniform(rng, -60.0, 0.0); break;
    case 1: q.ratio = Uniform(rng, 1.0, 20.0); break;
    case 2: q.release_ms = Uniform(rng, 1.0, 500.0); break;
    case 3: q.hold_ms = Uniform(rng, 0.0, 50.0); break;
    case 4: q.ldet_mode = Pick(rng, 0, 2); break;
    case 5: q.cl_type = Pick(rng, 0, 1); break;
    default: q.knee_db = Uniform(rng, 0.0, 12.0); break;
  }
  return q;
}

struct Selectors {
  int sc_on, in_mode, mb_on, mb_slope, det_mode, det_flt_on, det_slope, monitor;
  double dry_wet;
};

// Mostly the setting the core runs in blocks (stereo, no split or filter,
// normal output), sometimes any other.
Selectors RandomSelectors(Rng& rng) {
  Selectors s{Pick(rng, 0, 1), kChanStereo, 0, Pick(rng, 0, 7), kChanStereo, 0,
              Pick(rng, 0, 7), kMonitorOut, Chance(rng, 0.7) ? 100.0 : Uniform(rng, 0.0, 100.0)};
  if (Chance(rng, 0.25)) {
    s.in_mode = Pick(rng, 0, 5);
    s.det_mode = Pick(rng, 0, 5);
    s.mb_on = Pick(rng, 0, 1);
    s.det_flt_on = Pick(rng, 0, 1);
    s.monitor = Pick(rng, 0, 5);
  }
  return s;
}

// The block test programme with bursts of bad and extreme samples.
BlockSignal RandomSignal(Rng& rng, int frames) {
  BlockSignal s = MakeBlockSignal(frames, 48000.0, false);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e200, -1e300, 1e10, -3e9, 1e-310, 0.0, 1e-16};
  std::vector<double>* channels[] = {&s.l, &s.r, &s.sl, &s.sr};
  for (int burst = 0; burst < 6; ++burst) {
    const int at = Pick(rng, 0, frames - 1);
    const int len = Pick(rng, 1, 30);
    for (int k = at; k < at + len && k < frames; ++k)
      if (Chance(rng, 0.5)) (*channels[Pick(rng, 0, 3)])[k] = specials[Pick(rng, 0, 9)];
  }
  return s;
}

std::string Describe(const EngineParams& p, const Selectors& s) {
  std::ostringstream o;
  o << "cl " << p.cl_type << " det " << p.ldet_mode << " stage " << p.gainstage_mode << " thr "
    << p.threshold_db << " ratio " << p.ratio << " knee " << p.knee_db << " att " << p.attack_ms
    << " rel " << p.release_ms << " hold " << p.hold_ms << " auto " << p.autorelease << " la "
    << p.lookahead << " win " << p.rms_window << " | sc " << s.sc_on << " in " << s.in_mode
    << " mb " << s.mb_on << " detch " << s.det_mode << " flt " << s.det_flt_on << " mon "
    << s.monitor << " dw " << s.dry_wet;
  return o.str();
}

// Everything a run leaves behind that the next run reads or a reader sees.
void ExpectSameState(const CompEngine& f, const CompEngine& b, const std::string& where) {
  const CLCore& x = f.core;
  const CLCore& y = b.core;
  const std::pair<const char*, std::pair<double, double>> values[] = {
      {"out_l", {f.out_l, b.out_l}},
      {"out_r", {f.out_r, b.out_r}},
      {"env_level", {x.env_level, y.env_level}},
      {"clean_stage", {x.clean_stage, y.clean_stage}},
      {"gain_state", {x.gain_state, y.gain_state}},
      {"gain", {x.gain, y.gain}},
      {"hold_state", {x.hold_state, y.hold_state}},
      {"hold_count", {x.hold_count, y.hold_count}},
      {"peak_max1", {x.peak_max1, y.peak_max1}},
      {"peak_max2", {x.peak_max2, y.peak_max2}},
      {"peak_count1", {x.peak_count1, y.peak_count1}},
      {"peak_count2", {x.peak_count2, y.peak_count2}},
      {"auto_level", {x.auto_level, y.auto_level}},
      {"release_coef", {x.release_coef, y.release_coef}},
      {"in_level", {x.in_level, y.in_level}},
      {"det_level", {x.det_level, y.det_level}},
      {"out_level", {x.out_level, y.out_level}},
      {"out_a", {x.out_a, y.out_a}},
      {"out_b", {x.out_b, y.out_b}},
      {"in_rms", {x.in_rms.ms, y.in_rms.ms}},
      {"det_rms", {x.det_rms.ms, y.det_rms.ms}},
      {"in_rms_la", {x.in_rms_la.ms, y.in_rms_la.ms}},
      {"det_rms_la", {x.det_rms_la.ms, y.det_rms_la.ms}},
      {"out_rms", {x.out_rms.ms, y.out_rms.ms}},
      {"in hold", {x.in_meter.Hold(), y.in_meter.Hold()}},
      {"in bar", {x.in_meter.Bar(), y.in_meter.Bar()}},
      {"det hold", {x.det_meter.Hold(), y.det_meter.Hold()}},
      {"det bar", {x.det_meter.Bar(), y.det_meter.Bar()}},
      {"gain hold", {x.gain_meter.Hold(), y.gain_meter.Hold()}},
      {"gain bar", {x.gain_meter.Bar(), y.gain_meter.Bar()}},
      {"out hold", {x.out_meter.Hold(), y.out_meter.Hold()}},
      {"out bar", {x.out_meter.Bar(), y.out_meter.Bar()}},
  };
  for (const auto& [name, v] : values)
    ASSERT_TRUE(SameBits(v.first, v.second))
        << where << ": " << name << " " << v.first << " vs " << v.second;
}

std::unique_ptr<CompEngine> MakeEngine(const EngineParams& p) {
  auto e = std::make_unique<CompEngine>();
  EXPECT_TRUE(e->PrepareRate(48000.0));
  e->SetParameters(p);
  e->core.SeedNoise(17);
  return e;
}

// One random scenario: the frame path and the block path side by side.
void RunScenario(std::uint64_t seed) {
  Rng rng(seed);
  const int frames = 12000;
  const BlockSignal s = RandomSignal(rng, frames);
  EngineParams p = RandomParams(rng);
  auto frame = MakeEngine(p);
  auto block = MakeEngine(p);
  std::vector<double> fl(frames), fr(frames), bl(s.l), br(s.r), out_l(frames), out_r(frames);
  Selectors sel = RandomSelectors(rng);
  for (int at = 0, run = 0; at < frames; ++run) {
    const int n = std::min(Pick(rng, 1, 700), frames - at);
    if (Chance(rng, 0.3)) sel = RandomSelectors(rng);
    if (Chance(rng, 0.4)) {  // between runs
      p = Automate(rng, p);
      frame->SetParameters(p);
      block->SetParameters(p);
    }
    // Inside the run: a settings push at frame `split` of it.
    const int split = Chance(rng, 0.3) ? Pick(rng, 0, n) : n;
    const EngineParams q = split < n ? Automate(rng, p) : p;
    const bool in_place = Chance(rng, 0.5);
    for (int i = at; i < at + n; ++i) {
      if (i == at + split) frame->SetParameters(q);
      frame->ProcessSample(sel.sc_on, sel.in_mode, sel.mb_on, sel.mb_slope, sel.det_mode, s.l[i],
                           s.r[i], s.sl[i], s.sr[i], sel.dry_wet, sel.det_flt_on, sel.det_slope,
                           sel.monitor);
      fl[i] = frame->out_l;
      fr[i] = frame->out_r;
    }
    double* ol = in_place ? bl.data() : out_l.data();
    double* orr = in_place ? br.data() : out_r.data();
    for (int piece = 0; piece < 2; ++piece) {
      const int from = piece == 0 ? at : at + split;
      const int to = piece == 0 ? at + split : at + n;
      if (piece == 1 && split < n) block->SetParameters(q);
      if (to > from)
        block->ProcessBlock(sel.sc_on, sel.in_mode, sel.mb_on, sel.mb_slope, sel.det_mode,
                            bl.data() + from, br.data() + from, s.sl.data() + from,
                            s.sr.data() + from, sel.dry_wet, sel.det_flt_on, sel.det_slope,
                            sel.monitor, ol + from, orr + from, to - from);
    }
    p = q;
    const std::string where = "seed " + std::to_string(seed) + " run " + std::to_string(run) +
                              " (" + std::to_string(n) + " frames at " + std::to_string(at) +
                              "): " + Describe(p, sel);
    for (int i = at; i < at + n; ++i) {
      ASSERT_TRUE(SameBits(fl[i], ol[i]) && SameBits(fr[i], orr[i]))
          << where << ", frame " << i << ": " << fl[i] << " vs " << ol[i] << ", " << fr[i]
          << " vs " << orr[i];
    }
    ExpectSameState(*frame, *block, where);
    if (::testing::Test::HasFatalFailure()) return;
    if (!in_place)  // the next run reads the main pair from bl/br
      for (int i = at; i < at + n; ++i) bl[i] = s.l[i], br[i] = s.r[i];
    at += n;
  }
}

// KOLVANE_IDENTITY_SEEDS=first:last runs other scenarios (many more, locally);
// KOLVANE_FILTER_KERNEL=0 or 1 holds the filters to the plain or AVX2 kernels.
TEST(RandomIdentity, BlockPathMatchesFramePathBitForBit) {
  if (const char* kernel = std::getenv("KOLVANE_FILTER_KERNEL"))
    LimitFilterKernels(static_cast<FilterKernel>(std::atoi(kernel)));
  std::uint64_t first = 1, last = 60;
  if (const char* range = std::getenv("KOLVANE_IDENTITY_SEEDS"))
    std::sscanf(range, "%" SCNu64 ":%" SCNu64, &first, &last);
  for (std::uint64_t seed = first; seed <= last; ++seed) {
    RunScenario(seed);
    if (HasFatalFailure()) return;
  }
}

// On a CPU with AVX-512 the block path takes the AVX-512 build of its passes
// above; the AVX2 build (what CPUs without AVX-512 run) must match as well.
TEST(RandomIdentity, Avx2BuildOfThePassesMatchesToo) {
  CLCore::LimitBlockPassesToAvx2(true);
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    RunScenario(seed);
    if (HasFatalFailure()) break;
  }
  CLCore::LimitBlockPassesToAvx2(false);
}

// Envelope levels of the frame path under random settings and signals.
std::vector<double> EnvelopeLevels() {
  std::vector<double> levels;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    Rng rng(seed);
    const BlockSignal s = RandomSignal(rng, 4000);
    EngineParams p = RandomParams(rng);
    p.ldet_mode = static_cast<int>(seed % 3);
    auto e = MakeEngine(p);
    for (size_t i = 0; i < s.l.size(); ++i) {
      e->ProcessSample(1, kChanStereo, 0, 0, kChanStereo, s.l[i], s.r[i], s.sl[i], s.sr[i], 100.0,
                       0, 0, kMonitorOut);
      levels.push_back(e->core.env_level);
    }
  }
  return levels;
}

// Every kernel width against the per-frame curve, on envelope levels of
// random scenarios, under random settings of every curve shape.
TEST(RandomIdentity, EveryCurveKernelMatchesTheFrameCurve) {
  const std::vector<double> levels = EnvelopeLevels();
  Rng rng(99);
  for (int setting = 0; setting < 200; ++setting) {
    const EngineParams p = RandomParams(rng);
    CLCore core;
    core.Init(48000.0, CLCore::Lines::kSkip);
    core.threshold_db = p.threshold_db;
    core.gainstage = p.gainstage_mode;
    core.ratio = p.ratio;
    core.ratio_max = p.ratio_max;
    core.knee_db = p.knee_db;
    core.release_ms = p.release_ms;
    core.env_mode = CLCore::kEnvClassic;
    core.Update();
    // A stretch of the levels, and levels around the knee and threshold.
    const size_t from = static_cast<size_t>(Pick(rng, 0, static_cast<int>(levels.size()) - 700));
    std::vector<double> x(levels.begin() + static_cast<std::ptrdiff_t>(from),
                          levels.begin() + static_cast<std::ptrdiff_t>(from) + 700);
    for (double edge : {core.threshold_lin, core.knee_lo, core.knee_hi})
      for (int ulps = -3; ulps <= 3; ++ulps)
        x.push_back(edge * (1.0 + ulps * std::numeric_limits<double>::epsilon()));
    const int n = static_cast<int>(x.size());
    for (CurveKernel kernel : {CurveKernel::kPlain, CurveKernel::kAvx2, CurveKernel::kAvx2Groups,
                                 CurveKernel::kAvx512Groups}) {
      if (!CurveKernelSupported(kernel)) continue;
      for (bool knee : {false, true}) {
        // Every length up to two runs of the kernel and an odd start.
        std::vector<double> y(x);
        const int start = Pick(rng, 0, 3), len = Pick(rng, 1, n - start);
        StaticGainsWith(kernel, core, knee, y.data() + start, len);
        for (int i = start; i < start + len; ++i)
          ASSERT_TRUE(SameBits(y[static_cast<size_t>(i)], core.StaticGain(knee, x[static_cast<size_t>(i)])))
              << "kernel " << static_cast<int>(kernel) << " knee " << knee << " level "
              << x[static_cast<size_t>(i)] << ": " << y[static_cast<size_t>(i)] << " vs "
              << core.StaticGain(knee, x[static_cast<size_t>(i)]) << " (setting " << setting << ")";
      }
    }
  }
}

}  // namespace
}  // namespace kolvane::test
