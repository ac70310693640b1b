#include "plugin/xml_bounds.h"

#include <cstring>
#include <string>

// The scan follows TinyXML's own lexing rather than the XML standard where
// the two differ, because what counts is how deep TinyXML recurses:
// - text runs to the next '<';
// - "</" closes an element (at top level it is skipped up to '>');
// - "<!--" runs to "-->", "<![CDATA[" to "]]>";
// - any other "<!", "<" not followed by a name, and "<?" run to the first
//   '>' (TinyXML's declaration reader honours quotes only in some
//   attributes, so "<?" is accepted only when every quote in it is a plain
//   attribute value without white space or '>', where both agree);
// - "<name" starts an element whose attribute values are quoted only right
//   after '='.
// - read as UTF-8, text and quoted values step over a lead byte's whole
//   sequence (LeadByteHidesStructure below).
// Anything else is refused: over-refusing is safe, under-counting is not.

namespace {

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// TinyXML treats every byte from 127 up as a letter.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c >= 127;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':';
}

class Scanner {
 public:
  Scanner(const char* text, std::size_t length)
      : p_(reinterpret_cast<const unsigned char*>(text)),
        end_(p_ + Effective(text, length)) {}

  int Run() {
    int depth = 0;
    int deepest = 0;
    while (p_ < end_) {
      if (*p_ != '<') {
        ++p_;
        continue;
      }
      if (Starts("</")) {
        if (depth > 0) --depth;
        if (!SkipPast(">")) break;
      } else if (Starts("<!--")) {
        p_ += 4;  // "<!-->" does not end the comment
        if (!SkipPast("-->")) break;
      } else if (Starts("<![CDATA[")) {
        p_ += 9;
        if (!SkipPast("]]>")) break;
      } else if (Starts("<?")) {
        if (!DeclarationIsPlain()) return -1;
        if (!SkipPast(">")) break;
      } else if (p_ + 1 < end_ && IsNameStart(p_[1])) {
        if (depth + 1 > deepest) deepest = depth + 1;
        const int tag = ScanTag();
        if (tag < 0) return -1;
        if (tag == 0) break;  // text ended inside the tag
        if (tag == kOpened) ++depth;
      } else {
        if (!SkipPast(">")) break;
      }
    }
    return deepest;
  }

 private:
  static constexpr int kOpened = 1;
  static constexpr int kSelfClosed = 2;

  static std::size_t Effective(const char* text, std::size_t length) {
    const void* zero = std::memchr(text, 0, length);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) -
                                           text)
                : length;
  }

  bool Starts(const char* s) const {
    const std::size_t n = std::strlen(s);
    return static_cast<std::size_t>(end_ - p_) >= n &&
           std::memcmp(p_, s, n) == 0;
  }

  // Moves past the next occurrence of s; false when there is none.
  bool SkipPast(const char* s) {
    const std::size_t n = std::strlen(s);
    for (const unsigned char* q = p_; static_cast<std::size_t>(end_ - q) >= n;
         ++q) {
      if (std::memcmp(q, s, n) == 0) {
        p_ = q + n;
        return true;
      }
    }
    p_ = end_;
    return false;
  }

  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  // From "<?" to the first '>': every quote must open a value right after
  // '=' and close before any white space or '>'.
  bool DeclarationIsPlain() const {
    const unsigned char* q = p_ + 2;
    while (q < end_ && *q != '>') {
      if (*q == '"' || *q == '\'') {
        const unsigned char quote = *q;
        const unsigned char* b = q;
        while (b > p_ && IsSpace(*(b - 1))) --b;
        if (b == p_ || *(b - 1) != '=') return false;
        for (++q; q < end_ && *q != quote; ++q) {
          if (*q == '>' || IsSpace(*q)) return false;
        }
        if (q == end_) return false;
      }
      ++q;
    }
    return true;
  }

  // At "<name": returns kOpened, kSelfClosed, 0 when the text ends inside
  // the tag, or -1 for a tag this scan does not model.
  int ScanTag() {
    ++p_;
    while (p_ < end_ && IsNameChar(*p_)) ++p_;
    for (;;) {
      SkipSpace();
      if (p_ >= end_) return 0;
      if (*p_ == '>') {
        ++p_;
        return kOpened;
      }
      if (*p_ == '/') {
        if (p_ + 1 >= end_) return 0;
        if (p_[1] != '>') return -1;
        p_ += 2;
        return kSelfClosed;
      }
      // name = value
      if (!IsNameStart(*p_)) return -1;
      while (p_ < end_ && IsNameChar(*p_)) ++p_;
      SkipSpace();
      if (p_ >= end_) return 0;
      if (*p_ != '=') return -1;
      ++p_;
      SkipSpace();
      if (p_ >= end_) return 0;
      if (*p_ == '"' || *p_ == '\'') {
        const unsigned char quote = *p_++;
        while (p_ < end_ && *p_ != quote) ++p_;
        if (p_ >= end_) return 0;
        ++p_;
      } else {
        while (p_ < end_ && !IsSpace(*p_) && *p_ != '/' && *p_ != '>') {
          if (*p_ == '"' || *p_ == '\'') return -1;
          ++p_;
        }
      }
    }
  }

  const unsigned char* p_;
  const unsigned char* const end_;
};

// In UTF-8 mode TinyXML reads text and quoted values a character at a
// time and steps over as many bytes as a lead byte announces (up to four),
// whatever they are. Valid UTF-8 never hides ASCII that way; anything else
// could hide the '<' or quote where our scan ends a text or value.
bool LeadByteHidesStructure(const char* text, std::size_t length) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < length && b[i] != 0; ++i) {
    if (b[i] < 0xC0) continue;
    const std::size_t steps = b[i] < 0xE0 ? 1 : b[i] < 0xF0 ? 2 : 3;
    for (std::size_t j = i + 1; j < length && j <= i + steps; ++j) {
      if (b[j] == '<' || b[j] == '"' || b[j] == '\'') return true;
    }
  }
  return false;
}

}  // namespace

int MeasureElementDepth(const char* text, std::size_t length, bool utf8) {
  if (text == nullptr) return 0;
  if (utf8 && LeadByteHidesStructure(text, length)) return -1;
  return Scanner(text, length).Run();
}

bool DocumentWithinBounds(const char* text, std::size_t length, bool utf8) {
  if (text == nullptr || length > kMaxDocumentBytes) return false;
  const int depth = MeasureElementDepth(text, length, utf8);
  return depth >= 0 && depth <= kMaxDocumentDepth;
}

bool ParseBoundedDocument(TiXmlDocument& doc, const char* text,
                          std::size_t length, TiXmlEncoding encoding) {
  if (text == nullptr ||
      !DocumentWithinBounds(text, length, encoding != TIXML_ENCODING_LEGACY)) {
    return false;
  }
  // TinyXML steps over a UTF-8 sequence by the length its lead byte
  // announces, even past the terminating zero, so a text ending in such a
  // byte makes it read beyond the buffer. It gets a copy that ends at the
  // first zero byte (where the scan ended too) followed by zero padding that
  // absorbs any such step.
  constexpr std::size_t kZeroPadding = 16;
  std::string copy(text, strnlen(text, length));
  copy.append(kZeroPadding, '\0');
  doc.Parse(copy.c_str(), nullptr, encoding);
  return !doc.Error();
}
