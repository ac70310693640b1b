#include "platform/igraphics/x11/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/vst2/vst2_abi.h"

namespace iplug {
namespace igraphics {

namespace {

// Errors on our own connections (a window the host destroyed before closing
// the editor, a focus change on an unmapped window) must not end the host's
// process through Xlib's default handler. Xlib has one handler per process:
// ours is installed while any editor window exists, answers for our
// connections and hands every other error to the handler it replaced.
std::mutex g_error_mutex;
std::vector<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_error_mutex);
    if (std::find(g_our_displays.begin(), g_our_displays.end(), display) != g_our_displays.end())
      return 0;  // ignored: the next request on a gone window fails the same way
    previous = g_previous_handler;
  }
  return previous ? previous(display, error) : 0;
}

void AddOurDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  if (g_our_displays.empty()) g_previous_handler = XSetErrorHandler(OnXError);
  g_our_displays.push_back(display);
}

void RemoveOurDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  g_our_displays.erase(std::remove(g_our_displays.begin(), g_our_displays.end(), display),
                       g_our_displays.end());
  if (!g_our_displays.empty()) return;
  // Give the previous handler back, unless someone installed another since.
  XErrorHandler current = XSetErrorHandler(g_previous_handler);
  if (current != OnXError) XSetErrorHandler(current);
  g_previous_handler = nullptr;
}

