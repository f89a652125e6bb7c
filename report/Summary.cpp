#include "report/Summary.h"

#include <algorithm>
#include <cstdio>

#include "engine/Outcome.h"
#include "report/TextTable.h"

namespace solvane::report {

namespace {

// The columns of the check's title and its outcome, which wrap to fit the terminal.
constexpr std::size_t TitleColumn = 1;
constexpr std::size_t OutcomeColumn = 3;

// "Failed values: ..." below a check's row, wrapped under its title, Indent in.
std::string DetailLines(const char* Name, const std::string& Text, std::size_t Indent) {
  return Text.empty() ? "" : WrappedLines(Name + (": " + Text), TerminalColumns, Indent);
}

// What a check shows in a field whose state it has not read yet.
constexpr const char* UnknownValue = "Unknown";

}  // namespace

std::vector<TFigure> SummaryFigures(const std::vector<TFigure>& Figures,
                                    const std::set<int>& KeyFields) {
  std::vector<TFigure> Shown;
  for (const auto& F : Figures) {
    if (F.Failed || (KeyFields.count(F.Field) > 0 && F.Value != UnknownValue)) {
      Shown.push_back(F);
    }
  }
  return Shown;
}

std::string DurationText(std::optional<double> Ms) {
  if (!Ms) {
    return "-";
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f s", *Ms / 1000.0);
  return Text;
}

std::string SummaryText(const TReport& Report) {
  std::vector<TTextRow> Rows = {{"#", "Check", "Number", "Outcome", "Clock time"}};
  for (const auto& Check : Report.Checks) {
    Rows.push_back({std::to_string(Check.N), Check.Title.empty() ? Check.ClassName : Check.Title,
                    std::to_string(Check.Number), OutcomeTitle(Check.Outcome),
                    DurationText(Check.Outcome.DurationMs)});
  }
  const std::vector<std::string> Lines =
      FittedRows(Rows, TerminalColumns, {TitleColumn, OutcomeColumn});
  std::size_t Indent = 0;  // under the titles
  for (const auto& Row : Rows) {
    Indent = std::max(Indent, DisplayColumns(Row.front()) + 2);
  }
  std::string Table = Lines.front();
  for (std::size_t I = 0; I < Report.Checks.size(); ++I) {
    const TRunOutcome& Run = Report.Checks[I].Outcome;
    Table += Lines[I + 1] +
             DetailLines("Failed values", FailedValuesText(Run.FailedValues), Indent) +
             DetailLines("Instrument errors", InstrumentErrorsText(Run.InstrumentErrors), Indent);
  }
  std::string Heading = Report.Header.Plan.empty() ? "" : "Plan " + Report.Header.Plan + ", ";
  Heading =
      WrappedLines(Heading + Report.Header.Date + ": " + Report.Header.Outcome, TerminalColumns);
  if (const std::string CutShort = engine::CutShortSentence(Report.Header.Outcome);
      !CutShort.empty()) {
    Heading += WrappedLines(CutShort, TerminalColumns);
  }
  return Heading + Table + WrappedLines(ClockTimeNote, TerminalColumns);
}

}  // namespace solvane::report
