/*
 * Holds the data behind param_specs.h: one ParamSpec row per host parameter in ParamId order, the
 * order in which the parameters are created, and the spec of the extra "Fixed GUI Scale" choice.
 * Each choice row points at a text array that is read from entry 0 to max_value, so every array
 * must hold exactly max_value + 1 texts.
 */
#include "plugin/param_specs.h"

namespace {

// The capitalised pair serves the GUI switches (tooltips, update check); the lower-case pair
// serves the filter enables and the auto switches.
const char* const kOffOnCaps[] = {"Off", "On"};
const char* const kOffOn[] = {"off", "on"};
const char* const kOsModes[] = {"1x", "2x", "4x", "8x"};
const char* const kMonitor[] = {"Main", "Main + MB", "Main + MB + CL", "Det", "Det + Flt", "Out"};
const char* const kChannels[] = {"Stereo", "Left", "Right", "Mid+Side", "Mid", "Side"};
const char* const kSlopes[] = {"24dB", "48dB", "72dB", "96dB", "120dB", "144dB", "168dB", "192dB"};
const char* const kDetector[] = {"Main", "SideChain"};
const char* const kCompType[] = {"Classic", "Clean"};
const char* const kDetection[] = {"Peak", "RMS", "BS.1770"};
const char* const kGainStage[] = {"Modern", "Vintage", "Vintage Clean"};
// Eleven entries for choices 0 to 10; the first and last match GUI Scale's range of 0.5 to 3.0.
const char* const kFixedScales[] = {"50%", "75%", "100%", "125%", "150%", "175%",
                                    "200%", "225%", "250%", "275%", "300%"};

constexpr ParamSpec::Kind C = ParamSpec::kContinuous;
constexpr ParamSpec::Kind E = ParamSpec::kChoice;
constexpr const char* kGui = "GUI";
constexpr const char* kProc = "Processing";

} // namespace

const ParamSpec kParamSpecs[kNumParams] = {
  /* 0 */ {"GUI Scale", C, 0.5, 3.0, 0.01, 1.0, "", kGui, true, nullptr},
  /* 1 */ {"Toggle Tooltips", E, 0, 1, 1, 1.0, "", kGui, true, kOffOnCaps},
  /* 2 */ {"OS Mode", E, 0, 3, 1, 1.0, "", kProc, false, kOsModes},
  /* 3 */ {"Monitor", E, 0, 5, 1, 1.0, "", "Monitor", false, kMonitor},
  /* 4 */ {"Channel Selector Input", E, 0, 5, 1, 1.0, "", kProc, false, kChannels},
  /* 5 */ {"Enable MBFilter Input", E, 0, 1, 1, 1.0, "", kProc, false, kOffOn},
  /* 6 */ {"LowCut MBFilter Input", C, 1, 22049, 1, 4.0, "Hz", kProc, false, nullptr},
  /* 7 */ {"HiCut MBFilter Input", C, 1, 22049, 1, 4.0, "Hz", kProc, false, nullptr},
  /* 8 */ {"Slope MBFilter Input", E, 0, 7, 1, 1.0, "", kProc, false, kSlopes},
  /* 9 */ {"Detector Selector", E, 0, 1, 1, 1.0, "", kProc, false, kDetector},
  /* 10 */ {"Channel Selector Detector", E, 0, 5, 1, 1.0, "", kProc, false, kChannels},
  /* 11 */ {"Enable Filter Detector", E, 0, 1, 1, 1.0, "", kProc, false, kOffOn},
  /* 12 */ {"LowCut Filter Input", C, 1, 22049, 1, 4.0, "Hz", kProc, false, nullptr},
  /* 13 */ {"HiCut Filter Input", C, 1, 22049, 1, 4.0, "Hz", kProc, false, nullptr},
  /* 14 */ {"Slope Filter Detector", E, 0, 7, 1, 1.0, "", kProc, false, kSlopes},
  /* 15 */ {"Comp Type", E, 0, 1, 1, 1.0, "", kProc, false, kCompType},
  /* 16 */ {"Detection Mode", E, 0, 2, 1, 1.0, "", kProc, false, kDetection},
  /* 17 */ {"RMS Window", C, 0, 3000, 0.1, 2.0, "ms", kProc, false, nullptr},
  /* 18 */ {"Threshold", C, -60, 12, 0.1, 1.0, "dB", kProc, false, nullptr},
  /* 19 */ {"GainStage Mode", E, 0, 2, 1, 1.0, "", kProc, false, kGainStage},
  /* 20 */ {"Ratio", C, 0.1, 50, 0.1, 2.0, "", kProc, false, nullptr},
  /* 21 */ {"Knee", C, 0, 24, 0.1, 1.0, "dB", kProc, false, nullptr},
  /* 22 */ {"Attack", C, 0, 1000, 0.001, 2.0, "ms", kProc, false, nullptr},
  /* 23 */ {"Release", C, 0, 5000, 0.001, 2.0, "ms", kProc, false, nullptr},
  /* 24 */ {"AutoRelease", E, 0, 1, 1, 1.0, "", kProc, false, kOffOn},
  /* 25 */ {"MakeUpGain", C, -24, 24, 0.1, 1.0, "dB", kProc, false, nullptr},
  /* 26 */ {"AutoMakeUpGain", E, 0, 1, 1, 1.0, "", kProc, false, kOffOn},
  /* 27 */ {"DryWet", C, 0, 100, 1, 1.0, "%", kProc, false, nullptr},
  /* 28 */ {"LookAhead", C, 0, 3000, 0.001, 2.0, "ms", kProc, true, nullptr},
  /* 29 */ {"MaxGr", C, -96, 0, 0.1, 1.0, "db", kProc, false, nullptr},
  /* 30 */ {"Hold", C, 0, 2000, 0.001, 2.0, "ms", kProc, false, nullptr},
  /* 31 */ {"Online Update Check", E, 0, 1, 1, 1.0, "", kGui, true, kOffOnCaps},
};

// Lists each index from 0 to 31 exactly once, so every parameter is defined. Online Update Check
// comes third, LookAhead and MaxGr follow RMS Window, Hold precedes Release, and Threshold comes
// last.
const int kParamDefinitionOrder[kNumParams] = {
  0, 1, 31, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
  15, 16, 17, 28, 29, 19, 20, 21, 22, 30, 23, 24, 25, 26, 27, 18,
};

// Choices 0 to 10 with an empty group; its default entry is supplied separately, at definition.
const ParamSpec kFixedGuiScaleSpec = {"Fixed GUI Scale", E, 0, 10, 1, 1.0, "", "", false,
                                      kFixedScales};
