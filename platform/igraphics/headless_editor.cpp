// The editor opened without a window (a picture of it for the host's tools).
// It lives with the graphics layer, not with the framework core: deleting a
// context needs the graphics library, which the core does not link.
#include "platform/igraphics/igraphics.h"
#include "platform/iplug/editor_delegate.h"

namespace iplug {

// UI thread.
bool IEditorDelegate::OpenHeadlessEditor() {
  if (!EditorEnabled() || !EditorFactory) return false;
  igraphics::IGraphics* g = EditorFactory();
  if (!g) return false;
  igraphics::IGraphics* none = nullptr;
  if (!editor_graphics_.compare_exchange_strong(none, g, std::memory_order_acq_rel)) {
    delete g;  // a window is open: it stays the editor
    return false;
  }
  if (EditorLayout) EditorLayout(g);
  EditorOpened();
  return true;
}

void IEditorDelegate::CloseHeadlessEditor() {
  igraphics::IGraphics* g = EditorGraphics();
  if (!g) return;
  EditorClosed();
  editor_graphics_.store(nullptr, std::memory_order_release);
  delete g;
}

}  // namespace iplug
