#pragma once
// The generated table behind FindEmbeddedResource (resources_table.cpp, written at
// build time). Constants only: safe from any thread.
#include "platform/igraphics/embedded_resources.h"

namespace iplug {
namespace igraphics {
namespace detail {
extern const EmbeddedResource kEmbedded[];
extern const std::size_t kEmbeddedCount;
}  // namespace detail
}  // namespace igraphics
}  // namespace iplug
