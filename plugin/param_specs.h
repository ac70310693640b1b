#pragma once
// What the host sees of each of the 32 parameters: name, kind, range, shape,
// unit label, group, automation flag and value texts. Defaults are not here:
// each parameter takes its default from the instance's cache at definition.

#include "plugin/param_ids.h"

struct ParamSpec {
  enum Kind { kContinuous, kChoice };

  const char* name;
  Kind kind;
  double min_value;          // choice: 0
  double max_value;          // choice: count - 1
  double step;               // choice: 1
  double shape_exponent;     // 1 = linear; continuous only
  const char* unit_label;
  const char* group;
  bool cannot_automate;
  const char* const* texts;  // choice only: one text per value

  int ChoiceCount() const { return static_cast<int>(max_value) + 1; }
};

// Indexed by ParamId.
extern const ParamSpec kParamSpecs[kNumParams];

// The order in which the parameters are created (it changes no index).
extern const int kParamDefinitionOrder[kNumParams];

// "Fixed GUI Scale": 11 entries "50%" .. "300%", default entry 2 ("100%").
extern const ParamSpec kFixedGuiScaleSpec;
constexpr int kFixedGuiScaleDefault = 2;

// Unit code every continuous parameter carries.
constexpr int kUnitCodeContinuous = 21;
