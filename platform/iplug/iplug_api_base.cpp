/*
 * Implements the layer shared by every plug-in API. A parameter value arrives from the editor or
 * from a restore, is stored in its IParam, reported to the host and passed to
 * HandleParamOrCommand. Preset slots and the host chunk are built from WriteState, ReadState and
 * CheckState, all under state_mutex_. Idle work is split: OnIdle runs IdleTick from our timer or
 * from the host's idle, and EditorIdle runs on the UI thread, where it drains to_editor_ into the
 * controls.
 */
#include "platform/iplug/iplug_api_base.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace iplug {

namespace {

// A steady clock, so changes to the wall clock cannot stretch or cut the host-idle hold; only
// differences between two readings are used.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// While the host has called idle within this time, our own timer stays quiet.
constexpr int64_t kHostIdleHoldMs = 100;

}  // namespace

IPlugAPIBase::IPlugAPIBase(const PluginConfig& config) : IPluginBase(config) {}

IPlugAPIBase::~IPlugAPIBase() { StopIdleTimer(); }

void IPlugAPIBase::HandleParamOrCommand(int index, ChangeSource source, int sampleOffset) {
  (void)index;
  (void)source;
  (void)sampleOffset;
}

bool IPlugAPIBase::WriteState(StateChunk& chunk) {
  for (int i = 0; i < ParameterCount(); ++i) {
    const IParam* p = ParameterAt(i);
    // A missing parameter still writes 0.0, so the layout stays one 8-byte double per index, which
    // is what CheckState assumes.
    double v = p ? p->CurrentValue() : 0.0;
    if (!chunk.Put(&v)) return false;
  }
  return true;
}

int IPlugAPIBase::ReadState(const StateChunk& chunk, int startPos) {
  // Every value is read into this vector first, so a chunk that runs out partway fails before any
  // parameter changes.
  std::vector<double> values(static_cast<size_t>(ParameterCount()));
  int pos = startPos;
  for (double& v : values) {
    pos = chunk.Get(&v, pos);
    if (pos < 0) return -1;  // nothing applied
  }
  for (int i = 0; i < ParameterCount(); ++i)
    if (IParam* p = ParameterAt(i)) p->SetCurrentValue(values[static_cast<size_t>(i)]);
  AnnounceAllParameters(kSourcePreset);
  return pos;
}

int IPlugAPIBase::CheckState(const StateChunk& chunk, int startPos) const {
  // 64-bit arithmetic, so a large parameter count cannot overflow. Example: 3 parameters from
  // startPos 8 give end 32, and Fits(8, 24) decides the result.
  const int64_t end = static_cast<int64_t>(startPos) + 8 * static_cast<int64_t>(ParameterCount());
  return (chunk.Fits(startPos, end - startPos)) ? static_cast<int>(end) : -1;
}

void IPlugAPIBase::AnnounceAllParameters(ChangeSource source) {
  for (int i = 0; i < ParameterCount(); ++i) {
    HandleParamOrCommand(i, source, -1);
    if (const IParam* p = ParameterAt(i)) QueueValueForEditor(i, p->NormalizedValue());
  }
}

void IPlugAPIBase::ApplyNormalizedParameter(int index, bool notifyPlugin, double normalized) {
  IParam* p = ParameterAt(index);
  if (!p || std::isnan(normalized)) return;
  // The clamped x, not the original, is what the host is told below.
  if (normalized < 0.0) normalized = 0.0;
  if (normalized > 1.0) normalized = 1.0;
  p->SetCurrentValue(p->FromNormalized(normalized));
  InformHostOfParamChange(index, normalized);
  if (notifyPlugin) HandleParamOrCommand(index, kSourceEditor, -1);
}

void IPlugAPIBase::SetParameterFromEditor(int index, double normalized) {
  ApplyNormalizedParameter(index, true, normalized);
}

void IPlugAPIBase::BeginInformHostOfParamChange(int index) {
  if (ParameterAt(index)) InformHostOfBeginEdit(index);
}

void IPlugAPIBase::EndInformHostOfParamChange(int index) {
  if (ParameterAt(index)) InformHostOfEndEdit(index);
}

void IPlugAPIBase::QueueValueForEditor(int index, double normalized) {
  to_editor_.Push(ParamChange{index, normalized});
}

void IPlugAPIBase::SendAllValuesToEditor() {
  for (int i = 0; i < ParameterCount(); ++i)
    if (const IParam* p = ParameterAt(i)) QueueValueForEditor(i, p->NormalizedValue());
}

