// The editor as a host shows it: the real module loaded by the stand-in host,
// the editor opened in the host's X11 window, driven with XTest input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/layout_table.h"
#include "tests/common/so_fixture.h"
#include "tools/host_editor.h"

#include <cairo.h>

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using khost::EditorSession;
using khost::HostEvent;
namespace layout = kolvane::layout;

// Host-side parameter index of the ratio control, checked against the index of every edit event.
constexpr int kRatioIndex = 20;

class LiveEditor : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A host keeps its own connection for its life; without one the server
    // would reset whenever the editor's last connection closes.
    host_connection = XOpenDisplay(nullptr);
    ASSERT_TRUE(host_connection);
    host = LoadPlugin();
    ASSERT_TRUE(host);
    // Starts the loaded module at 48 kHz with blocks of 512 frames before any editor opens.
    host->Start(48000.0, 512, 4, 2);
  }
  void TearDown() override
  {
    // The session goes before the host, so the editor closes while the module is still loaded, and
    // the host's own connection is closed last.
    session.reset();
    host.reset();
    if (host_connection) XCloseDisplay(host_connection);
  }

  // Fails through ASSERT inside a helper, which only returns from the helper, so every caller
  // wraps it in ASSERT_NO_FATAL_FAILURE.
  void OpenAt(const char* scale)
  {
    std::string error;
    // A scale of "1" sets nothing and opens with the state as loaded; any other goes through the
    // GUI Scale parameter before opening.
    if (std::string(scale) != "1") {
      ASSERT_TRUE(khost::SetParamsThroughState(*host, {{"GUI Scale", scale}}, &error)) << error;
    }
    session = EditorSession::Open(*host, &error);
    ASSERT_TRUE(session) << error;
    // The session's own connection; XTest input and window queries go through it, and it is
    // neither opened nor closed here.
    display = static_cast<Display*>(session->DisplayHandle());
    ASSERT_TRUE(session->EditorWindow() != 0);
    // A settling idle, so every test starts after the editor's first draws.
    Idle(300);
  }

  // Host idle for ms, as a host's UI loop would call it (about 60 a second).
  void Idle(int ms)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      session->Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    } while (std::chrono::steady_clock::now() < end);
  }

  // The pointer to (x, y) editor points at draw scale s.
  void PointerTo(float x, float y, float s)
  {
    // Scales editor points by s, rounds, and translates from the editor window to root
    // coordinates. For example, (100.2, 50.6) at 1.5 is (150, 76) in the editor window.
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, static_cast<Window>(session->EditorWindow()), DefaultRootWindow(display),
                          static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)), &rx, &ry,
                          &child);
    // Screen -1 stands for the current screen in XTest; a delay of 0 sends the motion at once.
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XFlush(display);
  }
  void Button(bool down)
  {
    // Presses or releases the first button.
    XTestFakeButtonEvent(display, 1, down ? True : False, 0);
    XFlush(display);
  }
  void Move(int dx, int dy)
  {
    // Moves relative to wherever the pointer is, so a drag follows from the last position.
    XTestFakeRelativeMotionEvent(display, dx, dy, 0);
    XFlush(display);
  }

  TempDataHome data;
  std::unique_ptr<khost::PluginHost> host;
  std::unique_ptr<EditorSession> session;
  Display* display = nullptr;
  Display* host_connection = nullptr;
};

TEST_F(LiveEditor, OpensAtTheSizeTheHostWasGiven)
{
  ASSERT_NO_FATAL_FAILURE(OpenAt("1"));
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(display, static_cast<Window>(session->EditorWindow()), &attrs));
  EXPECT_EQ(attrs.width, 664);
  EXPECT_EQ(attrs.height, 462);
  EXPECT_EQ(attrs.depth, 24);
  EXPECT_EQ(attrs.map_state, IsViewable);
}

TEST_F(LiveEditor, DragOnTheRatioBoxIsOneEditForTheHost)
{
  ASSERT_NO_FATAL_FAILURE(OpenAt("1"));
  const float before = host->ParamNormalized(kRatioIndex);
  // Drops events from opening the editor, so the first recorded one must be the drag's begin.
  host->ClearEvents();
  PointerTo(layout::kRatioBoxRect.MW(), layout::kRatioBoxRect.MH(), 1.f);
  Idle(40);
  Button(true);
  Idle(40);
  // Ten moves of 4 pixels upward, 40 pixels in all, with idle time between them for the editor to
  // handle each one.
  for (int i = 0; i < 10; ++i) {
    Move(0, -4);
    Idle(25);
  }
  Button(false);
  Idle(80);

  const std::vector<HostEvent> events = host->Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().opcode, vst2::audioMasterBeginEdit);
  EXPECT_EQ(events.front().index, kRatioIndex);
  EXPECT_EQ(events.back().opcode, vst2::audioMasterEndEdit);
  EXPECT_EQ(events.back().index, kRatioIndex);
  int automates = 0;
  float last = before;
  // Skips the first and last events, which are the begin and end; everything between must be an
  // automation of the ratio that never goes down.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].opcode, vst2::audioMasterAutomate) << i;
    EXPECT_EQ(events[i].index, kRatioIndex) << i;
    EXPECT_GE(events[i].opt, last) << "an upward drag raises the ratio";
    last = events[i].opt;
    ++automates;
  }
  EXPECT_GE(automates, 1);
  EXPECT_GT(host->ParamNormalized(kRatioIndex), before);
}

