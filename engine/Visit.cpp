#include "engine/Visit.h"

#include "engine/OutcomeWords.h"

#include <cmath>
#include <ctime>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>

#include "engine/CheckLookup.h"
#include "engine/Outcome.h"
#include "engine/RecordedRun.h"

namespace solvane::engine {

namespace {
using TJson = nlohmann::ordered_json;

std::string FormatUtc(const char* Format) {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  gmtime_r(&Now, &Utc);
  char Text[64] = {};
  std::strftime(Text, sizeof Text, Format, &Utc);
  return Text;
}

// Every run of the check on its object, in order.
TJson RunsJson(const TVisitEntry& E) {
  TJson Runs = TJson::array();
  for (const auto& R : E.Result ? E.Result->Runs : std::vector<TRunOfCheck>{}) {
    TJson Run = {{"n", R.N}};
    Run.update(OutcomeJson(R));
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

// UnderWay: the check runs as this is written; should the program be stopped
// without a word, the file says so.
TJson EntryJson(const TVisitEntry& E, bool UnderWay) {
  TJson Entry = {{"n", E.N},
                 {"class", E.Check.ClassName},
                 {"number", E.Check.Number},
                 {"title", E.Check.Title},
                 {"record", E.Result || UnderWay ? TJson(E.RecordName()) : TJson(nullptr)}};
  if (E.Result) {
    Entry.update(OutcomeJson(*E.Result));
  } else if (UnderWay) {
    Entry.update(
        {{"outcome", OutcomeWord::Incomplete}, {"exit", nullptr}, {"duration_ms", nullptr}});
  } else {
    Entry.update({{"outcome", OutcomeWord::Skipped}, {"exit", nullptr}, {"duration_ms", nullptr}});
  }
  Entry["runs"] = RunsJson(E);
  return Entry;
}

}  // namespace

std::string TVisitEntry::RecordName() const {
  const std::string Number = (N < 10 ? "0" : "") + std::to_string(N);
  return Number + "-" + Check.ClassName + ".jsonl";
}

std::string TVisitEntry::OutcomeName() const {
  return Result ? OutcomeTitle(*Result) : OutcomeWord::Skipped;
}

bool TVisitEntry::Stops() const {
  const int Exit = Result ? engine::ExitStatus(*Result) : ExitPassed;
  return Exit == ExitFailed || Exit == ExitError ||
         (Result && Result->Outcome == TOutcome::NoVerdict);
}

std::string VisitProgress(const std::vector<TVisitEntry>& Checks, int N) {
  std::map<std::string, int> Counts;
  std::vector<std::string> Order;
  for (const auto& E : Checks) {
    if (E.N < N && E.Result) {
      const std::string Name = engine::ExitStatus(*E.Result) == ExitInstrumentErrors
                                   ? ExitName(ExitInstrumentErrors)
                                   : OutcomeTitle(*E.Result);
      if (Counts[Name]++ == 0) {
        Order.push_back(Name);
      }
    }
  }
  std::string Text =
      "check " + std::to_string(N) + " of " + std::to_string(static_cast<int>(Checks.size()));
  for (std::size_t I = 0; I < Order.size(); ++I) {
    Text += (I == 0 ? "; so far " : ", ") + std::to_string(Counts[Order[I]]) + " " + Order[I];
  }
  return Text;
}

std::vector<TVisitEntry> PlanChecks(const TVisitPlan& Plan,
                                    const std::vector<TModuleClass>& Classes,
                                    const TCatalogue& Catalogue) {
  std::vector<TVisitEntry> Out;
  for (const auto& P : Plan.Checks) {
    TVisitEntry Entry;
    Entry.N = static_cast<int>(Out.size()) + 1;
    try {
      Entry.Check = std::holds_alternative<int>(P.Check)
                        ? FindCheck(Classes, Catalogue, std::get<int>(P.Check))
                        : FindCheck(Classes, Catalogue, std::get<std::string>(P.Check));
    } catch (const EHostError& E) {
      throw EPlanError("checks[" + std::to_string(Entry.N) + "].check: " + E.what());
    }
    Entry.Answers = P.Answers;
    Entry.StopOnFailure = P.StopOnFailure;
    Entry.Plan = {P.Repeat.value_or(1), P.OfferRepeat, P.Judgement};
    Out.push_back(std::move(Entry));
  }
  for (auto& Entry : Out) {
    Entry.Of = static_cast<int>(Out.size());
  }
  return Out;
}

std::string UtcTimestamp() {
  return FormatUtc("%Y-%m-%dT%H:%M:%SZ");
}

std::string DefaultVisitFolder() {
  return FormatUtc("visit-%Y%m%d-%H%M%S");
}

std::string DefaultRunFolder() {
  return FormatUtc("run-%Y%m%d-%H%M%S");
}

bool IsUtcTimestamp(const std::string& Text) {
  std::tm Utc{};
  const char* End = strptime(Text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &Utc);
  if (End == nullptr || *End != '\0' || Text.size() != std::string("2026-12-13T07:12:00Z").size()) {
    return false;
  }
  // Written back, a day the month does not have (February 30th) reads differently.
  const std::time_t Moment = timegm(&Utc);
  std::tm Back{};
  gmtime_r(&Moment, &Back);
  char Again[32] = {};
  std::strftime(Again, sizeof Again, "%Y-%m-%dT%H:%M:%SZ", &Back);
  return Text == Again;
}

std::string NewVisitId() {
  std::random_device Source;
  std::ostringstream Out;
  for (int I = 0; I < 4; ++I) {
    Out << std::hex << std::setw(8) << std::setfill('0') << Source();
  }
  return Out.str();
}

TVisit::TVisit(const TLoadedModule& Module, TVisitSettings Settings,
               std::vector<TVisitEntry> Checks)
    : FModule(Module),
      FSettings(std::move(Settings)),
      FChecks(std::move(Checks)),
      FDate(FSettings.Date.empty() ? UtcTimestamp() : FSettings.Date) {
  const auto& Folder = FSettings.Folder;
  std::error_code Error;
  if (std::filesystem::exists(Folder) && !std::filesystem::is_empty(Folder, Error)) {
    throw EHostError("the visit folder " + Folder.string() +
                     " is not empty; name a new one with --out");
  }
  if (!std::filesystem::create_directories(Folder, Error) && Error) {
    throw EHostError("cannot make the visit folder " + Folder.string() + ": " + Error.message());
  }
  // The folder is the visit's source of truth: its own entry reaches the disk
  // before anything is written into it.
  try {
    FFiles.SyncFolder(Folder / "..");
  } catch (const std::system_error& E) {
    throw EHostError("cannot flush the folder of " + Folder.string() + ": " + E.code().message());
  }
}

int TVisit::Run(TServiceBench& Bench, IVisitFrontEnd& FrontEnd, TInterrupts& Interrupts) {
  TRunEngine Engine(Bench, FModule);
  bool Stopped = false;
  for (auto& Entry : FChecks) {
    FInterrupted = FInterrupted || Interrupts.Raised().has_value();
    if (Stopped || FInterrupted) {
      continue;
    }
    // Written before each check, the visit file is true at every moment: a
    // visit stopped without a word reads as cut short, never as passed.
    WriteVisitFile(Bench, Engine, Entry.N);
    RunOne(Entry, Engine, FrontEnd, Interrupts);
    Stopped = Entry.StopOnFailure && Entry.Stops();
  }
  WriteVisitFile(Bench, Engine, std::nullopt);
  return ExitStatus();
}

namespace {
// A visit's front end, as one of its checks sees it.
class TEntryFrontEnd final : public IRecordedFrontEnd {
 public:
  TEntryFrontEnd(IVisitFrontEnd& FrontEnd, const TVisitEntry& Entry, std::string Progress)
      : FFrontEnd(FrontEnd), FEntry(Entry), FProgress(std::move(Progress)) {}
  void Recording(TRecorder& Recorder) override { FFrontEnd.Recording(FEntry, Recorder); }
  std::unique_ptr<IRunView> View(TServiceBench& Bench) override {
    return FFrontEnd.ViewFor(FEntry, FProgress, Bench);
  }
  IEngineerSource& Engineer() override { return FFrontEnd.Engineer(); }

 private:
  IVisitFrontEnd& FFrontEnd;
  const TVisitEntry& FEntry;
  std::string FProgress;
};
}  // namespace

void TVisit::RunOne(TVisitEntry& Entry, TRunEngine& Engine, IVisitFrontEnd& FrontEnd,
                    TInterrupts& Interrupts) {
  const std::filesystem::path Record = FSettings.Folder / Entry.RecordName();
  TEntryFrontEnd Front(FrontEnd, Entry, VisitProgress(FChecks, Entry.N));
  TRecordedRun Run =
      RunRecorded(Engine, {Entry.Check, Record, Entry.Answers, Entry.Plan}, Front, Interrupts);
  Entry.Result = std::move(Run.Result);
  FrontEnd.Finished(Entry, *Run.View, Record);
}

int TVisit::ExitStatus() const {
  int Exit = ExitPassed;
  for (const auto& Entry : FChecks) {
    if (Entry.Result) {
      Exit = WorseExit(Exit, engine::ExitStatus(*Entry.Result));
    } else if (FInterrupted) {
      Exit = WorseExit(Exit, ExitNoVerdict);
    }
  }
  return Exit;
}

std::string TVisit::OutcomeName() const {
  const int Exit = ExitStatus();
  if (Exit == ExitPassed || Exit == ExitInstrumentErrors) {
    return ExitName(Exit);
  }
  TOutcome Worst = FInterrupted ? TOutcome::Interrupted : TOutcome::Passed;
  for (const auto& Entry : FChecks) {
    Worst = Entry.Result ? WorseOutcome(Worst, Entry.Result->Outcome) : Worst;
  }
  return engine::OutcomeName(Worst);
}

void TVisit::WriteVisitFile(TServiceBench& Bench, const TRunEngine& Engine,
                            std::optional<int> UnderWay) const {
  const TBenchOptions& Options = Bench.Options();
  TJson Checks = TJson::array();
  for (const auto& Entry : FChecks) {
    Checks.push_back(EntryJson(Entry, UnderWay == Entry.N));
  }
  const int Exit = ExitStatus();
  TJson Visit = {{"id", FId}, {"plan", FSettings.PlanName}, {"date", FDate}};
  const TServiceParty& Party = FSettings.Party;
  for (const auto& [Name, Value] :
       {std::pair{"engineer", &Party.Engineer}, std::pair{"customer", &Party.Customer},
        std::pair{"site", &Party.Site}}) {
    if (!Value->empty()) {
      Visit[Name] = *Value;
    }
  }
  Visit.update({{"module", ModuleJson(Engine.Module())},
                {"instrument", Bench.Instrument().Account()},
                {"time_scale", Options.TimeScale.ToJson()},
                {"checks", Checks},
                {"outcome", UnderWay ? std::string(OutcomeWord::Incomplete) : OutcomeName()},
                {"exit", UnderWay ? TJson(nullptr) : TJson(Exit)}});
  // Replaced whole and flushed, so a reader never sees half of it and a power
  // cut leaves the last account written.
  try {
    FFiles.ReplaceFile(FSettings.Folder / VisitFileName, Visit.dump(2) + "\n");
  } catch (const EFileError& E) {
    throw EHostError(E.what());
  }
}

}  // namespace solvane::engine
