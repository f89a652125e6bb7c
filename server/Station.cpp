#include "server/Station.h"

#include <algorithm>
#include <csignal>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

#include "engine/CheckLookup.h"
#include "engine/HandActions.h"
#include "engine/OutcomeWords.h"
#include "engine/RecordedRun.h"
#include "engine/VisitPlan.h"
#include "platform/jobs/TerminalText.h"
#include "report/RecordModel.h"
#include "report/ReportCommand.h"
#include "server/HistoryPage.h"
#include "server/StationView.h"

namespace solvane::server {

namespace fs = std::filesystem;
using namespace solvane::engine;

TReply ErrorReply(int Status, const std::string& Text) {
  return {Status, {{"error", Text}}};
}

std::optional<int> CheckNumber(const TJson& Value) {
  if (Value.is_number_unsigned()) {
    const auto N = Value.get<std::uint64_t>();
    return N <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
               ? std::optional<int>(static_cast<int>(N))
               : std::nullopt;
  }
  if (Value.is_number_integer()) {
    const auto N = Value.get<std::int64_t>();
    return N >= std::numeric_limits<int>::min() && N <= std::numeric_limits<int>::max()
               ? std::optional<int>(static_cast<int>(N))
               : std::nullopt;
  }
  return std::nullopt;
}

TVisitPlan PlanFromPage(const TJson& Plan) {
  // The plan reader takes the engine's JSON type; the body nests only as deep
  // as the request limits allow, so the copy is shallow enough to make.
  return ParseVisitPlan(nlohmann::json::parse(Plan.dump()));
}

namespace {

constexpr const char* ReportName = report::DefaultReportName;
constexpr const char* CatalogueName = "catalogue.json";  // in the data folder

std::string RunName(int Id) {
  std::string Number = std::to_string(Id);
  Number.insert(0, Number.size() < 3 ? 3 - Number.size() : 0, '0');
  return "run-" + Number;
}

TBoardCheck BoardCheck(const TVisitEntry& Entry) {
  TBoardCheck Check;
  Check.N = Entry.N;
  Check.ClassName = Entry.Check.ClassName;
  Check.Number = Entry.Check.Number;
  Check.Title = Entry.Check.Title;
  return Check;
}

// The outcome's word as its badge shows it: a pass with instrument errors has a
// word of its own, as a visit's outcome has.
std::string BadgeWord(const TRunOutcome& Run) {
  const int Exit = ExitStatus(Run);
  return Exit == ExitInstrumentErrors ? ExitName(Exit) : OutcomeName(Run.Outcome);
}

// The check's run is over: its outcome as the engine computed it, with the
// title its badge shows, the word and who judged ("PASSED by the engineer").
void CheckOver(TBoardCheck& Check, const TRunOutcome& Run) {
  Check.State = TCheckState::Over;
  Check.Outcome = BadgeWord(Run);
  Check.Result = OutcomeJson(Run);
  Check.Result["title"] = OutcomeTitle(Run, *Check.Outcome);
}

TBoardCheck& CheckOf(TBoardRun& Run, int N) {
  return Run.Checks.at(static_cast<std::size_t>(N - 1));
}

// A line for the station's terminal, when it has one.
void Tell(std::ostream* Log, const std::string& Line) {
  if (Log != nullptr) {
    *Log << Printable(Line) << std::endl;
  }
}

// A visit's place in the history while its keeping is under way: neither kept
// nor failed yet.
TJson KeepingUnderWay() {
  return {{"kept", nullptr},
          {"serial", ""},
          {"address", nullptr},
          {"text", "Keeping the visit in the service history…"}};
}

TBoardSettings Settings(const TStationOptions& Options) {
  return {std::chrono::duration<double>(Options.Grace).count(), Options.Bench.TimeScale.ToJson(),
          Options.TraceLevel};
}

}  // namespace

// While a run is going: the station listens for its end and the keeper counts
// the engineer's absence; afterwards the station is free for the next run.
class TStation::TRunScope {
 public:
  TRunScope(TStation& Station, TInterrupts& Interrupts) : FStation(Station) {
    FStation.FHub.BeginRun();
    FStation.Listen(&Interrupts);
    FStation.FKeeper->RunGoing(true);
  }
  ~TRunScope() {
    FStation.FKeeper->RunGoing(false);
    FStation.Listen(nullptr);
    std::lock_guard G(FStation.FMutex);
    FStation.FBusy = false;
    FStation.FChanged.notify_all();
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TStation& FStation;
};

// Each check of a visit shows on the board and streams its record to the pages.
class TStation::TVisitFrontEnd final : public IVisitFrontEnd {
 public:
  TVisitFrontEnd(TStation& Station, int Id) : FStation(Station), FId(Id) {}
  // The check begins: its record has just been opened.
  std::unique_ptr<IRunView> ViewFor(const TVisitEntry& Entry, const std::string& Progress,
                                    TServiceBench& Bench) override {
    FStation.FBoard.UpdateRun([&](TBoardRun& Run) {
      Run.Current = Entry.N;
      Run.Progress = Progress;
      TBoardCheck& Check = CheckOf(Run, Entry.N);
      Check.State = TCheckState::Running;
      Check.Record = FStation.FileAddress(FId, Entry.RecordName());
    });
    return std::make_unique<TStationView>(FStation.FBoard, Bench.Instrument());
  }
  IEngineerSource& Engineer() override { return FStation.FSource; }
  void Recording(const TVisitEntry&, TRecorder& Recorder) override {
    Recorder.AddSink(StationSink(FStation.FHub));
  }
  void Finished(const TVisitEntry& Entry, IRunView&, const fs::path&) override {
    FStation.FBoard.UpdateRun(
        [&](TBoardRun& Run) { CheckOver(CheckOf(Run, Entry.N), *Entry.Result); });
  }

