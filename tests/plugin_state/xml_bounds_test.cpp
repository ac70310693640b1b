#include "plugin/xml_bounds.h"
#include "tests/common/xml_tree_depth.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <random>
#include <string>
#include <vector>

namespace {

int Depth(const std::string& text) {
  return MeasureElementDepth(text.c_str(), text.size());
}

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

using kolvane_test::TreeDepth;

struct DepthCase {
  const char* text;
  int depth;
};

TEST(DocumentBounds, CountsElementNestingAsTinyXmlSeesIt) {
  const DepthCase cases[] = {
      {"", 0},
      {"plain text", 0},
      {"<?xml version=\"1.0\" ?><a/>", 1},
      {"<a><b><c/></b></a>", 3},
      {"<a x=\"</a>\" y='/>'><b/></a>", 2},
      {"<a><!-- <b><c><d> --><e/></a>", 2},
      {"<a><!--></a><b>--><c/></a>", 2},  // "<!-->" opens a comment only
      {"<a><![CDATA[<b><c>]]></a>", 1},
      {"<a><!DOCTYPE x><b/></a>", 2},
      {"</a></a><a><b/></a>", 2},  // closes at top level are skipped
      {"<a>1 < 2 <b/></a>", 1},  // "< 2 <b/>" is one unknown node
      {"<a><b>", 2},               // unterminated: as deep as it got
      {"<a\0<b><c><d>", 1},        // TinyXML stops at a zero byte
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(Depth(c.text), c.depth) << c.text;
  }
  EXPECT_EQ(MeasureElementDepth("<a\0<b><c><d>", 12), 1);
}

TEST(DocumentBounds, RefusesConstructsWhereTinyXmlReadsDifferently) {
  // TinyXML's declaration reader skips a quoted '>' only in "version",
  // "encoding" and "standalone", and reads other quotes by white space.
  const char* refused[] = {
      "<a><?xml version=\"></a>\"?><b/></a>",
      "<a><?xml foo\" version=\"></a>\"?><b/></a>",
      "<a><?xml foo=\"a version='b\" ?></a>",
      "<a b=c\"d\">",
      "<a b>",
      "<a =\"1\">",
      "<a/ >",
  };
  for (const char* text : refused) EXPECT_EQ(Depth(text), -1) << text;
  EXPECT_EQ(Depth("<?xml version=\"1.0\" encoding='UTF-8' standalone = \"yes\"?><a/>"), 1);
  // Read as UTF-8, TinyXML's step over "\xF3</a" hides a close: the scan
  // would count 1 where TinyXML nests 2. In its legacy encoding there is no
  // such step, and valid UTF-8 never hides ASCII.
  const std::string hidden = "<?xml version=\"1.0\"?><a>\xF3</a><a></a></a>";
  EXPECT_EQ(MeasureElementDepth(hidden.c_str(), hidden.size(), true), -1);
  EXPECT_EQ(MeasureElementDepth(hidden.c_str(), hidden.size(), false), 1);
  EXPECT_EQ(Depth("<a n=\"B\xC3\xA4ss\">\xE2\x82\xAC</a>"), 1);
}

TEST(DocumentBounds, LimitsSizeAndNesting) {
  const std::string deep_ok = Nested(kMaxDocumentDepth);
  const std::string too_deep = Nested(kMaxDocumentDepth + 1);
  EXPECT_TRUE(DocumentWithinBounds(deep_ok.c_str(), deep_ok.size()));
  EXPECT_FALSE(DocumentWithinBounds(too_deep.c_str(), too_deep.size()));
  const std::string big(kMaxDocumentBytes + 1, ' ');
  EXPECT_TRUE(DocumentWithinBounds(big.c_str(), kMaxDocumentBytes));
  EXPECT_FALSE(DocumentWithinBounds(big.c_str(), big.size()));
  EXPECT_FALSE(DocumentWithinBounds(nullptr, 0));
}

// Random documents built from the constructs above: whenever TinyXML parses
// one, the scan must not have counted less nesting than TinyXML built.
TEST(DocumentBounds, NeverUnderestimatesTinyXml) {
  const char* pieces[] = {"<a>", "</a>", "<b x=\"1\">", "</b>", "<c/>",
                          "<!--", "-->", "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>",
                          "<!x>", " ", "t", "\"", "'", ">", "<", "/>", "=",
                          "<a y='>'>", "<?p ?>", "<_>", "</_>", "\xF3", "\xE4", "\xC3\xA4"};
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pick(0, sizeof(pieces) / sizeof(*pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) text += pieces[pick(rng)];
    const int scanned = Depth(text);
    std::string padded = text;  // TinyXML may step past the end of the text
    padded.append(16, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (doc.Error() || scanned < 0) continue;
    ++parsed;
    ASSERT_GE(scanned, TreeDepth(&doc)) << text;
  }
  EXPECT_GT(parsed, 100);
}

}  // namespace

namespace {

// TinyXML steps over a UTF-8 sequence by the length its lead byte announces,
// even past the terminating zero. The bytes after our text must never be
// read: here they would close the element and make the document parse.
TEST(DocumentBounds, NothingPastTheTextIsParsed) {
  const std::string text = "<?xml version=\"1.0\" ?><r>x\xF3";
  std::string buffer = text;
  buffer += std::string("\0AA</r>", 7);
  TiXmlDocument doc;
  EXPECT_FALSE(ParseBoundedDocument(doc, buffer.c_str(), text.size(),
                                    TIXML_DEFAULT_ENCODING));
  TiXmlDocument whole;
  // Nor past a zero byte inside the text.
  TiXmlDocument inner;
  EXPECT_FALSE(ParseBoundedDocument(inner, buffer.c_str(), buffer.size(),
                                    TIXML_DEFAULT_ENCODING));
  // The same bytes inside the text do parse (the lead byte takes three).
  EXPECT_TRUE(ParseBoundedDocument(whole, (text + "AAA</r>").c_str(), text.size() + 7,
                                   TIXML_DEFAULT_ENCODING));
}

}  // namespace
