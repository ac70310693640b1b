// Operating-system services the editor reaches through the context: opening
// a link or file, the file dialog, and messages. The real ones start external
// programs (with an argument list, never a shell); tests swap in recorders.
// UI thread.
#pragma once

#include <functional>
#include <string>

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

// A file chosen in a dialog (the in-editor fallback reports after the call
// that opened it has returned).
using IFileChosenFunc = std::function<void(const WDL_String& path)>;

// Targets OpenLink accepts: http://, https:// or an absolute path.
bool IsOpenableTarget(const char* target);

// The real opener: posix_spawnp("xdg-open", {"xdg-open", target}) with fds 3
// and up closed in the child, reaped by a detached thread.
class SystemLinkOpener : public ILinkOpener {
 public:
  bool Open(const char* target) override;
};

// The real file dialog: zenity, else kdialog, each started with an argument
// list and read through a pipe; the call waits.
class SystemFileDialog : public IFileDialogProvider {
 public:
  enum class Result { Chosen, Cancelled, Unavailable };
  // Exit 0: the path (".ext" appended on save when missing); exit 1: the
  // user cancelled; anything else: the next program. Unavailable when
  // neither program answered.
  Result Run(WDL_String& file, const WDL_String& folder, EFileAction action, const char* extension);
  bool AskForFile(WDL_String& file, const WDL_String& folder, EFileAction action,
                  const char* extension) override {
    return Run(file, folder, action, extension) == Result::Chosen;
  }
};

// "name" with ".ext" appended unless it ends in it already.
std::string WithExtension(const std::string& name, const char* extension);

using IMsgBoxCompletionHandlerFunc = std::function<void(int result)>;

enum class EMsgBoxType { kMB_OK = 0 };

}  // namespace igraphics
}  // namespace iplug
