// kolvane-host: a small command-line VST 2.4 host for the plug-in's tests and
// demos. Prints the effect record and parameters, and processes a WAV file
// (or a built-in drum loop) through the plug-in.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/host_lib.h"
#ifdef KOLVANE_HOST_EDITOR
#include "tools/host_editor.h"
#endif

namespace {

// Prints the option summary to stderr. `-h` and `--help` call it and exit with 0, while a bad
// command line calls it and exits with 2.
void Usage() {
  std::fprintf(stderr,
               "usage: kolvane-host [options] PLUGIN.so [INPUT.wav]\n"
               "  --info                print the effect record and parameters\n"
               "  --out FILE            write the processed audio (32-bit float WAV)\n"
               "  --rate HZ             sample rate (default: the input's, else 48000)\n"
               "  --block N             block size (default 512)\n"
               "  --float | --double    process entry (default double)\n"
               "  --param NAME=TEXT     set a parameter by display value (NAME or index)\n"
               "  --param-norm IDX=X    set a parameter by normalised value\n"
               "  --preset FILE         apply a preset document (.qzs) as a program chunk\n"
               "  --state-param NAME=V  set a plain value through the state (reaches\n"
               "                        parameters hosts may not automate, e.g. LookAhead)\n"
               "  --sidechain FILE      side-chain input (else channels 3-4 of the input)\n"
               "  --no-sidechain        connect no side-chain pins\n"
               "  --bypass              process bypassed\n"
               "  --measure-delay       send an impulse and print its measured delay\n"
               "  --seconds S           length of the built-in signal (default 8)\n"
               "  --host-product NAME   product string the host reports (e.g. Ardour, REAPER)\n"
               "  --editor              open the editor in a window of ours and play the\n"
               "                        input (or the loop) through it in real time; prints\n"
               "                        the host requests the editor made and the editor's\n"
               "                        CPU time on the UI thread\n"
               "  --editor-seconds S    how long the editor stays open (default 10)\n"
               "  --idle-hz N           effEditIdle calls per second (default 60)\n"
               "  --no-audio            with --editor: open the editor without playing\n"
               "  --editor-png FILE     with --editor: at the end, write what the editor\n"
               "                        window shows as a PNG\n");
}

#ifdef KOLVANE_HOST_EDITOR
// Turns the host-callback opcodes recorded while the editor was open into short labels for the
// request report. Any opcode other than the four listed is labelled "other".
const char* HostEventName(int32_t opcode) {
  switch (opcode) {
    case vst2::audioMasterAutomate: return "automate";
    case vst2::audioMasterBeginEdit: return "begin-edit";
    case vst2::audioMasterEndEdit: return "end-edit";
    case vst2::audioMasterSizeWindow: return "size-window";
    default: return "other";
  }
}

// The editor open in our frame for `seconds`, the audio playing in real time
// unless `audio` is off; effEditIdle at idleHz on this (the UI) thread.
// With a `pngPath`, the window's contents are written there at the end,
// while the editor is still open.
int RunEditor(khost::PluginHost& host, const khost::Channels& main, const khost::Channels& side, int block,
              double seconds, double idleHz, bool audio, const std::string& pngPath) {
  // Clearing the recorded events first means the report at the end lists only the requests made
  // while this editor session was open.
  std::string error;
  host.ClearEvents();
  auto session = khost::EditorSession::Open(host, &error);
  if (!session) {
    std::fprintf(stderr, "editor: %s\n", error.c_str());
    return 1;
  }
  std::printf("editor open: %d x %d\n", session->FrameWidth(), session->FrameHeight());
  // The player is created only when audio is on. When it is null, no audio runs and the block
  // count reported later is 0.
  std::unique_ptr<khost::RealtimePlayer> player;
  if (audio) player = std::make_unique<khost::RealtimePlayer>(host, main, side, block);

  using Clock = std::chrono::steady_clock;
  // The idle period comes from idleHz. For example, 60 Hz gives about 16.67 ms between calls, and
  // `end` lies `seconds` after the start.
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / idleHz));
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // `next` moves forward by a fixed period from the start rather than from each wake-up. A slow
  // idle call therefore shortens the following sleep instead of shifting every later call. If a
  // call overruns, sleep_until returns at once and the loop catches up.
  auto next = start;
  double cpu = 0.0, worst = 0.0;
  long calls = 0;
  while (Clock::now() < end) {
    // This measures CPU time of this thread only, so work done on the audio player's side is not
    // counted. `worst` keeps the most expensive single idle call.
    const double t0 = khost::ThreadCpuSeconds();
    session->Idle();
    const double spent = khost::ThreadCpuSeconds() - t0;
    cpu += spent;
    worst = std::max(worst, spent);
    ++calls;
    next += period;
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // When no PNG was asked for, this starts true so the final check passes.
  bool pngWritten = pngPath.empty();
  // The PNG is taken here, before the session is reset, because the window's contents can only be
  // read while the editor is still open.
  if (!pngPath.empty()) {
    pngWritten = session->WritePng(pngPath, &error);
    if (!pngWritten) std::fprintf(stderr, "editor: %s\n", error.c_str());
  }
  // Audio is stopped and its block count read before the editor is closed by resetting the
  // session.
  if (player) player->Stop();
  const long blocks = player ? static_cast<long>(player->BlocksPlayed()) : 0;
  session.reset();

  // For size-window requests, the index and value are printed as width x height. For automate
  // requests, the parameter index and the value carried in `opt` are printed.
  for (const khost::HostEvent& e : host.Events()) {
    if (e.opcode == vst2::audioMasterSizeWindow)
      std::printf("host request: size-window %d x %ld\n", e.index, static_cast<long>(e.value));
    else
      std::printf("host request: %s %d%s%.6f\n", HostEventName(e.opcode), e.index,
                  e.opcode == vst2::audioMasterAutomate ? " " : "", e.opcode == vst2::audioMasterAutomate ? e.opt : 0.0);
  }
  std::printf("editor idle calls: %ld in %.2f s (%ld audio blocks played)\n", calls, wall, blocks);
  // The per-call average is guarded against zero calls. The share of one core is CPU time over
  // wall time, so 0.15 s of CPU over 10 s is 1.5 %.
  std::printf("editor UI-thread CPU: %.1f ms in all, %.3f ms per idle call (worst %.3f ms), %.2f %% of one core\n",
              cpu * 1e3, calls ? cpu * 1e3 / static_cast<double>(calls) : 0.0, worst * 1e3,
              wall > 0 ? 100.0 * cpu / wall : 0.0);
  // A failed PNG makes the exit status 1 even though the measurements above were printed.
  if (!pngWritten) return 1;
  if (!pngPath.empty()) std::printf("wrote %s\n", pngPath.c_str());
  return 0;
}
#endif

