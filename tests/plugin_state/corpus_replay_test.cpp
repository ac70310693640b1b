// Replays the fuzz targets' seed corpus (fuzz/corpus) in the normal build, so
// every input the fuzzers keep is checked on each run, under ASan in CI.

#include <dirent.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    }
    closedir(dir);
  }
  return files;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class Target>
int Replay(const char* corpus, Target target) {
  int count = 0;
  for (const std::string& file : FilesIn(std::string(KOLVANE_FUZZ_CORPUS) + "/" + corpus)) {
    const std::string bytes = Contents(file);
    SCOPED_TRACE(file);
    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  return count;
}

TEST(FuzzCorpus, HostChunksReplayClean) {
  EXPECT_GT(Replay("host_chunk", FuzzHostChunk), 0);
}

TEST(FuzzCorpus, PresetDocumentsReplayClean) {
  EXPECT_GT(Replay("preset_document", FuzzPresetDocument), 0);
}

}  // namespace
