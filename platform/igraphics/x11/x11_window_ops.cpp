#include "platform/igraphics/x11/x11_window_ops.h"

#include <cstdint>

#include "platform/igraphics/igraphics_linux.h"
#include "platform/igraphics/x11/x11_window.h"
#include "platform/iplug/editor_delegate.h"

namespace iplug {
namespace igraphics {

namespace {

// All on the host's UI thread.

X11Window* WindowOf(IGraphics* graphics) {
  auto* context = dynamic_cast<IGraphicsLinux*>(graphics);
  return context ? dynamic_cast<X11Window*>(context->PlatformWindow()) : nullptr;
}

bool OpenWindow(IGraphics* graphics, void* parent) {
  auto* context = dynamic_cast<IGraphicsLinux*>(graphics);
  if (!context) return false;
  X11Window* window = X11Window::Open(*context, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)));
  if (!window) return false;
  context->SetPlatformWindow(window);
  context->SetAllControlsDirty();  // the first idle paints everything
  return true;
}

void CloseWindow(IGraphics* graphics) {
  auto* context = dynamic_cast<IGraphicsLinux*>(graphics);
  if (!context) return;
  X11Window* window = dynamic_cast<X11Window*>(context->PlatformWindow());
  context->SetPlatformWindow(nullptr);
  delete window;
}

void Destroy(IGraphics* graphics) { delete graphics; }

void WindowSize(IGraphics* graphics, int* width, int* height) {
  *width = graphics->WindowWidth();
  *height = graphics->WindowHeight();
}

// effEditIdle: our events first, then the timed work (editor idle every
// 20 ms, tool-tip timer, redraw at most 60 times a second).
void Idle(IGraphics* graphics) {
  X11Window* window = WindowOf(graphics);
  if (window) window->Pump();
  graphics->Tick(0);
  if (window) window->Flush();
}

bool KeyDown(IGraphics* graphics, int keysym, int modifiers) {
  X11Window* window = WindowOf(graphics);
  return window && window->ForwardedKey(keysym, modifiers);
}

bool KeyUp(IGraphics* graphics, int keysym, int modifiers) {
  (void)graphics;
  (void)keysym;
  (void)modifiers;
  return false;  // the editor acts on presses only
}

}  // namespace

void InstallX11WindowOps() {
  GraphicsWindowOps ops;
  ops.open_window = &OpenWindow;
  ops.close_window = &CloseWindow;
  ops.destroy = &Destroy;
  ops.window_size = &WindowSize;
  ops.send_value = &GraphicsSendValue;
  ops.idle = &Idle;
  ops.key_down = &KeyDown;
  ops.key_up = &KeyUp;
  SetGraphicsWindowOps(ops);
}

}  // namespace igraphics
}  // namespace iplug
