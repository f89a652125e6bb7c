#include "report/Summary.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace solvane::report {

namespace {

using TRow = std::vector<std::string>;

// Display columns of a UTF-8 text: continuation bytes take no room.
std::size_t Columns(const std::string& Text) {
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

std::string Aligned(const std::vector<TRow>& Rows) {
  std::vector<std::size_t> Widths;
  for (const auto& Row : Rows) {
    Widths.resize(std::max(Widths.size(), Row.size()));
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Widths[I] = std::max(Widths[I], Columns(Row[I]));
    }
  }
  std::ostringstream Out;
  for (const auto& Row : Rows) {
    std::string Line;
    for (std::size_t I = 0; I < Row.size(); ++I) {
      Line += Row[I];
      if (I + 1 < Row.size()) {
        Line += std::string(Widths[I] - Columns(Row[I]) + 2, ' ');
      }
    }
    Out << Line.substr(0, Line.find_last_not_of(' ') + 1) << "\n";
  }
  return Out.str();
}

}  // namespace

std::string DurationText(std::optional<double> Ms) {
  if (!Ms) {
    return "-";
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f s", *Ms / 1000.0);
  return Text;
}

std::string SummaryText(const TReport& Report) {
  std::vector<TRow> Rows = {
      {"#", "Check", "Number", "Outcome", "Clock time", "Failed values", "Instrument errors"}};
  for (const auto& Check : Report.Checks) {
    const TRunOutcome& Run = Check.Outcome;
    Rows.push_back({std::to_string(Check.N), Check.Title.empty() ? Check.ClassName : Check.Title,
                    std::to_string(Check.Number), OutcomeTitle(Run), DurationText(Run.DurationMs),
                    FailedValuesText(Run.FailedValues),
                    InstrumentErrorsText(Run.InstrumentErrors)});
  }
  std::string Heading = Report.Header.Plan.empty() ? "" : "Plan " + Report.Header.Plan + ", ";
  Heading += Report.Header.Date + ": " + Report.Header.Outcome + "\n";
  return Heading + Aligned(Rows) + ClockTimeNote + "\n";
}

}  // namespace solvane::report
