#pragma once
// Element nesting of a document as TinyXML built it, the reference the
// bounds check's own count is held to (by the tests and by the fuzzer).

#include <tinyxml.h>

#include <utility>
#include <vector>

namespace kolvane_test {

// Walked without recursion, so a deep document cannot overflow the stack.
inline int TreeDepth(const TiXmlNode* root) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
      const int d = c->ToElement() ? depth + 1 : depth;
      if (d > deepest) deepest = d;
      stack.emplace_back(c, d);
    }
  }
  return deepest;
}

}  // namespace kolvane_test
