#include "history/VisitEntry.h"

#include <algorithm>

#include "report/Figures.h"
#include "report/Series.h"

namespace fs = std::filesystem;

namespace solvane::history {

namespace {

using report::TCheckRun;
using report::TReport;

// Where the visit's file names the instrument: visit.json, else the record.
fs::path IdentityFile(const fs::path& Run) {
  return fs::is_directory(Run) ? Run / "visit.json" : Run;
}

std::string InstrumentField(const nlohmann::json& Instrument, const char* Key) {
  return Instrument.is_object() ? report::FieldText(Instrument, Key) : "";
}

// The instrument as the visit names it, or as the first record that ran does
// where an older visit.json leaves it out.
nlohmann::json InstrumentOf(const TReport& Report) {
  if (!InstrumentField(Report.Header.Instrument, "serial_number").empty()) {
    return Report.Header.Instrument;
  }
  for (const auto& Check : Report.Checks) {
    if (!Check.Events.empty()) {
      return Check.Events.front().Fields.value("instrument", nlohmann::json::object());
    }
  }
  return Report.Header.Instrument;
}

TFigureEntry FigureEntry(const report::TFigure& Figure) {
  TFigureEntry Entry;
  Entry.Name = Figure.Label;
  Entry.Text = Figure.Value;
  Entry.Unit = Figure.Unit;
  if (const auto Number = report::FigureNumber(Figure)) {
    // The value as measured where the check kept it, not only as it showed it rounded.
    Entry.Value = Figure.Measured.value_or(Number->Value);
    Entry.Unit = Number->Unit;
    Entry.Decimals = Number->Decimals;
  }
  if (Figure.Limit) {
    Entry.Low = Figure.Limit->Low;
    Entry.High = Figure.Limit->High;
    Entry.LowInclusive = Figure.Limit->LowInclusive;
    Entry.HighInclusive = Figure.Limit->HighInclusive;
  }
  Entry.Failed = Figure.Failed;
  return Entry;
}

TCheckEntry CheckEntry(const TCheckRun& Check, const report::TFieldLabels& Labels) {
  static const std::vector<std::string> NoLabels;
  const auto Found = Labels.find(Check.ClassName);
  TCheckEntry Entry;
  Entry.N = Check.N;
  Entry.ClassName = Check.ClassName;
  Entry.Number = Check.Number;
  Entry.Title = Check.Title;
  Entry.Outcome = report::OutcomeWordOf(Check.Outcome);
  Entry.ByEngineer = Check.Outcome.ByEngineer;
  Entry.JudgedBy = report::JudgedByWord(Check.Outcome);
  Entry.Exit = Check.Outcome.Exit;
  Entry.Reason = Check.Outcome.Reason;
  for (const auto& Figure :
       report::KeyFigures(Check, Found == Labels.end() ? NoLabels : Found->second)) {
    Entry.Figures.push_back(FigureEntry(Figure));
  }
  return Entry;
}

TVisitEntry EntryOf(const fs::path& Run, const TReport& Report,
                    const report::TFieldLabels& Labels) {
  const nlohmann::json Instrument = InstrumentOf(Report);
  TVisitEntry Visit;
  Visit.Serial = InstrumentField(Instrument, "serial_number");
  if (Visit.Serial.empty()) {
    throw EHistoryError(IdentityFile(Run).string() +
                        ": names no serial number of the instrument; the history keeps "
                        "visits by serial number");
  }
  Visit.SoftwareVersion = InstrumentField(Instrument, "software_version");
  Visit.BlockType = InstrumentField(Instrument, "block_type");
  Visit.Date = Report.Header.Date;
  Visit.Engineer = Report.Header.Party.Engineer;
  Visit.Customer = Report.Header.Party.Customer;
  Visit.Site = Report.Header.Party.Site;
  Visit.Plan = Report.Header.Plan;
  Visit.Outcome = Report.Header.Outcome;
  Visit.Exit = Report.Header.Exit;
  Visit.Folder = fs::absolute(Run).lexically_normal().string();
  for (const auto& Check : Report.Checks) {
    Visit.Checks.push_back(CheckEntry(Check, Labels));
  }
  return Visit;
}

}  // namespace

TVisitEntry VisitFromRun(const fs::path& Run, const report::TFieldLabels& Labels) {
  const bool Folder = fs::is_directory(Run);
  if (Folder && !fs::exists(Run / "visit.json")) {
    throw EHistoryError(Run.string() +
                        ": no visit.json; a folder of records is imported record "
                        "by record");
  }
  TReport Report;
  try {
    Report = report::ReadReport(Run);
    report::LabelFailedValues(Report, Labels);
  } catch (const report::TReportInputError& E) {
    throw EHistoryError(E.what());
  }
  TVisitEntry Visit = EntryOf(Run, Report, Labels);
  if (!Folder) {
    Visit.Exit = Visit.Checks.front().Exit;  // a record holds one check
  }
  // A visit names itself; an older visit folder or a single run by what it is.
  Visit.Key = !Report.Header.Id.empty()
                  ? "visit " + Report.Header.Id
                  : Visit.Serial + "|" + Visit.Date + "|" +
                        (Folder ? Visit.Plan : Visit.Checks.front().ClassName);
  return Visit;
}

namespace {

// Walks one given path: a visit folder is taken whole and not entered.
void CollectRuns(const fs::path& Path, std::vector<fs::path>& Runs) {
  std::error_code Error;
  if (!fs::exists(Path, Error)) {
    throw EHistoryError(Path.string() + ": no such file or folder");
  }
  if (!fs::is_directory(Path)) {
    Runs.push_back(Path);
    return;
  }
  if (fs::exists(Path / "visit.json")) {
    Runs.push_back(Path);
    return;
  }
  fs::recursive_directory_iterator It(Path, Error), End;
  for (; !Error && It != End; It.increment(Error)) {
    if (It->is_directory() && fs::exists(It->path() / "visit.json")) {
      Runs.push_back(It->path());
      It.disable_recursion_pending();
    } else if (It->is_regular_file() && It->path().extension() == ".jsonl") {
      Runs.push_back(It->path());
    }
  }
  if (Error) {
    throw EHistoryError(Path.string() + ": cannot be read (" + Error.message() + ")");
  }
}

}  // namespace

std::vector<fs::path> RunsUnder(const std::vector<fs::path>& Paths) {
  std::vector<fs::path> Runs;
  for (const auto& Path : Paths) {
    std::vector<fs::path> Found;
    CollectRuns(Path, Found);
    std::sort(Found.begin(), Found.end());
    Runs.insert(Runs.end(), Found.begin(), Found.end());
  }
  return Runs;
}

}  // namespace solvane::history
