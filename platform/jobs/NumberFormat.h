#pragma once

// One number formatter for the display patterns of the checks ("##0.0",
// "###,###.0", "0.00", ",##0.00", "###,##0.00", "0.0"): '0' is a digit always
// shown, '#' a digit shown when significant, ',' anywhere in the integer part
// asks for thousands grouping, '.' places the decimal separator. Values are
// rounded half away from zero on their shortest exact decimal form, and written
// with the separators of the given locale.

#include <string>

namespace solvane {

struct TNumberLocale {
  std::string DecimalSeparator = ".";
  std::string ThousandsSeparator = ",";  // empty: no grouping

  // The separators of the environment's LC_NUMERIC (or a named locale); built-in
  // defaults cover common names when the system lacks them. Throws
  // std::invalid_argument for an unknown name.
  static TNumberLocale FromEnvironment();
  static TNumberLocale Named(const std::string& Name);
};

// Throws std::invalid_argument for a pattern it does not understand.
std::string FormatFloat(const std::string& Pattern, double Value, const TNumberLocale& Locale);

}  // namespace solvane
