// One plug-in parameter: identity, range, shape, display rules and the current
// value. Definition runs at construction (it allocates); reading and storing
// the value is lock-free and safe on any thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace iplug {

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  enum EFlags : int {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1 << 0,  // the host must treat it as not automatable
    kFlagStepped = 1 << 1,         // values snap to the step
  };

  static constexpr int kMaxTextLen = 31;  // name, label and group keep 32 bytes

  // Maps a normalised x in [0, 1] to a real value in [min, max] and back.
  struct Shape {
    enum Kind { kLinear, kPowCurve };
    Kind kind = kLinear;
    double exponent = 1.0;

    double ValueFromUnit(double x, double min, double max) const;
    double UnitFromValue(double v, double min, double max) const;
  };
  // v = min + (max - min) * x
  struct ShapeLinear : Shape {
    ShapeLinear() { kind = kLinear; }
  };
  // v = min + (max - min) * x^e
  struct ShapePowCurve : Shape {
    explicit ShapePowCurve(double e) {
      kind = kPowCurve;
      exponent = e > 0.0 ? e : 1.0;
    }
  };

  // Optional own formatter of a real value into out (outSize bytes).
  using DisplayFunc = void (*)(double value, char* out, int outSize);

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Continuous parameter; decimals follow from the step (0 for a whole step,
  // else the smallest k in 1..5 with step * 10^k whole, else 6). Values are
  // clamped, not snapped, unless flags carries kFlagStepped.
  void DefineContinuous(const char* name, const char* label, int flags, const char* group,
                        const Shape& shape, int unitCode, DisplayFunc displayFunc,
                        double defaultVal, double minVal, double maxVal, double step);
  // Choice over 0 .. count-1, always stepped; texts (count of them) optional.
  void DefineChoice(const char* name, int defaultVal, int count, const char* label, int flags,
                    const char* group, const char* const* texts = nullptr);
  // One shown text for value; text entry parses it back.
  void AddValueText(double value, const char* text);

  // Shorter forms in the usual framework style.
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear());
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = 0, const char* group = "");
  void InitEnum(const char* name, int defaultVal, int count, const char* label = "",
                int flags = 0, const char* group = "", const char* const* texts = nullptr);
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");

  // --- value (any thread) ---
  double CurrentValue() const { return value_.load(std::memory_order_relaxed); }
  double Value() const { return CurrentValue(); }
  // Stores v clamped to the range (a NaN is ignored); keeps the previous value.
  void SetCurrentValue(double v);
  void Set(double v) { SetCurrentValue(v); }
  // Atomic exchange of the raw value (callers have stepped and clamped it);
  // returns and keeps the previous value.
  double ExchangeCurrentValue(double v);
  double PreviousValue() const { return previous_.load(std::memory_order_relaxed); }
  void RestoreDefaultValue() { SetCurrentValue(default_); }

  // Normalised value of v (clamped to [0, 1]) and real value of x: shape,
  // then the step when stepped, then the range. A NaN x gives the minimum.
  double ToNormalized(double v) const;
  double FromNormalized(double x) const;
  double UnitFromValue(double v) const { return ToNormalized(v); }
  double ValueFromUnit(double x) const { return FromNormalized(x); }
  double NormalizedValue() const { return ToNormalized(CurrentValue()); }
  // v rounded to the step when stepped, then clamped (NaN gives the minimum).
  double Constrain(double v) const;

  // --- display ---
  // Display text of a real value: its value text when it has one, else the
  // number with the parameter's decimals (C locale whatever the host's).
  void FormatValue(double value, char* out, int outSize) const;
  void DisplayText(double value, char* out, int outSize) const { FormatValue(value, out, outSize); }
  void CurrentDisplayText(char* out, int outSize) const { FormatValue(CurrentValue(), out, outSize); }
  // Real value of a display text: a value text (exact, then ignoring case) or
  // a number at the start of the text. False when neither.
  bool StringToValue(const char* text, double* valueOut) const;

  // --- identity and rules ---
  const char* NameText() const { return name_; }
  const char* LabelText() const { return label_; }
  const char* GroupText() const { return group_; }
  double Minimum() const { return min_; }
  double Maximum() const { return max_; }
  void ValueLimits(double& minOut, double& maxOut) const {
    minOut = min_;
    maxOut = max_;
  }
  double Range() const { return max_ - min_; }
  double StepSize() const { return step_; }
  double DefaultValue() const { return default_; }
  EParamType Kind() const { return kind_; }
  int FlagBits() const { return flags_; }
  bool CanAutomate() const { return (flags_ & kFlagCannotAutomate) == 0; }
  bool IsStepped() const { return (flags_ & kFlagStepped) != 0; }
  int Decimals() const { return decimals_; }
  int UnitCode() const { return unit_code_; }
  const Shape& ShapeOf() const { return shape_; }
  int ValueTextCount() const { return static_cast<int>(texts_.size()); }
  // Text of entry i (in the order added); "" outside the list.
  const char* ValueTextFor(int i) const;
  // Value of entry i; 0 outside the list.
  double ValueTextValueAt(int i) const;
  // Text for a value, or null when none is defined for it.
  const char* ValueTextOfValue(double value) const;

  static int DecimalsOfStep(double step);

 private:
  struct ValueText {
    double value;
    std::string text;
  };

  void SetIdentity(const char* name, const char* label, const char* group);

  char name_[kMaxTextLen + 1] = {};
  char label_[kMaxTextLen + 1] = {};
  char group_[kMaxTextLen + 1] = {};
  EParamType kind_ = kTypeNone;
  int flags_ = 0;
  int unit_code_ = 0;
  int decimals_ = 0;
  double min_ = 0.0;
  double max_ = 1.0;
  double step_ = 0.001;
  double default_ = 0.0;
  Shape shape_;
  DisplayFunc display_func_ = nullptr;
  std::vector<ValueText> texts_;
  std::atomic<double> value_{0.0};
  std::atomic<double> previous_{0.0};
};

}  // namespace iplug
