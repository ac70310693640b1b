// Throughput of our plug-in and of Debian's peer compressors, through the
// stand-in host, at matched settings (threshold -20 dB, ratio 4, attack 10 ms,
// release 100 ms, hard knee; 48 kHz; float entry, which every peer has).
//
//   peer_bench <Kolvane2.so> [seconds] [label prefix]
//
// A label prefix runs only the matching subjects (for a profiler run).
//
// Prints frames per second per plug-in and block size, and each one's ratio to
// our 1x figure at the same block size.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/host_lib.h"

namespace {

struct Subject {
  std::string label;
  std::string path;
  const char* entry;  // null: VSTPluginMain, else main
  std::vector<std::pair<std::string, std::string>> settings;  // name -> display text
};

double FramesPerSecond(khost::PluginHost& host, const khost::Channels& main, int block,
                       double seconds_wanted)
{
  const int n_in = host.Effect()->numInputs;
  const int n_out = host.Effect()->numOutputs;
  std::vector<std::vector<float>> in(n_in, std::vector<float>(block)), out(n_out, std::vector<float>(block));
  std::vector<float*> in_ptr, out_ptr;
  for (auto& c : in) in_ptr.push_back(c.data());
  for (auto& c : out) out_ptr.push_back(c.data());
  const size_t frames = main[0].size() / block * block;

  auto run_once = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < frames; at += block) {
      for (int c = 0; c < std::min(n_in, 2); ++c)
        for (int i = 0; i < block; ++i) in[c][i] = static_cast<float>(main[c][at + i]);
      host.ProcessFloat(in_ptr.data(), out_ptr.data(), block);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  run_once();  // warm up
  double best = 1e9, total = 0.0;
  while (total < seconds_wanted) {
    const double t = run_once();
    best = std::min(best, t);
    total += t;
  }
  return static_cast<double>(frames) / best;
}

// Hosts set a value by its display text; peers without text entry get the
// normalised value found by bisection on their display (numbers) or a scan
// (texts).
bool SetByDisplay(khost::PluginHost& host, int index, const std::string& text)
{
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

} // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s Kolvane2.so [seconds per measurement] [label prefix]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  const std::string only = argc > 3 ? argv[3] : "";
  const std::vector<std::pair<std::string, std::string>> ours = {
    {"Threshold", "-20"}, {"Ratio", "4"}, {"Attack", "10"}, {"Release", "100"}, {"Knee", "0"}};
  std::vector<Subject> subjects = {
    {"Kolvane2 1x", argv[1], nullptr, ours},
    {"Kolvane2 8x", argv[1], nullptr, ours},
    {"LSP sc-compressor-stereo", "/usr/lib/vst/lsp-plugins/sc-compressor-stereo.so", nullptr,
     {{"al", "-20"}, {"cr", "4"}, {"at", "10"}, {"rt", "100"}, {"kn", "0"}, {"scm", "Peak"}}},
    {"LSP compressor-stereo", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", nullptr,
     {{"al", "-20"}, {"cr", "4"}, {"at", "10"}, {"rt", "100"}, {"kn", "0"}, {"scm", "Peak"}}},
    {"ZamCompX2", "/usr/lib/vst/ZamCompX2-vst.so", "main",
     {{"Threshold", "-20"}, {"Ratio", "4"}, {"Attack", "10"}, {"Release", "100"}, {"Knee", "0"}}},
  };
  subjects[1].settings.push_back({"OS Mode", "8x"});

  constexpr double kRate = 48000.0;
  khost::Channels main, side;
  khost::MakeDefaultSignal(kRate, 4.0, main, side);
  const int blocks[] = {64, 512, 2048};

  std::printf("%-26s %8s %16s %10s %14s\n", "plug-in", "block", "frames/s", "x ours 1x", "x real time");
  std::vector<double> ours_1x(3, 0.0);
  for (size_t s = 0; s < subjects.size(); ++s) {
    const Subject& subject = subjects[s];
    if (subject.label.rfind(only, 0) != 0) continue;
    for (int b = 0; b < 3; ++b) {
      std::string error;
      auto host = khost::PluginHost::Load(subject.path, {}, &error, subject.entry);
      if (!host) {
        std::printf("%-26s %8d   skipped: %s\n", subject.label.c_str(), blocks[b], error.c_str());
        continue;
      }
      host->Start(kRate, blocks[b], 2, 2);
      for (const auto& [name, text] : subject.settings) {
        const int index = host->FindParam(name);
        if (index < 0 || !SetByDisplay(*host, index, text))
          std::fprintf(stderr, "%s: could not set %s to %s\n", subject.label.c_str(), name.c_str(),
                       text.c_str());
      }
      if (b == 0) {
        std::fprintf(stderr, "%s:", subject.label.c_str());
        for (const auto& setting : subject.settings) {
          const int index = host->FindParam(setting.first);
          std::fprintf(stderr, " %s=%s", setting.first.c_str(),
                       index < 0 ? "?" : host->ParamDisplay(index).c_str());
        }
        std::fprintf(stderr, "\n");
      }
      const double fps = FramesPerSecond(*host, main, blocks[b], seconds);
      if (s == 0) ours_1x[b] = fps;
      std::printf("%-26s %8d %16.0f %10.3f %14.1f\n", subject.label.c_str(), blocks[b], fps,
                  ours_1x[b] > 0 ? fps / ours_1x[b] : 0.0, fps / kRate);
      std::fflush(stdout);
    }
  }
  return 0;
}
