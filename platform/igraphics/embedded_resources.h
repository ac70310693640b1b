#pragma once
#include <cstddef>
namespace iplug { namespace igraphics {
struct EmbeddedResource { const char* name; const unsigned char* data; std::size_t size; };
// Any thread. The resource embedded under that file name ("background.png",
// "background@2x.png", "DejaVuSans.ttf", ...), or null.
const EmbeddedResource* FindEmbeddedResource(const char* name);
// All embedded resources, for listing; count set to their number.
const EmbeddedResource* EmbeddedResources(std::size_t* count);
}}
