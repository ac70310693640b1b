#pragma once
// Previews of the artwork for judging it by eye (build tool, main thread only).
#include <string>

namespace artwork {
// Every bitmap with all its frames, at pixel scale 1 or 2.
bool WriteContactSheet(const std::string& path, int scale);
// The whole editor panel: background plus every control at its layout rectangle,
// with sample values, readouts and graph curves in the editor's text styles.
bool WriteComposite(const std::string& path, int scale);
}  // namespace artwork
