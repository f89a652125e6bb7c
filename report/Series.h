#pragma once

// The numeric series a check published over time, and the plots they go into.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Outcome.h"

#include "report/Figures.h"
#include "report/RecordModel.h"

namespace solvane::report {

struct TPoint {
  double TimeS = 0;
  double Value = 0;
  bool Failed = false;  // published as a failed value
};

struct TSeries {
  int Field = 0;  // the display field, 0 for any other name
  std::string Label;
  std::string Unit;
  std::vector<TPoint> Points;
  bool Computed = false;  // drawn by the report, not published by the check
  // Published rarely: drawn as the display showed it, each value held until the
  // next, with a marker where it was published; a line would invent a ramp.
  bool Steps = false;
  bool Marked = false;  // each value marked where it lies: a value per visit, not per moment
};

// A series with fewer points than this is drawn as steps.
inline constexpr std::size_t MinPointsForLine = 8;

// A tick of an axis and the text under it: "2026-03" at the day that month begins.
struct TAxisTick {
  double At = 0;
  std::string Text;
};

struct TPlot {
  std::string Title;
  std::string Unit;
  std::vector<TSeries> Series;
  std::optional<TLimit> Limit;  // the allowed range every series of the plot is judged against
  std::string XTitle = "time [s]";
  std::vector<TAxisTick> XTicks;  // where given, the x axis's ticks instead of round numbers
  // Room for at least this many legend rows: plots shown side by side (a
  // check's) are the same size whatever their number of series.
  std::size_t LegendRows = 0;
};

using engine::SplitLabel;
using engine::TLabel;

// Every display field with at least two numeric values and a unit (from its
// label, or a percent sign on its values), in order of first publication: the
// physical quantities a check measured. Progress steps, counters and flags have
// no unit and are not series. A display field is one series whether its values
// came as output or failed values; Labels name the fields (1 first).
std::vector<TSeries> ExtractSeries(const TCheckRun& Check, const std::vector<std::string>& Labels);

// The least-squares line through a series' points, over the same time span.
std::optional<TSeries> LeastSquaresLine(const TSeries& Series);

// The plots of a check: the known groups of its class in one plot each, every other
// series in a plot of its own; a plot whose series share a limit carries it.
std::vector<TPlot> PlotsOf(const TCheckRun& Check, const std::vector<std::string>& Labels);

}  // namespace solvane::report
