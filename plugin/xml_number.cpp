#include "plugin/xml_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// <charconv> is locale-independent by definition, so neither direction
// depends on the host's LC_NUMERIC.

std::size_t FormatValueText(double value, char* out) {
  const std::to_chars_result r = std::to_chars(
      out, out + kValueTextSize - 1, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) {  // cannot happen with kValueTextSize; stay safe
    out[0] = '\0';
    return 0;
  }
  *r.ptr = '\0';
  return static_cast<std::size_t>(r.ptr - out);
}

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// from_chars reports a magnitude beyond double's range without a value;
// "%lf" gives infinity for a huge and zero for a tiny one. Which one it is
// follows from the place of the first non-zero digit and the exponent.
bool MagnitudeOverflows(const char* first, const char* last, bool hex) {
  const char exp_lower = hex ? 'p' : 'e';
  const char exp_upper = hex ? 'P' : 'E';
  long long int_digits = 0;      // digits before the point
  long long first_nonzero = -1;  // index among all mantissa digits
  long long digit_index = 0;
  bool seen_point = false;
  const char* p = first;
  for (; p < last && *p != exp_lower && *p != exp_upper; ++p) {
    if (*p == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++int_digits;
    if (*p != '0' && first_nonzero < 0) first_nonzero = digit_index;
    ++digit_index;
  }
  if (first_nonzero < 0) return false;
  long long exponent = 0;
  if (p < last) {
    ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
      if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  const long long place = int_digits - 1 - first_nonzero;
  // A hex digit weighs four binary places; the exponent is binary there.
  return (hex ? place * 4 : place) + exponent > 0;
}

}  // namespace

bool ParseLeadingNumber(const char* text, double& value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p == '+' || *p == '-') return false;  // from_chars would take a 2nd sign
  const char* last = p + std::strlen(p);

  bool hex = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
    hex = true;
    p += 2;
  }
  double magnitude = 0.0;
  const std::from_chars_result r = std::from_chars(
      p, last, magnitude,
      hex ? std::chars_format::hex : std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) {
    if (hex) {  // "0x" without digits: "%lf" reads the 0
      value = negative ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  if (r.ec == std::errc::result_out_of_range) {
    magnitude = MagnitudeOverflows(p, r.ptr, hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

double ReadDocumentValue(const char* text) {
  double v = 0.0;
  if (!ParseLeadingNumber(text, v) || std::isnan(v)) return 0.0;
  return v;
}
