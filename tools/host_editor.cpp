/*
 * Hosts the plug-in's editor in an X11 top-level window, captures window pixels into cairo
 * surfaces, plays audio through the plug-in on a paced thread, and reads per-thread CPU time. Open
 * checks for an editor, sizes a frame from effEditGetRect, installs a resize handler, then has the
 * plug-in open into the frame. Idle drains X events and forwards editor idle. WritePng captures
 * the frame's first child, or else the frame. The destructor closes the editor before removing the
 * handler and the X resources. RealtimePlayer loops the given channels through ProcessDouble,
 * block by block, until Stop.
 */
#include "tools/host_editor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace khost {

namespace {

Display* D(void* handle) { return static_cast<Display*>(handle); }

}  // namespace

std::unique_ptr<EditorSession> EditorSession::Open(PluginHost& host, std::string* error) {
  // Returns null. A session created before a failure is freed by its unique_ptr, and its
  // destructor clears the handler and destroys the window.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return nullptr;
  };
  if (!(host.Effect()->flags & vst2::effFlagsHasEditor)) return fail("the plug-in has no editor");
  vst2::ERect* rect = nullptr;
  if (!host.Dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect) return fail("effEditGetRect refused");
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w < 1 || h < 1) return fail("effEditGetRect gave an empty size");

  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail("no X display (DISPLAY unset?)");
  std::unique_ptr<EditorSession> session(new EditorSession);
  session->host_ = &host;
  session->display_ = display;
  session->width_ = w;
  session->height_ = h;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = BlackPixel(display, screen);
  attrs.event_mask = StructureNotifyMask;
  session->frame_ = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWEventMask, &attrs);
  XStoreName(display, static_cast<Window>(session->frame_), "kolvane-host");
  XMapWindow(display, static_cast<Window>(session->frame_));
  // Syncs so the window exists on the server before its ID is given to the plug-in.
  XSync(display, False);

  // The host resizes its frame when the plug-in asks.
  EditorSession* self = session.get();
  host.SetSizeWindowHandler([self](int width, int height) {
    // Refuses sizes that are not positive. It stores the new size so later captures read the right
    // area.
    if (width < 1 || height < 1) return false;
    self->width_ = width;
    self->height_ = height;
    XResizeWindow(D(self->display_), static_cast<Window>(self->frame_), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(D(self->display_));
    return true;
  });

  // The window ID goes to effEditOpen as a pointer-sized parent handle.
  void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(session->frame_));
  if (host.Dispatch(vst2::effEditOpen, 0, 0, parent) != 1) return fail("effEditOpen refused");
  session->open_ = true;
  return session;
}

EditorSession::~EditorSession() {
  Close();
  // The handler is cleared only after Close, so a resize request made during effEditClose still
  // reaches a live session.
  if (host_) host_->SetSizeWindowHandler(nullptr);
  if (display_) {
    if (frame_) XDestroyWindow(D(display_), static_cast<Window>(frame_));
    XCloseDisplay(D(display_));
  }
}

void EditorSession::Close() {
  if (!open_) return;
  host_->Dispatch(vst2::effEditClose);
  open_ = false;
}

void EditorSession::Idle() {
  Display* display = D(display_);
  // Reads and discards every queued event, then gives the editor its idle call.
  while (XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
  }
  if (open_) host_->Dispatch(vst2::effEditIdle);
}

// Takes the frame's first child as the editor window. It returns 0 when there is no child or
// XQueryTree fails.
uint64_t EditorSession::EditorWindow() const {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(D(display_), static_cast<Window>(frame_), &root, &parent, &children, &count)) return 0;
  const uint64_t child = count > 0 ? children[0] : 0;
  if (children) XFree(children);
  return child;
}