bool IPlugAPIBase::StoreStateInCurrentSlot(const char* name) {
  // Recursive because SerializeHostChunk and RestoreHostChunk call this while they already hold
  // the lock.
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  PresetSlot* slot = PresetSlotAt(ActivePresetSlotIndex());
  if (!slot) return false;
  slot->state.Clear();
  bool ok = WriteState(slot->state);
  // The slot is marked initialized even when WriteState returned false.
  slot->initialized = 1;
  if (name && name[0]) slot->SetName(name);
  return ok;
}

bool IPlugAPIBase::LoadPresetSlot(int n) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  PresetSlot* slot = PresetSlotAt(n);
  if (!slot) return false;
  // Read from a copy: the plug-in may store into the slot while it reads.
  StateChunk copy;
  if (!copy.CopyFrom(slot->state)) return false;
  // Reading starts at 0, so any result below 1 means failure or that nothing was read.
  if (ReadState(copy, 0) < 1) return false;
  SetActivePresetSlotIndex(n);
  SendAllValuesToEditor();
  return true;
}

void IPlugAPIBase::FillEmptyPresetSlots() {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  for (int i = 0; i < PresetSlotCount(); ++i) {
    PresetSlot* slot = PresetSlotAt(i);
    // Slots that already have content keep it; only the others get the live state.
    if (slot->initialized) continue;
    slot->SetName("Empty");
    slot->state.Clear();
    WriteState(slot->state);
    slot->initialized = 1;
  }
}

bool IPlugAPIBase::RenamePresetSlot(int n, const char* name) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  PresetSlot* slot = PresetSlotAt(n);
  if (!slot) return false;
  slot->SetName(name ? name : "");
  return true;
}

bool IPlugAPIBase::CopyIntoPresetSlot(int index, const PresetSlot& source) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  PresetSlot* slot = PresetSlotAt(index);
  if (!slot) return false;
  StateChunk copy;  // first, so a failure leaves the slot as it was
  if (!copy.CopyFrom(source.state)) return false;
  slot->state = std::move(copy);
  slot->initialized = 1;
  slot->SetName(source.name);
  return true;
}

bool IPlugAPIBase::SerializeHostChunk(StateChunk& out, bool bank) {
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  out.Clear();
  // The header is 8 bytes: the 4-byte tag, then the version as little-endian int32.
  // RestoreHostChunk skips exactly these 8 bytes.
  if (!out.AppendBytes("tffp", 4) || !out.PutInt32LE(kChunkEnvelopeVersion)) return false;
  if (!bank) {
    if (!WriteState(out)) {
      out.Clear();
      return false;
    }
    return true;
  }
  // The live state goes into the current slot first, so the bank carries the present values. Each
  // record is an int32 name length, the name without its terminator, one initialized byte, then
  // the state bytes when that byte is set.
  StoreStateInCurrentSlot(nullptr);
  for (int i = 0; i < PresetSlotCount(); ++i) {
    const PresetSlot* slot = PresetSlotAt(i);
    int32_t n = static_cast<int32_t>(std::strlen(slot->name));
    bool ok = out.PutInt32LE(n) && out.AppendBytes(slot->name, n) && out.AppendBytes(&slot->initialized, 1);
    if (ok && slot->initialized) ok = out.AppendBytes(slot->state.Bytes(), slot->state.ByteCount());
    if (!ok) {
      out.Clear();
      return false;
    }
  }
  return true;
}

bool IPlugAPIBase::RestoreHostChunk(const void* data, int64_t size, bool bank) {
  // The range is checked before the size is narrowed to int for Assign.
  if (size < 0 || size > INT_MAX || (size > 0 && !data)) return false;
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  StateChunk chunk;
  if (!chunk.Assign(data, static_cast<int>(size))) return false;
  const bool enveloped = size >= 4 && std::memcmp(chunk.Bytes(), "tffp", 4) == 0;
  int pos = 0;
  if (enveloped) {
    if (size < 8) return false;
    pos = 8;
  }
  int32_t version = 0;
  // Older envelope versions take the program path below, even when a bank was asked for.
  if (enveloped) chunk.GetInt32LE(&version, 4);
  if (bank && enveloped && version >= kChunkEnvelopeVersion) {
    if (!RestoreBank(chunk, pos)) return false;
  } else {
    // Program form, an older bank, or a bare state block.
    if (CheckState(chunk, pos) < 0 || ReadState(chunk, pos) < 0) return false;  // refused: nothing changed
    StoreStateInCurrentSlot(nullptr);
  }
  SendAllValuesToEditor();
  return true;
}

