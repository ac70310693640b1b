// Operating-system services the editor reaches through the context: opening
// a link or file, the file dialog, and messages. The real ones start external
// programs (with an argument list, never a shell); tests swap in recorders.
// UI thread.
#pragma once

#include <functional>

#include "platform/iplug/wdl_string.h"

namespace iplug {
namespace igraphics {

enum class EFileAction { Open = 0, Save = 1 };

class ILinkOpener {
 public:
  virtual ~ILinkOpener() = default;
  // True when the opener was started for an accepted target.
  virtual bool Open(const char* target) = 0;
};

class IFileDialogProvider {
 public:
  virtual ~IFileDialogProvider() = default;
  // Modal. On a choice sets file and returns true; on cancel leaves file and
  // returns false.
  virtual bool AskForFile(WDL_String& file, const WDL_String& folder, EFileAction action,
                          const char* extension) = 0;
};

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual void OnMessage(const char* text, const char* caption) = 0;
};

using IMsgBoxCompletionHandlerFunc = std::function<void(int result)>;

enum class EMsgBoxType { kMB_OK = 0 };

}  // namespace igraphics
}  // namespace iplug
