// libFuzzer entry: the host's state chunk as the framework restores it.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzHostChunk(data, size);
}
