/*
 * Turns a TinyXML parse of caller-supplied text into plain linked records. XmlTreeParse checks the
 * text, parses it within the bounds of ParseBoundedDocument, then copies the first element and
 * everything after and below it into XmlTreeNode and XmlTreeAttribute chains. Names, texts and
 * values are not copied: they point into the TiXmlDocument, which the XmlTree owns beside the
 * records, so XmlTreeFree releases both together. Building and freeing use loops and an explicit
 * stack instead of recursion, and any allocation failure unwinds what was built and yields null.
 */
#include "plugin/xml_tree.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "plugin/xml_bounds.h"

char* XmlTreeDupString(const char* s, std::size_t n) {
  if (s == nullptr) return nullptr;
  // Stops at n or at the first zero, whichever comes first: s = "abc" with n = 2 copies "ab", and
  // with n = 10 copies "abc" without reading past its terminator.
  std::size_t len = 0;
  while (len < n && s[len] != '\0') ++len;  // reads nothing past either end
  char* copy = static_cast<char*>(std::malloc(len + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s, len);
  copy[len] = '\0';
  return copy;
}

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  // The loop ends when either string ends, so equal ends mean equal length: "ab" against "abc"
  // fails here on '\0' against 'c'.
  return *a == *b;
}

}  // namespace

XmlTreeAttribute* XmlTreeMakeAttributes(const TiXmlAttribute* attribute) {
  XmlTreeAttribute* head = nullptr;
  // slot always points at the link the next record goes into, so records keep the element's own
  // attribute order.
  XmlTreeAttribute** slot = &head;
  for (const TiXmlAttribute* a = attribute; a != nullptr; a = a->Next()) {
    XmlTreeAttribute* record = new (std::nothrow) XmlTreeAttribute;
    if (record == nullptr) {
      XmlTreeFreeAttributes(head);
      return nullptr;
    }
    record->name = a->Name();
    record->value = a->Value();
    *slot = record;
    slot = &record->next;
  }
  return head;
}

void XmlTreeFreeAttributes(XmlTreeAttribute* attribute) {
  while (attribute != nullptr) {
    XmlTreeAttribute* next = attribute->next;
    delete attribute;
    attribute = next;
  }
}

XmlTreeNode* XmlTreeMakeNode(const TiXmlNode* node) {
  XmlTreeNode* head = nullptr;
  // Pending sibling chains: where the first record of each goes.
  std::vector<std::pair<const TiXmlNode*, XmlTreeNode**>> pending;
  try {
    // Each entry pairs the first node of a chain with the link its first record goes into; the
    // whole sibling chain of the starting node is built, not just that node.
    pending.emplace_back(node, &head);
    while (!pending.empty()) {
      auto [first, slot] = pending.back();
      pending.pop_back();
      for (const TiXmlNode* n = first; n != nullptr; n = n->NextSibling()) {
        XmlTreeNode* record = new XmlTreeNode;
        *slot = record;  // linked at once, so a failure frees it too
        if (const TiXmlElement* element = n->ToElement()) {
          record->type = XmlTreeNode::kElement;
          record->name = element->Value();
          // Checked first because XmlTreeMakeAttributes also returns null for an empty list; here
          // a null result can only mean memory ran out.
          if (element->FirstAttribute() != nullptr) {
            record->attributes = XmlTreeMakeAttributes(element->FirstAttribute());
            if (record->attributes == nullptr) throw std::bad_alloc();
          }
        } else if (const TiXmlText* text = n->ToText()) {
          record->type = XmlTreeNode::kText;
          record->text = text->Value();
        }
        if (n->FirstChild() != nullptr) {
          // Children are queued rather than built now, so nesting depth costs entries in pending
          // instead of stack frames.
          pending.emplace_back(n->FirstChild(), &record->child);
        }
        slot = &record->next;
      }
    }
  } catch (const std::bad_alloc&) {
    XmlTreeFreeNodes(head);
    return nullptr;
  }
  return head;
}

void XmlTreeFreeNodes(XmlTreeNode* node) {
  // Children are spliced into the sibling chain ahead of the rest, so the
  // whole tree goes in one loop without recursion or extra memory.
  while (node != nullptr) {
    // Example: A with children B, C and next D becomes the chain A, B, C, D before A is deleted;
    // B's own children are spliced in the same way when B is reached.
    if (node->child != nullptr) {
      XmlTreeNode* last = node->child;
      while (last->next != nullptr) last = last->next;
      last->next = node->next;
      node->next = node->child;
      node->child = nullptr;
    }
    XmlTreeNode* next = node->next;
    XmlTreeFreeAttributes(node->attributes);
    delete node;
    node = next;
  }
}

XmlTree* XmlTreeParse(const char* text, std::size_t length,
                      const char* documentName) {
  // text[length] is read, so the buffer must hold length + 1 bytes; memchr refuses an embedded
  // zero that would cut the text short for a zero-terminated parser.
  if (text == nullptr || text[length] != '\0' ||
      std::memchr(text, 0, length) != nullptr) {
    return nullptr;
  }
  XmlTree* tree = new (std::nothrow) XmlTree;
  if (tree == nullptr) return nullptr;
  try {
    tree->document = new TiXmlDocument(documentName ? documentName : "");
    if (!ParseBoundedDocument(*tree->document, text, length,
                              TIXML_DEFAULT_ENCODING)) {
      XmlTreeFree(tree);
      return nullptr;
    }
  } catch (...) {
    XmlTreeFree(tree);
    return nullptr;
  }
  // A document without any element still succeeds, giving a tree whose root is null.
  const TiXmlElement* first = tree->document->FirstChildElement();
  if (first != nullptr) {
    tree->root = XmlTreeMakeNode(first);
    if (tree->root == nullptr) {
      XmlTreeFree(tree);
      return nullptr;
    }
  }
  return tree;
}

XmlTreeNode* XmlTreeRoot(const XmlTree* tree) {
  return tree ? tree->root : nullptr;
}

XmlTreeAttribute* XmlTreeFindAttribute(const XmlTreeNode* node,
                                       const char* name) {
  if (node == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  for (XmlTreeAttribute* a = node->attributes; a != nullptr; a = a->next) {
    if (a->name != nullptr && EqualIgnoringAsciiCase(a->name, name)) return a;
  }
  return nullptr;
}

char* XmlTreeDupAttributeValue(const XmlTreeNode* node, const char* name) {
  const XmlTreeAttribute* a = XmlTreeFindAttribute(node, name);
  if (a == nullptr || a->value == nullptr) return nullptr;
  return XmlTreeDupString(a->value, std::strlen(a->value));
}

void XmlTreeFreeString(char* text) { std::free(text); }

void XmlTreeFree(XmlTree* tree) {
  if (tree == nullptr) return;
  XmlTreeFreeNodes(tree->root);
  tree->root = nullptr;
  delete tree->document;
  tree->document = nullptr;
  delete tree;
}
