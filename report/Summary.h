#pragma once

// The summary of a report: one row per check with its number, outcome, clock
// time, failed values and the instrument's errors, as a plain-text table for the
// terminal that fits its width; and the key figures the page's summary shows.

#include <set>
#include <string>
#include <vector>

#include "report/Figures.h"
#include "report/RecordModel.h"

namespace solvane::report {

// What the clock time of a check measures.
inline constexpr const char* ClockTimeNote =
    "Clock time: from the start of each check to its verdict or to the start of its end.";

// "12.3 s"; "-" for a check that did not run.
std::string DurationText(std::optional<double> Ms);

// The report's identity line and the table of checks, columns aligned, every
// line within TerminalColumns: a long title wraps within its column, failed
// values and instrument errors follow their check's row on lines of their own.
std::string SummaryText(const TReport& Report);

// The figures a check's summary shows: those of the fields the catalogue marks as
// key figures (KeyFields), where they showed a value ("Unknown", a state not yet
// read, is none), and every failed figure, marked or not.
std::vector<TFigure> SummaryFigures(const std::vector<TFigure>& Figures,
                                    const std::set<int>& KeyFields);

}  // namespace solvane::report
