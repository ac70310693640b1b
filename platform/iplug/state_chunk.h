// Growable byte buffer for saved state: the state writer appends to it and the
// state reader reads from a start position. Allocation failures are reported
// as false, never thrown. Not for the audio thread (it allocates).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace iplug {

class StateChunk {
 public:
  static constexpr int kDefaultGrowStep = 4096;

  explicit StateChunk(int growStep = kDefaultGrowStep) : grow_step_(growStep > 0 ? growStep : 1) {}
  ~StateChunk();
  StateChunk(const StateChunk&) = delete;
  StateChunk& operator=(const StateChunk&) = delete;
  StateChunk(StateChunk&& other) noexcept;
  StateChunk& operator=(StateChunk&& other) noexcept;

  int ByteCount() const { return size_; }
  const uint8_t* Bytes() const { return data_; }
  uint8_t* Bytes() { return data_; }

  // Appends n bytes (n >= 0). False (and nothing appended) when memory runs out.
  bool AppendBytes(const void* bytes, int n);
  // Grows (zero-filled) or shrinks to n bytes.
  bool Resize(int n);
  void Clear() { size_ = 0; }
  // Replaces the content with a byte copy.
  bool Assign(const void* bytes, int n);
  bool CopyFrom(const StateChunk& other) { return Assign(other.data_, other.size_); }

  // Plain values in the machine's byte order (little-endian on our targets).
  template <class T>
  bool Put(const T* value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    return AppendBytes(value, static_cast<int>(sizeof(T)));
  }
  // Reads one value at startPos; the position after it, or -1 when it does
  // not fit inside the data.
  template <class T>
  int Get(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    if (!Fits(startPos, static_cast<int64_t>(sizeof(T)))) return -1;
    std::memcpy(value, data_ + startPos, sizeof(T));
    return startPos + static_cast<int>(sizeof(T));
  }

  // Explicit little-endian words, for formats that fix their byte order.
  bool PutInt32LE(int32_t value);
  int GetInt32LE(int32_t* value, int startPos) const;
  // Overwrites 4 bytes at pos (which must lie inside the data).
  bool WriteInt32LEAt(int pos, int32_t value);

  // Text as a 32-bit length and the bytes, no terminating zero.
  bool PutStr(const char* text);
  // Reads a text written by PutStr into out (cut to outSize - 1 bytes, always
  // terminated); the position after it, or -1 when it does not fit.
  int GetStr(char* out, int outSize, int startPos) const;

  // True when [pos, pos + n) lies inside the data; 64-bit arithmetic.
  bool Fits(int64_t pos, int64_t n) const {
    return pos >= 0 && n >= 0 && pos + n <= static_cast<int64_t>(size_);
  }

 private:
  bool Reserve(int64_t n);

  uint8_t* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
  int grow_step_;
};

}  // namespace iplug
