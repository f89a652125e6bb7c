#pragma once

// A key figure's values across the visits, taken one at a time, oldest first,
// as the store reads them: what is kept of them does not grow with their
// number. The sums its least-squares line rests on, the last few values as they
// were (the columns of the terminal's table), and a plot's reduction: the
// lowest and highest value of each stretch of visits, and of its failed values,
// besides the first and the last value.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace solvane::history {

// One value of a figure at one visit.
struct TTrendPoint {
  std::string Date;
  double Value = 0;
  bool Failed = false;
  std::optional<int> Decimals = std::nullopt;  // as the figure was shown; none where unknown
};

// The count, the span and the means and co-moments of (day, value) pairs,
// updated one pair at a time (each pair moves the means and adds its share of
// the co-moments): as exact as two passes over every pair, in constant memory.
struct TTrendSums {
  std::size_t Count = 0;
  double FirstDay = 0;
  double LastDay = 0;
  double MeanDay = 0;
  double MeanValue = 0;
  double Sxx = 0;  // the days' spread about their mean
  double Sxy = 0;
  double Syy = 0;  // the values' spread about their mean
  void Add(double Day, double Value);
};

// A value where a plot draws it.
struct TPlotPoint {
  double Day = 0;
  double Value = 0;
  bool Failed = false;
};

// A plot of a long series in a bounded number of points that keeps its shape:
// every value while there are at most MostStretches; beyond, the values fall
// into stretches of Width() consecutive values (a power of two; more than half
// of MostStretches stretches, and at most that many), each kept as its lowest
// and highest value and its lowest and highest failed value, besides the first
// and the last value. A failed value is thus kept wherever its stretch holds at
// most two of them.
class TPlotReduction {
 public:
  static constexpr std::size_t MostStretches = 256;
  void Add(double Day, double Value, bool Failed);
  // The values kept, in the order they came.
  std::vector<TPlotPoint> Points() const;
  // The consecutive values a stretch stands for: 1 while every value is kept.
  std::size_t Width() const { return StretchWidth; }

 private:
  struct TKept {
    std::size_t At = 0;  // the value's place in the series
    TPlotPoint Point;
  };
  struct TStretch {
    std::size_t Count = 0;
    TKept Low, High;
    std::optional<TKept> FailedLow, FailedHigh;
  };
  static void Merge(TStretch& Into, const TStretch& From);
  void Halve();

  std::vector<TStretch> Stretches;
  std::size_t StretchWidth = 1;
  std::size_t Count = 0;
  std::optional<TKept> First, Last;
};

// How many of a series' last values are kept as they were.
inline constexpr std::size_t LastValuesKept = 12;

// A series' values as they are taken: their count, the line's sums over those
// with a date, the last LastValuesKept as they were, and the plot's reduction.
class TSeriesValues {
 public:
  void Add(const TTrendPoint& Point);
  std::size_t Count() const { return Values; }
  const TTrendSums& Sums() const { return DatedSums; }
  const std::deque<TTrendPoint>& Last() const { return LastValues; }
  const TPlotReduction& Plot() const { return Reduction; }

 private:
  std::size_t Values = 0;
  TTrendSums DatedSums;
  std::deque<TTrendPoint> LastValues;
  TPlotReduction Reduction;
};

// A visit's date as days since 1970-01-01 UTC, the time of day as a fraction:
// "2026-12-13T12:00:00Z" is 20800.5. None for a text that is no such date.
std::optional<double> DayOf(const std::string& Iso);

}  // namespace solvane::history
