#pragma once

// The summary of a report: one row per check with its number, outcome, duration
// and failed values, as a plain-text table for the terminal.

#include <string>

#include "report/RecordModel.h"

namespace solvane::report {

// "12.3 s"
std::string DurationText(double Ms);

// "field 2: 67.14; field 3: 0.2 %", empty when none failed.
std::string FailedValuesText(const TCheckRun& Check);

// The report's identity line and the table of checks, columns aligned.
std::string SummaryText(const TReport& Report);

}  // namespace solvane::report
