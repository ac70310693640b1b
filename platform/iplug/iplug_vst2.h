// The VST 2.4 plug-in base: the effect record, the dispatcher and the process
// entries. A plug-in derives from IPlugVST2 and overrides the virtual
// operations of its bases.
#pragma once

#include <atomic>

#include "platform/iplug/change_source.h"
#include "platform/iplug/host_codes.h"
#include "platform/iplug/iparam.h"
#include "platform/iplug/iplug_api_base.h"
#include "platform/iplug/iplug_processor.h"
#include "platform/iplug/plugin_config.h"
#include "platform/iplug/preset_slot.h"
#include "platform/iplug/state_chunk.h"
#include "platform/vst2/vst2_abi.h"

namespace iplug {

class IPlugVST2 : public IPlugAPIBase, public IPlugProcessor {
 public:
  IPlugVST2(const HostCallbackInfo& host, const PluginConfig& config);
  ~IPlugVST2() override;

  // The effect record embedded in the instance, its flags in step with
  // EditorEnabled.
  vst2::AEffect* GetAEffect();
  // What the entry point returns: fills empty preset slots, announces at
  // least one program, returns the record.
  vst2::AEffect* EffectForHost();

  // Stores the latency as CurrentLatency, sets initialDelay and tells the
  // host its input/output properties changed. Thread: the caller's.
  void SetHostLatency(int samples);

  void NotifyHostDisplayChanged() override;
  // audioMasterSizeWindow (index width, value height); a refusal is ignored.
  // UI thread.
  void ResizeHostWindow(int width, int height) override;

  // The host's transport, or null when the host gives none (audio thread).
  const vst2::VstTimeInfo* HostTimeInfo(int32_t flags) const;
  // The host callback, for tools and tests.
  vst2::audioMasterCallback HostCallback() const { return host_; }

  // Vendor-specific requests the framework does not answer itself; 0 for
  // anything unknown. Thread: the host's.
  virtual intptr_t VendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    (void)index; (void)value; (void)ptr; (void)opt;
    return 0;
  }

  // Dispatcher body; exceptions never leave it (they answer 0).
  intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) noexcept;

 protected:
  void InformHostOfParamChange(int index, double normalized) override;
  void InformHostOfBeginEdit(int index) override;
  void InformHostOfEndEdit(int index) override;

 private:
  static intptr_t DispatcherEntry(vst2::AEffect* e, int32_t opcode, int32_t index,
                                  intptr_t value, void* ptr, float opt);
  static void ProcessReplacingEntry(vst2::AEffect* e, float** in, float** out, int32_t n);
  static void ProcessDoubleEntry(vst2::AEffect* e, double** in, double** out, int32_t n);
  static void ProcessAccumulatingEntry(vst2::AEffect* e, float** in, float** out, int32_t n);
  static void SetParameterEntry(vst2::AEffect* e, int32_t index, float value);
  static float GetParameterEntry(vst2::AEffect* e, int32_t index);

  intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const;
  void IdentifyHost();
  void SetParameterFromHost(int index, float value) noexcept;
  intptr_t DispatchUnchecked(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  bool PinProperties(bool input, int index, vst2::VstPinProperties* props) const;
  bool ParameterProperties(int index, vst2::VstParameterProperties* props) const;
  intptr_t CanDo(const char* text) const;
  // effEditGetRect's size: the open window's, else the base size at the
  // scale the editor will open at.
  void EditorSizeForHost(int* width, int* height) const;
  // effEditKeyDown/Up: true when the open editor used the key.
  bool ForwardKey(bool down, int character, int virtualKey, int modifiers);

  vst2::AEffect effect_{};
  vst2::audioMasterCallback host_ = nullptr;
  bool has_ui_ = false;
  vst2::ERect editor_rect_{};
  StateChunk chunk_out_program_;
  StateChunk chunk_out_bank_;
};

}  // namespace iplug
