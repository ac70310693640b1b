// The plug-in side of the editor: the graphics context while the window is
// open, the factory and layout functions the plug-in installs, and the hooks
// the framework calls around opening and closing. Main (UI) thread unless a
// function says otherwise.
#pragma once

#include <atomic>
#include <functional>

#include "platform/iplug/change_source.h"

namespace iplug {
class IParam;
namespace igraphics {
class IGraphics;
}

// What the framework needs from the graphics layer to put a graphics context
// into a host window. The graphics layer registers these once; without them
// the plug-in offers its editor size but cannot open a window.
struct GraphicsWindowOps {
  // Embeds the context in the host's parent window (an X11 window id on Linux).
  bool (*open_window)(igraphics::IGraphics* graphics, void* parent) = nullptr;
  void (*close_window)(igraphics::IGraphics* graphics) = nullptr;
  // Frees the context and its controls.
  void (*destroy)(igraphics::IGraphics* graphics) = nullptr;
  // Current window size in pixels.
  void (*window_size)(igraphics::IGraphics* graphics, int* width, int* height) = nullptr;
  // Hands a parameter value to the controls bound to it.
  void (*send_value)(igraphics::IGraphics* graphics, int paramIdx, double value,
                     bool normalized) = nullptr;
  // Host idle while the window is open (event pumping, redraw).
  void (*idle)(igraphics::IGraphics* graphics) = nullptr;
  // Keys the host forwards (effEditKeyDown/Up): whether the editor used it.
  bool (*key_down)(igraphics::IGraphics* graphics, int keysym, int modifiers) = nullptr;
  bool (*key_up)(igraphics::IGraphics* graphics, int keysym, int modifiers) = nullptr;
};

void SetGraphicsWindowOps(const GraphicsWindowOps& ops);
const GraphicsWindowOps& GetGraphicsWindowOps();

class IEditorDelegate {
 public:
  using EditorFactoryFn = std::function<igraphics::IGraphics*()>;
  using EditorLayoutFn = std::function<void(igraphics::IGraphics*)>;

  IEditorDelegate() = default;
  virtual ~IEditorDelegate() = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Last step of opening the editor window, after the layout.
  virtual void EditorOpened() {}
  // First step of closing the window, before the context is destroyed.
  virtual void EditorClosed() {}
  // Shows a value on the controls bound to a parameter (main thread).
  virtual void SendValueToControls(int paramIdx, double value, bool normalized);

  // --- the plug-in as the editor's controls see it (UI thread) ---
  virtual IParam* ParameterAt(int index) const { (void)index; return nullptr; }
  virtual int ParameterCount() const { return 0; }
  // Every parameter change and editor command (commands: kSourceEditor, -1).
  virtual void HandleParamOrCommand(int index, ChangeSource source, int sampleOffset) {
    (void)index; (void)source; (void)sampleOffset;
  }
  // A control's new normalised value: store, tell the host, handler.
  virtual void SetParameterFromEditor(int index, double normalized) { (void)index; (void)normalized; }
  // The edit gesture around a press-drag-release, a wheel step or an entry.
  virtual void BeginInformHostOfParamChange(int index) { (void)index; }
  virtual void EndInformHostOfParamChange(int index) { (void)index; }
  // Asks the host to resize its editor window (pixels); a refusal is ignored.
  virtual void ResizeHostWindow(int width, int height) { (void)width; (void)height; }
  // The GUI scale the window opens at (the effEditGetRect size), clamped.
  virtual float EditorScaleForHost() const { return 1.0f; }
  // Host idle with the editor open (effEditIdle, UI thread): hands queued
  // values to the controls, then the plug-in's editor idle work.
  virtual void EditorIdle() {}
  // UI thread, while the editor opens: values queued for a closed editor are
  // dropped (EditorOpened then sends every current value).
  virtual void DiscardQueuedEditorValues() {}

  // The open editor's graphics context, or null. Any thread may read it.
  igraphics::IGraphics* EditorGraphics() const {
    return editor_graphics_.load(std::memory_order_acquire);
  }
  bool EditorEnabled() const { return editor_enabled_.load(std::memory_order_relaxed); }
  // Cleared before the host sees the effect record: the plug-in offers no editor.
  void SetEditorEnabled(bool enabled) { editor_enabled_.store(enabled, std::memory_order_relaxed); }

  // Installed by the plug-in: makes the graphics context, then lays it out.
  EditorFactoryFn EditorFactory;
  EditorLayoutFn EditorLayout;

 protected:
  // Opens the editor in the host window: factory, layout, window, then
  // EditorOpened. False (nothing left open) when any step fails.
  bool OpenEditorWindow(void* parent);
  // EditorClosed, then the window and the context go.
  void CloseEditorWindow();
  bool EditorOpen() const { return EditorGraphics() != nullptr; }

 private:
  std::atomic<igraphics::IGraphics*> editor_graphics_{nullptr};
  std::atomic<bool> editor_enabled_{true};
};

}  // namespace iplug
