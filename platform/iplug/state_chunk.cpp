/*
 * Implements StateChunk's storage: one malloc'd block holding size_ used bytes out of capacity_,
 * which Reserve grows in whole grow steps. Writers append through AppendBytes, and PutInt32LE and
 * PutStr build on it. Readers check each range with Fits before touching data_, then return the
 * next position or -1. Every failure returns false or -1 and leaves the content as it was. Moves
 * hand the block over and leave the source empty, though it keeps its grow step.
 */
#include "platform/iplug/state_chunk.h"

#include <climits>
#include <cstdlib>

#include "platform/iplug/bounded_copy.h"

namespace iplug {

StateChunk::~StateChunk() { std::free(data_); }

StateChunk::StateChunk(StateChunk&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), grow_step_(other.grow_step_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

StateChunk& StateChunk::operator=(StateChunk&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    grow_step_ = other.grow_step_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

bool StateChunk::Reserve(int64_t n) {
  // size_ and capacity_ are int, so a request above INT_MAX fails here rather than truncating.
  if (n < 0 || n > INT_MAX) return false;
  if (n <= capacity_) return true;
  int64_t step = grow_step_;
  // Rounds up to whole grow steps: with a step of 4096, n = 5000 gives 8192.
  int64_t cap = ((n + step - 1) / step) * step;
  // The clamp keeps cap at least n, because n is already known to be at most INT_MAX.
  if (cap > INT_MAX) cap = INT_MAX;
  void* p = std::realloc(data_, static_cast<size_t>(cap));
  // On failure realloc leaves the old block in place, so data_ and the content stay valid.
  if (!p) return false;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = static_cast<int>(cap);
  return true;
}

bool StateChunk::AppendBytes(const void* bytes, int n) {
  if (n < 0 || (n > 0 && !bytes)) return false;
  if (n == 0) return true;
  // The 64-bit sum means size_ + n cannot wrap before Reserve rejects it.
  if (!Reserve(static_cast<int64_t>(size_) + n)) return false;
  std::memcpy(data_ + size_, bytes, static_cast<size_t>(n));
  size_ += n;
  return true;
}

bool StateChunk::Resize(int n) {
  if (n < 0) return false;
  // Only growth zero-fills, and only the bytes past the old size; shrinking keeps the capacity.
  if (n > size_) {
    if (!Reserve(n)) return false;
    std::memset(data_ + size_, 0, static_cast<size_t>(n - size_));
  }
  size_ = n;
  return true;
}

bool StateChunk::Assign(const void* bytes, int n) {
  if (n < 0 || (n > 0 && !bytes)) return false;
  // The source is already this chunk's own prefix, so only the size changes and no block is copied
  // onto itself.
  if (bytes == data_ && n <= size_) {  // self-assignment of a prefix
    size_ = n;
    return true;
  }
  if (!Reserve(n)) return false;
  if (n > 0) std::memcpy(data_, bytes, static_cast<size_t>(n));
  size_ = n;
  return true;
}

bool StateChunk::PutInt32LE(int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                  static_cast<uint8_t>(u >> 24)};
  return AppendBytes(b, 4);
}

int StateChunk::GetInt32LE(int32_t* value, int startPos) const {
  if (!Fits(startPos, 4)) return -1;
  const uint8_t* b = data_ + startPos;
  uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  *value = static_cast<int32_t>(u);
  return startPos + 4;
}

bool StateChunk::WriteInt32LEAt(int pos, int32_t value) {
  if (!Fits(pos, 4)) return false;
  uint32_t u = static_cast<uint32_t>(value);
  data_[pos] = static_cast<uint8_t>(u);
  data_[pos + 1] = static_cast<uint8_t>(u >> 8);
  data_[pos + 2] = static_cast<uint8_t>(u >> 16);
  data_[pos + 3] = static_cast<uint8_t>(u >> 24);
  return true;
}

bool StateChunk::PutStr(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Keeps n within int, with room for the 4-byte length word.
  if (n > static_cast<size_t>(INT_MAX - 4)) return false;
  // Restored on failure, so a failed PutStr never leaves a length word without its text.
  int64_t before = size_;
  if (!PutInt32LE(static_cast<int32_t>(n)) || !AppendBytes(text, static_cast<int>(n))) {
    size_ = static_cast<int>(before);
    return false;
  }
  return true;
}

int StateChunk::GetStr(char* out, int outSize, int startPos) const {
  int32_t n = 0;
  int pos = GetInt32LE(&n, startPos);
  // A negative or overlong stored length fails here instead of reading past the data.
  if (pos < 0 || n < 0 || !Fits(pos, n)) return -1;
  CopyBounded(out, outSize, reinterpret_cast<const char*>(data_ + pos), n);
  // Advances by the full stored length, even when out received less.
  return pos + n;
}

}  // namespace iplug
