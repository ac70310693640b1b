// The editor in a real X11 window with the instance in this process, so the
// test sees the instance's state: controls built only while the editor is
// open, nothing drawn while nothing changes, and the window showing what the
// headless context renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_layout.h"
#include "platform/igraphics/igraphics_linux.h"
#include "platform/igraphics/x11/x11_window_ops.h"
#include "plugin/editor_install.h"
#include "plugin/kolvane2.h"
#include "tests/common/temp_dir.h"

#include <cairo.h>

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IGraphicsLinux;

// The host's frame window on a connection of the host's own.
struct Frame {
  Display* display = nullptr;
  Window window = 0;
  // Stays null when XOpenDisplay fails; each test asserts on it before use, and the destructor
  // then does nothing.
  Frame(int w, int h)
  {
    // Opens a connection of the frame's own, separate from the fixture's host_connection, so
    // destroying the frame closes only this one.
    display = XOpenDisplay(nullptr);
    if (!display) return;
    // A borderless window at the root's origin with a zero background; its id is what Parent hands
    // to effEditOpen.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 0, 0, 0);
    XMapWindow(display, window);
    // The editor talks to the server on its own connection, so the create and map requests must
    // reach the server before the window id is handed out; without the sync they could still sit
    // in this connection's buffer.
    XSync(display, False);
  }
  ~Frame()
  {
    // X destroys a window's subwindows along with it, so this also takes down any editor window
    // embedded in the frame; AWindowTheHostDestroyedFirstClosesCleanly relies on that.
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  void Pump()
  {
    // Reads and discards every event queued on the frame's connection without handling any, so the
    // queue does not grow while a test idles.
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
    }
  }
};

intptr_t Host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
  // Answers the version query with 2400 and a size request with 1 (accepted), and everything else
  // with 0; it records nothing, so these tests cannot see host events.
  return opcode == vst2::audioMasterVersion ? 2400 : (opcode == vst2::audioMasterSizeWindow ? 1 : 0);
}

// Counts every drawing primitive the observer reports, whatever it draws; a count of zero over an
// idle stretch means no frame was drawn.
class Counter : public iplug::igraphics::IDrawObserver {
public:
  void OnBitmapFrame(const iplug::igraphics::IBitmap&, const iplug::igraphics::IRECT&, int) override { ++calls; }
  void OnText(const iplug::igraphics::IText&, const char*, const iplug::igraphics::IRECT&) override { ++calls; }
  void OnFill(const iplug::igraphics::IColor&, const iplug::igraphics::IRECT&) override { ++calls; }
  void OnLine(const iplug::igraphics::IColor&, float, float, float, float) override { ++calls; }
  int calls = 0;
};

class InProcessEditor : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Without a display the whole test is skipped before any connection is attempted.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // The host's own connection lives as long as the host.
    host_connection = XOpenDisplay(nullptr);
    ASSERT_TRUE(host_connection);
    // The installer is what lets effEditOpen build an editor at all; TearDown registers null again
    // so the next test starts from the same state.
    RegisterEditorInstaller(&InstallEditor);
    // Real X11 window operations; HeadlessRender swaps them out for its own and puts them back.
    iplug::igraphics::InstallX11WindowOps();
  }
  void TearDown() override
  {
    RegisterEditorInstaller(nullptr);
    if (host_connection) XCloseDisplay(host_connection);
  }

  // A null return from creation is passed through, and callers ASSERT on it.
  std::unique_ptr<Kolvane2> NewInstance(double gui_scale)
  {
    std::unique_ptr<Kolvane2> p(CreatePluginInstance(&Host));
    if (!p) return p;
    // The scale goes into both the parameter and the field before effOpen, so the editor opens at
    // that scale.
    p->ParameterAt(kgui_scale)->SetCurrentValue(gui_scale);
    p->gui_scale = gui_scale;
    p->Dispatch(vst2::effOpen, 0, 0, nullptr, 0.0f);
    return p;
  }
  // Pumps the frame and sends effEditIdle about every 8 ms until ms have passed. The do-while runs
  // at least one round even for ms of 0. For example, 150 ms gives at most about 18 rounds, fewer
  // when a dispatch takes time.
  static void Idle(Kolvane2& p, Frame& frame, int ms)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      frame.Pump();
      p.Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    } while (std::chrono::steady_clock::now() < end);
  }
  // The X window id travels as a pointer, the way effEditOpen takes its parent, widened through
  // uintptr_t.
  static void* Parent(const Frame& frame) { return reinterpret_cast<void*>(static_cast<uintptr_t>(frame.window)); }

  kolvane_test::TempDataHome data{"kolvane_x11_editor"};
  Display* host_connection = nullptr;
};

