#pragma once

// What a check found, as a lab manager reads it: the last value of each display
// field with its unit, and the limit the check judges it against where the check
// says which. A field whose limit the check does not state gets none: the report
// does not guess.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "report/RecordModel.h"
#include "report/RunOutcome.h"

namespace solvane::report {

// A published value read as a number: a JSON number, or a text holding one with a
// decimal point or a decimal comma, optionally followed by a percent sign.
struct TNumber {
  double Value = 0;
  std::string Unit;  // "%" when the text ended in one
  // The digits a text showed after its decimal separator: 1 for "24.0"; none
  // for a JSON number or one in exponent form.
  std::optional<int> Decimals = std::nullopt;
};
std::optional<TNumber> ParseNumber(const nlohmann::json& Value);

// An allowed range; an open end is none. Ends are inclusive unless said otherwise.
struct TLimit {
  std::optional<double> Low;
  std::optional<double> High;
  bool LowInclusive = true;
  bool HighInclusive = true;
  std::string Unit;  // where the field's label names none ("s" for a sweep time)

  bool Allows(double Value) const;
};

// "50 – 1000", "≤ 3 s", "< 1 %", "> -1 % and < 1 %".
std::string LimitText(const TLimit& Limit, const std::string& Unit);

// The limit a check judges display field Field (from 1) against, where it is fixed
// by the check or by its built-in test parameters.
std::optional<TLimit> LimitOf(const std::string& ClassName, int Field);

// A figure: one display field's last value.
struct TFigure {
  int Field = 0;
  std::string Label;  // the catalogue's name without the unit, "field N" without one
  std::string Value;  // as the check showed it; "yes" or "no" for a flag
  std::string Unit;   // from the label, or the limit's; empty when the value carries it
  bool Failed = false;
  // The limit the check judged it against: one the check stated in the record at
  // run time (the instrument supplied it), else one the report knows.
  std::optional<TLimit> Limit;
  // The value as measured, where the check kept it with the rounded one it showed.
  std::optional<double> Measured;
};

// Every display field the check showed a value in, in field order; fields that
// showed only an empty text are left out.
std::vector<TFigure> KeyFigures(const TCheckRun& Check, const std::vector<std::string>& Labels);

// A failed value of the outcome as a figure, its label split into name and unit:
// "Reading quality [%]" and "38" read "Reading quality = 38 %".
TFigure FailedFigure(const TFailedValue& Value);

// A figure's value as a number and its unit: "1234" is 1234, "0.14%" is 0.14 %,
// "1.8 s" is 1.8 s; none for a value that is no number ("yes").
std::optional<TNumber> FigureNumber(const TFigure& Figure);

// "Bias value = 312", "5 V supply = 5.0 V", "Block = 40.2 °C". Where the shown
// value, rounded, would read as the other side of its limit than the value as
// measured, the measured one follows: "Sweep time = 3.0 s (3.048 s as measured)".
std::string FigureText(const TFigure& Figure);

// A failed value as the report lists it: "Bias value = 1180", "Reading
// quality = 38 % as found, 88 % after adjustment".
std::string FailedText(const TFailedValue& Value);

}  // namespace solvane::report