// Splits at the first '='. It fails when there is no '=' or the name would be empty. The value may
// be empty or contain more '=' signs: "Ratio=4:1" gives "Ratio" and "4:1", and "a=b=c" gives "a"
// and "b=c".
bool SplitAssign(const std::string& text, std::string* name, std::string* value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

}  // namespace

// Exits with 2 for command-line mistakes and 1 for failures while reading, loading or processing.
// After setup it takes one of three paths: the editor session, a delay measurement, or offline
// processing of the whole signal.
int main(int argc, char** argv) {
  std::string pluginPath, inputPath, outPath, sidechainPath, presetPath, editorPngPath;
  std::vector<std::pair<std::string, std::string>> textParams, normParams, stateParams;
  double rate = 0.0, seconds = 8.0;
  int block = 512;
  bool info = false, useDouble = true, bypass = false, noSidechain = false, measureDelay = false;
  bool editor = false, editorAudio = true;
  double editorSeconds = 10.0, idleHz = 60.0;
  khost::HostIdentity identity;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the argument after an option by advancing `i`. A missing value ends the program
    // with status 2 right away.
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    std::string name, value;
    // atof and atoi return 0 for text that is not a number. A rate of 0 then falls back to the
    // input's rate or 48000, and a block of 0 is rejected below.
    if (a == "--info") info = true;
    else if (a == "--out") outPath = next("--out");
    else if (a == "--rate") rate = std::atof(next("--rate").c_str());
    else if (a == "--block") block = std::atoi(next("--block").c_str());
    else if (a == "--float") useDouble = false;
    else if (a == "--double") useDouble = true;
    else if (a == "--bypass") bypass = true;
    else if (a == "--measure-delay") measureDelay = true;
    else if (a == "--no-sidechain") noSidechain = true;
    else if (a == "--seconds") seconds = std::atof(next("--seconds").c_str());
    else if (a == "--sidechain") sidechainPath = next("--sidechain");
    else if (a == "--preset") presetPath = next("--preset");
    else if (a == "--editor-png") editorPngPath = next("--editor-png");
    else if (a == "--host-product") identity.product = next("--host-product");
    else if (a == "--editor") editor = true;
    else if (a == "--editor-seconds") editorSeconds = std::atof(next("--editor-seconds").c_str());
    else if (a == "--idle-hz") idleHz = std::atof(next("--idle-hz").c_str());
    else if (a == "--no-audio") editorAudio = false;
    else if (a == "--param" || a == "--param-norm" || a == "--state-param") {
      // All three parameter options share this parsing. Their pairs are kept in command-line order
      // and applied only after the plug-in has been loaded.
      if (!SplitAssign(next(a.c_str()), &name, &value)) {
        std::fprintf(stderr, "%s wants NAME=VALUE\n", a.c_str());
        return 2;
      }
      (a == "--param" ? textParams : a == "--param-norm" ? normParams : stateParams).emplace_back(name, value);
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      Usage();
      return 2;
    } else if (pluginPath.empty()) pluginPath = a;
    else if (inputPath.empty()) inputPath = a;
    else {
      Usage();
      return 2;
    }
  }
  if (pluginPath.empty()) {
    Usage();
    return 2;
  }
  if (block < 1) {
    std::fprintf(stderr, "block size must be at least 1\n");
    return 2;
  }

  // Audio in: a file, or the built-in loop with its side-chain.
  std::string error;
  khost::Channels input, main, side;
  // From an input file, channels 1-2 become the main signal and channels 3-4 the side-chain;
  // further channels are ignored. A mono file gives one main channel and no side-chain.
  if (!inputPath.empty()) {
    double fileRate = 0.0;
    if (!khost::ReadWav(inputPath, input, &fileRate, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // An explicit --rate wins over the rate stored in the file.
    if (rate <= 0.0) rate = fileRate;
    for (size_t c = 0; c < input.size() && c < 2; ++c) main.push_back(input[c]);
    for (size_t c = 2; c < input.size() && c < 4; ++c) side.push_back(input[c]);
  } else {
    if (rate <= 0.0) rate = 48000.0;
    khost::MakeDefaultSignal(rate, seconds, main, side);
  }
  // A side-chain file replaces any side-chain taken from the input's channels 3-4, using at most
  // its first two channels.
  if (!sidechainPath.empty()) {
    double scRate = 0.0;
    khost::Channels sc;
    if (!khost::ReadWav(sidechainPath, sc, &scRate, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    side.clear();
    for (size_t c = 0; c < sc.size() && c < 2; ++c) side.push_back(sc[c]);
  }
  // --no-sidechain wins over both the input's extra channels and --sidechain.
  if (noSidechain) side.clear();
  // Only a file can get here with no channels. The built-in loop is used only when no input path
  // is given.
  if (main.empty()) {
    std::fprintf(stderr, "the input has no channels\n");
    return 1;
  }

  auto host = khost::PluginHost::Load(pluginPath, identity, &error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The plug-in is started with the main and side channels counted together as inputs and only the
  // main channels as outputs. Stereo plus a stereo side-chain gives 4 inputs and 2 outputs.
  const int mainCh = static_cast<int>(main.size());
  const int sideCh = static_cast<int>(side.size());
  host->Start(rate, block, mainCh + sideCh, mainCh);

  // Settings are applied in this order: preset chunk, display-text parameters, normalised
  // parameters, then state parameters. Each later step can override a value the preset set.
  if (!presetPath.empty()) {
    std::ifstream f(presetPath, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the stream failed without reaching end of file, so it is
    // reported here. Reading a whole file stops at end of file and passes.
    if (!f.good() && !f.eof()) {
      std::fprintf(stderr, "cannot read %s\n", presetPath.c_str());
      return 1;
    }
    if (!host->SetChunk(khost::ProgramChunkFromDocument(xml), true)) {
      std::fprintf(stderr, "the plug-in refused the preset %s\n", presetPath.c_str());
      return 1;
    }
  }
  for (const auto& [name, value] : textParams) {
    int idx = host->FindParam(name);
    // FindParam accepts a name or an index, as the usage text says, and a negative result means no
    // match. A display text the plug-in rejects is also fatal.
    if (idx < 0 || !host->SetParamText(idx, value)) {
      std::fprintf(stderr, "cannot set parameter %s to %s\n", name.c_str(), value.c_str());
      return 1;
    }
  }
  for (const auto& [name, value] : normParams) {
    int idx = host->FindParam(name);
    if (idx < 0) {
      std::fprintf(stderr, "no parameter %s\n", name.c_str());
      return 1;
    }
    // The normalised value is passed on without a range check here. Text that is not a number
    // becomes 0.
    host->SetParamNormalized(idx, static_cast<float>(std::atof(value.c_str())));
  }

  if (!stateParams.empty() && !khost::SetParamsThroughState(*host, stateParams, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // A latency change reaches the host from the plug-in's idle work (every
  // 20 ms for most hosts); give it time, as a host playing in real time would.
  if (!textParams.empty() || !normParams.empty() || !stateParams.empty() || !presetPath.empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // This combination is checked only after the plug-in has been loaded and configured.
  if (!editorPngPath.empty() && !editor) {
    std::fprintf(stderr, "--editor-png needs --editor\n");
    return 2;
  }
  if (info) std::printf("%s", khost::DescribePlugin(*host).c_str());
  if (editor) {
#ifdef KOLVANE_HOST_EDITOR
    // Written as !(x > 0) so that a NaN from atof fails too. An editor time of 0 is accepted.
    if (!(idleHz > 0.0) || idleHz > 1000.0 || !(editorSeconds >= 0.0)) {
      std::fprintf(stderr, "--idle-hz wants 1..1000 and --editor-seconds a positive time\n");
      return 2;
    }
    return RunEditor(*host, main, side, block, editorSeconds, idleHz, editorAudio, editorPngPath);
#else
    std::fprintf(stderr, "this build of kolvane-host has no editor support (no X11)\n");
    return 1;
#endif
  }
  // --info on its own stops after the description. Given an input or --out, processing still
  // follows.
  if (info && inputPath.empty() && outPath.empty()) return 0;

  khost::ProcessOptions options;
  options.block = block;
  options.use_double = useDouble;
  options.bypass = bypass;
  options.main_channels = mainCh;
  options.side_channels = sideCh;
  if (measureDelay) {
    // The impulse test runs for 4 * rate samples, which is 192000 at 48000 Hz. The program then
    // ends without processing the signal.
    const int delay = khost::MeasureImpulseDelay(*host, options, static_cast<int>(4 * rate));
    std::printf("reported latency: %d samples\nmeasured delay: %d samples\n", host->Latency(), delay);
    return 0;
  }
  khost::Channels out;
  // Processes the whole main signal block by block into `out`. The report carries the peaks,
  // latency and gain-reduction results printed below.
  khost::ProcessReport report = khost::ProcessAudio(*host, main, side, out, options);

  if (!report.processed) {
    std::fprintf(stderr, "the plug-in offers no replacing process entry\n");
    return 1;
  }
  // When double was asked for but the plug-in has no double entry, the float entry was used, and
  // the note says so.
  std::printf("processed %zu frames at %.0f Hz, block %d, %s%s%s\n", main[0].size(), rate, block,
              report.used_double ? "double" : "float",
              useDouble && !report.used_double ? " (the plug-in has no double entry)" : "",
              bypass ? ", bypassed" : "");
  // Latency in milliseconds is samples * 1000 / rate. For example, 512 samples at 48000 Hz gives
  // 10.67 ms.
  std::printf("latency: %d samples (%.2f ms)\n", report.latency, report.latency * 1000.0 / rate);
  std::printf("peak in: %.2f dBFS  peak out: %.2f dBFS\n", report.peak_in_db, report.peak_out_db);
  if (report.gain_reduction_answered)
    std::printf("largest gain reduction: %.2f dB\n", report.max_gain_reduction_db);
  else
    std::printf("largest gain reduction: not reported by the plug-in\n");
  // Output is written only when --out was given, at the processing rate.
  if (!outPath.empty()) {
    if (!khost::WriteWav(outPath, out, rate, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s\n", outPath.c_str());
  }
  return 0;
}