TEST_F(InProcessEditor, ControlsExistOnlyWhileTheEditorIsOpen)
{
  auto p = NewInstance(1.0);
  ASSERT_TRUE(p);
  // Each cycle gets a fresh Frame whose destructor runs at the end of the iteration, after
  // effEditClose, so the editor is closed before its parent window goes.
  for (int cycle = 0; cycle < 3; ++cycle) {
    Frame frame(664, 462);
    ASSERT_TRUE(frame.display);
    ASSERT_EQ(p->Dispatch(vst2::effEditOpen, 0, 0, Parent(frame), 0.0f), 1) << cycle;
    EXPECT_TRUE(p->controls_built);
    EXPECT_TRUE(p->transfer_graph);
    // Some idling between open and close, so close runs on an editor that has handled events and
    // ticks.
    Idle(*p, frame, 150);
    p->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(p->controls_built) << cycle;
    EXPECT_FALSE(p->transfer_graph);
    EXPECT_FALSE(p->EditorGraphics());
  }
}

TEST_F(InProcessEditor, AWindowTheHostDestroyedFirstClosesCleanly)
{
  auto p = NewInstance(1.0);
  ASSERT_TRUE(p);
  auto frame = std::make_unique<Frame>(664, 462);
  ASSERT_EQ(p->Dispatch(vst2::effEditOpen, 0, 0, Parent(*frame), 0.0f), 1);
  Idle(*p, *frame, 100);
  // Destroying the frame destroys its child before the editor is told anything.
  frame.reset();  // the host's window and our child with it
  // Idle and close must both cope with an editor window that no longer exists on the server.
  p->Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
  p->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
  EXPECT_FALSE(p->controls_built);
  // A bad parent id is refused, not fatal.
  EXPECT_EQ(p->Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7ffffff}), 0.0f), 0);
  // The refused open leaves no graphics behind.
  EXPECT_FALSE(p->EditorGraphics());
}

TEST_F(InProcessEditor, NothingIsDrawnWhileNothingChanges)
{
  auto p = NewInstance(1.0);
  ASSERT_TRUE(p);
  Frame frame(664, 462);
  ASSERT_EQ(p->Dispatch(vst2::effEditOpen, 0, 0, Parent(frame), 0.0f), 1);
  // The first 300 ms let the editor finish its opening draws before the observer is attached, so
  // only later draws are counted.
  Idle(*p, frame, 300);
  Counter counter;
  p->EditorGraphics()->SetDrawObserver(&counter);
  Idle(*p, frame, 500);
  EXPECT_EQ(counter.calls, 0);

  // A meter change is drawn at the next frame.
  p->engine->core.out_meter.bar_a.store(0.5);
  // No audio runs here, so the pending flag is raised by hand as the engine would, and the next
  // idle draws the meters.
  p->meters_pending = true;
  Idle(*p, frame, 100);
  EXPECT_GT(counter.calls, 0);
  // The counter is declared after the instance and frame, so it is destroyed first; detaching it
  // here keeps the graphics from holding a pointer to it during close.
  p->EditorGraphics()->SetDrawObserver(nullptr);
  p->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
}

// The window's pixels as 8-bit RGB triplets.
std::vector<unsigned char> Capture(Display* display, Window window, int w, int h)
{
  // Left empty when XGetImage fails; callers compare sizes, so a failed capture shows up as a size
  // mismatch.
  std::vector<unsigned char> rgb;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (!image) return rgb;
  rgb.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The shifts take red from bits 16-23, green from 8-15 and blue from 0-7, as for a 24-bit
      // TrueColor visual. For example, 0x336699 gives 0x33, 0x66, 0x99.
      const unsigned long px = XGetPixel(image, x, y);
      rgb.push_back(static_cast<unsigned char>((px >> 16) & 0xff));
      rgb.push_back(static_cast<unsigned char>((px >> 8) & 0xff));
      rgb.push_back(static_cast<unsigned char>(px & 0xff));
    }
  // Frees the image XGetImage allocated.
  XDestroyImage(image);
  return rgb;
}

