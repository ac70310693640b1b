// Growable text and pointer list in the shape the plug-in code expects
// (WDL-style names). Used off the audio thread only: they allocate.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

class WDL_String {
 public:
  WDL_String() = default;
  explicit WDL_String(const char* text) { Set(text); }

  // maxlen > 0 copies at most maxlen bytes of text.
  void Set(const char* text, int maxlen = 0) {
    text_.clear();
    Append(text, maxlen);
  }
  void Append(const char* text, int maxlen = 0) {
    if (!text) return;
    size_t n = std::strlen(text);
    if (maxlen > 0 && n > static_cast<size_t>(maxlen)) n = static_cast<size_t>(maxlen);
    text_.append(text, n);
  }
  // printf-style; the result is cut to maxlen bytes (maxlen <= 0: no limit).
  void SetFormatted(int maxlen, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    va_list ap;
    va_start(ap, fmt);
    text_.clear();
    AppendV(maxlen, fmt, ap);
    va_end(ap);
  }
  void AppendFormatted(int maxlen, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    va_list ap;
    va_start(ap, fmt);
    AppendV(maxlen, fmt, ap);
    va_end(ap);
  }
  const char* Get() const { return text_.c_str(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  // Cuts the text to n bytes (never grows it).
  void SetLen(int n) {
    if (n >= 0 && static_cast<size_t>(n) < text_.size()) text_.resize(static_cast<size_t>(n));
  }
  void Clear() { text_.clear(); }
  bool Empty() const { return text_.empty(); }

 private:
  void AppendV(int maxlen, const char* fmt, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n <= 0) return;
    std::string piece(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&piece[0], piece.size(), fmt, ap);
    piece.resize(static_cast<size_t>(n));
    if (maxlen > 0 && piece.size() > static_cast<size_t>(maxlen)) piece.resize(static_cast<size_t>(maxlen));
    text_ += piece;
  }

  std::string text_;
};
