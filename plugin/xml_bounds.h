#pragma once
// Limits on documents from outside (host chunks, preset files) checked
// before TinyXML sees them. TinyXML parses, copies and frees elements by
// recursion, so a deeply nested document would overflow the stack of the
// host's thread; our documents are 4 elements deep.

#include <tinyxml.h>  // defines TIXML_USE_STL itself: one layout everywhere

#include <cstddef>

constexpr std::size_t kMaxDocumentBytes = 1u << 20;  // 1 MiB
constexpr int kMaxDocumentDepth = 16;

// The deepest element nesting the text can make TinyXML enter (self-closed
// elements count as a level), or -1 when the text holds a construct this
// scan does not model exactly (TinyXML would reject most of those anyway).
// Never less than what TinyXML reaches on the same text. Scans `length`
// bytes and stops early at a zero byte, as TinyXML does. With utf8 (TinyXML
// may read the text as UTF-8: any encoding but its legacy one) a lead byte
// of a multi-byte sequence that could swallow a '<' or a quote refuses the
// text, because TinyXML steps over the whole sequence without looking.
int MeasureElementDepth(const char* text, std::size_t length, bool utf8 = true);

// True when a document of `length` bytes may be handed to TinyXML.
bool DocumentWithinBounds(const char* text, std::size_t length, bool utf8 = true);

// Parses the first `length` bytes of an outside text (TinyXML stops at a
// zero byte among them) after the size and nesting bounds, from a padded
// copy. False on refusal or a parse error.
bool ParseBoundedDocument(TiXmlDocument& doc, const char* text,
                          std::size_t length, TiXmlEncoding encoding);
