/*
 * Checks the C-locale number text used in state documents. FormatValueText is compared with
 * snprintf "%f", and ParseLeadingNumber with sscanf "%lf" on the same strings. ReadDocumentValue
 * is shown to treat NaN and unparsable text as 0.0. Formatting and parsing are also run under a
 * locale whose decimal separator is a comma. Values are compared exactly, so each parsed result
 * must be the same double the C library produces.
 */
#include "plugin/xml_number.h"
#include "tests/common/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Format(double v) {
  char text[kValueTextSize];
  FormatValueText(v, text);
  return text;
}

std::string PrintfReference(double v) {
  // 400 characters hold "%f" of -DBL_MAX: 309 integer digits plus sign, point, six decimals and
  // the terminator need 318.
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

TEST(ValueText, MatchesPrintfInTheCLocale) {
  const double values[] = {0.0,     -0.0,   0.5,      -20.0,    12.575,
                           22049.0, 0.0005, 1e-7,     2.5e-7,   0.0000005,
                           -96.0,   1.0 / 3, 1e15 + 0.3, 123456789.123456789,
                           DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324};
  for (double v : values) EXPECT_EQ(Format(v), PrintfReference(v)) << v;
  EXPECT_EQ(Format(0.0005), "0.000500");
  // Six fixed decimals round 1e-7 down to zero, as "%f" does.
  EXPECT_EQ(Format(1e-7), "0.000000");
  EXPECT_EQ(Format(5.0), "5.000000");
  EXPECT_EQ(Format(std::numeric_limits<double>::infinity()), "inf");
}

struct ParseCase {
  const char* text;
  bool ok;
  double value;
};

TEST(ValueText, ParsesTheLeadingNumberLikeScanfLf) {
  const double inf = std::numeric_limits<double>::infinity();
  const ParseCase cases[] = {
      {"12.575000", true, 12.575},
      {"  -20.000000", true, -20.0},
      {"+3.5", true, 3.5},
      {"2.6xyz", true, 2.6},
      {"1e3", true, 1000.0},
      {"1e", true, 1.0},
      {".5", true, 0.5},
      {"5.", true, 5.0},
      {"0x10", true, 16.0},
      {"1e308", true, 1e308},
      {"1e400", true, inf},
      {"-1e400", true, -inf},
      {"123456789e999999999999", true, inf},
      {"1e-400", true, 0.0},
      {"0.000000000001e-400", true, 0.0},
      {"inf", true, inf},
      {"-Infinity", true, -inf},
      {"", false, 0.0},
      {"abc", false, 0.0},
      {"+-5", false, 0.0},
      {"- 5", false, 0.0},
      {",5", false, 0.0},
  };
  for (const ParseCase& c : cases) {
    // The sentinel shows that a failed parse leaves the output untouched.
    double v = -777.0;
    EXPECT_EQ(ParseLeadingNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      double ref = 0.0;
      // Each accepted case is also checked against the C library's own "%lf" reading of the same
      // text.
      ASSERT_EQ(std::sscanf(c.text, "%lf", &ref), 1) << c.text;
      EXPECT_EQ(v, ref) << c.text;
    } else {
      EXPECT_EQ(v, -777.0) << c.text;
    }
  }
  double v = 0.0;
  // strtod's reading; "%lf" fails here, which gives the same 0.0 in documents.
  EXPECT_TRUE(ParseLeadingNumber("0x", v));
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(ParseLeadingNumber("nan", v));
  EXPECT_TRUE(std::isnan(v));
}

TEST(ValueText, DocumentValueTreatsNanAndGarbageAsMissing) {
  EXPECT_EQ(ReadDocumentValue(nullptr), 0.0);
  EXPECT_EQ(ReadDocumentValue("nan"), 0.0);
  EXPECT_EQ(ReadDocumentValue("-NaN(123)"), 0.0);
  EXPECT_EQ(ReadDocumentValue("x1"), 0.0);
  EXPECT_EQ(ReadDocumentValue("2.6"), 2.6);
  // An overflow to infinity counts as a number, not as missing, so it passes through unchanged.
  EXPECT_TRUE(std::isinf(ReadDocumentValue("1e999")));
}

using kolvane_test::DecimalCommaLocale;

TEST_F(DecimalCommaLocale, NumbersStayInTheCLocaleForm) {
  // Formatting keeps the point even though the active locale writes a comma.
  EXPECT_EQ(Format(0.5), "0.500000");
  EXPECT_EQ(Format(-20.0), "-20.000000");
  double v = 0.0;
  ASSERT_TRUE(ParseLeadingNumber("12.575000", v));
  EXPECT_EQ(v, 12.575);
  // The locale really is active: the C library itself would corrupt both.
  char text[32];
  std::snprintf(text, sizeof text, "%f", 0.5);
  EXPECT_STREQ(text, "0,500000");
}

}  // namespace
