// Throughput of our plug-in, on its plain path and with each feature turned
// on alone, against Debian's peer compressors, through the stand-in host at
// matched settings (Peak detection where a peer has it, threshold -20 dB,
// ratio 4, attack 10 ms, release 100 ms, hard knee; 48 kHz; float entry,
// which every peer has).
//
//   peer_bench <Kolvane2.so> [seconds per figure] [label prefix]
//   peer_bench <Kolvane2.so> --count [label prefix]
//
// Every subject is measured several times, round robin (so a slow spell of
// the machine falls on all of them alike), and the median is printed with
// its ratio to the fastest peer's plain path at the same block size and the
// output RMS over the test signal, which shows that every row did
// comparable work. A label prefix runs only the matching subjects.
//
// --count processes the signal once per matching subject at block 512 inside
// CountedPass (for callgrind's --toggle-collect) and prints the frame count.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/host_lib.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;  // name -> display text

constexpr double kRate = 48000.0;

struct Subject {
  std::string label;
  std::string path;
  const char* entry;  // null: VSTPluginMain, else main
  bool peer;
  std::vector<int> blocks;
  Settings settings;
  Settings state_settings;  // plain values through the state (not automatable)
};

// One loaded subject at one block size, with its host buffers.
struct Run {
  const Subject* subject = nullptr;
  int block = 512;
  std::unique_ptr<khost::PluginHost> host;
  std::vector<std::vector<float>> in, out;
  std::vector<float*> in_ptr, out_ptr;
  int passes = 1;  // signal passes per measurement
  std::vector<double> fps;
  double out_rms_db = -144.0;
};

double RmsDb(double sum_squares, size_t count) {
  const double rms = count ? std::sqrt(sum_squares / static_cast<double>(count)) : 0.0;
  return rms > 6.309e-8 ? 20.0 * std::log10(rms) : -144.0;
}

// One pass of the signal through the plug-in; with `sum_squares` also sums
// the squared output of both channels.
void Pass(Run& r, const khost::Channels& main, double* sum_squares) {
  const size_t frames = main[0].size() / r.block * r.block;
  const int n_in = static_cast<int>(r.in.size());
  for (size_t at = 0; at < frames; at += r.block) {
    for (int c = 0; c < std::min(n_in, 2); ++c)
      for (int i = 0; i < r.block; ++i) r.in[c][i] = static_cast<float>(main[c][at + i]);
    r.host->ProcessFloat(r.in_ptr.data(), r.out_ptr.data(), r.block);
    if (sum_squares)
      for (size_t c = 0; c < std::min<size_t>(r.out.size(), 2); ++c)
        for (int i = 0; i < r.block; ++i) *sum_squares += double(r.out[c][i]) * r.out[c][i];
  }
}

// Out of line, so a profiler can collect this pass alone.
[[gnu::noinline]] void CountedPass(Run& r, const khost::Channels& main) {
  Pass(r, main, nullptr);
}

