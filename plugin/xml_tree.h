#pragma once
// A parsed XML text handed out as plain records (nodes and attributes), with
// attribute look-up by name ignoring case. Nothing in the plug-in uses it yet;
// it is kept as part of the library surface. Names, texts and values point
// into the TinyXML document and live as long as the tree.
//
// Thread: any; a tree belongs to the thread that parsed it.

#include <cstddef>

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlNode;

struct XmlTreeAttribute {
  const char* name = nullptr;
  const char* value = nullptr;
  XmlTreeAttribute* next = nullptr;  // the element's following attribute
};

struct XmlTreeNode {
  enum Type { kOther = 0, kElement = 1, kText = 2 };

  int type = kOther;
  const char* name = nullptr;                // elements only
  const char* text = nullptr;                // text nodes only
  XmlTreeAttribute* attributes = nullptr;    // elements with attributes only
  XmlTreeNode* child = nullptr;              // made from the first child
  XmlTreeNode* next = nullptr;               // made from the next sibling
};

struct XmlTree {
  TiXmlDocument* document = nullptr;  // owned
  XmlTreeNode* root = nullptr;        // from the first element; owned
};

// Parses exactly `length` bytes: text[length] must be the terminating zero
// and no zero byte may come before it. Documents over the outside-input
// bounds (size, nesting) are refused. Null on any failure.
XmlTree* XmlTreeParse(const char* text, std::size_t length,
                      const char* documentName);

XmlTreeNode* XmlTreeRoot(const XmlTree* tree);

// The first attribute whose name equals `name` ignoring ASCII letter case
// (independent of the host's locale); null for a null node, a null or empty
// name, or no match.
XmlTreeAttribute* XmlTreeFindAttribute(const XmlTreeNode* node,
                                       const char* name);

// A malloc'ed copy of that attribute's value, or null. Release it with
// XmlTreeFreeString.
char* XmlTreeDupAttributeValue(const XmlTreeNode* node, const char* name);
void XmlTreeFreeString(char* text);

// A malloc'ed, zero-terminated copy of at most n characters of s (what
// POSIX strndup does). Under its own name: exporting "strndup" from the
// plug-in would shadow the C library's for the whole host process.
char* XmlTreeDupString(const char* s, std::size_t n);

// Releases the document, every node and attribute record and the tree
// itself; the pointer is invalid afterwards. Null does nothing.
void XmlTreeFree(XmlTree* tree);

// The builders behind XmlTreeParse: the records of `node` and of all its
// following siblings and descendants (built without recursion, so any depth
// is safe), or null for a null node or when memory runs out. Release with
// XmlTreeFreeNodes / XmlTreeFreeAttributes.
XmlTreeNode* XmlTreeMakeNode(const TiXmlNode* node);
XmlTreeAttribute* XmlTreeMakeAttributes(const TiXmlAttribute* attribute);
void XmlTreeFreeNodes(XmlTreeNode* node);
void XmlTreeFreeAttributes(XmlTreeAttribute* attribute);
