/*
 * Implements a parameter's range, stepping, its mapping to and from the 0..1 normalised range, and
 * its text in both directions. Every Init function ends in DefineContinuous, and the choice kinds
 * pass through DefineChoice, then overwrite the kind it set. Constrain and FromNormalized clamp to
 * min..max and round stepped parameters to the step; the shape only changes the mapping between
 * value and position.
 */
#include "platform/iplug/iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/iplug/bounded_copy.h"

namespace iplug {

namespace {

// The tolerance scales with size: 1e-9 up to magnitude 1, 1e-9 times |x| above it.
bool IsWhole(double x) { return std::fabs(x - std::round(x)) <= 1e-9 * std::max(1.0, std::fabs(x)); }

}  // namespace

// With min 0, max 100 and exponent 2: x 0.5 becomes 0.25 and gives 25; UnitFromValue maps 25 back
// to 0.25, and its square root is 0.5.
double IParam::Shape::ValueFromUnit(double x, double min, double max) const {
  if (kind == kPowCurve) x = std::pow(x, exponent);
  return min + (max - min) * x;
}

double IParam::Shape::UnitFromValue(double v, double min, double max) const {
  double range = max - min;
  if (!(range > 0.0)) return 0.0;
  double t = (v - min) / range;
  t = std::clamp(t, 0.0, 1.0);  // a fractional power of a negative base is NaN
  if (kind == kPowCurve) t = std::pow(t, 1.0 / exponent);
  return t;
}

IParam::IParam() = default;

// The fewest decimals, up to 5, that make the step whole: 0.25 becomes 25 at two places, so 2. A
// step of 0, a non-finite step, or one needing more than five places gives 6.
int IParam::DecimalsOfStep(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 6;
  if (IsWhole(step)) return 0;
  double scaled = step;
  for (int k = 1; k <= 5; ++k) {
    scaled = step * std::pow(10.0, k);
    if (IsWhole(scaled)) return k;
  }
  return 6;
}

void IParam::SetIdentity(const char* name, const char* label, const char* group) {
  CopyBounded(name_, sizeof name_, name);
  CopyBounded(label_, sizeof label_, label);
  CopyBounded(group_, sizeof group_, group);
}

void IParam::DefineContinuous(const char* name, const char* label, int flags, const char* group,
                              const Shape& shape, int unitCode, DisplayFunc displayFunc,
                              double defaultVal, double minVal, double maxVal, double step) {
  SetIdentity(name, label, group);
  kind_ = kTypeDouble;
  flags_ = flags;
  unit_code_ = unitCode;
  display_func_ = displayFunc;
  if (maxVal < minVal) std::swap(minVal, maxVal);
  min_ = minVal;
  max_ = maxVal;
  step_ = step > 0.0 ? step : 0.0;
  decimals_ = DecimalsOfStep(step_);
  shape_ = shape;
  texts_.clear();
  // Constrain reads flags_, step_ and both bounds, so they are set before the default is
  // constrained; value and previous both start at it.
  default_ = Constrain(defaultVal);
  value_.store(default_, std::memory_order_relaxed);
  previous_.store(default_, std::memory_order_relaxed);
}

void IParam::DefineChoice(const char* name, int defaultVal, int count, const char* label, int flags,
                          const char* group, const char* const* texts) {
  // count values give the range 0 to count - 1 in whole steps; when texts is given, one string is
  // read for each value.
  if (count < 1) count = 1;
  DefineContinuous(name, label, flags | kFlagStepped, group, ShapeLinear(), 0, nullptr, defaultVal,
                   0.0, static_cast<double>(count - 1), 1.0);
  // Set after DefineContinuous, which always writes kTypeDouble; InitInt and InitBool overwrite
  // the kind the same way.
  kind_ = kTypeEnum;
  if (texts)
    for (int i = 0; i < count; ++i) AddValueText(i, texts[i]);
}

void IParam::AddValueText(double value, const char* text) {
  texts_.push_back(ValueText{value, text ? text : ""});
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape) {
  DefineContinuous(name, label, flags, group, shape, 0, nullptr, defaultVal, minVal, maxVal, step);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     int flags, const char* group) {
  DefineContinuous(name, label, flags | kFlagStepped, group, ShapeLinear(), 0, nullptr, defaultVal,
                   minVal, maxVal, 1.0);
  kind_ = kTypeInt;
}

void IParam::InitEnum(const char* name, int defaultVal, int count, const char* label, int flags,
                      const char* group, const char* const* texts) {
  DefineChoice(name, defaultVal, count, label, flags, group, texts);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags,
                      const char* group, const char* offText, const char* onText) {
  const char* texts[2] = {offText, onText};
  DefineChoice(name, defaultVal ? 1 : 0, 2, label, flags, group, texts);
  kind_ = kTypeBool;
}

double IParam::Constrain(double v) const {
  if (std::isnan(v)) return min_;
  // With step 0.5, 1.3 gives round(2.6) = 3 and so 1.5; the clamp then keeps it within bounds.
  if (IsStepped() && step_ > 0.0) v = std::round(v / step_) * step_;  // halves away from zero
  return std::clamp(v, min_, max_);
}

// NaN leaves the value as it was; other values are clamped but not stepped, and the value replaced
// becomes the previous one.
void IParam::SetCurrentValue(double v) {
  if (std::isnan(v)) return;
  double c = std::clamp(v, min_, max_);
  previous_.store(value_.exchange(c, std::memory_order_relaxed), std::memory_order_relaxed);
}

// Stores v as given, without clamping or stepping.
double IParam::ExchangeCurrentValue(double v) {
  double old = value_.exchange(v, std::memory_order_relaxed);
  previous_.store(old, std::memory_order_relaxed);
  return old;
}

double IParam::ToNormalized(double v) const {
  if (std::isnan(v)) return 0.0;
  double x = shape_.UnitFromValue(std::clamp(v, min_, max_), min_, max_);
  return std::clamp(x, 0.0, 1.0);
}

double IParam::FromNormalized(double x) const {
  if (std::isnan(x)) return min_;
  x = std::clamp(x, 0.0, 1.0);
  return Constrain(shape_.ValueFromUnit(x, min_, max_));
}

const char* IParam::ValueTextFor(int i) const {
  return (i >= 0 && i < ValueTextCount()) ? texts_[static_cast<size_t>(i)].text.c_str() : "";
}

double IParam::ValueTextValueAt(int i) const {
  return (i >= 0 && i < ValueTextCount()) ? texts_[static_cast<size_t>(i)].value : 0.0;
}

const char* IParam::ValueTextOfValue(double value) const {
  if (texts_.empty() || std::isnan(value)) return nullptr;
  // Rounded first, so 0.6 finds the text stored for 1; only texts whose value is a whole number
  // can match here.
  double key = std::round(value);
  for (const ValueText& t : texts_)
    if (t.value == key) return t.text.c_str();
  return nullptr;
}

void IParam::FormatValue(double value, char* out, int outSize) const {
  if (!out || outSize <= 0) return;
  out[0] = '\0';
  if (display_func_) {
    display_func_(value, out, outSize);
    out[outSize - 1] = '\0';
    return;
  }
  if (const char* text = ValueTextOfValue(value)) {
    CopyBounded(out, outSize, text);
    return;
  }
  if (std::isnan(value)) value = min_;
  int decimals = IsStepped() ? DecimalsOfStep(step_) : decimals_;
  char buf[64];
  // One byte of buf is kept for the terminator; with a step of 0.25, 0.5 prints as 0.50, and a
  // failed conversion leaves out empty.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) {
    CopyBounded(out, outSize, "");
    return;
  }
  *res.ptr = '\0';
  CopyBounded(out, outSize, buf);
}

bool IParam::StringToValue(const char* text, double* valueOut) const {
  if (!text || !valueOut) return false;
  while (*text == ' ' || *text == '\t') ++text;
  // A value text first: exactly, then ignoring case.
  for (int pass = 0; pass < 2; ++pass)
    for (const ValueText& t : texts_)
      if (pass == 0 ? std::strcmp(t.text.c_str(), text) == 0 : strcasecmp(t.text.c_str(), text) == 0) {
        *valueOut = Constrain(t.value);
        return true;
      }
  // A number at the start, read in the C locale whatever the host's.
  const char* p = text;
  // from_chars accepts a leading minus but not a plus.
  if (*p == '+') ++p;
  size_t n = std::strlen(p);
  double v = 0.0;
  // Only a prefix has to parse, so 3.5 dB reads as 3.5; inf and nan parse but fail the finiteness
  // check.
  auto res = std::from_chars(p, p + n, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr == p || !std::isfinite(v)) return false;
  *valueOut = Constrain(v);
  return true;
}

}  // namespace iplug
