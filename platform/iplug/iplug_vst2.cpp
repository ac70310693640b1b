/*
 * Adapts a plug-in instance to the VST 2.4 binary interface. The constructor fills an embedded
 * effect record whose function pointers are static entries, and each entry gets the instance back
 * from the record's object field before forwarding. Dispatcher opcodes pass through Dispatch,
 * which catches exceptions, to DispatchUnchecked. That switch routes them to preset slots,
 * parameters, the processor's stream settings, the editor and state chunks. Audio entries hand the
 * host's buffers to the processor's float or double path, and calls back to the host go through
 * CallHost. effClose is the last call: the dispatcher entry clears the object field and deletes
 * the instance.
 */
#include "platform/iplug/iplug_vst2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/iplug/bounded_copy.h"

namespace iplug {

namespace {

// Host buffers for strings follow the conventional limits; names can come
// from files and chunks, so every copy is bounded.
constexpr int kParamStrLen = 32;
// Program names are copied in and out with this size, so a name keeps at most kProgNameLen - 1
// bytes plus its terminator.
constexpr int kProgNameLen = vst2::kVstMaxProgNameLen;

// Host string buffers; a null buffer is left alone.
void CopyOut(void* dst, const char* src, int dst_size) {
  CopyBounded(static_cast<char*>(dst), dst_size, src);
}

// A host string of at most max - 1 bytes into a terminated buffer.
void CopyIn(char* dst, const void* src, int max) {
  CopyBounded(dst, max, static_cast<const char*>(src), max);
}

// The X keysym of a key a host forwards: the virtual key when it names one
// the editor knows, else the character (Latin-1 keysyms equal the code).
// 0 when neither gives a key.
int KeysymFromVstKey(int character, int virtualKey) {
  // The virtual key is checked first, so VKEY_RETURN with character 13 yields the return keysym.
  // Falling through to the character test would give 0, since 13 is below 0x20.
  switch (virtualKey) {
    case vst2::VKEY_BACK: return 0xff08;
    case vst2::VKEY_TAB: return 0xff09;
    case vst2::VKEY_RETURN: return 0xff0d;
    case vst2::VKEY_ENTER: return 0xff8d;
    case vst2::VKEY_ESCAPE: return 0xff1b;
    case vst2::VKEY_SPACE: return 0x20;
    case vst2::VKEY_END: return 0xff57;
    case vst2::VKEY_HOME: return 0xff50;
    case vst2::VKEY_LEFT: return 0xff51;
    case vst2::VKEY_UP: return 0xff52;
    case vst2::VKEY_RIGHT: return 0xff53;
    case vst2::VKEY_DOWN: return 0xff54;
    case vst2::VKEY_DELETE: return 0xffff;
    case vst2::VKEY_DECIMAL: return '.';
    case vst2::VKEY_SUBTRACT: return '-';
    case vst2::VKEY_ADD: return '+';
    default: break;
  }
  // Numpad digits map by offset: VKEY_NUMPAD7 gives '0' + 7, the character '7'. The range test and
  // the offset treat NUMPAD0..NUMPAD9 as consecutive codes.
  if (virtualKey >= vst2::VKEY_NUMPAD0 && virtualKey <= vst2::VKEY_NUMPAD9)
    return '0' + (virtualKey - vst2::VKEY_NUMPAD0);
  // Only printable Latin-1 passes: control codes below 0x20 and 0x7f give 0, and ForwardKey then
  // reports the key as unused.
  if (character >= 0x20 && character <= 0xff && character != 0x7f) return character;
  return 0;
}

// A null record, or one whose object effClose has cleared, yields null, so every entry does
// nothing or answers 0.
IPlugVST2* InstanceOf(vst2::AEffect* e) {
  return (e && e->object) ? static_cast<IPlugVST2*>(e->object) : nullptr;
}

}  // namespace

// Both bases are built from the config before the record is filled, so the counts read below
// (slots, parameters, pins, latency) come from them.
IPlugVST2::IPlugVST2(const HostCallbackInfo& host, const PluginConfig& config)
    : IPlugAPIBase(config), IPlugProcessor(config), host_(host), has_ui_(config.plugHasUI) {
  effect_.magic = vst2::kEffectMagic;
  effect_.dispatcher = &IPlugVST2::DispatcherEntry;
  effect_.process = &IPlugVST2::ProcessAccumulatingEntry;
  effect_.setParameter = &IPlugVST2::SetParameterEntry;
  effect_.getParameter = &IPlugVST2::GetParameterEntry;
  // This may be 0 here; EffectForHost raises it to at least 1 before the host is given the record.
  effect_.numPrograms = PresetSlotCount();
  effect_.numParams = ParameterCount();
  effect_.numInputs = MaxNumChannels(0);
  effect_.numOutputs = MaxNumChannels(1);
  effect_.initialDelay = CurrentLatency();
  effect_.ioRatio = 1.0f;
  effect_.object = this;
  effect_.uniqueID = config.uniqueID;
  effect_.version = config.vendorVersion;
  effect_.processReplacing = &IPlugVST2::ProcessReplacingEntry;
  effect_.processDoubleReplacing = &IPlugVST2::ProcessDoubleEntry;
  SetEditorEnabled(has_ui_);
  // Sets the flags now that the editor state has been enabled.
  GetAEffect();
}

// Runs the same steps as effClose, so an instance destroyed by another route still stops its timer
// and closes its editor.
IPlugVST2::~IPlugVST2() {
  StopIdleTimer();
  CloseEditorWindow();
}

vst2::AEffect* IPlugVST2::GetAEffect() {
  // The flags are recomputed on each call, so a change to DoesStateChunks or EditorEnabled shows
  // the next time the record is requested.
  int32_t flags = vst2::effFlagsCanReplacing | vst2::effFlagsCanDoubleReplacing;
  if (DoesStateChunks()) flags |= vst2::effFlagsProgramChunks;
  if (has_ui_ && EditorEnabled()) flags |= vst2::effFlagsHasEditor;
  effect_.flags = flags;
  return &effect_;
}

vst2::AEffect* IPlugVST2::EffectForHost() {
  FillEmptyPresetSlots();
  // With a config of 0 presets, the host is told of 1 program.
  effect_.numPrograms = std::max(effect_.numPrograms, 1);
  return GetAEffect();
}

intptr_t IPlugVST2::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const {
  // Without a host callback every query answers 0, which HostTimeInfo turns into a null pointer.
  // The record is passed non-const because the callback type takes it that way.
  return host_ ? host_(const_cast<vst2::AEffect*>(&effect_), opcode, index, value, ptr, opt) : 0;
}

void IPlugVST2::SetHostLatency(int samples) {
  // Negative latency is clamped to 0 before it is stored in both places, so CurrentLatency and
  // initialDelay agree.
  if (samples < 0) samples = 0;
  StoreLatency(samples);
  // The host may read the record on another thread.
  __atomic_store_n(&effect_.initialDelay, static_cast<int32_t>(samples), __ATOMIC_RELAXED);
  CallHost(vst2::audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

void IPlugVST2::ResizeHostWindow(int width, int height) {
  CallHost(vst2::audioMasterSizeWindow, width, height, nullptr, 0.0f);
}

void IPlugVST2::EditorSizeForHost(int* width, int* height) const {
  const GraphicsWindowOps& ops = GetGraphicsWindowOps();
  // The open window's own size is preferred. Without a window or its hook, the base size is scaled
  // and rounded, e.g. 300 x 200 at scale 1.5 gives 450 x 300.
  if (EditorGraphics() && ops.window_size) {
    ops.window_size(EditorGraphics(), width, height);
    return;
  }
  const double scale = static_cast<double>(EditorScaleForHost());
  *width = static_cast<int>(std::lround(EditorWidth() * scale));
  *height = static_cast<int>(std::lround(EditorHeight() * scale));
}

bool IPlugVST2::ForwardKey(bool down, int character, int virtualKey, int modifiers) {
  const GraphicsWindowOps& ops = GetGraphicsWindowOps();
  igraphics::IGraphics* g = EditorGraphics();
  // With no open editor, or a key that has no keysym, this returns false without calling the
  // graphics layer.
  if (!g) return false;
  const int keysym = KeysymFromVstKey(character, virtualKey);
  if (keysym == 0) return false;
  auto hook = down ? ops.key_down : ops.key_up;
  return hook && hook(g, keysym, modifiers);
}

void IPlugVST2::NotifyHostDisplayChanged() { CallHost(vst2::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); }

const vst2::VstTimeInfo* IPlugVST2::HostTimeInfo(int32_t flags) const {
  return reinterpret_cast<const vst2::VstTimeInfo*>(CallHost(vst2::audioMasterGetTime, 0, flags, nullptr, 0.0f));
}

void IPlugVST2::InformHostOfParamChange(int index, double normalized) {
  CallHost(vst2::audioMasterAutomate, index, 0, nullptr, static_cast<float>(normalized));
}

void IPlugVST2::InformHostOfBeginEdit(int index) { CallHost(vst2::audioMasterBeginEdit, index, 0, nullptr, 0.0f); }

void IPlugVST2::InformHostOfEndEdit(int index) { CallHost(vst2::audioMasterEndEdit, index, 0, nullptr, 0.0f); }

void IPlugVST2::IdentifyHost() {
  // The buffer is zeroed, and its last byte is forced to 0 after each call. A host that writes
  // nothing, or fills all 256 bytes, still leaves a terminated string. An empty product string
  // falls back to the vendor string.
  char product[256] = {};
  CallHost(vst2::audioMasterGetProductString, 0, 0, product, 0.0f);
  product[sizeof product - 1] = '\0';
  if (product[0] == '\0') {
    CallHost(vst2::audioMasterGetVendorString, 0, 0, product, 0.0f);
    product[sizeof product - 1] = '\0';
  }
  SetHostCode(HostCodeFromProductString(product));
}

// Thread: the host's automation thread (may be its audio thread).
void IPlugVST2::SetParameterFromHost(int index, float value) noexcept {
  IParam* p = ParameterAt(index);
  // NaN is dropped, and values outside 0..1 are clamped (1.3 becomes 1.0) before being mapped into
  // the parameter's range.
  if (!p || std::isnan(value)) return;
  double x = std::clamp(static_cast<double>(value), 0.0, 1.0);
  // This is reached from a C entry, so anything thrown by the parameter or the plug-in's handler
  // is swallowed, and the remaining steps for that call are skipped.
  try {
    p->SetCurrentValue(p->FromNormalized(x));
    HandleParamOrCommand(index, kSourceHost, 0);
    QueueValueForEditor(index, p->NormalizedValue());
  } catch (...) {
  }
}

bool IPlugVST2::PinProperties(bool input, int index, vst2::VstPinProperties* props) const {
  const int count = MaxNumChannels(input ? 0 : 1);
  // Main inputs, side-chain inputs and outputs are numbered from 1 within their own group. With 4
  // inputs of which 2 are main, input index 3 becomes "Side-Chain 2" / "SC2".
  if (!props || index < 0 || index >= count) return false;
  std::memset(props, 0, sizeof *props);
  int group = 0;      // channels in the pin's group (main, side-chain, output)
  int inGroup = 0;    // index inside it
  const char* labelFmt = "Output %d";
  const char* shortFmt = "Out%d";
  if (input && index < MainInputCount()) {
    group = MainInputCount();
    inGroup = index;
    labelFmt = "Input %d";
    shortFmt = "In%d";
  } else if (input) {
    group = count - MainInputCount();
    inGroup = index - MainInputCount();
    labelFmt = "Side-Chain %d";
    shortFmt = "SC%d";
  } else {
    group = count;
    inGroup = index;
  }
  std::snprintf(props->label, sizeof props->label, labelFmt, inGroup + 1);
  std::snprintf(props->shortLabel, sizeof props->shortLabel, shortFmt, inGroup + 1);
  props->flags = vst2::kVstPinIsActive;
  // Only a group of exactly two channels is reported as stereo, with the stereo flag on its first
  // pin; groups of any other size are mono.
  if (group == 2) {
    props->arrangementType = vst2::kSpeakerArrStereo;
    if (inGroup == 0) props->flags |= vst2::kVstPinIsStereo;
  } else {
    props->arrangementType = vst2::kSpeakerArrMono;
  }
  return true;
}

bool IPlugVST2::ParameterProperties(int index, vst2::VstParameterProperties* props) const {
  const IParam* p = ParameterAt(index);
  if (!p || !props) return false;
  std::memset(props, 0, sizeof *props);
  CopyOut(props->label, p->NameText(), sizeof props->label);
  CopyOut(props->shortLabel, p->NameText(), sizeof props->shortLabel);
  // Enum, bool and int kinds get an integer range with step 1. A range width of exactly 1, such as
  // 0..1, also marks the parameter as a switch.
  const IParam::EParamType kind = p->Kind();
  if (kind == IParam::kTypeEnum || kind == IParam::kTypeBool || kind == IParam::kTypeInt) {
    props->flags = vst2::kVstParameterUsesIntegerMinMax | vst2::kVstParameterUsesIntStep;
    props->minInteger = static_cast<int32_t>(p->Minimum());
    props->maxInteger = static_cast<int32_t>(p->Maximum());
    props->stepInteger = 1;
    props->largeStepInteger = 1;
    if (p->Maximum() - p->Minimum() == 1.0) props->flags |= vst2::kVstParameterIsSwitch;
  }
  return true;
}

// text comes through CopyIn in the dispatcher, so it is terminated. Each exact match in kYes
// answers 1, and an unknown string answers 0.
intptr_t IPlugVST2::CanDo(const char* text) const {
  static const char* const kYes[] = {"receiveVstTimeInfo", "bypass", "wantsChannelCountNotifications",
                                     "supportsGainReductionInfo", "hasCockosViewAsConfig"};
  if (std::strcmp(text, "hasCockosExtensions") == 0) return static_cast<intptr_t>(0xbeef0000);
  for (const char* yes : kYes)
    if (std::strcmp(text, yes) == 0) return 1;
  return 0;
}

intptr_t IPlugVST2::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) noexcept {
  try {
    return DispatchUnchecked(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

// Thread: whichever thread the host calls the dispatcher on (its main or a
// control thread; effEditOpen/Close/Idle on its UI thread).
intptr_t IPlugVST2::DispatchUnchecked(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case vst2::effOpen:
      // The host is identified before the parameters are announced with the reset source and the
      // idle timer starts.
      IdentifyHost();
      AnnounceAllParameters(kSourceReset);
      StartIdleTimer();
      return 0;
    case vst2::effClose:
      // Only the close steps run here; DispatcherEntry deletes the instance after this returns.
      StopIdleTimer();
      CloseEditorWindow();
      return 1;

    case vst2::effSetProgram:
      // value is pointer-sized and is range-checked before it is narrowed, so a huge value cannot
      // wrap into a valid slot index.
      if (value >= 0 && value < PresetSlotCount()) {
        LoadPresetSlot(static_cast<int>(value));
        return 1;
      }
      return 0;
    case vst2::effGetProgram:
      return ActivePresetSlotIndex();
    case vst2::effSetProgramName: {
      if (!ptr) return 0;
      char name[kProgNameLen];
      CopyIn(name, ptr, kProgNameLen);
      // The rename always goes to the active slot; this opcode does not use index.
      RenamePresetSlot(ActivePresetSlotIndex(), name);
      return 1;
    }
    case vst2::effGetProgramName:
      CopyOut(ptr, PresetSlotName(ActivePresetSlotIndex()), kProgNameLen);
      return ptr ? 1 : 0;
    case vst2::effGetProgramNameIndexed:
      // Unlike effGetProgramName, this uses index and answers 0 for a slot outside the list.
      if (!ptr || !PresetSlotAt(index)) return 0;
      CopyOut(ptr, PresetSlotName(index), kProgNameLen);
      return 1;

    case vst2::effGetParamLabel:
      if (!ptr || !ParameterAt(index)) return 0;
      CopyOut(ptr, ParameterAt(index)->LabelText(), kParamStrLen);
      return 1;
    case vst2::effGetParamDisplay: {
      if (!ptr || !ParameterAt(index)) return 0;
      // The display text is formatted into a local buffer of the host's parameter-string size and
      // then copied out bounded.
      char text[kParamStrLen];
      ParameterAt(index)->CurrentDisplayText(text, sizeof text);
      CopyOut(ptr, text, kParamStrLen);
      return 1;
    }
    case vst2::effGetParamName:
      if (!ptr || !ParameterAt(index)) return 0;
      CopyOut(ptr, ParameterAt(index)->NameText(), kParamStrLen);
      return 1;
    case vst2::effCanBeAutomated:
      return (ParameterAt(index) && ParameterAt(index)->CanAutomate()) ? 1 : 0;
    case vst2::effString2Parameter: {
      IParam* p = ParameterAt(index);
      if (!p || !ptr) return 0;
      char text[256];
      CopyIn(text, ptr, sizeof text);
      double v = 0.0;
      // Text the parameter cannot parse answers 0 and changes nothing. A parsed value then goes
      // through the same handler and editor queue as SetParameterFromHost.
      if (!p->StringToValue(text, &v)) return 0;
      p->SetCurrentValue(v);
      HandleParamOrCommand(index, kSourceHost, 0);
      QueueValueForEditor(index, p->NormalizedValue());
      return 1;
    }
    case vst2::effGetParameterProperties:
      return ParameterProperties(index, static_cast<vst2::VstParameterProperties*>(ptr)) ? 1 : 0;

    case vst2::effSetSampleRate:
      return SetSampleRateFromHost(static_cast<double>(opt)) ? 1 : 0;
    case vst2::effSetBlockSize:
      // value is intptr_t: 0, a negative value, or anything above INT_MAX answers 0 without
      // reaching the processor.
      if (value < 1 || value > INT_MAX) return 0;
      return SetBlockSizeFromHost(static_cast<int>(value)) ? 1 : 0;
    case vst2::effMainsChanged:
      // Only a switch-off (value 0) notifies the plug-in; a switch-on answers 1 and does nothing.
      if (value == 0) HandleStreamChange();
      return 1;
    case vst2::effSetBypass:
      SetBypassed(value != 0);
      return 1;
    case vst2::effSetProcessPrecision:
      // Either precision is accepted without being stored. The host chooses which replacing entry
      // it calls.
      return (value == vst2::kVstProcessPrecision32 || value == vst2::kVstProcessPrecision64) ? 1 : 0;
    case vst2::effSetSpeakerArrangement: {
      // The input arrangement arrives in value and the output arrangement in ptr. Both must be
      // given, and only their channel counts are used.
      auto* in = reinterpret_cast<const vst2::VstSpeakerArrangement*>(value);
      auto* out = static_cast<const vst2::VstSpeakerArrangement*>(ptr);
      if (!in || !out) return 0;
      return SetConnectedChannels(in->numChannels, out->numChannels) ? 1 : 0;
    }
    case vst2::effGetInputProperties:
      return PinProperties(true, index, static_cast<vst2::VstPinProperties*>(ptr)) ? 1 : 0;
    case vst2::effGetOutputProperties:
      return PinProperties(false, index, static_cast<vst2::VstPinProperties*>(ptr)) ? 1 : 0;

    case vst2::effEditGetRect: {
      // editor_rect_ is a member, so the pointer written through ptr stays valid after the call.
      // The sizes are clamped to fit the rect's int16_t fields, e.g. a width of 40000 is reported
      // as 32767.
      if (!ptr || !has_ui_ || !EditorEnabled()) return 0;
      int w = 0, h = 0;
      EditorSizeForHost(&w, &h);
      editor_rect_.top = 0;
      editor_rect_.left = 0;
      editor_rect_.bottom = static_cast<int16_t>(std::clamp(h, 0, 32767));
      editor_rect_.right = static_cast<int16_t>(std::clamp(w, 0, 32767));
      *static_cast<vst2::ERect**>(ptr) = &editor_rect_;
      return 1;
    }
    // effEditOpen, effEditClose, effEditIdle and the keys: the host's UI thread.
    case vst2::effEditOpen:
      return (has_ui_ && OpenEditorWindow(ptr)) ? 1 : 0;
    case vst2::effEditClose:
      CloseEditorWindow();
      return 1;
    case vst2::effEditIdle: {
      // Both idle opcodes run the plug-in's idle work; only this one also idles the open editor's
      // graphics.
      OnHostIdle();
      const GraphicsWindowOps& ops = GetGraphicsWindowOps();
      if (EditorGraphics() && ops.idle) ops.idle(EditorGraphics());
      return 0;
    }
    case vst2::effIdle:
      // The host's general idle drives only the plug-in's own idle work.
      OnHostIdle();
      return 0;
    case vst2::effEditKeyDown:
    case vst2::effEditKeyUp:
      // For key opcodes the character arrives in index, the virtual key in value, and the
      // modifiers in opt, truncated to int.
      return ForwardKey(opcode == vst2::effEditKeyDown, index, static_cast<int>(value),
                        static_cast<int>(opt))
                 ? 1
                 : 0;

    case vst2::effGetChunk: {
      if (!ptr || !DoesStateChunks()) return 0;
      // index 0 asks for the bank and anything else for one program. Each has its own member
      // buffer, so the pointer given to the host stays valid until the next request of the same
      // kind.
      const bool bank = index == 0;
      StateChunk& out = bank ? chunk_out_bank_ : chunk_out_program_;
      if (!SerializeHostChunk(out, bank) || out.ByteCount() == 0) return 0;
      *static_cast<void**>(ptr) = out.Bytes();
      return out.ByteCount();
    }
    case vst2::effSetChunk:
      if (!DoesStateChunks()) return 0;
      // value carries the chunk's byte size, and index 0 marks a bank, matching effGetChunk.
      return RestoreHostChunk(ptr, static_cast<int64_t>(value), index == 0) ? 1 : 0;

    case vst2::effGetPlugCategory:
      return vst2::kPlugCategEffect;
    case vst2::effGetEffectName:
      CopyOut(ptr, PluginNameText(), vst2::kVstMaxEffectNameLen);
      return ptr ? 1 : 0;
    case vst2::effGetVendorString:
      CopyOut(ptr, MakerNameText(), vst2::kVstMaxVendorStrLen);
      return ptr ? 1 : 0;
    case vst2::effGetProductString:
      CopyOut(ptr, ProductNameText(), vst2::kVstMaxProductStrLen);
      return ptr ? 1 : 0;
    case vst2::effGetVendorVersion:
      return PluginVersion();
    case vst2::effGetVstVersion:
      return vst2::kVstVersion;
    case vst2::effVendorSpecific:
      // Only the exact gain-reduction query with a buffer is answered here; every other vendor
      // request goes to the overridable VendorSpecific.
      if (index == vst2::kGainReductionQueryIndex && value == vst2::kGainReductionQueryValue && ptr) {
        *static_cast<float*>(ptr) = GainReductionAnswer();
        return 1;
      }
      return VendorSpecific(index, value, ptr, opt);
    case vst2::effCanDo: {
      if (!ptr) return 0;
      char text[256];
      CopyIn(text, ptr, sizeof text);
      return CanDo(text);
    }
    default:
      return 0;
  }
}

// Thread: see DispatchUnchecked. effClose deletes the instance here, after
// its own close steps, so nothing touches it afterwards.
intptr_t IPlugVST2::DispatcherEntry(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt) {
  IPlugVST2* plugin = InstanceOf(e);
  if (!plugin) return 0;
  intptr_t result = plugin->Dispatch(opcode, index, value, ptr, opt);
  if (opcode == vst2::effClose) {
    // The object field is cleared before the delete, so any later entry call on this record finds
    // no instance and answers 0.
    e->object = nullptr;
    delete plugin;  // its timer is stopped and its editor closed
  }
  return result;
}

// Thread: the host's audio thread.
void IPlugVST2::ProcessReplacingEntry(vst2::AEffect* e, float** in, float** out, int32_t n) {
  if (IPlugVST2* plugin = InstanceOf(e)) plugin->ProcessFloat(in, out, n);
}

void IPlugVST2::ProcessDoubleEntry(vst2::AEffect* e, double** in, double** out, int32_t n) {
  if (IPlugVST2* plugin = InstanceOf(e)) plugin->ProcessDouble(in, out, n);
}

// The obsolete accumulating entry; hosts of VST 2.4 do not call it, and a
// replacing answer is the safe one.
void IPlugVST2::ProcessAccumulatingEntry(vst2::AEffect* e, float** in, float** out, int32_t n) {
  ProcessReplacingEntry(e, in, out, n);
}

// Thread: the host's automation thread (may be its audio thread).
void IPlugVST2::SetParameterEntry(vst2::AEffect* e, int32_t index, float value) {
  if (IPlugVST2* plugin = InstanceOf(e)) plugin->SetParameterFromHost(index, value);
}

// Thread: any; a lock-free read of the stored value.
float IPlugVST2::GetParameterEntry(vst2::AEffect* e, int32_t index) {
  // An unknown instance or parameter answers 0.0.
  IPlugVST2* plugin = InstanceOf(e);
  const IParam* p = plugin ? plugin->ParameterAt(index) : nullptr;
  return p ? static_cast<float>(p->NormalizedValue()) : 0.0f;
}

}  // namespace iplug
