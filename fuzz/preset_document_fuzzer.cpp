// libFuzzer entry: a preset or state document as its readers see it.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPresetDocument(data, size);
}
