// The stand-in host's picture of the plug-in's editor: asks the plug-in for
// its editor drawn without a window (vendor-specific 'KvEd'/'Pxls') and
// writes it as a PNG. Calling (UI) thread, with no editor window open.
#pragma once

#include <string>

#include "tools/host_lib.h"

namespace khost {

// False and an error text when the plug-in gives no picture or the file
// cannot be written.
bool WriteEditorPicture(PluginHost& host, const std::string& path, std::string* error);

}  // namespace khost
