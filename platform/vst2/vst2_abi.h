// The VST 2.4 binary interface as Linux hosts use it on x86-64, declared from
// the contract between host and plug-in: the effect record, the two callback
// signatures, the opcodes and flags this project needs, and the records that
// cross the boundary. Layouts are checked below; a wrong offset here would
// crash every host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Packs four characters into one value, the first character in the highest byte, so the value
// keeps the characters' order when read most significant byte first.
constexpr int32_t FourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// The first field a host checks in the returned record; a record without this value is rejected.
constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');
// The interface version the plug-in reports, in the protocol's integer form.
constexpr int32_t kVstVersion = 2400;

// Declared ahead so the callback signatures below can take a pointer to it.
struct AEffect;

// Host callback and plug-in dispatcher share one signature.
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                           intptr_t value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);

// The effect record the entry point returns. Natural x86-64 alignment.
struct AEffect {
  int32_t magic;                       // kEffectMagic
  // Every pointer field is 8 bytes and 8-aligned, so 4 padding bytes follow magic and the
  // dispatcher sits at offset 8.
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;          // accumulating process, obsolete; kept for layout
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  // A combination of the effFlags bits below.
  int32_t flags;
  // The reserved fields keep their place in the layout.
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;                // latency in samples
  // These two int32 fields, at 84 and 88, are what put ioRatio at 92.
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  // ioRatio ends at 96, so this pointer is aligned without padding.
  void* object;                        // the plug-in instance
  void* user;                          // free for the host
  int32_t uniqueID;
  int32_t version;
  // Called for 32-bit float blocks; it writes its outputs rather than adding to them.
  AEffectProcessProc processReplacing;
  // Called for 64-bit blocks when effFlagsCanDoubleReplacing is set.
  AEffectProcessDoubleProc processDoubleReplacing;
  // Reserved space that brings the record to 136 + 56 = 192 bytes.
  char future[56];
};

