/*
 * Tests IParam on its own, with no plugin around it. It covers how continuous parameters map
 * between normalized 0 to 1 and real values for linear and power shapes, and how values clamp and
 * round. It also checks how a step sets the number of display decimals, how display text is
 * formatted and parsed back, and how choice parameters use their value texts. Display formats into
 * a 32-byte buffer. Continuous defines a parameter with a fixed name, label and group, raising a
 * default below lo up to lo. One fixture repeats formatting and parsing under a locale that uses a
 * decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "platform/iplug/iparam.h"
#include "tests/common/decimal_comma_locale.h"

using iplug::IParam;

namespace {

std::string Display(const IParam& p, double v) {
  char buf[32];
  p.FormatValue(v, buf, sizeof buf);
  return buf;
}

// The 21 and the null pointer are passed as they stand. A default below lo is raised, so 0.1 to 50
// with default 0 starts at 0.1.
IParam& Continuous(IParam& p, double lo, double hi, double step, const IParam::Shape& shape, double def = 0.0) {
  p.DefineContinuous("P", "u", 0, "G", shape, 21, nullptr, def < lo ? lo : def, lo, hi, step);
  return p;
}

}  // namespace

TEST(IParamShape, NormalisedRoundTripForLinearAndPowerShapes) {
  struct Case {
    double lo, hi, exponent;
  } cases[] = {{-60, 12, 1}, {0.1, 50, 2}, {1, 22049, 4}, {0, 3000, 2}, {-96, 0, 1}};
  for (const Case& c : cases) {
    IParam p;
    if (c.exponent == 1)
      Continuous(p, c.lo, c.hi, 0.001, IParam::ShapeLinear());
    else
      Continuous(p, c.lo, c.hi, 0.001, IParam::ShapePowCurve(c.exponent));
    for (int i = 0; i <= 100; ++i) {
      const double x = i / 100.0;
      // The value is lo + (hi - lo) * x^exponent. For example, 0 to 3000 with exponent 2 at x =
      // 0.5 gives 750, and ToNormalized must return 0.5 within 1e-12.
      const double v = p.FromNormalized(x);
      EXPECT_NEAR(p.ToNormalized(v), x, 1e-12) << c.lo << ".." << c.hi << " e=" << c.exponent;
      EXPECT_NEAR(v, c.lo + (c.hi - c.lo) * std::pow(x, c.exponent), 1e-9);
    }
  }
}

TEST(IParamShape, ContinuousValuesAreNotSnappedToTheirStep) {
  IParam ratio;
  // 0.1 + 49.9 * 0.25 = 12.575, which is not a multiple of 0.1. FromNormalized keeps it, and only
  // the display rounds it to 12.6.
  Continuous(ratio, 0.1, 50, 0.1, IParam::ShapePowCurve(2), 2.0);
  EXPECT_DOUBLE_EQ(ratio.FromNormalized(0.5), 12.575);
  EXPECT_EQ(Display(ratio, 12.575), "12.6");
  IParam freq;
  // 1 + 22048 * 0.5^4 = 1 + 1378 = 1379.
  Continuous(freq, 1, 22049, 1, IParam::ShapePowCurve(4), 300);
  EXPECT_DOUBLE_EQ(freq.FromNormalized(0.5), 1379.0);
  EXPECT_EQ(Display(freq, 1379.0), "1379");
}

TEST(IParamShape, OutOfRangeAndNaNInputsGiveSafeValues) {
  IParam p;
  Continuous(p, -60, 12, 0.1, IParam::ShapeLinear());
  // NaN and values below 0 give lo, values above 1 give hi. ToNormalized maps NaN and values below
  // lo to 0.
  EXPECT_EQ(p.FromNormalized(std::nan("")), -60.0);
  EXPECT_EQ(p.FromNormalized(-3.0), -60.0);
  EXPECT_EQ(p.FromNormalized(7.0), 12.0);
  EXPECT_EQ(p.ToNormalized(-1000.0), 0.0);
  EXPECT_EQ(p.ToNormalized(std::nan("")), 0.0);
  IParam pow;
  Continuous(pow, 1, 22049, 1, IParam::ShapePowCurve(4));
  // With exponent 4, -5 is below lo = 1, and the result must clamp to 0.
  EXPECT_EQ(pow.ToNormalized(-5.0), 0.0);  // no NaN from a negative base
}

TEST(IParamDisplay, DecimalsFollowTheStep) {
  struct Case {
    double step;
    int decimals;
  } cases[] = {{1, 0}, {0.01, 2}, {0.1, 1}, {0.001, 3}, {0.5, 1}, {0.25, 2}, {2, 0}, {1e-7, 6}};
  for (const Case& c : cases) EXPECT_EQ(IParam::DecimalsOfStep(c.step), c.decimals) << c.step;
}

TEST(IParamDisplay, ValueTextsNumbersAndDefaults) {
  IParam choice;
  // The current value 5 displays texts[5]. ValueTextFor(6) is past the last text and gives an
  // empty string.
  choice.DefineChoice("Monitor", 5, 6, "", 0, "Monitor");
  const char* texts[] = {"Main", "Main + MB", "Main + MB + CL", "Det", "Det + Flt", "Out"};
  for (int i = 0; i < 6; ++i) choice.AddValueText(i, texts[i]);
  EXPECT_EQ(Display(choice, choice.CurrentValue()), "Out");
  EXPECT_EQ(choice.Kind(), IParam::kTypeEnum);
  EXPECT_TRUE(choice.FlagBits() & IParam::kFlagStepped);
  EXPECT_EQ(choice.ValueTextCount(), 6);
  EXPECT_STREQ(choice.ValueTextFor(2), "Main + MB + CL");
  EXPECT_STREQ(choice.ValueTextFor(6), "");

  IParam maxgr;
  maxgr.DefineContinuous("MaxGr", "db", 0, "Processing", IParam::ShapeLinear(), 21, nullptr, -96, -96, 0, 0.1);
  EXPECT_EQ(Display(maxgr, maxgr.CurrentValue()), "-96.0");
  EXPECT_STREQ(maxgr.LabelText(), "db");
  EXPECT_EQ(maxgr.Kind(), IParam::kTypeDouble);
  // A continuous parameter is not flagged as stepped even with a step of 0.1.
  EXPECT_EQ(maxgr.FlagBits() & IParam::kFlagStepped, 0);

  IParam scale;
  scale.DefineContinuous("GUI Scale", "", IParam::kFlagCannotAutomate, "GUI", IParam::ShapeLinear(), 21, nullptr, 1.0,
                         0.5, 3.0, 0.01);
  // A step of 0.01 gives two decimals, so 1.0 shows as 1.00.
  EXPECT_EQ(Display(scale, 1.0), "1.00");
  EXPECT_FALSE(scale.CanAutomate());
}

TEST(IParamDisplay, NamesAreKeptToThirtyOneBytes) {
  IParam p;
  p.DefineContinuous("A Parameter Name Far Longer Than Thirty-One Bytes", "label", 0, "g", IParam::ShapeLinear(), 21,
                     nullptr, 0, 0, 1, 0.1);
  // Longer names keep 31 bytes, leaving room for the terminator in 32.
  EXPECT_EQ(std::string(p.NameText()).size(), 31u);
}

TEST(IParamText, DisplayTextsParseBack) {
  IParam choice;
  choice.DefineChoice("Comp Type", 1, 2, "", 0, "Processing");
  choice.AddValueText(0, "Classic");
  choice.AddValueText(1, "Clean");
  IParam threshold;
  threshold.DefineContinuous("Threshold", "dB", 0, "Processing", IParam::ShapeLinear(), 21, nullptr, 0, -60, 12, 0.1);
  struct Case {
    const IParam* p;
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {&choice, "Classic", true, 0},     {&choice, "clean", true, 1},   {&choice, "1", true, 1},
      {&choice, "0.6", true, 1},         {&choice, "7", true, 1},       {&choice, "Loud", false, 0},
      {&threshold, "-12.5", true, -12.5}, {&threshold, "-12.5 dB", true, -12.5}, {&threshold, "+3", true, 3},
      {&threshold, "-200", true, -60},   {&threshold, "  4", true, 4},  {&threshold, "nan", false, 0},
      {&threshold, "inf", false, 0},     {&threshold, "", false, 0},    {&threshold, "dB", false, 0},
  };
  // Choice texts match without regard to case. Numbers round to the nearest index and clamp, so
  // "0.6" and "7" both give 1. Continuous text may carry a unit, a plus sign or leading spaces and
  // clamps, so "-200" gives -60. nan, inf, empty text and a bare unit are refused.
  for (const Case& c : cases) {
    double v = -999;
    EXPECT_EQ(c.p->StringToValue(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // Every display text of a continuous parameter reads back to its value.
  for (double v = -60; v <= 12; v += 0.7) {
    double back = 0;
    char text[32];
    threshold.FormatValue(v, text, sizeof text);
    ASSERT_TRUE(threshold.StringToValue(text, &back));
    // Display keeps one decimal, so reading it back may be off by up to 0.05. Steps of 0.7 from
    // -60 hit values such as -59.3.
    EXPECT_NEAR(back, v, 0.05 + 1e-12);
  }
}

using IParamUnderDecimalComma = kolvane_test::DecimalCommaLocale;

// Under the decimal-comma locale, formatting must still produce "12.6", and parsing must still
// read "12.575".
TEST_F(IParamUnderDecimalComma, NumbersStillUseThePoint) {
  IParam p;
  p.DefineContinuous("Ratio", "", 0, "g", IParam::ShapeLinear(), 21, nullptr, 2, 0.1, 50, 0.1);
  char text[32];
  p.FormatValue(12.575, text, sizeof text);
  double v = 0;
  EXPECT_STREQ(text, "12.6");
  EXPECT_TRUE(p.StringToValue("12.575", &v));
  EXPECT_DOUBLE_EQ(v, 12.575);
}

TEST(IParamValue, StoresClampAndKeepThePreviousValue) {
  IParam p;
  Continuous(p, -60, 12, 0.1, IParam::ShapeLinear(), 0);
  // 100 clamps to 12, and the previous value stays at 5, the value before that store. The NaN
  // store is then ignored, and ExchangeCurrentValue returns the old 12.
  p.SetCurrentValue(5.0);
  p.SetCurrentValue(100.0);
  EXPECT_EQ(p.CurrentValue(), 12.0);
  EXPECT_EQ(p.PreviousValue(), 5.0);
  p.SetCurrentValue(std::nan(""));
  EXPECT_EQ(p.CurrentValue(), 12.0);
  EXPECT_EQ(p.ExchangeCurrentValue(-3.0), 12.0);
  EXPECT_EQ(p.CurrentValue(), -3.0);
  p.RestoreDefaultValue();
  EXPECT_EQ(p.CurrentValue(), 0.0);
  IParam stepped;
  // Four choices give values 0 to 3; FromNormalized(0.5) is 0.5 * 3 = 1.5 before rounding.
  stepped.DefineChoice("OS Mode", 0, 4, "", 0, "Processing");
  EXPECT_EQ(stepped.Constrain(2.6), 3.0);
  EXPECT_EQ(stepped.Constrain(2.5), 3.0);  // halves away from zero
  EXPECT_EQ(stepped.FromNormalized(0.5), 2.0);  // 1.5 rounds up
}
