#include "platform/jobs/NumberFormat.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

struct TFormatCase {
  const char* Pattern;
  double Value;
  const char* CommaThousands;  // "," groups, "." decimal
  const char* PointThousands;  // "." groups, "," decimal
};

class NumberFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(NumberFormat, FormatsWithTheLocaleSeparators) {
  const TFormatCase& C = GetParam();
  EXPECT_EQ(FormatFloat(C.Pattern, C.Value, {".", ","}), C.CommaThousands)
      << C.Pattern << " of " << C.Value;
  EXPECT_EQ(FormatFloat(C.Pattern, C.Value, {",", "."}), C.PointThousands)
      << C.Pattern << " of " << C.Value;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberFormat,
    ::testing::Values(
        // Volts with one decimal, no leading zero, half away from zero.
        TFormatCase{"###,###.0", 5.012, "5.0", "5,0"},
        TFormatCase{"###,###.0", 24.049, "24.0", "24,0"},
        TFormatCase{"###,###.0", 24.05, "24.1", "24,1"}, TFormatCase{"###,###.0", 0.0, ".0", ",0"},
        TFormatCase{"###,###.0", 0.5, ".5", ",5"}, TFormatCase{"###,###.0", -0.3, "-.3", "-,3"},
        TFormatCase{"###,###.0", -0.05, "-.1", "-,1"},
        TFormatCase{"###,###.0", 1234.56, "1,234.6", "1.234,6"},
        TFormatCase{"###,###.0", 1234567.0, "1,234,567.0", "1.234.567,0"},
        // Temperatures: at least one integer digit.
        TFormatCase{"##0.0", 25.37, "25.4", "25,4"}, TFormatCase{"##0.0", 0.04, "0.0", "0,0"},
        TFormatCase{"##0.0", -1.5, "-1.5", "-1,5"}, TFormatCase{"##0.0", -0.04, "0.0", "0,0"},
        TFormatCase{"##0.0", 1234.5, "1234.5", "1234,5"}, TFormatCase{"0.0", 9.95, "10.0", "10,0"},
        TFormatCase{"0.00", 2.675, "2.68", "2,68"}, TFormatCase{"0.00", 1.005, "1.01", "1,01"},
        TFormatCase{",##0.00", 1234.5, "1,234.50", "1.234,50"},
        TFormatCase{"###,##0.00", 0.125, "0.13", "0,13"},
        TFormatCase{"###,##0.00", 999999.995, "1,000,000.00", "1.000.000,00"}));

TEST(NumberFormatLocale, NoGroupingWhenTheLocaleHasNoThousandsSeparator) {
  EXPECT_EQ(FormatFloat("###,###.0", 1234.56, {".", ""}), "1234.6");
}

TEST(NumberFormatLocale, NamedLocalesFallBackToBuiltInSeparators) {
  const TNumberLocale German = TNumberLocale::Named("de_DE.UTF-8");
  EXPECT_EQ(German.DecimalSeparator, ",");
  EXPECT_EQ(German.ThousandsSeparator, ".");
  EXPECT_EQ(TNumberLocale::Named("C").ThousandsSeparator, "");
  EXPECT_THROW(TNumberLocale::Named("xx_NOWHERE"), std::invalid_argument);
}

TEST(NumberFormatLocale, RefusesPatternsItDoesNotKnow) {
  EXPECT_THROW(FormatFloat("0.0.0", 1, {}), std::invalid_argument);
  EXPECT_THROW(FormatFloat("0x0", 1, {}), std::invalid_argument);
}

}  // namespace
}  // namespace solvane::test
