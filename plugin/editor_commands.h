#pragma once
// Editor commands: the ids the editor's controls send to the parameter
// handler, what the handler reads back from those controls, and the hand-off
// of editor work from whatever thread the handler runs on to the UI thread.

#include <atomic>

#include "platform/igraphics/igraphics.h"
#include "platform/iplug/wdl_string.h"

class Kolvane2;
namespace iplug {
struct PresetSlot;
}

// They share the number space with the parameter indices 0 to 31 (and the
// extra parameter id 50, kfixed_gui_scale); source kSourceEditor, offset -1.
enum EditorCommand : int {
  kCmdShowAbout = 33,
  kCmdCheckUpdate = 34,
  kCmdLoadPresetFile = 36,
  kCmdSavePresetFile = 37,
  kCmdSaveDefaultPreset = 38,
  kCmdScanUserPresets = 39,
  kCmdSyncGuiScale = 42,
  kCmdResetGuiScale = 43,
  kCmdMinGuiScale = 44,
  kCmdSetMakeupGain = 45,
  kCmdResetMetersInput = 46,
  kCmdResetMetersDetector = 47,
  kCmdResetMetersGain = 48,
  kCmdResetMetersOutput = 49,
};

// Control tags the handler looks up.
constexpr int kTagPluginMenu = 1;
constexpr int kTagPresetMenu = 3;
constexpr int kTagMakeupButton = 5;

// What the handler reads from the preset menu (tag 3): the file chosen in its
// last open or save dialog, empty after a cancel.
class IPresetPathSource {
public:
  virtual ~IPresetPathSource() = default;
  virtual const WDL_String& ChosenPath() const = 0;
};

// What the handler reads from the "Set makeup gain" button (tag 5): the
// modifiers held at its current press.
class IPressModsSource {
public:
  virtual ~IPressModsSource() = default;
  virtual iplug::igraphics::IMouseMod PressMods() const = 0;
};

// A graph control that recomputes its curve when it next paints.
class IGraphRecompute {
public:
  virtual ~IGraphRecompute() = default;
  virtual void RequestRecompute() = 0;
  // The transfer graph's threshold marker, dB in [-60, 20].
  virtual void SetThresholdMarker(double threshold_db) { (void)threshold_db; }
};

// Editor work asked for by the handler. The handler also runs on host
// threads (automation, state restore) while the editor may be closed and
// destroyed at any moment, so it never touches editor objects: it posts here,
// and the idle work on the UI thread hands the requests to the editor.
class EditorRequests {
public:
  // Any thread.
  void PostTransferGraph(double threshold_db) noexcept
  {
    threshold_db_.store(threshold_db, std::memory_order_relaxed);
    transfer_graph_.store(true, std::memory_order_release);
  }
  void PostResponseGraph() noexcept { response_graph_.store(true, std::memory_order_release); }
  void PostTooltips() noexcept { tooltips_.store(true, std::memory_order_release); }

  // UI thread: true once per posting (the latest threshold comes with it).
  bool TakeTransferGraph(double& threshold_db) noexcept
  {
    if (!transfer_graph_.exchange(false, std::memory_order_acq_rel)) return false;
    threshold_db = threshold_db_.load(std::memory_order_relaxed);
    return true;
  }
  bool TakeResponseGraph() noexcept
  {
    return response_graph_.exchange(false, std::memory_order_acq_rel);
  }
  bool TakeTooltips() noexcept { return tooltips_.exchange(false, std::memory_order_acq_rel); }

private:
  std::atomic<double> threshold_db_{0.0};
  std::atomic<bool> transfer_graph_{false};
  std::atomic<bool> response_graph_{false};
  std::atomic<bool> tooltips_{false};
};

// UI thread. The editor's graphics context when it exists and its drawing
// context is ready, else null.
iplug::igraphics::IGraphics* PresentEditor(const Kolvane2& plugin);

// UI thread (idle work, editor open): tool tips on or off, then the graph
// refreshes (recompute flag, threshold marker, redraw) when the controls are
// built. Requests wait while the editor is absent.
void ServeEditorRequests(Kolvane2& plugin);

// UI thread: one editor command (ids above; kfixed_gui_scale included). Any
// other id does nothing. The caller runs the latency step afterwards.
void RunEditorCommand(Kolvane2& plugin, int id);

// Engine push, meter reset and the transfer-graph request, as a change of a
// compressor setting does. Any thread; takes the DSP lock.
void PushSettingsAndResetMeters(Kolvane2& plugin);

