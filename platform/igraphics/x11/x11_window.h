// The editor's window on X11: our own Display connection, a 24-bit TrueColor
// child of the host's window at the scaled size, the back buffer copied onto
// it with XPutImage, cursor hide/lock, and the event pump that feeds the
// context's input calls. Host UI thread only.
#pragma once

#include <cstdint>

#include "platform/igraphics/igraphics_linux.h"

namespace iplug {
namespace igraphics {

class X11Window : public IPlatformWindow {
 public:
  // Opens the connection and the child window of parent (an X11 Window id);
  // null when the display, the visual or the parent is missing.
  static X11Window* Open(IGraphicsLinux& graphics, uint64_t parent);
  // Destroys the window (unless the host already did), the cursors and the
  // connection. Safe when the parent is gone.
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Handles every queued X event (input to the context, expose), then keeps
  // the keyboard focus while the text entry is open.
  void Pump();
  // Sends buffered requests to the server.
  void Flush();
  // A key the host forwards; ignored (false) while our window has the focus,
  // since the key then reached us directly.
  bool ForwardedKey(int keysym, int vstModifiers);

  // IPlatformWindow
  void Present(int x, int y, int w, int h) override;
  void Resize(int widthPx, int heightPx) override;
  void SetCursor(ECursor cursor, bool lock) override;

  uint64_t WindowId() const { return window_; }
  bool HasFocus() const { return focused_; }

 private:
  struct Impl;
  explicit X11Window(IGraphicsLinux& graphics);

  IGraphicsLinux& graphics_;
  Impl* x_ = nullptr;
  uint64_t window_ = 0;
  uint64_t parent_ = 0;
  bool focused_ = false;
  bool focus_asked_ = false;  // we took the focus for the text entry
  bool window_gone_ = false;
  // Cursor lock: the pointer is warped back here after each motion.
  bool locked_ = false;
  int lock_x_ = 0, lock_y_ = 0;
  int last_press_x_ = 0, last_press_y_ = 0;
};

}  // namespace igraphics
}  // namespace iplug
