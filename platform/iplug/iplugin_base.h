// Identity, parameters and preset slots of a plug-in instance.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/iplug/iparam.h"
#include "platform/iplug/plugin_config.h"
#include "platform/iplug/preset_slot.h"
#include "platform/iplug/wdl_string.h"

namespace iplug {

// Owns the parameters and preset slots through unique_ptr, so each object keeps its address while
// its vector holds it. Copying is deleted.
class IPluginBase {
 public:
  explicit IPluginBase(const PluginConfig& config);
  virtual ~IPluginBase();
  IPluginBase(const IPluginBase&) = delete;
  IPluginBase& operator=(const IPluginBase&) = delete;

  // --- parameters ---
  int ParameterCount() const { return static_cast<int>(params_.size()); }
  // Null outside 0 .. ParameterCount() - 1.
  IParam* ParameterAt(int index) const {
    // A negative or too-large index returns null instead of failing, and the VST dispatcher
    // answers 0 on that null.
    return (index >= 0 && index < ParameterCount()) ? params_[static_cast<size_t>(index)].get()
                                                    : nullptr;
  }
  IParam* GetParam(int index) const { return ParameterAt(index); }

  // --- identity ---
  const char* PluginNameText() const { return plugin_name_.c_str(); }
  const char* ProductNameText() const { return product_name_.c_str(); }
  const char* MakerNameText() const { return maker_name_.c_str(); }
  const char* BundleIdText() const { return bundle_id_.c_str(); }
  int PluginVersion() const { return version_; }
  // "v%d.%d.%d" of the packed version (with the "v" prefix when withPrefix).
  void FormatPluginVersion(WDL_String& out, bool withPrefix = true) const;
  void FormatPluginVersion(char* out, int outSize, bool withPrefix = true) const;
  int UniqueID() const { return unique_id_; }
  int MakerID() const { return maker_id_; }
  // These are fixed strings and are not taken from the config.
  const char* ApiNameText() const { return "VST2"; }
  const char* ArchitectureText() const { return "x64"; }
  bool DoesStateChunks() const { return does_chunks_; }
  int EditorWidth() const { return editor_width_; }
  int EditorHeight() const { return editor_height_; }

  // Host code: -1 until identified at open, 0 for a host outside the table.
  int CurrentHostCode() const { return host_code_.load(std::memory_order_relaxed); }

  // --- preset slots (the host's programs) ---
  int PresetSlotCount() const { return static_cast<int>(slots_.size()); }
  PresetSlot* PresetSlotAt(int index) const {
    return (index >= 0 && index < PresetSlotCount()) ? slots_[static_cast<size_t>(index)].get()
                                                     : nullptr;
  }
  // Name of slot index, "" outside the list.
  const char* PresetSlotName(int index) const;
  // This starts at 0 even with no slots; PresetSlotName then gives "" for it.
  int ActivePresetSlotIndex() const { return active_slot_.load(std::memory_order_relaxed); }

 protected:
  void SetHostCode(int code) { host_code_.store(code, std::memory_order_relaxed); }
  void SetActivePresetSlotIndex(int index) { active_slot_.store(index, std::memory_order_relaxed); }

 private:
  std::vector<std::unique_ptr<IParam>> params_;
  std::vector<std::unique_ptr<PresetSlot>> slots_;
  std::string plugin_name_, product_name_, maker_name_, bundle_id_;
  int version_ = 0;
  int unique_id_ = 0;
  int maker_id_ = 0;
  bool does_chunks_ = false;
  int editor_width_ = 0;
  int editor_height_ = 0;
  // Relaxed atomics: each is a single value read from other threads, with no ordering against any
  // other state.
  std::atomic<int> host_code_{-1};
  std::atomic<int> active_slot_{0};
};

}  // namespace iplug
