#pragma once
// The bodies of the fuzz targets, shared by the libFuzzer entry points and by
// the test that replays the seed corpus in the normal build. Each aborts on a
// broken invariant, so the fuzzer reports it as a crash.

#include <cstddef>
#include <cstdint>

// Byte 0 chooses the form (bit 0 set: bank); the rest is the host's chunk,
// restored on a fresh instance with the real parameter table.
int FuzzHostChunk(const uint8_t* data, std::size_t size);

// The bytes are a document: read as a preset file's text, as the XML of a
// state buffer and by the XML tree wrapper.
int FuzzPresetDocument(const uint8_t* data, std::size_t size);
