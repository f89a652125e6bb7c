#include "report/RecordModel.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <sstream>
#include <type_traits>

#include "engine/Catalogue.h"
#include "platform/jobs/InputFile.h"
#include "platform/jobs/Properties.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace solvane::report {

namespace {

// A field of a record line or the visit, or Default where it is absent, null or of another type.
template <typename T>
T Optional(const json& Object, const char* Key, T Default) {
  const auto It = Object.find(Key);
  if (It == Object.end()) {
    return Default;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    return It->is_string() ? It->template get<std::string>() : Default;
  } else if constexpr (std::is_integral_v<T>) {
    // A number the type cannot hold is no such field.
    const double Value = It->is_number() ? It->template get<double>() : 0.0;
    const bool Fits = It->is_number() &&
                      Value >= static_cast<double>(std::numeric_limits<T>::min()) &&
                      Value <= static_cast<double>(std::numeric_limits<T>::max());
    return Fits ? static_cast<T>(Value) : Default;
  } else {
    return It->is_number() ? It->template get<T>() : Default;
  }
}

[[noreturn]] void Malformed(const fs::path& File, std::size_t Line, const std::string& What) {
  throw TReportInputError(File.string() + ":" + std::to_string(Line) + ": " + What);
}

TEvent ParseLine(const fs::path& File, std::size_t LineNumber, const std::string& Line) {
  json Object = json::parse(Line, nullptr, false);
  if (Object.is_discarded()) {
    Malformed(File, LineNumber, "not a JSON object");
  }
  if (!Object.is_object()) {
    Malformed(File, LineNumber, "not a JSON object");
  }
  const auto Kind = Object.find("event");
  if (Kind == Object.end() || !Kind->is_string()) {
    Malformed(File, LineNumber, "no \"event\"");
  }
  const auto Time = Object.find("t");
  if (Time == Object.end() || !Time->is_number()) {
    Malformed(File, LineNumber, "no elapsed time \"t\"");
  }
  TEvent Event;
  Event.Kind = Kind->get<std::string>();
  Event.TimeMs = Time->get<double>();
  Event.Fields = std::move(Object);
  return Event;
}

std::string TimeScaleText(const json& Value) {
  if (Value.is_string()) {
    return Value.get<std::string>();
  }
  if (Value.is_number()) {
    std::ostringstream Out;
    Out << Value.get<double>();
    return Out.str();
  }
  return "";
}

std::string OutcomeOfExit(int Exit) {
  switch (Exit) {
    case 0:
      return Outcome::Passed;
    case 1:
      return Outcome::Failed;
    case 2:
      return Outcome::Ended;
    default:
      return Outcome::Error;
  }
}

// The verdict of an older record, whose exit line carries only the status: from
// the exit status, else from a done that precedes any end. A record that stops
// before either was cut off.
std::string OutcomeOfEvents(const std::vector<TEvent>& Events, std::optional<int> Exit) {
  if (Exit) {
    return OutcomeOfExit(*Exit);
  }
  for (const auto& E : Events) {
    if (E.Kind == EventKind::End) {
      return Outcome::Ended;
    }
    if (E.Kind == EventKind::Done) {
      return E.Fields.value("passed", false) ? Outcome::Passed : Outcome::Failed;
    }
  }
  // Stopped without a word before its verdict: it was cut short.
  return Outcome::Incomplete;
}

// The last value of each display field, where that value was a failed one: what
// an older record tells of its failed values.
std::vector<TFailedValue> LastFailedValues(const std::vector<TEvent>& Events) {
  std::vector<TFailedValue> Failed;
  for (const auto& [Field, Last] : LastDisplayValues(Events)) {
    if (Last.Failed) {
      Failed.push_back({Field, "", Last.Value, ""});
    }
  }
  return Failed;
}

// The exit status of the record's exit line; none without one.
std::optional<int> ExitCode(const TEvent* ExitLine) {
  if (ExitLine && ExitLine->Fields.contains("code") &&
      ExitLine->Fields["code"].is_number_integer()) {
    return ExitLine->Fields["code"].get<int>();
  }
  return std::nullopt;
}

// How an older record's run ended, worked out from its events.
TRunOutcome OutcomeOfOlderRecord(const std::vector<TEvent>& Events, const TEvent* ExitLine) {
  TRunOutcome Run;
  Run.Exit = ExitCode(ExitLine);
  Run.Word = OutcomeOfEvents(Events, Run.Exit);
  Run.DurationMs = Events.back().TimeMs - Events.front().TimeMs;
  Run.FailedValues = LastFailedValues(Events);
  return Run;
}

void HeaderFromStart(TReportHeader& Header, const TEvent& Start) {
  Header.Module = Start.Fields.value("module", json::object());
  Header.Instrument = Start.Fields.value("instrument", json::object());
  Header.TimeScale = TimeScaleText(Start.Fields.value("time_scale", json()));
  Header.Locale = Optional<std::string>(Start.Fields, "locale", "");
}

// A visit's file, as it comes from outside (a folder copied from another
// laptop, a link someone left in it): a regular file of bounded size, read
// without waiting on a FIFO or a device.
std::string ReadVisitFile(const fs::path& File) {
  std::string Why;
  std::optional<std::string> Text = ReadInputFile(File, MaxVisitFileBytes, Why);
  if (!Text) {
    throw TReportInputError(File.string() + ": " + Why);
  }
  return std::move(*Text);
}

json ReadJsonFile(const fs::path& File) {
  const std::string Text = ReadVisitFile(File);
  json Object = json::parse(Text, nullptr, false);
  if (Object.is_discarded() || !Object.is_object()) {
    throw TReportInputError(File.string() + ": not a JSON object");
  }
  return Object;
}

TCheckRun CheckOfEvents(const fs::path& File, std::vector<TEvent> Events) {
  TCheckRun Check;
  const TEvent& Start = Events.front();
  Check.ClassName = Optional<std::string>(Start.Fields, "class", "");
  Check.Number = Optional(Start.Fields, "number", 0);
  Check.Title = Optional<std::string>(Start.Fields, "title", "");
  Check.RecordFile = File.filename().string();
  const TEvent* ExitLine = nullptr;
  for (const auto& E : Events) {
    if (E.Kind == EventKind::Exit) {
      ExitLine = &E;
    } else if (E.Kind == EventKind::RunOutcome) {
      Check.Runs.push_back(RunOutcomeOf(E.Fields));
    }
  }
  if (ExitLine && CarriesOutcome(ExitLine->Fields)) {
    Check.Outcome.Exit = ExitCode(ExitLine);
    ReadOutcome(ExitLine->Fields, Check.Outcome);
  } else {
    Check.Outcome = OutcomeOfOlderRecord(Events, ExitLine);
  }
  Check.Events = std::move(Events);
  return Check;
}

TCheckRun CheckFromVisitEntry(const fs::path& Folder, const json& Entry) {
  if (!Entry.is_object()) {
    throw TReportInputError((Folder / "visit.json").string() + ": a check that is not an object");
  }
  TCheckRun Check;
  const std::string Record = Optional<std::string>(Entry, "record", "");
  const std::string Word = Optional<std::string>(Entry, "outcome", "");
  // A visit's records lie in its own folder: a name that leads elsewhere would
  // put another file into the report.
  if (fs::path(Record).filename() != fs::path(Record) || Record == "." || Record == "..") {
    throw TReportInputError((Folder / "visit.json").string() + ": the record \"" + Record +
                            "\" is not a file of the visit folder");
  }
  if (!Record.empty() && Word != Outcome::Skipped) {
    Check = CheckFromRecord(Folder / Record, ReadRecordEvents(Folder / Record));
  }
  Check.N = Optional(Entry, "n", 0);
  Check.ClassName = Optional(Entry, "class", Check.ClassName);
  Check.Number = Optional(Entry, "number", Check.Number);
  Check.Title = Optional(Entry, "title", Check.Title);
  ReadOutcome(Entry, Check.Outcome);
  if (Check.Outcome.Word == Outcome::Skipped) {
    Check.Outcome.DurationMs.reset();  // an older visit file gives 0 for a check that did not run
  }
  if (Entry.contains("runs") && Entry["runs"].is_array() && !Entry["runs"].empty()) {
    Check.Runs.clear();
    for (const auto& Run : Entry["runs"]) {
      Check.Runs.push_back(RunOutcomeOf(Run));
    }
  }
  return Check;
}

TReport ReadVisit(const fs::path& Folder, const fs::path& VisitFile) {
  const json Visit = ReadJsonFile(VisitFile);
  if (!Visit.contains("checks") || !Visit["checks"].is_array()) {
    throw TReportInputError(VisitFile.string() + ": no \"checks\" list");
  }
  TReport Report;
  Report.Header.Id = Optional<std::string>(Visit, "id", "");
  Report.Header.Plan = Optional<std::string>(Visit, "plan", "");
  Report.Header.Date = Optional<std::string>(Visit, "date", "");
  Report.Header.Module = Visit.value("module", json::object());
  Report.Header.Instrument = Visit.value("instrument", json::object());
  Report.Header.TimeScale = TimeScaleText(Visit.value("time_scale", json()));
  Report.Header.Outcome = Optional<std::string>(Visit, "outcome", "");
  if (Visit.contains("exit") && Visit["exit"].is_number_integer()) {
    Report.Header.Exit = Optional(Visit, "exit", 0);
  }
  Report.Header.Party = {Optional<std::string>(Visit, "engineer", ""),
                         Optional<std::string>(Visit, "customer", ""),
                         Optional<std::string>(Visit, "site", "")};
  for (const auto& Entry : Visit["checks"]) {
    Report.Checks.push_back(CheckFromVisitEntry(Folder, Entry));
  }
  if (Report.Header.Date.empty()) {
    Report.Header.Date = FileDate(VisitFile);
  }
  return Report;
}

TReport ReadVisitFolder(const fs::path& Folder) {
  const fs::path VisitFile = Folder / "visit.json";
  try {
    return ReadVisit(Folder, VisitFile);
  } catch (const json::exception& E) {
    throw TReportInputError(VisitFile.string() + ": " + E.what());
  }
}

std::vector<fs::path> RecordFiles(const fs::path& Folder) {
  std::vector<fs::path> Files;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
    if (Entry.is_regular_file() && Entry.path().extension() == ".jsonl") {
      Files.push_back(Entry.path());
    }
  }
  if (Error) {
    throw TReportInputError(Folder.string() + ": cannot be read");
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

TReport ReadRecords(const std::vector<fs::path>& Files) {
  TReport Report;
  for (const auto& File : Files) {
    Report.Checks.push_back(CheckFromRecord(File, ReadRecordEvents(File)));
    Report.Checks.back().N = static_cast<int>(Report.Checks.size());
  }
  HeaderFromStart(Report.Header, Report.Checks.front().Events.front());
  Report.Header.Date = FileDate(Files.front());
  Report.Header.Outcome = Outcome::Passed;
  for (const auto& Check : Report.Checks) {
    Report.Header.Outcome = WorseOutcome(Report.Header.Outcome, OutcomeWordOf(Check.Outcome));
  }
  return Report;
}

// The start line of the first check with a record, for what visit.json leaves out.
void CompleteHeader(TReport& Report) {
  for (const auto& Check : Report.Checks) {
    if (Check.Events.empty()) {
      continue;
    }
    TReportHeader FromStart;
    HeaderFromStart(FromStart, Check.Events.front());
    Report.Header.Locale = FromStart.Locale;
    if (Report.Header.Module.empty()) {
      Report.Header.Module = FromStart.Module;
    }
    if (Report.Header.Instrument.empty()) {
      Report.Header.Instrument = FromStart.Instrument;
    }
    if (Report.Header.TimeScale.empty()) {
      Report.Header.TimeScale = FromStart.TimeScale;
    }
    return;
  }
}

}  // namespace

std::string FieldText(const json& Object, const char* Key) {
  const auto It = Object.find(Key);
  if (It == Object.end() || It->is_null()) {
    return "";
  }
  return It->is_string() ? It->get<std::string>() : It->dump();
}

std::map<int, TFieldValue> LastDisplayValues(const std::vector<TEvent>& Events) {
  std::map<int, TFieldValue> Last;
  for (const auto& E : Events) {
    const auto Field = E.Kind == EventKind::Notify
                           ? Property::DisplayFieldOf(FieldText(E.Fields, "name"))
                           : std::nullopt;
    if (Field) {
      Last[Field->Field] = {Field->Failed, FieldText(E.Fields, "value")};
    }
  }
  return Last;
}

std::vector<TEvent> ReadRecordEvents(const fs::path& File) {
  std::istringstream In(ReadVisitFile(File));
  std::vector<TEvent> Events;
  std::string Line;
  std::size_t LineNumber = 0;
  while (std::getline(In, Line)) {
    ++LineNumber;
    if (Line.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    Events.push_back(ParseLine(File, LineNumber, Line));
    if (Events.size() == 1 && Events.front().Kind != EventKind::Start) {
      Malformed(File, LineNumber, "a record begins with its start line");
    }
  }
  if (Events.empty()) {
    throw TReportInputError(File.string() + ": an empty record");
  }
  return Events;
}

TCheckRun CheckFromRecord(const fs::path& File, std::vector<TEvent> Events) {
  try {
    return CheckOfEvents(File, std::move(Events));
  } catch (const json::exception& E) {
    throw TReportInputError(File.string() + ": " + E.what());
  }
}

TReport ReadReport(const fs::path& Input) {
  std::error_code Error;
  const auto Status = fs::status(Input, Error);
  if (Error || !fs::exists(Status)) {
    throw TReportInputError(Input.string() + ": no such file or folder");
  }
  if (!fs::is_directory(Status)) {
    return ReadRecords({Input});
  }
  TReport Report;
  if (fs::exists(Input / "visit.json")) {
    Report = ReadVisitFolder(Input);
  } else {
    const auto Files = RecordFiles(Input);
    if (Files.empty()) {
      throw TReportInputError(Input.string() + ": neither visit.json nor records (*.jsonl)");
    }
    Report = ReadRecords(Files);
  }
  CompleteHeader(Report);
  return Report;
}

std::string FileDate(const fs::path& File) {
  std::error_code Error;
  const auto Written = fs::last_write_time(File, Error);
  if (Error) {
    return "";
  }
  const auto Seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(Written)));
  std::tm Utc{};
  gmtime_r(&Seconds, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return Text;
}

TCatalogueTexts ReadCatalogueTexts(const fs::path& Catalogue) {
  TCatalogueTexts Texts;
  try {
    const engine::TCatalogue Read = engine::TCatalogue::LoadFile(Catalogue);
    for (const auto& Entry : Read.Entries()) {
      Texts.Fields[Entry.ClassName] = Entry.Fields;
      Texts.KeyFigures[Entry.ClassName] = Entry.KeyFigures;
      Texts.Buttons[Entry.ClassName] = Entry.Buttons;
    }
  } catch (const std::runtime_error&) {
    return {};  // a report without labels rather than none
  }
  return Texts;
}

TFieldLabels ReadFieldLabels(const fs::path& Catalogue) {
  return ReadCatalogueTexts(Catalogue).Fields;
}

void LabelFailedValues(TReport& Report, const TFieldLabels& Labels) {
  const auto Label = [](std::vector<TFailedValue>& Values, const std::vector<std::string>& Names) {
    for (auto& F : Values) {
      if (F.Label.empty() && F.Field >= 1 && F.Field <= static_cast<int>(Names.size())) {
        F.Label = Names[static_cast<std::size_t>(F.Field - 1)];
      }
    }
  };
  for (auto& Check : Report.Checks) {
    const auto Names = Labels.find(Check.ClassName);
    if (Names == Labels.end()) {
      continue;
    }
    Label(Check.Outcome.FailedValues, Names->second);
    for (auto& Run : Check.Runs) {
      Label(Run.FailedValues, Names->second);
    }
  }
}

}  // namespace solvane::report
