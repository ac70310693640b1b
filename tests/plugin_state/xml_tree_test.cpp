/*
 * Exercises the tree layer over TinyXML. XmlTreeParse turns a text of an exact length into
 * XmlTreeNode records: an element's first child hangs under child, siblings are chained through
 * next, and attributes form their own next-linked list. XmlTreeFree releases the whole tree.
 * Attributes are looked up and copied by name, and copied strings are released with
 * XmlTreeFreeString. Wrong lengths, embedded zeros, unbalanced tags and null input yield null. The
 * last two tests run on a 512 KiB thread to show that huge sibling chains and deep trees are
 * converted and freed without recursion, and that hostile nesting is refused.
 */
#include "plugin/xml_tree.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "tests/plugin_state/small_stack.h"

namespace {

XmlTree* Parse(const char* text) {
  // Passes the exact string length, because a length that differs from the text is refused.
  return XmlTreeParse(text, std::strlen(text), "doc");
}

TEST(XmlTree, HandsOutElementsAttributesAndText) {
  XmlTree* tree = Parse("<?xml version=\"1.0\"?><a X=\"1\" y=\"2\">hello</a><!--c-->");
  ASSERT_NE(tree, nullptr);
  const XmlTreeNode* root = XmlTreeRoot(tree);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, XmlTreeNode::kElement);
  EXPECT_STREQ(root->name, "a");
  ASSERT_NE(root->attributes, nullptr);
  EXPECT_STREQ(root->attributes->name, "X");
  ASSERT_NE(root->attributes->next, nullptr);
  EXPECT_STREQ(root->attributes->next->name, "y");
  EXPECT_EQ(root->attributes->next->next, nullptr);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->type, XmlTreeNode::kText);
  EXPECT_STREQ(root->child->text, "hello");
  // The top-level nodes after the first element follow it.
  ASSERT_NE(root->next, nullptr);
  EXPECT_EQ(root->next->type, XmlTreeNode::kOther);
  EXPECT_EQ(root->next->next, nullptr);

  // Lookup ignores case: "x" finds X and "Y" finds y.
  EXPECT_EQ(XmlTreeFindAttribute(root, "x"), root->attributes);
  EXPECT_EQ(XmlTreeFindAttribute(root, "Y"), root->attributes->next);
  EXPECT_EQ(XmlTreeFindAttribute(root, "z"), nullptr);
  // An empty or null name, or a null node, finds nothing instead of failing.
  EXPECT_EQ(XmlTreeFindAttribute(root, ""), nullptr);
  EXPECT_EQ(XmlTreeFindAttribute(root, nullptr), nullptr);
  EXPECT_EQ(XmlTreeFindAttribute(nullptr, "x"), nullptr);

  // The copy belongs to the caller and is released with XmlTreeFreeString.
  char* value = XmlTreeDupAttributeValue(root, "x");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "1");
  XmlTreeFreeString(value);
  EXPECT_EQ(XmlTreeDupAttributeValue(root, "none"), nullptr);
  XmlTreeFree(tree);
}

TEST(XmlTree, RefusesTextsOfTheWrongLengthOrForm) {
  const char* text = "<a/>";
  EXPECT_EQ(XmlTreeParse(text, std::strlen(text) - 1, nullptr), nullptr);
  const char with_zero[] = "<a/>\0<b/>";
  // The length covers the zero byte and "<b/>", so a text with a zero inside it is refused rather
  // than cut short.
  EXPECT_EQ(XmlTreeParse(with_zero, sizeof with_zero - 1, nullptr), nullptr);
  EXPECT_EQ(Parse("<a><b></a>"), nullptr);
  EXPECT_EQ(XmlTreeParse(nullptr, 0, nullptr), nullptr);
  XmlTree* empty_doc = Parse("<!-- only a comment -->");
  if (empty_doc != nullptr) {  // TinyXML may accept it; then there is no root
    EXPECT_EQ(XmlTreeRoot(empty_doc), nullptr);
    XmlTreeFree(empty_doc);
  }
  EXPECT_EQ(XmlTreeRoot(nullptr), nullptr);
  XmlTreeFree(nullptr);
}

TEST(XmlTree, CopiesAtMostNCharacters) {
  char* a = XmlTreeDupString("abcdef", 3);
  // A count past the string's end copies only up to the terminator, six characters here.
  char* b = XmlTreeDupString("abcdef", 10);
  EXPECT_STREQ(a, "abc");
  EXPECT_STREQ(b, "abcdef");
  XmlTreeFreeString(a);
  XmlTreeFreeString(b);
  // No character past the n-th is read: the source need not be terminated.
  const char unterminated[3] = {'x', 'y', 'z'};
  char* c = XmlTreeDupString(unterminated, 3);
  EXPECT_STREQ(c, "xyz");
  XmlTreeFreeString(c);
}

// Long sibling chains and deep trees (built by hand, past the parse bound)
// are converted and freed without recursion: no stack overflow on a small
// stack, and LeakSanitizer sees every record freed.
TEST(XmlTree, BuildsAndFreesHugeTreesWithoutRecursion) {
  TiXmlElement root("r");
  // Adds 100000 sibling children. The deep chain built next is appended after them, so the root
  // ends with 100001 children.
  for (int i = 0; i < 100000; ++i) root.LinkEndChild(new TiXmlElement("s"));
  TiXmlNode* deep = &root;
  for (int i = 0; i < 2000; ++i) {
    deep = deep->LinkEndChild(new TiXmlElement("d"));
    static_cast<TiXmlElement*>(deep)->SetAttribute("k", "v");
  }
  int siblings = 0;
  int depth = 0;
  ASSERT_TRUE(RunOnSmallStack(512 * 1024, [&] {
    // Converts the TinyXML tree directly, bypassing the depth bound that parsing applies.
    XmlTreeNode* node = XmlTreeMakeNode(&root);
    for (const XmlTreeNode* c = node->child; c; c = c->next) ++siblings;
    const XmlTreeNode* d = node->child;
    while (d->next) d = d->next;
    for (; d; d = d->child) ++depth;
    XmlTreeFreeNodes(node);
  }));
  EXPECT_EQ(siblings, 100001);
  EXPECT_EQ(depth, 2000);
}

TEST(XmlTree, RefusesHostileNestingOnASmallStack) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  // A non-null sentinel that is never dereferenced, so the check below proves the parse really
  // returned null.
  XmlTree* tree = reinterpret_cast<XmlTree*>(1);
  ASSERT_TRUE(RunOnSmallStack(512 * 1024, [&] {
    tree = XmlTreeParse(deep.c_str(), deep.size(), "deep");
  }));
  EXPECT_EQ(tree, nullptr);
}

}  // namespace