// Effect flags.
enum : int32_t {
  // Bit values are fixed by the binary contract; a gap between bits is a flag this file does not
  // name, so existing bits must never be moved.
  effFlagsHasEditor = 1 << 0,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in opcodes (dispatcher).
enum : int32_t {
  // Opcode numbers are fixed by the contract; the gaps are opcodes left unnamed, so no value may
  // be renumbered to close them.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  // Keys a host forwards to the editor: index = the character (0 when none),
  // value = a virtual key code below, opt = the modifier flags below.
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effGetSpeakerArrangement = 69,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// Virtual key codes of effEditKeyDown/effEditKeyUp (value); 0 = a plain character.
enum : int32_t {
  // Codes start at 1 because 0 means a plain character, carried in index.
  VKEY_BACK = 1,
  VKEY_TAB = 2,
  VKEY_CLEAR = 3,
  VKEY_RETURN = 4,
  VKEY_PAUSE = 5,
  VKEY_ESCAPE = 6,
  VKEY_SPACE = 7,
  VKEY_NEXT = 8,
  VKEY_END = 9,
  VKEY_HOME = 10,
  VKEY_LEFT = 11,
  VKEY_UP = 12,
  VKEY_RIGHT = 13,
  VKEY_DOWN = 14,
  VKEY_PAGEUP = 15,
  VKEY_PAGEDOWN = 16,
  VKEY_SELECT = 17,
  VKEY_PRINT = 18,
  VKEY_ENTER = 19,
  VKEY_SNAPSHOT = 20,
  VKEY_INSERT = 21,
  VKEY_DELETE = 22,
  VKEY_HELP = 23,
  // Only the ends of the numeric-pad range are named; 24..33 spans ten codes.
  VKEY_NUMPAD0 = 24,
  VKEY_NUMPAD9 = 33,
  VKEY_MULTIPLY = 34,
  VKEY_ADD = 35,
  VKEY_SEPARATOR = 36,
  VKEY_SUBTRACT = 37,
  VKEY_DECIMAL = 38,
  VKEY_DIVIDE = 39,
  // Only F1 and F12 are named; 40..51 spans twelve codes.
  VKEY_F1 = 40,
  VKEY_F12 = 51,
  VKEY_NUMLOCK = 52,
  VKEY_SCROLL = 53,
  VKEY_SHIFT = 54,
  VKEY_CONTROL = 55,
  VKEY_ALT = 56,
  VKEY_EQUALS = 57,
};

// Modifier flags of effEditKeyDown/effEditKeyUp (opt, as an integer).
enum : int32_t {
  // The host passes these bits in the float opt, so they are read after converting opt to an
  // integer.
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,
  MODIFIER_CONTROL = 1 << 3,
};

// Plug-in -> host opcodes (host callback).
enum : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// Conventional string limits (bytes including the terminating zero).
enum : int32_t {
  // Each limit counts the terminating zero: a parameter string fits in at most 7 characters.
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
};

enum : int32_t {
  // Answers to effGetPlugCategory.
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
};

enum : int32_t {
  // The value the host passes with effSetProcessPrecision.
  kVstProcessPrecision32 = 0,
  kVstProcessPrecision64 = 1,
};

// Answers to audioMasterGetCurrentProcessLevel.
enum : int32_t {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser = 1,
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3,
  kVstProcessLevelOffline = 4,
};

// Editor rectangle, in pixels.
struct ERect {
  // Coordinates are 16-bit, so four of them make an 8-byte record.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

enum : int32_t {
  // Bits of VstPinProperties::flags.
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
  // label fills bytes 0..63, so flags sits at 64 and arrangementType at 68.
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t arrangementType;
  // shortLabel starts at 72 and takes 8 bytes; with 48 reserved bytes the record is 128.
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

enum : int32_t {
  // Bits of VstParameterProperties::flags, telling the host which of the record's fields it may
  // read.
  kVstParameterIsSwitch = 1 << 0,
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
  kVstParameterSupportsDisplayIndex = 1 << 4,
  kVstParameterSupportsDisplayCategory = 1 << 5,
  kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties {
  // Three floats take 12 bytes, so label starts at 12.
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  // Label ends at 76; flags and the four integers after it take 76..95.
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  // shortLabel ends at 104; four int16 fields take 104..111, so categoryLabel starts at 112.
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  // categoryLabel ends at 136; 16 reserved bytes bring the record to 152.
  char future[16];
};

// Speaker arrangement types (the few this project names).
enum : int32_t {
  // Negative values are special arrangements; 0 and up name speaker layouts.
  kSpeakerArrUserDefined = -2,
  kSpeakerArrEmpty = -1,
  kSpeakerArrMono = 0,
  kSpeakerArrStereo = 1,
};

struct VstSpeakerProperties {
  // Four floats take 16 bytes, so name starts at 16.
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  // name ends at 80; type and 28 reserved bytes bring the record to 112.
  int32_t type;
  char future[28];
};

struct VstSpeakerArrangement {
  int32_t type;
  int32_t numChannels;             // number of channels actually used
  // The record is declared with eight speakers, 8 + 8 * 112 = 904 bytes; only the first
  // numChannels entries carry meaning.
  VstSpeakerProperties speakers[8];  // variable length in practice; 8 by convention
};

enum : int32_t {
  // Bits of VstTimeInfo::flags. The Valid bits say which of its fields the host filled in; a field
  // without its bit is not to be read.
  kVstTransportChanged = 1 << 0,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// Eight doubles take bytes 0..63, so timeSigNumerator sits at 64.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  // The sixth int32, at 64 + 5 * 4 = 84; the record ends at 88.
  int32_t flags;
};

// The vendor-specific gain-reduction query: index 'PreS', value 'GRdB', ptr a
// float that receives the reduction in dB (0 or negative).
constexpr int32_t kGainReductionQueryIndex = FourCC('P', 'r', 'e', 'S');
// A host asks through effVendorSpecific with these two values; the answer is written through ptr.
constexpr int32_t kGainReductionQueryValue = FourCC('G', 'R', 'd', 'B');

// Signature of the exported entry points "VSTPluginMain" and "main".
using PluginEntryProc = AEffect* (*)(audioMasterCallback host);

// Layout checks for x86-64 Linux (LP64).
static_assert(sizeof(void*) == 8, "the declarations are for 64-bit hosts");
// Each offset is the value the x86-64 layout gives; a field moved or resized here fails the build
// instead of corrupting the host's reads.
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
// The fields between 80 and 92 are checked through this offset.
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
// A larger record could overrun the host's reads.
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
// The record sizes are checked as well, since the host may copy whole records.
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
// Eight speakers of 112 bytes after the two int32 fields.
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);

}  // namespace vst2
