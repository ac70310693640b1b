// The one bounded string copy of the framework: host strings in and out of
// the VST layer, preset slot names from files and host chunks.
#pragma once

#include <climits>

namespace iplug {

// Any thread; allocates nothing. Copies src into dst, which holds dst_size
// bytes: at most dst_size - 1 characters, stopping at src's terminator or
// after src_max bytes (for sources that need not be terminated), and always
// terminates dst. A null src copies as empty; a null dst or a size below 1
// copies nothing. Returns the characters copied.
inline int CopyBounded(char* dst, int dst_size, const char* src, int src_max = INT_MAX) noexcept {
  if (dst == nullptr || dst_size <= 0) return 0;
  int n = 0;
  if (src != nullptr)
    for (; n < dst_size - 1 && n < src_max && src[n] != '\0'; ++n) dst[n] = src[n];
  dst[n] = '\0';
  return n;
}

}  // namespace iplug