IMouseMod ModsFromState(unsigned int state) {
  IMouseMod mod;
  mod.L = (state & Button1Mask) != 0;
  mod.R = (state & Button3Mask) != 0;
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

IMouseMod ModsFromVst(int flags) {
  IMouseMod mod;
  mod.S = (flags & vst2::MODIFIER_SHIFT) != 0;
  mod.C = (flags & vst2::MODIFIER_CONTROL) != 0;
  mod.A = (flags & vst2::MODIFIER_ALTERNATE) != 0;
  return mod;
}

// UTF-8 of a Latin-1 keysym's character (the entry takes printable ASCII;
// the rest is passed on for completeness). Empty for other keys.
void Utf8OfKeysym(KeySym keysym, char out[4]) {
  out[0] = '\0';
  if (keysym >= 0x20 && keysym < 0x7f) {
    out[0] = static_cast<char>(keysym);
    out[1] = '\0';
  } else if (keysym >= 0xa0 && keysym <= 0xff) {
    out[0] = static_cast<char>(0xc0 | (keysym >> 6));
    out[1] = static_cast<char>(0x80 | (keysym & 0x3f));
    out[2] = '\0';
  }
}

bool HostIsLittleEndian() {
  const uint32_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

}  // namespace

struct X11Window::Impl {
  Display* display = nullptr;
  Visual* visual = nullptr;
  unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
  Colormap colormap = 0;
  GC gc = nullptr;
  Cursor invisible = 0;
  Cursor resize = 0;
};

X11Window::X11Window(IGraphicsLinux& graphics) : graphics_(graphics), x_(new Impl) {}

X11Window* X11Window::Open(IGraphicsLinux& graphics, uint64_t parent) {
  if (parent == 0) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  const int screen = DefaultScreen(display);
  XVisualInfo info;
  if (!XMatchVisualInfo(display, screen, 24, TrueColor, &info)) {
    XCloseDisplay(display);
    return nullptr;
  }
  X11Window* self = new X11Window(graphics);
  Impl& x = *self->x_;
  x.display = display;
  x.visual = info.visual;
  x.red_mask = info.red_mask;
  x.green_mask = info.green_mask;
  x.blue_mask = info.blue_mask;
  self->parent_ = parent;
  AddOurDisplay(display);

  // Every request on the host's window may fail (a stale id): check with a
  // round trip before anything is shown.
  XWindowAttributes parentAttrs;
  if (!XGetWindowAttributes(display, static_cast<Window>(parent), &parentAttrs)) {
    delete self;
    return nullptr;
  }
  x.colormap = XCreateColormap(display, static_cast<Window>(parent), info.visual, AllocNone);
  XSetWindowAttributes attrs{};
  attrs.colormap = x.colormap;
  attrs.border_pixel = 0;
  attrs.background_pixmap = None;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask |
                     FocusChangeMask;
  const Window window = XCreateWindow(
      display, static_cast<Window>(parent), 0, 0, static_cast<unsigned>(graphics.WindowWidth()),
      static_cast<unsigned>(graphics.WindowHeight()), 0, 24, InputOutput, info.visual,
      CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attrs);
  XWindowAttributes mine;
  if (!window || !XGetWindowAttributes(display, window, &mine)) {
    self->window_gone_ = true;
    delete self;
    return nullptr;
  }
  self->window_ = window;
  x.gc = XCreateGC(display, window, 0, nullptr);

  // An invisible pointer: a 1x1 cursor whose mask is empty.
  static const char kEmpty[1] = {0};
  Pixmap blank = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
  XColor black{};
  x.invisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
  XFreePixmap(display, blank);

  XMapWindow(display, window);
  XSync(display, False);
  return self;
}

X11Window::~X11Window() {
  Impl& x = *x_;
  if (x.display) {
    if (window_ && !window_gone_) {
      if (locked_ || graphics_.CurrentCursor() != ECursor::Arrow) XUndefineCursor(x.display, window_);
      XDestroyWindow(x.display, window_);
    }
    if (x.gc) XFreeGC(x.display, x.gc);
    if (x.invisible) XFreeCursor(x.display, x.invisible);
    if (x.resize) XFreeCursor(x.display, x.resize);
    if (x.colormap) XFreeColormap(x.display, x.colormap);
    // Errors for a window the host destroyed first arrive here and are ignored.
    XSync(x.display, False);
    RemoveOurDisplay(x.display);
    XCloseDisplay(x.display);
  }
  delete x_;
}

void X11Window::Flush() {
  if (x_->display) XFlush(x_->display);
}

void X11Window::Present(int x0, int y0, int w, int h) {
  Impl& x = *x_;
  if (!x.display || !window_ || window_gone_) return;
  const unsigned char* data = graphics_.SurfaceData();
  const int width = graphics_.WindowWidth();
  const int height = graphics_.WindowHeight();
  if (!data || width <= 0 || height <= 0) return;
  const int left = std::max(0, x0), top = std::max(0, y0);
  const int right = std::min(width, x0 + w), bottom = std::min(height, y0 + h);
  if (right <= left || bottom <= top) return;

  // The back buffer as it stands: 32-bit pixels, blue in the lowest byte,
  // which is what a 24-bit TrueColor visual with the usual masks takes.
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = const_cast<char*>(reinterpret_cast<const char*>(data));
  image.byte_order = HostIsLittleEndian() ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bytes_per_line = graphics_.SurfaceStride();
  image.bits_per_pixel = 32;
  image.red_mask = x.red_mask;
  image.green_mask = x.green_mask;
  image.blue_mask = x.blue_mask;
  if (!XInitImage(&image)) return;
  XPutImage(x.display, window_, x.gc, &image, left, top, left, top, static_cast<unsigned>(right - left),
            static_cast<unsigned>(bottom - top));
}

void X11Window::Resize(int widthPx, int heightPx) {
  if (!x_->display || !window_ || window_gone_ || widthPx < 1 || heightPx < 1) return;
  XResizeWindow(x_->display, window_, static_cast<unsigned>(widthPx), static_cast<unsigned>(heightPx));
}

void X11Window::SetCursor(ECursor cursor, bool lock) {
  Impl& x = *x_;
  if (!x.display || !window_ || window_gone_) return;
  switch (cursor) {
    case ECursor::Hidden:
      XDefineCursor(x.display, window_, x.invisible);
      break;
    case ECursor::SizeNWSE:
      if (!x.resize) x.resize = XCreateFontCursor(x.display, XC_bottom_right_corner);
      XDefineCursor(x.display, window_, x.resize);
      break;
    case ECursor::Arrow:
      XUndefineCursor(x.display, window_);
      break;
  }
  const bool lockNow = lock && cursor == ECursor::Hidden;
  if (lockNow && !locked_) {
    // Held at the press point while the drag's deltas arrive.
    lock_x_ = last_press_x_;
    lock_y_ = last_press_y_;
  }
  locked_ = lockNow;
}

bool X11Window::ForwardedKey(int keysym, int vstModifiers) {
  if (focused_) return false;  // the key reached our window directly
  char utf8[4];
  Utf8OfKeysym(static_cast<KeySym>(keysym), utf8);
  return graphics_.OnKeyDown(keysym, utf8[0] ? utf8 : nullptr, ModsFromVst(vstModifiers));
}

void X11Window::Pump() {
  Impl& x = *x_;
  if (!x.display) return;
  int exposeL = 0, exposeT = 0, exposeR = 0, exposeB = 0;
  bool exposed = false;
  while (!window_gone_ && XPending(x.display) > 0) {
    XEvent e;
    XNextEvent(x.display, &e);
    if (e.xany.window != window_) continue;
    switch (e.type) {
      case Expose: {
        const int l = e.xexpose.x, t = e.xexpose.y;
        const int r = l + e.xexpose.width, b = t + e.xexpose.height;
        if (!exposed) {
          exposeL = l, exposeT = t, exposeR = r, exposeB = b;
          exposed = true;
        } else {
          exposeL = std::min(exposeL, l), exposeT = std::min(exposeT, t);
          exposeR = std::max(exposeR, r), exposeB = std::max(exposeB, b);
        }
        break;
      }
      case ButtonPress: {
        const unsigned button = e.xbutton.button;
        IMouseMod mod = ModsFromState(e.xbutton.state);
        const float px = static_cast<float>(e.xbutton.x), py = static_cast<float>(e.xbutton.y);
        if (button == Button4 || button == Button5) {
          graphics_.OnMouseWheel(px, py, mod, button == Button4 ? 1.f : -1.f);
          break;
        }
        if (button > Button5) break;  // side buttons
        mod.L = button == Button1;
        mod.R = button == Button3;
        last_press_x_ = e.xbutton.x;
        last_press_y_ = e.xbutton.y;
        graphics_.OnMouseDown(px, py, mod);
        break;
      }
      case ButtonRelease: {
        const unsigned button = e.xbutton.button;
        if (button != Button1 && button != Button3) break;
        IMouseMod mod = ModsFromState(e.xbutton.state);
        mod.L = button == Button1;
        mod.R = button == Button3;
        // While locked the pointer sits at the press point: release there.
        const float px = static_cast<float>(locked_ ? lock_x_ : e.xbutton.x);
        const float py = static_cast<float>(locked_ ? lock_y_ : e.xbutton.y);
        graphics_.OnMouseUp(px, py, mod);
        break;
      }
      case MotionNotify: {
        if (locked_) {
          const int dx = e.xmotion.x - lock_x_, dy = e.xmotion.y - lock_y_;
          if (dx == 0 && dy == 0) break;  // our own warp arriving
          graphics_.OnMouseRawDelta(static_cast<float>(dx), static_cast<float>(dy),
                                    ModsFromState(e.xmotion.state));
          if (locked_)
            XWarpPointer(x.display, None, window_, 0, 0, 0, 0, lock_x_, lock_y_);
          break;
        }
        // Only the latest position of a burst matters.
        while (XCheckTypedWindowEvent(x.display, window_, MotionNotify, &e)) {
        }
        graphics_.OnMouseMove(static_cast<float>(e.xmotion.x), static_cast<float>(e.xmotion.y),
                              ModsFromState(e.xmotion.state));
        break;
      }
      case LeaveNotify:
        // During a drag the pointer may leave; the capture keeps the events.
        if (e.xcrossing.mode == NotifyNormal && !(e.xcrossing.state & (Button1Mask | Button3Mask)))
          graphics_.OnMouseOut();
        break;
      case KeyPress: {
        char text[8] = {};
        KeySym keysym = NoSymbol;
        XLookupString(&e.xkey, text, sizeof text - 1, &keysym, nullptr);
        char utf8[4];
        Utf8OfKeysym(keysym, utf8);
        graphics_.OnKeyDown(static_cast<int>(keysym), utf8[0] ? utf8 : nullptr,
                            ModsFromState(e.xkey.state));
        break;
      }
      case FocusIn:
        if (e.xfocus.detail != NotifyPointer) focused_ = true;
        break;
      case FocusOut:
        if (e.xfocus.detail != NotifyPointer) focused_ = false;
        break;
      case DestroyNotify:
        window_gone_ = true;  // the host destroyed its window under us
        break;
      default:
        break;
    }
  }
  if (window_gone_) return;
  if (exposed) Present(exposeL, exposeT, exposeR - exposeL, exposeB - exposeT);

  // The text entry takes the keyboard: our window holds the focus while it
  // is open and gives it back to the host's window afterwards.
  const bool wantFocus = graphics_.TextEntryShowing();
  if (wantFocus && !focused_ && !focus_asked_) {
    XSetInputFocus(x.display, window_, RevertToParent, CurrentTime);
    focus_asked_ = true;
  } else if (!wantFocus && focus_asked_) {
    if (focused_) XSetInputFocus(x.display, static_cast<Window>(parent_), RevertToParent, CurrentTime);
    focus_asked_ = false;
  }
}

}  // namespace igraphics
}  // namespace iplug
