// Links and file dialogs. External programs start with an argument list
// through posix_spawnp, never through a shell, and keep none of our file
// descriptors but 0, 1 and 2. UI thread (the link opener's reaper is a
// detached thread that only waits for its child).
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/igraphics/igraphics.h"
#include "platform/igraphics/igraphics_ui_state.h"

// The child processes receive the parent's environment through this, so PATH lookup by
// posix_spawnp works as it does in the caller.
extern char** environ;

namespace iplug {
namespace igraphics {

namespace {

// Starts argv[0] from PATH. With outFd, the child's stdout is a pipe whose
// read end comes back there. Returns the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int* outFd) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The argv pointers point into the strings in args, so args must outlive the spawn call. The
  // const_cast is only there to fit posix_spawnp's char* const[] parameter.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2] = {-1, -1};
  // Both pipe ends are close-on-exec. The dup2 below gives the child a stdout copy without that
  // flag, and the closefrom action removes every other descriptor from 3 up.
  if (outFd && pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    if (outFd) {
      close(fds[0]);
      close(fds[1]);
    }
    return -1;
  }
  if (outFd) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent always closes its write end, so that read sees end-of-file once the child exits.
  // When the spawn fails, the read end is closed as well and outFd is left untouched.
  if (outFd) {
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
    } else {
      *outFd = fds[0];
    }
  }
  return rc == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
  int status = 0;
  // Waiting is retried when interrupted by a signal. Any other waitpid error, or a child killed by
  // a signal, gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a dialog program to its end: its exit code (-1 when it did not start
// or died) and what it printed.
int RunForOutput(const std::vector<std::string>& args, std::string& out) {
  int fd = -1;
  const pid_t pid = Spawn(args, &fd);
  if (pid < 0) return -1;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n > 0) {
      // Output past about 64 KiB is still read but thrown away, so a talkative child never blocks
      // on a full pipe before it exits.
      if (out.size() < 65536) out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return WaitExit(pid);
}

std::string FirstLine(const std::string& s) {
  // With no newline, find returns npos and the whole string is kept. A trailing '\r' is dropped
  // for programs that print CRLF.
  std::string line = s.substr(0, s.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A folder as a program's own argument: never one that reads as an option.
std::string FolderArgument(const std::string& folder) {
  if (folder.empty()) return ".";
  // For example, "-tmp" becomes "./-tmp", so the program cannot read the folder as a flag.
  if (folder[0] == '-') return "./" + folder;
  return folder;
}

}  // namespace

bool IsOpenableTarget(const char* target) {
  if (!target || !*target) return false;
  if (target[0] == '/') return true;
  // Only absolute paths and http or https links pass, with the scheme matched case-insensitively.
  // Relative paths and every other scheme are refused.
  return strncasecmp(target, "http://", 7) == 0 || strncasecmp(target, "https://", 8) == 0;
}

bool SystemLinkOpener::Open(const char* target) {
  if (!IsOpenableTarget(target)) return false;
  const pid_t pid = Spawn({"xdg-open", target}, nullptr);
  if (pid < 0) return false;
  // The detached thread reaps xdg-open so it does not linger as a zombie, and Open returns without
  // waiting for it.
  std::thread([pid] { WaitExit(pid); }).detach();
  return true;
}

std::string WithExtension(const std::string& name, const char* extension) {
  if (!extension || !*extension) return name;
  const std::string suffix = std::string(".") + extension;
  // The match is case-sensitive: "take.wav" stays as it is, "take" becomes "take.wav", and
  // "take.WAV" becomes "take.WAV.wav".
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return name;
  return name + suffix;
}

SystemFileDialog::Result SystemFileDialog::Run(WDL_String& file, const WDL_String& folder, EFileAction action,
                                               const char* extension) {
  const bool save = action == EFileAction::Save;
  const std::string ext = extension ? extension : "";
  const std::string dir = folder.Get();
  std::vector<std::vector<std::string>> programs;
  {
    std::vector<std::string> zenity = {"zenity", "--file-selection"};
    if (save) {
      zenity.push_back("--save");
      zenity.push_back("--confirm-overwrite");
    }
    zenity.push_back("--filename=" + dir + "/");
    if (!ext.empty()) zenity.push_back("--file-filter=*." + ext);
    programs.push_back(zenity);
  }
  {
    std::vector<std::string> kdialog = {"kdialog", save ? "--getsavefilename" : "--getopenfilename",
                                        FolderArgument(dir)};
    if (!ext.empty()) kdialog.push_back("*." + ext);
    programs.push_back(kdialog);
  }
  for (const auto& args : programs) {
    std::string out;
    const int code = RunForOutput(args, out);
    // Exit code 1 means the user cancelled, so kdialog is not tried after a zenity cancel.
    if (code == 1) return Result::Cancelled;
    if (code != 0) continue;  // missing, broken or refused: the next program
    std::string path = FirstLine(out);
    // An exit code of 0 with an empty first line is also treated as a cancel.
    if (path.empty()) return Result::Cancelled;
    if (save) path = WithExtension(path, extension);
    file.Set(path.c_str());
    return Result::Chosen;
  }
  return Result::Unavailable;
}

// ------------------------------------------------------------- the context

void IGraphics::SetLinkOpener(ILinkOpener* opener) { ui_->link_opener = opener; }
void IGraphics::SetFileDialogProvider(IFileDialogProvider* provider) { ui_->file_provider = provider; }

bool IGraphics::OpenLink(const char* target, const char* windowTitle, bool confirm) {
  (void)windowTitle;
  (void)confirm;
  if (!IsOpenableTarget(target)) return false;
  // An installed opener takes over completely. A target refused above never reaches either opener.
  if (ui_->link_opener) return ui_->link_opener->Open(target);
  SystemLinkOpener opener;
  return opener.Open(target);
}

void IGraphics::AskForFile(WDL_String& file, WDL_String& folder, EFileAction action, const char* ext) {
  // No callback is passed, so when no system dialog is available this overload returns without
  // opening the in-editor fallback.
  AskForFile(file, folder, action, ext, nullptr);
}

namespace {
// Receives the fallback's file menu.
class FileMenuOwner : public IControl {
 public:
  FileMenuOwner(std::string folder, IFileChosenFunc done) : folder_(std::move(folder)), done_(std::move(done)) {}
  void OnMenuChoice(IPopupMenu* chosen, int slot) override {
    (void)slot;
    // Nothing happens without a chosen item or a callback. The path is the folder joined with the
    // item text.
    if (!chosen || !chosen->GetChosenItem() || !done_) return;
    const WDL_String path((folder_ + "/" + chosen->GetChosenItem()->GetText()).c_str());
    IFileChosenFunc done = done_;  // this owner may be replaced by what done does
    done(path);
  }

 private:
  std::string folder_;
  IFileChosenFunc done_;
};

// A name typed into the fallback's save prompt, or "" when it cannot name a
// file in the folder.
std::string CleanFileName(std::string name) {
  const auto notSpace = [](char c) { return c != ' ' && c != '\t'; };
  name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
  name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
  // Spaces and tabs are trimmed first, so "  take " becomes "take", while ".", ".." and any name
  // with '/' are rejected.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
  return name;
}
}  // namespace

void IGraphics::AskForFile(WDL_String& file, WDL_String& folder, EFileAction action, const char* ext,
                           IFileChosenFunc done) {
  UiState& ui = *ui_;
  UiState::HideTooltip(*this);
  WDL_String chosen(file.Get());
  if (ui.file_provider) {
    // An installed provider replaces the system dialogs and the fallback. file and done are
    // touched only when it reports a choice.
    if (ui.file_provider->AskForFile(chosen, folder, action, ext)) {
      file.Set(chosen.Get());
      if (done) done(file);
    }
    return;
  }
  SystemFileDialog dialog;
  switch (dialog.Run(chosen, folder, action, ext)) {
    case SystemFileDialog::Result::Chosen:
      file.Set(chosen.Get());
      if (done) done(file);
      return;
    case SystemFileDialog::Result::Cancelled:
      return;
    case SystemFileDialog::Result::Unavailable:
      break;
  }
  if (!done) return;  // nobody to hear a later answer

  // In-editor fallback.
  const std::string dir = folder.Get();
  // cx is the horizontal centre of the editor in base points, and both fallback widgets are 240
  // points wide around it.
  const float cx = 0.5f * static_cast<float>(base_w_);
  if (action == EFileAction::Save) {
    const std::string extension = ext ? ext : "";
    UiState::PromptForText(*this, IRECT(cx - 120.f, 150.f, cx + 120.f, 176.f), "File name", "",
                           [dir, extension, done](const std::string& typed) {
                             const std::string name = CleanFileName(typed);
                             if (name.empty()) return;
                             done(WDL_String((dir + "/" + WithExtension(name, extension.c_str())).c_str()));
                           });
    return;
  }
  std::vector<std::string> names;
  const std::string suffix = std::string(".") + (ext ? ext : "");
  std::error_code error;
  // The error_code overloads make an unreadable folder end the scan instead of throwing. At most
  // 1000 matching names are collected.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    // The strict size check leaves out a file whose whole name is the suffix, such as ".wav".
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name);
    if (names.size() >= 1000) break;
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    ShowMessageDialog(("No " + suffix + " files in " + dir).c_str(), "Open");
    return;
  }
  // Any open menu is dismissed before the file menu is put up, so only one menu is showing at a
  // time.
  if (!ui.menu.levels.empty()) UiState::DismissOpenMenu(*this);
  auto menu = std::make_unique<IPopupMenu>();
  for (const std::string& name : names) menu->AppendItem(name.c_str());
  std::unique_ptr<IControl> owner = std::make_unique<FileMenuOwner>(dir, done);
  owner->SetGraphics(this);
  // The old pair lives to the end of this call: a choice that asks again
  // runs inside the old owner.
  std::swap(menu, ui.file_menu);
  std::swap(owner, ui.file_menu_owner);
  ShowMenuAtControl(ui.file_menu_owner.get(), *ui.file_menu, IRECT(cx - 120.f, 60.f, cx + 120.f, 60.f));
}

bool IGraphics::FileFallbackShowing() const {
  const UiState& ui = *ui_;
  // The fallback counts as showing when the open menu belongs to the file menu owner, or when text
  // entry is open with no control, which is the save prompt.
  const bool menu = !ui.menu.levels.empty() && ui.menu.owner && ui.menu.owner == ui.file_menu_owner.get();
  const bool prompt = ui.entry.open && !ui.entry.control;
  return menu || prompt;
}

}  // namespace igraphics
}  // namespace iplug
