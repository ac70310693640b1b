// Creation and teardown: instances made from several threads at once are
// constructed one after the other, and open/process/close cycles leave
// nothing behind (the ASan/LSan build checks the "nothing").

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/common/so_fixture.h"

namespace {

// Construction reads "plugin.ini"; this test binary interposes fopen so it can
// see how many constructions are inside that read at once.
std::atomic<int> g_inside_construction{0};
std::atomic<int> g_most_inside{0};
std::atomic<int> g_settings_reads{0};

} // namespace

extern "C" FILE* fopen(const char* path, const char* mode)
{
  using Fopen = FILE* (*)(const char*, const char*);
  static Fopen real_fopen = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
  const size_t n = path ? strlen(path) : 0;
  const bool settings = n >= 10 && strcmp(path + n - 10, "plugin.ini") == 0;
  if (!settings) return real_fopen(path, mode);
  const int inside = ++g_inside_construction;
  int most = g_most_inside.load();
  while (inside > most && !g_most_inside.compare_exchange_weak(most, inside)) {
  }
  ++g_settings_reads;
  // Long enough for an unserialised second construction to arrive here too.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  FILE* file = real_fopen(path, mode);
  --g_inside_construction;
  return file;
}

namespace {

TEST(Lifecycle, InstancesCreatedAtOnceAreConstructedOneAfterTheOther)
{
  TempDataHome data;
  // Construction opens the settings file only when there is one.
  std::filesystem::create_directories(data.DataFolder());
  std::ofstream(data.DataFolder() + "/plugin.ini") << "[GUI]\nHasUI=1\n";
  g_most_inside = 0;
  g_settings_reads = 0;
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<khost::PluginHost>> hosts(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      hosts[t] = LoadPlugin();
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto& host : hosts) EXPECT_TRUE(host);
  EXPECT_EQ(g_settings_reads.load(), kThreads);
  EXPECT_EQ(g_most_inside.load(), 1);
}

TEST(Lifecycle, OpenProcessCloseCyclesAreClean)
{
  TempDataHome data;
  khost::Channels main, side, out;
  khost::MakeDefaultSignal(48000.0, 0.2, main, side);
  for (int cycle = 0; cycle < 6; ++cycle) {
    auto host = LoadPlugin();
    ASSERT_TRUE(host);
    host->Start(cycle % 2 ? 48000.0 : 44100.0, cycle % 3 ? 256 : 512, 4, 2);
    host->SetParamText(2, cycle % 4 == 0 ? "1x" : cycle % 4 == 1 ? "2x" : cycle % 4 == 2 ? "4x" : "8x");
    host->SetParamText(9, "SideChain");
    host->SetParamText(18, "-20");
    khost::ProcessOptions options;
    options.block = host->HostBlock();
    options.use_double = cycle % 2 == 0;
    options.side_channels = 2;
    khost::ProcessAudio(*host, main, side, out, options);
    ASSERT_EQ(out.size(), 2u);
    host->SetBlockSize(1024);  // a rebuild between blocks
    options.block = 1024;
    khost::ProcessAudio(*host, main, side, out, options);
    host->Suspend();
  }  // effClose and dlclose
}

} // namespace
