/*
 * Keeps one table of graphics-window operations behind a mutex and runs the editor's open and
 * close sequences through it. OpenEditorWindow gets a context from the plug-in's factory,
 * publishes it, lays it out and embeds it, undoing each step if embedding fails. CloseEditorWindow
 * runs those steps in reverse.
 */
#include "platform/iplug/editor_delegate.h"

#include <mutex>

namespace iplug {

namespace {
std::mutex& OpsMutex() {
  static std::mutex m;
  return m;
}
GraphicsWindowOps& Ops() {
  static GraphicsWindowOps ops;
  return ops;
}
}  // namespace

void SetGraphicsWindowOps(const GraphicsWindowOps& ops) {
  std::lock_guard<std::mutex> lock(OpsMutex());
  Ops() = ops;
}

const GraphicsWindowOps& GetGraphicsWindowOps() {
  std::lock_guard<std::mutex> lock(OpsMutex());
  return Ops();
}

void IEditorDelegate::SendValueToControls(int paramIdx, double value, bool normalized) {
  igraphics::IGraphics* g = EditorGraphics();
  const GraphicsWindowOps& ops = GetGraphicsWindowOps();
  if (g && ops.send_value) ops.send_value(g, paramIdx, value, normalized);
}

bool IEditorDelegate::OpenEditorWindow(void* parent) {
  if (EditorGraphics()) return true;  // already open
  const GraphicsWindowOps& ops = GetGraphicsWindowOps();
  if (!EditorEnabled() || !EditorFactory || !ops.open_window || !ops.destroy) return false;
  igraphics::IGraphics* g = EditorFactory();
  if (!g) return false;
  // Published before layout and embedding, so EditorGraphics already returns the context while
  // they run.
  editor_graphics_.store(g, std::memory_order_release);
  if (EditorLayout) EditorLayout(g);
  if (!ops.open_window(g, parent)) {
    EditorClosed();
    editor_graphics_.store(nullptr, std::memory_order_release);
    ops.destroy(g);
    return false;
  }
  DiscardQueuedEditorValues();
  EditorOpened();
  return true;
}

void IEditorDelegate::CloseEditorWindow() {
  igraphics::IGraphics* g = EditorGraphics();
  if (!g) return;
  EditorClosed();
  const GraphicsWindowOps& ops = GetGraphicsWindowOps();
  if (ops.close_window) ops.close_window(g);
  // Cleared before destroy, so a reader that loads after this store gets null rather than a
  // context being freed.
  editor_graphics_.store(nullptr, std::memory_order_release);
  if (ops.destroy) ops.destroy(g);
}

}  // namespace iplug
