#include "platform/igraphics/embedded_resources.h"

#include "resources/embedded_table.h"

#include <cstring>

namespace iplug {
namespace igraphics {

// Any thread: reads constant data only.
const EmbeddedResource* FindEmbeddedResource(const char* name) {
  if (!name) return nullptr;
  for (std::size_t i = 0; i < detail::kEmbeddedCount; ++i) {
    if (std::strcmp(detail::kEmbedded[i].name, name) == 0) return &detail::kEmbedded[i];
  }
  return nullptr;
}

// Any thread.
const EmbeddedResource* EmbeddedResources(std::size_t* count) {
  if (count) *count = detail::kEmbeddedCount;
  return detail::kEmbedded;
}

}  // namespace igraphics
}  // namespace iplug
