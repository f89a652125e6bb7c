#include "report/Summary.h"

#include <cstdio>

#include "engine/Outcome.h"
#include "report/TextTable.h"

namespace solvane::report {

namespace {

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
  std::vector<TTextRow> Rows = {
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
  if (const std::string CutShort = engine::CutShortSentence(Report.Header.Outcome);
      !CutShort.empty()) {
    Heading += CutShort + "\n";
  }
  return Heading + AlignedRows(Rows) + ClockTimeNote + "\n";
}

}  // namespace solvane::report