double TimedPasses(Run& r, const khost::Channels& main) {
  const auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < r.passes; ++p) Pass(r, main, nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hosts set a value by its display text; peers without text entry get the
// normalised value found by bisection on their display (numbers) or a scan
// (texts).
bool SetByDisplay(khost::PluginHost& host, int index, const std::string& text) {
  if (host.SetParamText(index, text)) return true;
  char* end = nullptr;
  const double target = std::strtod(text.c_str(), &end);
  auto shown = [&](float x) {
    host.SetParamNormalized(index, x);
    return host.ParamDisplay(index);
  };
  if (end == text.c_str()) {
    for (int i = 0; i <= 1000; ++i)
      if (shown(i / 1000.0f).rfind(text, 0) == 0) return true;
    return false;
  }
  auto value = [&](float x) { return std::strtod(shown(x).c_str(), nullptr); };
  float lo = 0.0f, hi = 1.0f;
  const bool rising = value(hi) >= value(lo);
  for (int i = 0; i < 40; ++i) {
    const float mid = 0.5f * (lo + hi);
    ((value(mid) < target) == rising ? lo : hi) = mid;
  }
  host.SetParamNormalized(index, hi);
  return std::fabs(value(hi) - target) <= 0.01 * std::max(1.0, std::fabs(target));
}

// Loads and configures a subject; false (with a note) when it cannot run.
bool Prepare(Run& r, bool describe) {
  const Subject& s = *r.subject;
  std::string error;
  r.host = khost::PluginHost::Load(s.path, {}, &error, s.entry);
  if (!r.host) {
    std::fprintf(stderr, "%s: skipped: %s\n", s.label.c_str(), error.c_str());
    return false;
  }
  r.host->Start(kRate, r.block, 2, 2);
  for (const auto& [name, text] : s.settings) {
    const int index = r.host->FindParam(name);
    if (index < 0 || !SetByDisplay(*r.host, index, text))
      std::fprintf(stderr, "%s: could not set %s to %s\n", s.label.c_str(), name.c_str(),
                   text.c_str());
  }
  if (!s.state_settings.empty() && !khost::SetParamsThroughState(*r.host, s.state_settings, &error))
    std::fprintf(stderr, "%s: %s\n", s.label.c_str(), error.c_str());
  if (describe) {
    std::fprintf(stderr, "%s:", s.label.c_str());
    for (const auto& list : {s.settings, s.state_settings})
      for (const auto& setting : list) {
        const int index = r.host->FindParam(setting.first);
        std::fprintf(stderr, " %s=%s", setting.first.c_str(),
                     index < 0 ? "?" : r.host->ParamDisplay(index).c_str());
      }
    std::fprintf(stderr, "\n");
  }
  const int n_in = r.host->Effect()->numInputs, n_out = r.host->Effect()->numOutputs;
  r.in.assign(n_in, std::vector<float>(r.block, 0.0f));
  r.out.assign(n_out, std::vector<float>(r.block, 0.0f));
  for (auto& c : r.in) r.in_ptr.push_back(c.data());
  for (auto& c : r.out) r.out_ptr.push_back(c.data());
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string CpuModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

std::vector<Subject> Subjects(const std::string& ours_path) {
  const Settings ours = {{"Threshold", "-20"}, {"Ratio", "4"},         {"Attack", "10"},
                         {"Release", "100"},   {"Knee", "0"},          {"Detection Mode", "Peak"}};
  const Settings lsp = {{"al", "-20"}, {"cr", "4"},    {"at", "10"},  {"rt", "100"},
                        {"kn", "0"},   {"scm", "Peak"}, {"scs", "Max"}};
  const std::vector<int> all = {64, 512, 2048};
  const std::vector<int> b512 = {512};
  auto with = [&](Settings extra) {
    Settings s = ours;
    for (auto& e : extra) {
      auto at = std::find_if(s.begin(), s.end(), [&](const auto& x) { return x.first == e.first; });
      if (at != s.end()) at->second = e.second; else s.push_back(e);
    }
    return s;
  };
  auto feature = [&](std::string label, Settings extra, Settings state = {}) {
    return Subject{"Kolvane2 " + label, ours_path, nullptr, false, b512, with(extra), state};
  };
  return {
      {"LSP sc-compressor-stereo", "/usr/lib/vst/lsp-plugins/sc-compressor-stereo.so", nullptr,
       true, all, lsp, {}},
      {"LSP compressor-stereo", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", nullptr, true,
       all, lsp, {}},
      {"ZamCompX2", "/usr/lib/vst/ZamCompX2-vst.so", "main", true, all,
       {{"Threshold", "-20"}, {"Ratio", "4"}, {"Attack", "10"}, {"Release", "100"},
        {"Knee", "0"}, {"Stereo Detectio", "1"}},
       {}},
      {"Kolvane2 plain", ours_path, nullptr, false, all, ours, {}},
      feature("look-ahead 10 ms", {}, {{"LookAhead", "10"}}),
      feature("split 24 dB/oct", {{"Enable MBFilter Input", "on"}}),
      feature("split 96 dB/oct", {{"Enable MBFilter Input", "on"}, {"Slope MBFilter Input", "96dB"}}),
      feature("detector filter", {{"Enable Filter Detector", "on"}}),
      feature("Mid+Side", {{"Channel Selector Input", "Mid+Side"}}),
      feature("Left", {{"Channel Selector Input", "Left"}}),
      feature("RMS", {{"Detection Mode", "RMS"}, {"RMS Window", "10"}}),
      feature("BS.1770", {{"Detection Mode", "BS.1770"}, {"RMS Window", "10"}}),
      feature("Vintage", {{"GainStage Mode", "Vintage"}}),
      feature("look-ahead + split 24", {{"Enable MBFilter Input", "on"}}, {{"LookAhead", "10"}}),
      {"Kolvane2 8x plain", ours_path, nullptr, false, all, with({{"OS Mode", "8x"}}), {}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s Kolvane2.so [seconds per figure | --count] [label prefix]\n",
                 argv[0]);
    return 2;
  }
  const bool count = argc > 2 && std::strcmp(argv[2], "--count") == 0;
  const double seconds = argc > 2 && !count ? std::atof(argv[2]) : 1.0;
  const std::string only = argc > 3 ? argv[3] : "";
  constexpr int kRounds = 7;

  khost::Channels main, side;
  khost::MakeDefaultSignal(kRate, 4.0, main, side);
  const std::vector<Subject> subjects = Subjects(argv[1]);

  std::vector<Run> runs;
  for (const Subject& s : subjects) {
    if (s.label.rfind(only, 0) != 0) continue;
    for (int block : s.blocks) {
      if (count && block != 512) continue;
      Run r;
      r.subject = &s;
      r.block = block;
      if (Prepare(r, block == s.blocks.front())) runs.push_back(std::move(r));
    }
  }

  if (count) {
    for (Run& r : runs) {
      CountedPass(r, main);
      std::printf("%s: %zu frames at block %d\n", r.subject->label.c_str(),
                  main[0].size() / r.block * r.block, r.block);
    }
    return 0;
  }

  // Warm-up pass (also the output RMS), then passes per figure for about
  // seconds / kRounds of work each.
  for (Run& r : runs) {
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    Pass(r, main, &sum);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.out_rms_db = RmsDb(sum, 2 * (main[0].size() / r.block * r.block));
    r.passes = std::max(1, static_cast<int>(seconds / kRounds / std::max(t, 1e-6)));
  }
  for (int round = 0; round < kRounds; ++round)
    for (Run& r : runs) {
      const double t = TimedPasses(r, main);
      r.fps.push_back(static_cast<double>(r.passes * (main[0].size() / r.block * r.block)) / t);
    }

  double in_sum = 0.0;
  for (int c = 0; c < 2; ++c)
    for (double v : main[c]) in_sum += v * v;
  // The fastest peer's plain path per block size: the reference of every ratio.
  auto fastest_peer = [&](int block) {
    double best = 0.0;
    for (const Run& r : runs)
      if (r.subject->peer && r.block == block) best = std::max(best, Median(r.fps));
    return best;
  };
  std::printf("CPU: %s; 48 kHz, float entry, median of %d rounds; input RMS %.1f dBFS\n",
              CpuModel().c_str(), kRounds, RmsDb(in_sum, 2 * main[0].size()));
  std::printf("%-34s %6s %14s %12s %12s %12s\n", "plug-in / setting", "block", "frames/s",
              "x best peer", "x real time", "out RMS dB");
  for (const Run& r : runs) {
    const double fps = Median(r.fps);
    const double peer = fastest_peer(r.block);
    std::printf("%-34s %6d %14.0f %12.3f %12.1f %12.1f\n", r.subject->label.c_str(), r.block, fps,
                peer > 0 ? fps / peer : 0.0, fps / kRate,
                r.out_rms_db);
  }
  return 0;
}
