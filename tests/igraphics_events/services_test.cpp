// Links and file dialogs: which targets pass, the argument lists the
// programs receive (stubs on a private PATH log their argv), the zenity /
// kdialog / in-editor fallback order, and ".qzs" on save.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/common/temp_dir.h"
#include "tests/igraphics_events/events_fixture.h"

namespace eventstest {
namespace {

// The awkward target: quotes, spaces, a leading dash in a name and $(...).
const char kOdd[] = "/tmp/it's \"here\"/-rf $(touch pwned) `id`;x/Kolvane2 manual.pdf";

// Records the target instead of launching anything, and returns true so OpenLink's result reflects
// only its own filter.
struct RecordingOpener : ILinkOpener {
  bool Open(const char* target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

// Only http and https in any case, and absolute paths, are passed to the opener; kOdd passes
// unchanged because it is absolute, and refused targets, including empty and null, never reach the
// opener.
TEST(Links, OnlyWebAddressesAndAbsolutePathsPass) {
  struct Case { const char* target; bool ok; };
  const Case cases[] = {
      {"https://vexmoor.example/kolvane2", true}, {"http://x.example/a b", true}, {"HTTPS://X.EXAMPLE", true},
      {kOdd, true},          {"ftp://x.example/f", false}, {"file:///etc/passwd", false},
      {"mailto:a@b.c", false}, {"-rf", false},           {"relative/path.pdf", false},
      {"", false},           {"javascript:alert(1)", false},
  };
  // One editor serves every case; the record is cleared before each one.
  Editor e;
  RecordingOpener rec;
  e.g.SetLinkOpener(&rec);
  for (const Case& c : cases) {
    rec.opened.clear();
    EXPECT_EQ(e.g.OpenLink(c.target), c.ok) << c.target;
    EXPECT_EQ(rec.opened, c.ok ? std::vector<std::string>{c.target} : std::vector<std::string>{}) << c.target;
  }
  EXPECT_FALSE(e.g.OpenLink(nullptr));
}

// Stub programs in a private folder that PATH points at for the fixture's life.
class Stubs : public testing::Test {
 protected:
  // PATH names only the private folder, so the stubs are the only programs found; STUB_LOG tells
  // them where to write.
  void SetUp() override {
    bin_ = dir_.path() + "/bin";
    mkdir(bin_.c_str(), 0700);
    log_ = dir_.path() + "/argv.log";
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", bin_.c_str(), 1);
    setenv("STUB_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("STUB_LOG");
  }
  // A program that logs its argv (one [arg] a line), prints answer and exits
  // with code.
  void Stub(const std::string& name, int code, const std::string& answer = "", bool listFds = false) {
    // The answer is kept in a file and printed by cat, so its bytes reach the caller without
    // passing through shell quoting.
    const std::string answerFile = dir_.path() + "/" + name + ".answer";
    std::ofstream(answerFile) << answer;
    std::ofstream s(bin_ + "/" + name);
    s << "#!/bin/sh\n"
      << "{ printf 'prog=%s argc=%s\\n' \"${0##*/}\" \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
      << " >> \"$STUB_LOG\"\n";
    // Lists the stub's own open descriptor numbers from /proc.
    if (listFds) s << "for f in /proc/$$/fd/*; do printf 'fd=%s\\n' \"${f##*/}\" >> \"$STUB_LOG\"; done\n";
    // "end" is written last, so Log(true) can tell the stub has finished.
    s << "/bin/cat '" << answerFile << "'\n"
      << "printf 'end\\n' >> \"$STUB_LOG\"\n"
      << "exit " << code << "\n";
    s.close();
    chmod((bin_ + "/" + name).c_str(), 0700);
  }
  // With wait, polls up to 500 times at 10 ms (about 5 s) for "end" and otherwise returns
  // "timeout"; without wait it returns the current contents, which are "" when no file exists.
  std::string Log(bool wait = false) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(log_);
      std::stringstream ss;
      ss << in.rdbuf();
      if (!wait || ss.str().find("end\n") != std::string::npos) return ss.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "timeout";
  }

  kolvane_test::TempDir dir_{"kolvane_stubs"};
  std::string bin_, log_, old_path_;
};

TEST_F(Stubs, XdgOpenGetsTheTargetAsOneArgumentAndNoneOfOurDescriptors) {
  Stub("xdg-open", 0, "", true);
  // Opened without close-on-exec so the descriptor is inherited, then copied to 57; the child must
  // show fd 1 but not 57.
  const int leaked = open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(dup2(leaked, 57), 57);
  Editor e;
  EXPECT_TRUE(e.g.OpenLink(kOdd));
  const std::string log = Log(true);
  close(57);
  close(leaked);
  // The text before the fd list must show exactly one argument, equal to kOdd byte for byte.
  EXPECT_EQ(log.substr(0, log.find("fd=")), std::string("prog=xdg-open argc=1\n[") + kOdd + "]\n");
  EXPECT_NE(log.find("fd=1\n"), std::string::npos);
  EXPECT_EQ(log.find("fd=57\n"), std::string::npos);  // (the shell itself uses low ones)
  // Refused targets start nothing.
  std::remove(log_.c_str());
  EXPECT_FALSE(e.g.OpenLink("-rf"));
  EXPECT_FALSE(SystemLinkOpener().Open("ftp://x.example/"));
  EXPECT_EQ(Log(), "");
  // Without the program the opener reports that it did not start.
  std::remove((bin_ + "/xdg-open").c_str());
  EXPECT_FALSE(e.g.OpenLink("https://x.example"));
}

TEST_F(Stubs, FileDialogsTakeTheFolderAsOneArgumentInTheirOrder) {
  // A quote, $(...) and a dash-led directory name must each arrive inside a single argument.
  const std::string folder = std::string("/tmp/it's \"a\" $(touch pwned)/-dash dir");
  struct Case {
    EFileAction action;
    int zenity;        // exit code, or -1 for no zenity
    int kdialog;       // the same
    std::string answer;
    std::string file;  // afterwards
    std::string log;
  };
  const std::string zOpen = "prog=zenity argc=3\n[--file-selection]\n[--filename=" + folder + "/]\n[--file-filter=*.qzs]\nend\n";
  const std::string zSave = "prog=zenity argc=5\n[--file-selection]\n[--save]\n[--confirm-overwrite]\n[--filename=" +
                            folder + "/]\n[--file-filter=*.qzs]\nend\n";
  const std::string kOpen = "prog=kdialog argc=3\n[--getopenfilename]\n[" + folder + "]\n[*.qzs]\nend\n";
  const std::string kSave = "prog=kdialog argc=3\n[--getsavefilename]\n[" + folder + "]\n[*.qzs]\nend\n";
  // Zenity is tried first: exit 1 is a cancel and stops there, any other failure (5) falls back to
  // kdialog, and a missing zenity goes straight to kdialog; on save ".qzs" is appended unless
  // present, the answer's newline is dropped, and the callback runs once only when a file is
  // chosen.
  const Case cases[] = {
      {EFileAction::Open, 0, 0, "/p/a b.qzs\n", "/p/a b.qzs", zOpen},
      {EFileAction::Save, 0, 0, "/p/it's $(x)\n", "/p/it's $(x).qzs", zSave},  // .qzs appended
      {EFileAction::Save, 0, 0, "/p/done.qzs\n", "/p/done.qzs", zSave},        // not twice
      {EFileAction::Open, 1, 0, "", "unchanged", zOpen},                       // cancel: no kdialog
      {EFileAction::Open, 5, 0, "/k/x.qzs\n", "/k/x.qzs", zOpen + kOpen},      // broken zenity
      {EFileAction::Save, -1, 0, "/k/y\n", "/k/y.qzs", kSave},                 // no zenity
      {EFileAction::Save, -1, 1, "", "unchanged", kSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // Clears the stubs and the log so each case runs only its own programs.
    std::remove((bin_ + "/zenity").c_str());
    std::remove((bin_ + "/kdialog").c_str());
    std::remove(log_.c_str());
    if (c.zenity >= 0) Stub("zenity", c.zenity, c.answer);
    if (c.kdialog >= 0) Stub("kdialog", c.kdialog, c.answer);
    Editor e;
    WDL_String file("unchanged"), dir(folder.c_str());
    int calls = 0;
    e.g.AskForFile(file, dir, c.action, "qzs", [&](const WDL_String& p) {
      ++calls;
      EXPECT_STREQ(p.Get(), c.file.c_str());
    });
    EXPECT_EQ(file.Get(), c.file);
    EXPECT_EQ(calls, c.file == "unchanged" ? 0 : 1);
    EXPECT_EQ(Log(), c.log);
    EXPECT_FALSE(e.g.FileFallbackShowing());
  }
}

// With no dialog programs on PATH, the editor asks itself: Open lists only .qzs files sorted, so
// item 1 is b.qzs; Save trims "  My Bus " to "My Bus.qzs" and refuses "../evil"; file stays empty
// because the answers arrive only through the callback; an empty folder shows a message instead.
TEST_F(Stubs, WithoutDialogProgramsTheEditorAsksItself) {
  kolvane_test::TempDir presets("kolvane_presets");
  for (const char* name : {"b.qzs", "a.qzs", "notes.txt"}) std::ofstream(presets.path() + "/" + name) << "x";
  Editor e;
  WDL_String file, dir(presets.path().c_str());
  std::vector<std::string> chosen;
  auto done = [&](const WDL_String& p) { chosen.push_back(p.Get()); };

  e.g.AskForFile(file, dir, EFileAction::Open, "qzs");  // no one to hear a later answer
  EXPECT_FALSE(e.g.FileFallbackShowing());

  e.g.AskForFile(file, dir, EFileAction::Open, "qzs", done);
  ASSERT_TRUE(e.g.FileFallbackShowing());
  EXPECT_TRUE(e.g.ChooseMenuItem({1}));  // sorted: a.qzs, b.qzs
  e.g.AskForFile(file, dir, EFileAction::Save, "qzs", done);
  ASSERT_TRUE(e.g.FileFallbackShowing());
  e.Type("  My Bus ");
  e.Key(keys::kReturn);
  e.g.AskForFile(file, dir, EFileAction::Save, "qzs", done);
  e.Type("../evil");
  e.Key(keys::kReturn);  // refused: names no file in the folder
  EXPECT_EQ(chosen, (std::vector<std::string>{presets.path() + "/b.qzs", presets.path() + "/My Bus.qzs"}));
  EXPECT_TRUE(file.Empty());

  kolvane_test::TempDir empty("kolvane_empty");
  WDL_String none(empty.path().c_str());
  e.g.AskForFile(file, none, EFileAction::Open, "qzs", done);
  EXPECT_TRUE(e.g.MessageShowing());
}

// With no answer it returns false and leaves file unchanged; each call logs the folder, the action
// and the extension.
struct ScriptedDialog : IFileDialogProvider {
  bool AskForFile(WDL_String& file, const WDL_String& folder, EFileAction action, const char* ext) override {
    calls.push_back(std::string(folder.Get()) + (action == EFileAction::Save ? " save " : " open ") + ext);
    if (answer.empty()) return false;
    file.Set(answer.c_str());
    return true;
  }
  std::string answer;
  std::vector<std::string> calls;
};

TEST(FileDialog, AScriptedProviderStandsInForTheRealOne) {
  Editor e;
  ScriptedDialog d;
  e.g.SetFileDialogProvider(&d);
  WDL_String file("old"), dir("/presets");
  e.g.AskForFile(file, dir, EFileAction::Save, "qzs");
  EXPECT_STREQ(file.Get(), "old");
  d.answer = "/presets/new.qzs";
  e.g.AskForFile(file, dir, EFileAction::Open, "qzs");
  EXPECT_STREQ(file.Get(), "/presets/new.qzs");
  EXPECT_EQ(d.calls, (std::vector<std::string>{"/presets save qzs", "/presets open qzs"}));
}

}  // namespace
}  // namespace eventstest