TEST_F(LiveEditor, TextEntryTakesTheKeyboard)
{
  ASSERT_NO_FATAL_FAILURE(OpenAt("1"));
  PointerTo(layout::kRatioBoxRect.MW(), layout::kRatioBoxRect.MH(), 1.f);
  Idle(40);
  // Two press-release pairs, each followed by a single idle, form the double-click that opens the
  // text entry.
  for (int click = 0; click < 2; ++click) {
    Button(true);
    session->Idle();
    Button(false);
    session->Idle();
  }
  Idle(100);  // the entry opens and our window takes the focus
  auto key = [&](KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
    Idle(20);
  };
  // More backspaces than the displayed value has characters, so the typed 4 stands alone.
  for (int i = 0; i < 8; ++i) key(XK_BackSpace);
  key(XK_4);
  key(XK_Return);
  Idle(100);
  // The entered 4 comes back through the host in the display form "4.0".
  EXPECT_EQ(host->ParamDisplay(kRatioIndex), "4.0");
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // After Return the input focus must no longer be on the editor window.
  EXPECT_NE(focus, static_cast<Window>(session->EditorWindow())) << "the focus goes back after the entry";
}

TEST_F(LiveEditor, DoubleClickOnTheGripAt150PercentAsksForTheBaseSize)
{
  ASSERT_NO_FATAL_FAILURE(OpenAt("1.5"));
  // 664 × 1.5 = 996 and 462 × 1.5 = 693.
  EXPECT_EQ(session->FrameWidth(), 996);
  EXPECT_EQ(session->FrameHeight(), 693);
  host->ClearEvents();
  PointerTo(layout::kResizerRect.MW(), layout::kResizerRect.MH(), 1.5f);
  Idle(40);
  for (int click = 0; click < 2; ++click) {
    Button(true);
    session->Idle();
    Button(false);
    session->Idle();
  }
  Idle(200);

  std::vector<std::pair<int, int>> sizes;
  for (const HostEvent& e : host->Events())
    if (e.opcode == vst2::audioMasterSizeWindow) sizes.emplace_back(e.index, static_cast<int>(e.value));
  // A double-click gives exactly one size request, not one per click.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::make_pair(664, 462));
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(display, static_cast<Window>(session->EditorWindow()), &attrs));
  EXPECT_EQ(attrs.width, 664);
  EXPECT_EQ(attrs.height, 462);
}

// The window's pixels against the editor's reference snapshot of the same
// state (rendered without a window): at most 0.5 % of the pixels may differ
// by more than 16 levels in a channel.
TEST_F(LiveEditor, WindowMatchesTheHeadlessSnapshot)
{
  // The session is reset before each reopen, so only one editor exists at a time; in the first
  // round it is already null.
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    session.reset();
    ASSERT_NO_FATAL_FAILURE(OpenAt(scale));
    // The pointer away from the editor: nothing hovered.
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, 0) - 1, DisplayHeight(display, 0) - 1, 0);
    XFlush(display);
    Idle(300);

    const std::string reference = std::string(KOLVANE_SOURCE_DIR) + "/tests/editor_snapshots/default_" +
                                  (std::string(scale) == "1" ? "100" : "200") + ".png";
    cairo_surface_t* png = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << reference;
    // The reference's size is checked against the frame size with EXPECT, and the comparison then
    // runs over the reference's size.
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    EXPECT_EQ(w, session->FrameWidth());
    EXPECT_EQ(h, session->FrameHeight());
    cairo_surface_t* shot = khost::CaptureWindow(display, session->EditorWindow(), w, h);
    ASSERT_TRUE(shot);
    const unsigned char* ref = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* got = cairo_image_surface_get_data(shot);
    const int gotStride = cairo_image_surface_get_stride(shot);
    long differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Both are cairo image surfaces with 4 bytes per pixel; only bytes 0 to 2 are compared and
        // the fourth is ignored.
        const unsigned char* g = got + static_cast<size_t>(y) * static_cast<size_t>(gotStride) + 4 * x;
        const unsigned char* r = ref + static_cast<size_t>(y) * static_cast<size_t>(stride) + 4 * x;
        // The largest difference over the three colour channels decides the pixel.
        const int d = std::max({std::abs(g[2] - r[2]), std::abs(g[1] - r[1]), std::abs(g[0] - r[0])});
        differing += d > 16 ? 1 : 0;
      }
    cairo_surface_destroy(shot);
    cairo_surface_destroy(png);
    // At scale 2 the limit is 0.005 × 1328 × 924, about 6135 pixels.
    EXPECT_LE(static_cast<double>(differing), 0.005 * w * h) << differing << " pixels differ";
  }
}

TEST_F(LiveEditor, OpenAndCloseThreeTimesWhileAudioRuns)
{
  khost::Channels main, side;
  khost::MakeDefaultSignal(48000.0, 2.0, main, side);
  // Plays the signal through the host in blocks of 512 frames while the editor opens and closes.
  khost::RealtimePlayer player(*host, main, side, 512);
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::string error;
    session = EditorSession::Open(*host, &error);
    // DISPLAY is never null here, because SetUp skips the test without it.
    ASSERT_TRUE(session) << error << " in cycle " << cycle << " DISPLAY=" << std::getenv("DISPLAY");
    display = static_cast<Display*>(session->DisplayHandle());
    Idle(250);
    // Closes the editor while audio keeps running.
    session.reset();
  }
  // Stopped before reading the count, so no blocks are played while it is read.
  player.Stop();
  EXPECT_GT(player.BlocksPlayed(), 0);
}

} // namespace