// Writes RGB triplets as a PNG (for looking at a failed comparison).
void WritePng(const std::vector<unsigned char>& rgb, int w, int h, const std::string& path)
{
  // RGB24 stores one 32-bit word per pixel; written byte by byte as blue, green, red, unused,
  // which is that word's layout on a little-endian machine.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  // Rows may be padded beyond 4 × w bytes, so each row is addressed by the stride.
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      unsigned char* px = data + static_cast<size_t>(y) * static_cast<size_t>(stride) + 4 * x;
      px[0] = rgb[i + 2];
      px[1] = rgb[i + 1];
      px[2] = rgb[i];
      px[3] = 255;
    }
  // Cairo must be told after its data was written directly, before it reads the surface to encode
  // it.
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The same editor without a window: a fresh instance opened by the host the
// same way, its editor embedded nowhere, idled, then rendered whole.
std::vector<unsigned char> HeadlessRender(double scale)
{
  // Stays empty if creation fails or the editor refuses to open; the test's size check then fails.
  std::vector<unsigned char> rgb;
  std::unique_ptr<Kolvane2> p(CreatePluginInstance(&Host));
  if (!p) return rgb;
  p->ParameterAt(kgui_scale)->SetCurrentValue(scale);
  p->gui_scale = scale;
  p->Dispatch(vst2::effOpen, 0, 0, nullptr, 0.0f);

  // The live operations are kept by value so they can be restored once the headless render is
  // done.
  const iplug::GraphicsWindowOps live = iplug::GetGraphicsWindowOps();
  iplug::GraphicsWindowOps headless = live;
  // Opening succeeds without any window, closing does nothing, and idle drives the graphics' tick
  // directly instead of a window's event loop.
  headless.open_window = [](IGraphics*, void*) { return true; };
  headless.close_window = [](IGraphics*) {};
  headless.idle = [](IGraphics* g) { g->Tick(0); };
  // Set before effEditOpen, so the editor opens with these operations.
  iplug::SetGraphicsWindowOps(headless);
  if (p->Dispatch(vst2::effEditOpen, 0, 0, nullptr, 0.0f) == 1) {
    // Twenty idles 10 ms apart, roughly 200 ms, so the editor settles as the windowed one does in
    // its idle time.
    for (int i = 0; i < 20; ++i) {
      p->Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Null when the graphics are not the Linux class; then nothing is read and the empty result
    // fails the size check.
    auto* g = dynamic_cast<IGraphicsLinux*>(p->EditorGraphics());
    if (g) {
      // Redraws the whole editor area before the surface is read.
      g->Draw(iplug::igraphics::IRECT(0, 0, 664, 462));
      const unsigned char* data = g->SurfaceData();
      // Reads WindowWidth × WindowHeight pixels, taking bytes 2, 1 and 0 of each 4-byte pixel as
      // red, green and blue, so the result has Capture's layout.
      for (int y = 0; y < g->WindowHeight(); ++y)
        for (int x = 0; x < g->WindowWidth(); ++x) {
          const unsigned char* px = data + static_cast<size_t>(y) * static_cast<size_t>(g->SurfaceStride()) + 4 * x;
          rgb.push_back(px[2]);
          rgb.push_back(px[1]);
          rgb.push_back(px[0]);
        }
    }
    p->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
  }
  // Restored so that windows opened later in the same test use X11 again.
  iplug::SetGraphicsWindowOps(live);
  return rgb;
}

TEST_F(InProcessEditor, WindowShowsWhatTheHeadlessEditorRenders)
{
  for (double scale : {1.0, 2.0}) {
    // For example, scale 2 gives 1328 × 462 × 2 = 1328 × 924.
    const int w = static_cast<int>(664 * scale), h = static_cast<int>(462 * scale);
    const std::string tag = scale == 1.0 ? "100" : "200";
    // Rendered with its own instance before the windowed one is created, so the two never share an
    // editor.
    const std::vector<unsigned char> expected = HeadlessRender(scale);
    // Three bytes per pixel; at scale 1 that is 664 × 462 × 3 = 920304.
    ASSERT_EQ(expected.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3);

    auto p = NewInstance(scale);
    ASSERT_TRUE(p);
    Frame frame(w, h);
    ASSERT_EQ(p->Dispatch(vst2::effEditOpen, 0, 0, Parent(frame), 0.0f), 1);
    // Long enough for the embedded editor to draw itself before capture.
    Idle(*p, frame, 400);
    Window child = 0;
    {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned n = 0;
      // The frame must hold exactly one child, the editor's window, and that child is captured
      // rather than the frame, through the frame's connection.
      ASSERT_TRUE(XQueryTree(frame.display, frame.window, &root, &parent, &children, &n));
      ASSERT_EQ(n, 1u);
      child = children[0];
      XFree(children);
    }
    const std::vector<unsigned char> shown = Capture(frame.display, child, w, h);
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    // A pixel counts as differing when any one channel is off by more than 16 levels.
    for (size_t i = 0; i < shown.size(); i += 3) {
      bool far = false;
      for (int c = 0; c < 3; ++c) far = far || std::abs(int(shown[i + c]) - int(expected[i + c])) > 16;
      differing += far ? 1 : 0;
    }
    // The limit of 0.005 allows, at scale 1, up to 1533 of the 306768 pixels to differ.
    const double share = static_cast<double>(differing) / static_cast<double>(w * h);
    EXPECT_LE(share, 0.005) << scale << ": " << differing << " pixels differ";
    if (share > 0.005) {  // beside the test binary, for a look
      WritePng(shown, w, h, "x11_window_" + tag + ".actual.png");
      WritePng(expected, w, h, "x11_headless_" + tag + ".expected.png");
    }
    // The frame is destroyed only after this close, at the end of the iteration.
    p->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0.0f);
  }
}

} // namespace