 private:
  TStation& FStation;
  const int FId;
};

// The station's single check shows on the board and streams its record to the
// pages.
class TStation::TCheckFrontEnd final : public IRecordedFrontEnd {
 public:
  TCheckFrontEnd(TStation& Station, int Id, std::string Record)
      : FStation(Station), FId(Id), FRecord(std::move(Record)) {}
  // Its record is open: the check begins.
  void Recording(TRecorder& Recorder) override {
    FStation.FBoard.UpdateRun([&](TBoardRun& R) {
      R.Checks.front().State = TCheckState::Running;
      R.Checks.front().Record = FStation.FileAddress(FId, FRecord);
    });
    Recorder.AddSink(StationSink(FStation.FHub));
  }
  std::unique_ptr<IRunView> View(TServiceBench& Bench) override {
    return std::make_unique<TStationView>(FStation.FBoard, Bench.Instrument());
  }
  IEngineerSource& Engineer() override { return FStation.FSource; }

 private:
  TStation& FStation;
  const int FId;
  const std::string FRecord;  // the record file's name in the run's folder
};

TStation::TStation(const TLoadedModule& Module, const TCatalogue& Catalogue,
                   TStationOptions Options)
    : FModule(Module),
      FCatalogue(Catalogue),
      FOptions(std::move(Options)),
      FBoard(Settings(FOptions), [this] { FHub.StationChanged(); }) {
  FKeeper = std::make_unique<TDriveKeeper>(
      FOptions.Grace, [this] { EndForAbsence(); }, [this] { FHub.StationChanged(); });
  if (FOptions.History) {
    FKeeping = std::make_unique<TSerialWorker>(std::numeric_limits<std::size_t>::max(),
                                               TSerialWorker::TAtEnd::RunQueued);
  }
  std::promise<void> Ready;
  auto Built = Ready.get_future();
  FEngine = std::jthread([this, &Ready](std::stop_token Stop) { Serve(Stop, Ready); });
  Built.get();
}

TStation::~TStation() {
  {
    std::lock_guard G(FMutex);
    StopRuns();
    if (FListening != nullptr) {
      FListening->EndRun(StoppedReason);
    }
  }
  FEngine.request_stop();
  FChanged.notify_all();
  if (FEngine.joinable()) {
    FEngine.join();  // the run's reset is done
  }
  FKeeping.reset();  // every visit ended is kept, or said not to be
  FKeeper.reset();   // before the members its grace uses
  FHub.Close();
}

void TStation::Serve(std::stop_token Stop, std::promise<void>& Ready) {
  std::optional<TServiceBench> Bench;
  try {
    Bench.emplace(FOptions.Bench);
  } catch (...) {
    Ready.set_exception(std::current_exception());
    return;
  }
  FBoard.Instrument(ReadInstrument(Bench->Instrument().Look()));
  {
    std::lock_guard G(FMutex);
    FBench = &*Bench;
  }
  Ready.set_value();
  while (true) {
    std::function<void()> Job;
    {
      std::unique_lock L(FMutex);
      if (!FChanged.wait(L, Stop, [&] { return !FJobs.empty(); })) {
        FBench = nullptr;
        return;
      }
      Job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    Job();
  }
}

void TStation::Post(std::function<void()> Job) {
  {
    std::lock_guard G(FMutex);
    FJobs.push_back(std::move(Job));
  }
  FChanged.notify_all();
}

TJson TStation::CatalogueJson() const {
  std::vector<std::string> Names;
  for (const auto& C : FModule.Classes()) {
    if (C.IsCheck) {
      Names.push_back(C.QualifiedName);
    }
  }
  TJson Checks = TJson::array();
  for (const auto& Name : FCatalogue.InNumberOrder(std::move(Names))) {
    const TCatalogueEntry* E = FCatalogue.Find(Name);
    TJson Buttons = TJson::object();
    for (const auto& [Number, Label] : E ? E->Buttons : std::map<int, std::string>{}) {
      Buttons[std::to_string(Number)] = Label;
    }
    Checks.push_back({{"class", Name},
                      {"number", E ? TJson(E->Number) : TJson(nullptr)},
                      {"title", E ? E->Title : Name},
                      {"fields", E ? E->Fields : std::vector<std::string>{}},
                      {"buttons", std::move(Buttons)},
                      {"instrument", E ? E->Instrument : std::vector<std::string>{}},
                      {"verdict", E == nullptr || E->HasVerdict}});
  }
  TJson Actions = TJson::array();
  for (const auto& A : HandActions()) {
    Actions.push_back({{"form", A.Form}, {"part", A.Part}, {"help", A.Help}});
  }
  return {{"checks", std::move(Checks)}, {"plans", PlanNames()}, {"hand_actions", Actions}};
}

std::vector<std::string> TStation::PlanNames() const {
  std::set<std::string> Names;
  std::error_code Error;
  for (const auto& F : fs::directory_iterator(FOptions.Bench.DataDir / "visits", Error)) {
    if (F.is_regular_file(Error) && F.path().extension() == ".json") {
      Names.insert(F.path().filename().string());
    }
  }
  return {Names.begin(), Names.end()};
}

TReply TStation::Begin(const TPageId& Page, std::function<void(int Id)> Job) {
  int Id = 0;
  {
    std::lock_guard G(FMutex);
    if (FStopping) {
      return ErrorReply(409, "the station is stopping");
    }
    if (FBusy) {
      return ErrorReply(409, "a run is going; end it before starting another");
    }
    FBusy = true;
    Id = ++FRuns;
    FSource.Clear();
    FJobs.push_back([Job = std::move(Job), Id] { Job(Id); });
  }
  FChanged.notify_all();
  if (Page) {
    FKeeper->Take(*Page);
  }
  return {202, {{"run", Id}}};
}

TReply TStation::StartCheck(const TJson& Body, const TPageId& Page) {
  const auto Named = Body.is_object() ? Body.find("check") : Body.end();
  if (!Body.is_object() || Named == Body.end() ||
      !(Named->is_string() || Named->is_number_integer())) {
    return ErrorReply(400, "name the check: {\"check\": \"Unit.TClass\"} or {\"check\": 1103}");
  }
  const auto Number = CheckNumber(*Named);
  if (Named->is_number_integer() && !Number) {
    return ErrorReply(404, Named->dump() + " is no check number");
  }
  TCheckChoice Check;
  try {
    const auto Classes = FModule.Classes();
    Check = Number ? FindCheck(Classes, FCatalogue, *Number)
                   : FindCheck(Classes, FCatalogue, Named->get<std::string>());
  } catch (const std::exception& E) {
    return ErrorReply(404, E.what());
  }
  return Begin(Page, [this, Check](int Id) { RunCheck(Id, Check); });
}

TReply TStation::StartVisit(const TJson& Body, const TPageId& Page) {
  const auto Plan = Body.is_object() ? Body.find("plan") : Body.end();
  if (!Body.is_object() || Plan == Body.end() || !(Plan->is_string() || Plan->is_object())) {
    return ErrorReply(400, "plan: give the name of a plan the catalogue lists, or a plan object");
  }
  std::string PlanName = "plan from the page";
  std::vector<TVisitEntry> Checks;
  try {
    TVisitPlan Parsed;
    if (Plan->is_string()) {
      PlanName = Plan->get<std::string>();
      const auto Names = PlanNames();
      if (std::find(Names.begin(), Names.end(), PlanName) == Names.end()) {
        return ErrorReply(400, "plan: there is no plan named " + Quoted(PlanName));
      }
      Parsed = LoadVisitPlan(FOptions.Bench.DataDir / "visits" / PlanName);
    } else {
      Parsed = PlanFromPage(*Plan);
    }
    Checks = PlanChecks(Parsed, FModule.Classes(), FCatalogue);
  } catch (const std::exception& E) {
    return ErrorReply(400, E.what());
  }
  return Begin(Page, [this, PlanName, Checks = std::move(Checks)](int Id) mutable {
    RunVisit(Id, PlanName, std::move(Checks));
  });
}

bool TStation::MayDrive(const TPageId& Page) {
  if (!Page) {
    return false;
  }
  if (!FKeeper->Driven()) {
    FKeeper->Take(*Page);  // the drive is free: the page that asks takes it
  }
  return FKeeper->Drives(*Page);
}

TReply TStation::Input(const TJson& Body, const TPageId& Page) {
  const auto Given = Body.is_object() ? Body.find("input") : Body.end();
  if (!Body.is_object() || Given == Body.end() || !Given->is_string()) {
    return ErrorReply(400, "give one input: {\"input\": \"next\"}");
  }
  TAnswer Answer;
  try {
    Answer = ParseAnswer(Given->get<std::string>());
  } catch (const EAnswerError& E) {
    return ErrorReply(400, E.what());
  }
  if (!MayDrive(Page)) {
    return ErrorReply(409, "another page drives this run");
  }
  {
    std::lock_guard G(FMutex);
    if (!FBusy) {
      if (Answer.Kind == TAnswer::TKind::Action) {
        return HandAction(Answer);
      }
      return ErrorReply(409, "no check is running; start one first");
    }
  }
  FSource.Post(Answer);
  return {200, {{"ok", true}, {"note", "taken: " + Answer.Text}}};
}

// A hand action while no run is going acts on the instrument at once. Called
// with the station's lock held, so no run starts meanwhile.
TReply TStation::HandAction(const TAnswer& Input) {
  std::string Argument;
  const THandAction* Action = FindHandAction(Input.Text, Argument);
  if (Action == nullptr || FBench == nullptr) {
    return ErrorReply(409, "the instrument cannot take " + Quoted(Input.Text) + " now");
  }
  const std::string Note = DoByHand(FBench->Instrument(), *Action, Argument, Input.Text);
  FBoard.Instrument(ReadInstrument(FBench->Instrument().Look()));
  FBoard.Note(Note);
  return {200, {{"ok", true}, {"note", Note}}};
}

TReply TStation::Drive(const TPageId& Page) {
  if (!Page) {
    return ErrorReply(400, "the page sends its id (X-Solvane-Page) to take the drive");
  }
  FKeeper->Take(*Page);
  return {200, {{"ok", true}}};
}

TJson TStation::State(const TPageId& Page) const {
  return FBoard.Json(Page && FKeeper->Drives(*Page), FKeeper->Driven());
}

TJson TStation::Summary() const {
  TJson Now = FBoard.Summary();
  Now["driven"] = FKeeper->Driven();
  return Now;
}

std::optional<fs::path> TStation::File(const std::string& Run, const std::string& Name) const {
  static const std::regex RunPattern("run-([0-9]{3,6})");
  static const std::regex NamePattern(
      "([0-9]{2,4}-[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)*\\.jsonl)|report\\.html|visit\\.json");
  std::smatch Match;
  if (!std::regex_match(Run, Match, RunPattern) || !std::regex_match(Name, NamePattern)) {
    return std::nullopt;
  }
  const int Id = std::stoi(Match[1].str());
  {
    std::lock_guard G(FMutex);
    if (Id < 1 || Id > FRuns || RunName(Id) != Run) {
      return std::nullopt;
    }
  }
  const fs::path File = RunFolder(Id) / Name;
  std::error_code Error;
  if (!fs::is_regular_file(fs::symlink_status(File, Error))) {
    return std::nullopt;
  }
  return File;
}

void TStation::StopRuns() {
  FStopping = true;
  if (!FJobs.empty()) {
    FJobs.clear();  // a run that was only queued never starts
    FBusy = false;
    FChanged.notify_all();
  }
}

void TStation::Interrupt(int Signal) {
  std::lock_guard G(FMutex);
  FCutShort = FCutShort || FBusy;
  StopRuns();
  if (!FStopSignal) {
    FStopSignal = Signal;
  }
  if (FListening != nullptr) {
    FListening->Raise(Signal);
  }
}

bool TStation::CutShort() const {
  std::lock_guard G(FMutex);
  return FCutShort;
}

bool TStation::WaitIdle(std::chrono::milliseconds Timeout) {
  std::unique_lock L(FMutex);
  return FChanged.wait_for(L, Timeout, [&] { return !FBusy; });
}

void TStation::Listen(TInterrupts* Interrupts) {
  std::lock_guard G(FMutex);
  FListening = Interrupts;
  if (Interrupts != nullptr && FStopSignal) {
    Interrupts->Raise(*FStopSignal);
  } else if (Interrupts != nullptr && FStopping) {
    Interrupts->EndRun(StoppedReason);
  }
}

void TStation::EndForAbsence() {
  std::lock_guard G(FMutex);
  if (FListening != nullptr) {
    FListening->EndRun(AbsentReason);
  }
}

fs::path TStation::RunFolder(int Id) const {
  return FOptions.Out / RunName(Id);
}

std::string TStation::FileAddress(int Id, const std::string& Name) const {
  return OfThisInstrument("/files/" + RunName(Id) + "/" + Name);
}

// An address of the station's with the instrument named, when the station serves several.
std::string TStation::OfThisInstrument(const std::string& Address) const {
  return FOptions.Instrument.empty() ? Address
                                     : Address + "?" + InstrumentParam + "=" + FOptions.Instrument;
}

void TStation::RunCheck(int Id, const TCheckChoice& Check) {
  const fs::path Folder = RunFolder(Id);
  TVisitEntry Entry;
  Entry.N = 1;
  Entry.Check = Check;
  const std::string Record = Entry.RecordName();
  TRunResult Result;
  {
    TInterrupts Interrupts;
    const TRunScope Scope(*this, Interrupts);
    TBoardRun Run;
    Run.Id = Id;
    Run.Kind = "check";
    Run.Title = Check.Title;
    Run.Checks.push_back(BoardCheck(Entry));
    FBoard.BeginRun(std::move(Run));
    try {
      fs::create_directories(Folder);
      TCheckFrontEnd FrontEnd(*this, Id, Record);
      TRunEngine Engine(*FBench, FModule);
      TRunPlan Plan;
      Plan.OfferMore = false;  // the page starts the check again when the engineer wants
      Result =
          RunRecorded(Engine, {Check, Folder / Record, std::nullopt, Plan}, FrontEnd, Interrupts)
              .Result;
    } catch (const std::exception& E) {
      // The run's folder or its record file could not be made: the check did not run.
      Result.Outcome = TOutcome::HostError;
      Result.Reason = E.what();
    }
  }
  Finish(Folder, [&](TBoardRun& R) {
    TBoardCheck& Only = R.Checks.front();
    CheckOver(Only, Result);
    R.Outcome = Only.Outcome;
    R.Result = Only.Result;
    R.Reason = Result.Reason;
  });
}

void TStation::RunVisit(int Id, const std::string& PlanName, std::vector<TVisitEntry> Checks) {
  const fs::path Folder = RunFolder(Id);
  TBoardRun Run;
  Run.Id = Id;
  Run.Kind = "visit";
  Run.Title = PlanName;
  for (const auto& Entry : Checks) {
    Run.Checks.push_back(BoardCheck(Entry));
  }
  std::string Outcome = OutcomeWord::Error;
  std::string Reason;
  {
    TInterrupts Interrupts;
    const TRunScope Scope(*this, Interrupts);
    FBoard.BeginRun(std::move(Run));
    try {
      TVisit Visit(FModule, {PlanName, Folder, {}, {}}, std::move(Checks));
      TVisitFrontEnd FrontEnd(*this, Id);
      Visit.Run(*FBench, FrontEnd, Interrupts);
      Outcome = Visit.OutcomeName();
      Reason = Interrupts.Raised() ? Interrupts.Reason() : "";
    } catch (const std::exception& E) {
      Reason = E.what();
    }
  }
  Finish(Folder, [&](TBoardRun& R) {
    R.Outcome = Outcome;
    R.Reason = Reason;
    if (FKeeping) {
      R.History = KeepingUnderWay();
    }
    for (auto& Check : R.Checks) {
      if (Check.State != TCheckState::Over) {  // the visit ended before its turn
        Check.State = TCheckState::Skipped;
        Check.Outcome = OutcomeWord::Skipped;
      }
    }
  });
  if (FKeeping) {
    FKeeping->Post([this, Id, Folder] { KeepVisit(Id, Folder); });
  }
}

// The visit is over: it is kept in the service history, on the keeping's own
// thread. What the history said goes to the station's terminal, and the page
// learns where the instrument's history is, or that the visit could not be
// kept (the store failed or did not answer in time) and how to keep it later.
void TStation::KeepVisit(int Id, const fs::path& Folder) {
  history::THistoryOptions Options = *FOptions.History;
  Options.Catalogue = FOptions.Bench.DataDir / CatalogueName;
  const history::TKeptVisit Kept = history::KeepVisit(Options, Folder);
  if (Kept.Serial) {
    std::lock_guard G(FMutex);
    FLastKept = std::max(FLastKept, Id);
  }
  Tell(Kept.Serial ? FOptions.Log : FOptions.ErrorLog,
       (Kept.Serial ? "" : "solvane: ") + Kept.Text());
  TJson Shown = {{"kept", Kept.Serial.has_value()},
                 {"serial", Kept.Serial.value_or("")},
                 {"address", nullptr},
                 {"text", Kept.Text()}};
  if (const auto Address = Kept.Serial ? HistoryAddress(*Kept.Serial) : std::nullopt) {
    Shown["address"] = OfThisInstrument(*Address);
  }
  ShowKept(Id, std::move(Shown));
}

// The run shows what the history said; when a later run took its place on the
// board, the station's note says it of the visit's run.
void TStation::ShowKept(int Id, TJson Kept) {
  const std::string Text = Kept["text"];
  if (!FBoard.UpdateRunOf(Id, [&](TBoardRun& R) { R.History = std::move(Kept); })) {
    FBoard.Note("The visit " + RunName(Id) + ": " + Text);
  }
}

int TStation::LastKept() const {
  std::lock_guard G(FMutex);
  return FLastKept;
}

// The run is over: its report is written beside its records, as `solvane
// report` writes it, and the board shows how the run ended.
void TStation::Finish(const fs::path& Folder, const std::function<void(TBoardRun&)>& Ending) {
  report::TReportOptions Options{
      Folder, Folder / ReportName, FOptions.Bench.DataDir / CatalogueName, {}, false};
  std::optional<std::string> NotWritten;
  try {
    report::WriteReport(Options);
  } catch (const report::TReportInputError& E) {
    NotWritten = E.what();
  }
  FBoard.UpdateRun([&](TBoardRun& R) {
    Ending(R);
    R.Over = true;
    if (!NotWritten) {
      R.Report = FileAddress(R.Id, ReportName);
    } else {
      R.Reason += std::string(R.Reason.empty() ? "" : "; ") + "no report: " + *NotWritten;
    }
  });
}

}  // namespace solvane::server
