#pragma once

// Where a key figure is going: a least-squares line through its values over
// time (in days), the direction it moves, and, where it moves toward a limit,
// when it crosses it at the current rate and how sure the fit is.

#include <cstddef>
#include <optional>
#include <string>

#include "history/History.h"

namespace solvane::history {

// "2026-12-13" for the day Day falls on.
std::string DateOfDay(double Day);

// The least-squares line: value = MeanValue + Slope * (day - MeanDay).
struct TTrendLine {
  double MeanDay = 0;
  double MeanValue = 0;
  double Slope = 0;     // per day
  double RSquared = 0;  // the share of the values' variation the line explains; 0 for none
  double At(double Day) const { return MeanValue + Slope * (Day - MeanDay); }
};

enum class TDirection { Unknown, Steady, Rising, Falling };
// "-" (too few values), "steady", "rising", "falling".
const char* DirectionWord(TDirection Direction);

enum class TCertainty { Uncertain, Likely, Sure };
// "uncertain", "likely", "sure".
const char* CertaintyWord(TCertainty Certainty);

// Where the line reaches a limit after the last visit.
struct TCrossing {
  bool Lower = false;  // the lower limit, else the upper
  double Limit = 0;
  double Day = 0;
  std::string Date;  // "2027-08-14"
};

struct TTrend {
  std::size_t Points = 0;  // values with a date the line rests on
  double FirstDay = 0;
  double LastDay = 0;
  std::optional<TTrendLine> Line;  // none below TrendMinPoints values or TrendMinDays
  TDirection Direction = TDirection::Unknown;
  TCertainty Certainty = TCertainty::Uncertain;
  std::optional<TCrossing> Crossing;
};

// No trend rests on fewer values, or on visits closer together: visits minutes
// apart would give a rate a year that means nothing.
inline constexpr std::size_t TrendMinPoints = 3;
inline constexpr double TrendMinDays = 7;
// No forecast rests on fewer values, or reaches further beyond the last visit.
inline constexpr std::size_t ForecastMinPoints = TrendMinPoints;
inline constexpr double ForecastMaxDays = 3652.5;  // ten years

TTrend TrendOf(const TFigureSeries& Series);

// The trend in a sentence: "At the current rate the lamp intensity reaches its
// lower limit of 50 around 2027-08; fit R² 0.93 over 12 visits: likely."
std::string TrendSentence(const TFigureSeries& Series, const TTrend& Trend);

// A number as a table or a sentence shows it: up to Digits significant digits,
// no trailing zeros, a whole number wider than that written out: "1234.5",
// "0.012", "50", "14610".
std::string ShortNumber(double Value, int Digits = 6);

// A value as a table shows it: with the decimals it was shown with where they
// are known ("24.0"), else as ShortNumber gives it with Digits; either way with
// as many more digits as it takes to read on the same side of the series'
// limits as the value itself: 3.048 shown "3.0" against at most 3 reads "3.05",
// never "3.0".
std::string ValueBeside(double Value, std::optional<int> Decimals, const TFigureSeries& Limits,
                        int Digits);

}  // namespace solvane::history
