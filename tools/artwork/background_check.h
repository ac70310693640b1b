#pragma once
// A check of the background's texts against the layout: no caption or title may
// lie under a control, on another text, or outside the editor.
// Build tool: main thread only.
#include <string>
#include <vector>

namespace artwork {
// The problems found, one line each; empty when the background is clean.
std::vector<std::string> CheckBackgroundText();
}  // namespace artwork