bool EditorSession::WritePng(const std::string& path, std::string* error) const {
  const uint64_t child = EditorWindow();
  // Syncs so pending drawing requests are done before the pixels are read.
  XSync(D(display_), False);
  cairo_surface_t* image = CaptureWindow(display_, child ? child : frame_, width_, height_);
  if (!image) {
    if (error) *error = "cannot read the editor window's pixels";
    return false;
  }
  const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

// Returns null on bad arguments, a failed XGetImage or a failed surface. The caller owns the
// result and must destroy it.
cairo_surface_t* CaptureWindow(void* display, uint64_t window, int w, int h) {
  if (!display || !window || w < 1 || h < 1) return nullptr;
  XImage* shot = XGetImage(D(display), static_cast<Window>(window), 0, 0, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!shot) return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    XDestroyImage(shot);
    cairo_surface_destroy(image);
    return nullptr;
  }
  // Flushes before writing the pixel data directly, and marks the surface dirty afterwards so
  // cairo sees the new pixels.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned long redMask = shot->red_mask, greenMask = shot->green_mask, blueMask = shot->blue_mask;
  // Each channel scaled from its mask to 8 bits (24-bit visuals: a plain shift).
  auto channel = [](unsigned long px, unsigned long mask) -> uint32_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1ul)) ++shift;
    const unsigned long top = mask >> shift;
    return static_cast<uint32_t>(((px & mask) >> shift) * 255ul / top);
  };
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < w; ++x) {
      const unsigned long px = XGetPixel(shot, x, y);
      // RGB24 holds each pixel as a 32-bit word with red in bits 16 to 23; the unused top byte is
      // set to ff.
      row[x] = 0xff000000u | channel(px, redMask) << 16 | channel(px, greenMask) << 8 | channel(px, blueMask);
    }
  }
  cairo_surface_mark_dirty(image);
  XDestroyImage(shot);
  return image;
}

// The thread starts in the initializer list. main and side are copied into the lambda, so the
// caller's buffers need not outlive the player.
RealtimePlayer::RealtimePlayer(PluginHost& host, const Channels& main, const Channels& side, int block)
    : host_(host), thread_([this, main, side, block] { Run(main, side, block); }) {}

RealtimePlayer::~RealtimePlayer() { Stop(); }

// Joins only while the thread is joinable, so a second call from the destructor does nothing.
void RealtimePlayer::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Thread: the player's own (the host's audio thread).
void RealtimePlayer::Run(const Channels& main, const Channels& side, int block) {
  // The length comes from the first main channel. With no audio or a block below 1 the thread
  // returns at once, and Stop only joins it.
  const size_t frames = main.empty() ? 0 : main[0].size();
  if (frames == 0 || block < 1) return;
  const int nMain = static_cast<int>(main.size()), nSide = static_cast<int>(side.size());
  const int nIn = host_.Effect()->numInputs, nOut = host_.Effect()->numOutputs;
  // Each side gets at least one buffer, so the pointer arrays are never empty.
  std::vector<std::vector<double>> in(static_cast<size_t>(std::max(nIn, 1)),
                                      std::vector<double>(static_cast<size_t>(block)));
  std::vector<std::vector<double>> out(static_cast<size_t>(std::max(nOut, 1)),
                                       std::vector<double>(static_cast<size_t>(block)));
  std::vector<double*> inPtr, outPtr;
  for (auto& c : in) inPtr.push_back(c.data());
  for (auto& c : out) outPtr.push_back(c.data());
  const auto blockTime = std::chrono::duration<double>(block / host_.HostRate());
  auto deadline = std::chrono::steady_clock::now();
  size_t pos = 0;
  while (!stop_.load()) {
    for (int i = 0; i < block; ++i) {
      // Reading wraps at the end: with 1000 frames and a block of 256, the fourth block reads
      // 768..999 and then 0..23.
      const size_t at = (pos + static_cast<size_t>(i)) % frames;
      for (int pin = 0; pin < nIn; ++pin) {
        // Pins 0 and 1 read main and higher pins read side. A mono source feeds both of its pins
        // through min, and an empty side gives ch = -1 and so silence.
        const Channels* src = pin < 2 ? &main : &side;
        const int ch = pin < 2 ? std::min(pin, nMain - 1) : std::min(pin - 2, nSide - 1);
        in[static_cast<size_t>(pin)][static_cast<size_t>(i)] =
            ch >= 0 && static_cast<size_t>(ch) < src->size() ? (*src)[static_cast<size_t>(ch)][at] : 0.0;
      }
    }
    pos = (pos + static_cast<size_t>(block)) % frames;
    host_.ProcessDouble(inPtr.data(), outPtr.data(), block);
    blocks_.fetch_add(1);
    // The deadline moves by fixed steps from the start, so sleep overshoot does not add up. If
    // processing falls behind, sleep_until returns at once until it catches up.
    deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
    std::this_thread::sleep_until(deadline);
  }
}

// Counts only the calling thread's CPU time, in seconds. t starts at zero, so a failed
// clock_gettime gives 0.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace khost
