// Behaviour shared by every plug-in API: the parameter-change path, preset
// slots and the host state chunk envelope, and the idle work in two shares:
// the plug-in's own timer (or the host's idle) runs IdleTick, which never
// touches the editor; the host's editor idle on the UI thread runs
// EditorIdle, which feeds the controls and calls EditorIdleTick.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/iplug/change_source.h"
#include "platform/iplug/editor_delegate.h"
#include "platform/iplug/idle_timer.h"
#include "platform/iplug/iplugin_base.h"
#include "platform/iplug/param_queue.h"
#include "platform/iplug/state_chunk.h"

namespace iplug {

class IPlugAPIBase : public IPluginBase, public IEditorDelegate {
 public:
  static constexpr int kIdlePeriodMs = 20;
  static constexpr int32_t kChunkEnvelopeVersion = 0x00010000;

  explicit IPlugAPIBase(const PluginConfig& config);
  ~IPlugAPIBase() override;

  // --- overridden by the plug-in ---
  // Every parameter change and editor command; the framework has already
  // stored the new value. Thread: the caller's (host, UI, state restore).
  void HandleParamOrCommand(int index, ChangeSource source, int sampleOffset) override;
  // Appends the plug-in's state; false when nothing could be written.
  // Default: every parameter value as a double.
  virtual bool WriteState(StateChunk& chunk);
  // Reads a state from startPos; the position after it, below 0 on failure.
  // Default: the doubles WriteState wrote, then AnnounceAllParameters.
  virtual int ReadState(const StateChunk& chunk, int startPos);
  // Side-effect free: exactly the position ReadState would return for the
  // same data. The bank reader checks every slot with it before it applies
  // anything. Default: the layout of the default ReadState.
  virtual int CheckState(const StateChunk& chunk, int startPos) const;
  // Idle work, every ~20 ms on a non-audio thread (our timer or the host's
  // idle), editor open or not. Must not touch editor objects.
  virtual void IdleTick() {}
  // The editor's share of the idle work, every ~20 ms while the editor is
  // open; host UI thread only (effEditIdle through EditorIdle).
  virtual void EditorIdleTick() {}

  // --- parameter path ---
  // Every parameter through HandleParamOrCommand with source, then its value
  // queued for the editor.
  void AnnounceAllParameters(ChangeSource source);
  // Stores the value of a normalised x, tells the host, and calls the handler
  // (kSourceEditor) when notifyPlugin. Ignores bad indices and NaN.
  void ApplyNormalizedParameter(int index, bool notifyPlugin, double normalized);
  // The editor-to-plug-in path: store, tell the host, handler (kSourceEditor, -1).
  void SetParameterFromEditor(int index, double normalized) override;
  // Frame a gesture for the host.
  void BeginInformHostOfParamChange(int index) override;
  void EndInformHostOfParamChange(int index) override;
  // The editor's view of the parameter list (one list: IPluginBase's).
  IParam* ParameterAt(int index) const override { return IPluginBase::ParameterAt(index); }
  int ParameterCount() const override { return IPluginBase::ParameterCount(); }
  // Queues a normalised value for the editor (any thread, never blocks).
  void QueueValueForEditor(int index, double normalized);

  // --- preset slots ---
  // Empties the current slot, WriteState into it, renames it when name is
  // not empty (at most 255 characters).
  bool StoreStateInCurrentSlot(const char* name = nullptr);
  // ReadState on slot n's bytes; a result of at least 1 makes n current and
  // hands every value to the editor.
  bool LoadPresetSlot(int n);
  // Every uninitialised slot is named "Empty" and filled with the live state.
  void FillEmptyPresetSlots();
  bool RenamePresetSlot(int n, const char* name);
  // Byte copy of source's state into slot index, initialized = 1 and
  // source's name (at most 255 characters). False (slot unchanged) for a
  // bad index or no memory. Does not make the slot current or tell the host.
  bool CopyIntoPresetSlot(int index, const PresetSlot& source);
  // The host refreshes its display of program name and parameters.
  virtual void NotifyHostDisplayChanged() {}

  // --- host state chunk ("tffp" envelope) ---
  // Program form: envelope + one state block; bank form: envelope + every
  // slot record. False when the plug-in wrote no state.
  bool SerializeHostChunk(StateChunk& out, bool bank);
  // Refused (false) data changes nothing. Sizes are checked in 64 bits.
  bool RestoreHostChunk(const void* data, int64_t size, bool bank);

  // --- idle ---
  // One tick of IdleTick; never runs twice at once. Any non-audio thread.
  void OnIdle();
  // UI thread, editor open: queued values to the controls, then EditorIdleTick.
  void EditorIdle() override;
  void DiscardQueuedEditorValues() override;
  // The host's idle call; while the host sends these our own timer stays quiet.
  void OnHostIdle();
  bool StartIdleTimer();
  void StopIdleTimer();

 protected:
  // Host side of the parameter path, by API.
  virtual void InformHostOfParamChange(int index, double normalized) {
    (void)index;
    (void)normalized;
  }
  virtual void InformHostOfBeginEdit(int index) { (void)index; }
  virtual void InformHostOfEndEdit(int index) { (void)index; }

 private:
  bool RestoreBank(const StateChunk& chunk, int pos);
  void SendAllValuesToEditor();

  std::recursive_mutex state_mutex_;  // preset slots and chunk restores (never the audio thread)
  ParamChangeQueue<512> to_editor_;
  std::mutex idle_mutex_;             // one tick at a time
  std::atomic<int64_t> last_host_idle_ms_{-1000000};
  IdleTimer timer_;
};

}  // namespace iplug