bool IPlugAPIBase::RestoreBank(const StateChunk& chunk, int startPos) {
  const int nSlots = PresetSlotCount();
  const uint8_t* bytes = chunk.Bytes();

  // First pass, side-effect free: every slot record and state must be
  // acceptable before anything is applied, so a refused bank changes nothing.
  int64_t p = startPos;
  for (int i = 0; i < nSlots; ++i) {
    int32_t n = 0;
    // Example: a name of 5 bytes with initialized set and 2 parameters is a 4 + 5 + 1 + 16 =
    // 26-byte record. p is 64-bit, so a chain of records cannot overflow it.
    if (p > INT_MAX || chunk.GetInt32LE(&n, static_cast<int>(p)) < 0 || n < 0) return false;
    p += 4;
    if (!chunk.Fits(p, n)) return false;
    p += n;
    if (!chunk.Fits(p, 1)) return false;
    const uint8_t initialized = bytes[p];
    p += 1;
    if (initialized) {
      const int next = CheckState(chunk, static_cast<int>(p));
      if (next < 0) return false;
      p = next;
    }
  }

  // Second pass: read each slot's state; name and flag are applied only once
  // its state has been accepted.
  int pos = startPos;
  for (int i = 0; i < nSlots; ++i) {
    PresetSlot* slot = PresetSlotAt(i);
    int32_t n = 0;
    if (chunk.GetInt32LE(&n, pos) < 0 || n < 0 || !chunk.Fits(static_cast<int64_t>(pos) + 4, n)) return false;
    const char* name = reinterpret_cast<const char*>(bytes + pos + 4);
    // strnlen stops at n when the stored name has no terminator.
    const int nameLen = static_cast<int>(strnlen(name, static_cast<size_t>(n)));
    pos += 4 + n;
    if (!chunk.Fits(pos, 1)) return false;
    const uint8_t initialized = bytes[pos];
    pos += 1;
    if (initialized) {
      // ReadState applies the values to the live parameters. The slot is then refilled through
      // WriteState, so it holds the state as the plug-in writes it now.
      int next = ReadState(chunk, pos);
      if (next < 0) return false;
      if (next >= 1) {
        slot->state.Clear();
        WriteState(slot->state);
      }
      pos = next;
    }
    slot->SetName(name, nameLen);
    slot->initialized = initialized;
  }
  // After the loop the live parameters hold the last slot's values. Reloading the active slot
  // brings them back to it.
  LoadPresetSlot(ActivePresetSlotIndex());
  return true;
}

void IPlugAPIBase::OnIdle() {
  // With try_to_lock, a tick already running makes this call return at once instead of waiting.
  std::unique_lock<std::mutex> lock(idle_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // a tick is running on another thread
  try {
    IdleTick();
  } catch (...) {
    // The idle work must not end the timer thread or unwind into the host.
  }
}

// Thread: the host's UI thread (effEditIdle), the only consumer of the queue.
void IPlugAPIBase::EditorIdle() {
  try {
    ParamChange change;
    while (to_editor_.Pop(change))
      if (EditorGraphics()) SendValueToControls(change.index, change.value, true);
    if (EditorGraphics()) EditorIdleTick();
  } catch (...) {
    // Nothing unwinds into the host's idle call.
  }
}

// Thread: the host's UI thread, while the editor opens.
void IPlugAPIBase::DiscardQueuedEditorValues() {
  ParamChange change;
  // Empties the queue, so no stale values reach controls that were just created.
  while (to_editor_.Pop(change)) {
  }
}

void IPlugAPIBase::OnHostIdle() {
  last_host_idle_ms_.store(NowMs(), std::memory_order_relaxed);
  OnIdle();
}

bool IPlugAPIBase::StartIdleTimer() {
  return timer_.Start(kIdlePeriodMs, [this] {
    // Example: the host last idled at t=1000 ms. A tick at 1060 gives 60 < 100 and is skipped; a
    // tick at 1120 runs. The initial -1000000 lets the timer run until the host's first idle.
    if (NowMs() - last_host_idle_ms_.load(std::memory_order_relaxed) < kHostIdleHoldMs) return;
    OnIdle();
  });
}

void IPlugAPIBase::StopIdleTimer() { timer_.Stop(); }

}  // namespace iplug
