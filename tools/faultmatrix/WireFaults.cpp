#include "tools/faultmatrix/WireFaults.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "engine/OutcomeWords.h"

namespace solvane::faultmatrix {

namespace {

// A command waited on this long can be caught under way.
constexpr double LongWaitMs = 10000;
// How far past its time-out a late answer comes.
constexpr double LateByMs = 5000;
// What the command layer says when the link failed under a command.
constexpr const char* LinkFailed = "the link to the instrument";
// What the server and the next client say once a lost client's instrument is at rest.
constexpr const char* AtRest = "brought to rest";

// Whether the fault strikes while its command is under way, held there by an
// answer that comes half its time-out late.
bool StrikesUnderWay(TWireKind Kind) {
  return Kind == TWireKind::Dropped || Kind == TWireKind::DroppedThenBack ||
         Kind == TWireKind::ClientLost;
}

// The line of the last wait for each asynchronous command's id.
std::map<int, std::size_t> LastWaits(const std::vector<nlohmann::json>& Record) {
  std::map<int, std::size_t> Last;
  for (std::size_t I = 0; I < Record.size(); ++I) {
    if (EventOf(Record[I]) == "wait") {
      Last[Record[I].value("id", 0)] = I;
    }
  }
  return Last;
}

// Whether the line after a command shows the check going on after its answer.
bool AnsweredBy(const nlohmann::json& Next) {
  static const std::set<std::string> NotYet = {"command", "wait", "instrument_error", "reset"};
  return !NotYet.contains(EventOf(Next));
}

// The command lines the check sent before any reset, as cases at them. A pause
// begins at the line after a command's answer and ends with the next command; it
// has no length while the check still waits for an asynchronous answer (lost
// with an instrument that restarts).
std::vector<TWireCase> SentBeforeReset(const std::vector<nlohmann::json>& Record) {
  const auto Waits = LastWaits(Record);
  std::vector<TWireCase> Sent;
  std::map<std::string, int> Calls;
  std::map<int, std::size_t> Open;  // id -> its last wait
  double PauseFrom = -1;
  for (std::size_t I = 0; I < Record.size() && EventOf(Record[I]) != "reset"; ++I) {
    const nlohmann::json& Line = Record[I];
    if (EventOf(Line) != "command") {
      continue;
    }
    if (!Sent.empty() && PauseFrom >= 0) {
      Sent.back().GapMs = Line.value("t", 0.0) - PauseFrom;
    }
    if (const auto It = Waits.find(Line.value("id", 0)); Line.contains("id") && It != Waits.end()) {
      Open[It->first] = It->second;
    }
    std::erase_if(Open, [I](const auto& Entry) { return Entry.second <= I; });
    const bool Answered = I + 1 < Record.size() && AnsweredBy(Record[I + 1]);
    PauseFrom = Open.empty() && Answered ? Record[I + 1].value("t", 0.0) : -1;
    TWireCase Case;
    Case.Command = Line.value("name", "");
    Case.Call = ++Calls[Case.Command];
    Case.Sent = static_cast<int>(Sent.size()) + 1;
    Case.TimeOutMs = TimeOutMs(Line);
    Sent.push_back(std::move(Case));
  }
  return Sent;
}

TWireCase As(TWireKind Kind, TWireCase Case) {
  Case.Kind = Kind;
  return Case;
}

bool Mentions(const std::vector<nlohmann::json>& Record, std::size_t From, const char* Event,
              const std::string& Text) {
  return std::any_of(Record.begin() + static_cast<std::ptrdiff_t>(std::min(From, Record.size())),
                     Record.end(), [&](const nlohmann::json& Line) {
                       return EventOf(Line) == Event && Line.dump().find(Text) != std::string::npos;
                     });
}

std::size_t ResetLine(const std::vector<nlohmann::json>& Record) {
  const auto It = std::find_if(Record.begin(), Record.end(),
                               [](const nlohmann::json& L) { return EventOf(L) == "reset"; });
  return static_cast<std::size_t>(It - Record.begin());
}

std::vector<std::string> ErrorsOf(const std::vector<nlohmann::json>& Record) {
  std::vector<std::string> Out;
  for (const auto& Line : Record) {
    if (EventOf(Line) == "instrument_error") {
      Out.push_back(Line.value("name", "") + ": " + Line.value("what", ""));
    }
  }
  return Out;
}

int CountErrors(const std::vector<nlohmann::json>& Record, const std::string& Says,
                const std::vector<std::string>& AndAny = {""}) {
  return static_cast<int>(std::count_if(Record.begin(), Record.end(), [&](const auto& Line) {
    const std::string What = Line.value("what", "");
    return EventOf(Line) == "instrument_error" && What.find(Says) != std::string::npos &&
           std::any_of(AndAny.begin(), AndAny.end(),
                       [&](const std::string& S) { return What.find(S) != std::string::npos; });
  }));
}

// A timed check over the link gives no verdict, and says so, when the link's
// delays at the time scale moved its figures: the machine's load decides that.
bool TimingInDoubt(const std::vector<nlohmann::json>& Record) {
  return std::any_of(Record.begin(), Record.end(), [](const auto& Line) {
    return EventOf(Line) == "exit" &&
           Line.value("reason", "").find(OutcomeWord::TimingInDoubt) != std::string::npos;
  });
}

// Commands under way when the instrument stopped: their answers are lost with it.
int LostUnderWay(const std::vector<nlohmann::json>& Record) {
  return CountErrors(Record, LinkFailed, {"shut down while", "CANCELLED"});
}

// Whether answers were lost with an instrument that stopped: those under way, and
// those of asynchronous commands started on it, which the next one does not know.
bool AnswersLost(const std::vector<nlohmann::json>& Record) {
  return LostUnderWay(Record) > 0 || CountErrors(Record, "no command is waiting with id") > 0;
}

// What a wire fault adds to the rules every run keeps.
std::vector<std::string> WireRules(const TLinkRunEnd& End, const TWireCase& Case, bool ResetSends) {
  const auto& Record = End.Run.Record;
  const std::size_t Reset = ResetLine(Record);
  std::vector<std::string> Out;
  const bool Dropped = Case.Kind == TWireKind::Dropped || Case.Kind == TWireKind::DroppedThenBack;
  if (Dropped && End.Run.Exit == ExitPassed) {
    Out.push_back("passed cleanly (exit 0) although the link dropped under a command it sent");
  }
  if (Dropped && !Mentions(Record, 0, "instrument_error", LinkFailed)) {
    Out.push_back("the record does not say the link failed under a command");
  }
  if (Case.Kind == TWireKind::Dropped && ResetSends && Reset < Record.size() &&
      !Mentions(Record, Reset, "error", LinkFailed) &&
      !Mentions(Record, Reset, "instrument_error", LinkFailed)) {
    Out.push_back("the record does not say the reset could not reach the instrument");
  }
  if (Case.Kind == TWireKind::DroppedThenBack &&
      (Mentions(Record, Reset, "instrument_error", LinkFailed) ||
       Mentions(Record, Reset, "error", LinkFailed))) {
    Out.push_back("the reset did not reach the instrument that came back");
  }
  if (Case.Kind == TWireKind::Restarted && CountErrors(Record, LinkFailed) > LostUnderWay(Record)) {
    Out.push_back("a command failed on the link although the instrument came back for it");
  }
  if (Case.Kind == TWireKind::LateAnswer && End.Reference &&
      ErrorsOf(Record) != ErrorsOf(End.Reference->Record)) {
    Out.push_back("the instrument's errors differ from those of the same fault in process");
  }
  return Out;
}

// The rules of a run no instrument answered.
std::vector<std::string> RefusedRules(const TLinkRunEnd& End) {
  std::vector<std::string> Out;
  if (End.Run.HangGuard || End.Run.Exit != ExitError) {
    Out.push_back("a refused connection did not end the run with exit 3");
  }
  if (End.Output.find(End.Address) == std::string::npos) {
    Out.push_back("the message does not name the address " + End.Address);
  }
  if (!End.Run.Record.empty()) {
    Out.push_back("a run that never reached an instrument wrote a record");
  }
  return Out;
}

// The rules of a run whose client was killed mid-command: the instrument is
// brought to rest, the server says so, and the next client is told and served.
std::vector<std::string> ClientLostRules(const TLinkRunEnd& End) {
  std::vector<std::string> Out;
  if (!End.RestSaid) {
    Out.push_back("the server did not say it brought the instrument to rest");
  }
  if (End.NextOutput.find(AtRest) == std::string::npos) {
    Out.push_back("the next client was not told the instrument was brought to rest");
  }
  if (End.NextOutput.find("== PASSED") == std::string::npos) {
    Out.push_back("the next client's check did not pass on the instrument at rest");
  }
  for (std::size_t I = 0; I < End.Servers.size(); ++I) {
    if (End.Servers[I].Exit != 0) {
      Out.push_back("instrument " + std::to_string(I + 1) + " did not end with 0 on SIGTERM");
    }
  }
  return Out;
}

}  // namespace

const char* RestLine() {
  return AtRest;
}

std::string WireCaseText(const TWireCase& Case) {
  const std::string At = Case.Command + " (call " + std::to_string(Case.Call) + ", command " +
                         std::to_string(Case.Sent) + ")";
  switch (Case.Kind) {
    case TWireKind::Refused:
      return "connection refused";
    case TWireKind::Dropped:
      return "dropped while " + At + " is under way";
    case TWireKind::DroppedThenBack:
      return "dropped while " + At + " is under way, then back";
    case TWireKind::LateAnswer:
      return "answer past the time-out to " + At;
    case TWireKind::Restarted:
      return "restarted after " + At;
    case TWireKind::ClientLost:
      return "client killed while " + At + " is under way";
  }
  return "";
}

std::vector<TWireCase> WireCasesOf(const std::vector<nlohmann::json>& Healthy) {
  const auto Sent = SentBeforeReset(Healthy);
  std::vector<TWireCase> Long;
  std::copy_if(Sent.begin(), Sent.end(), std::back_inserter(Long),
               [](const TWireCase& C) { return C.TimeOutMs >= LongWaitMs; });
  std::vector<TWireCase> Cases = {TWireCase{}};
  if (!Long.empty()) {
    const TWireCase& Middle = Long[Long.size() / 2];
    Cases.push_back(As(TWireKind::Dropped, Long.front()));
    if (Middle != Long.front()) {
      Cases.push_back(As(TWireKind::Dropped, Middle));
    }
    Cases.push_back(As(TWireKind::DroppedThenBack, Middle));
    Cases.push_back(As(TWireKind::LateAnswer, Middle));
    Cases.push_back(As(TWireKind::ClientLost, Long.front()));
  }
  const auto Pause = std::max_element(
      Sent.begin(), Sent.end(), [](const auto& A, const auto& B) { return A.GapMs < B.GapMs; });
  if (Pause != Sent.end() && Pause->GapMs > 0) {
    Cases.push_back(As(TWireKind::Restarted, *Pause));
  }
  return Cases;
}

nlohmann::json WireScenario(const nlohmann::json& Scenario, const TWireCase& Case) {
  const bool Dropped = StrikesUnderWay(Case.Kind);
  if (!Dropped && Case.Kind != TWireKind::LateAnswer) {
    return Scenario;
  }
  nlohmann::json Out = Scenario;
  Out["faults"].push_back({{"command", Case.Command},
                           {"kind", "slow"},
                           {"from_call", Case.Call},
                           {"calls", OneCall},
                           {"delay_ms", Dropped ? Case.TimeOutMs / 2 : Case.TimeOutMs + LateByMs}});
  return Out;
}

std::vector<std::string> LinkViolations(const TLinkRunEnd& End, double BudgetMs,
                                        const std::vector<std::string>& HealthyReset,
                                        const std::optional<TWireCase>& Case) {
  if (Case && Case->Kind == TWireKind::Refused) {
    return RefusedRules(End);
  }
  if (Case && Case->Kind == TWireKind::ClientLost) {
    return ClientLostRules(End);
  }
  // After a drop every command of the reset fails: it may give up after its first.
  const bool Dropped = Case && Case->Kind == TWireKind::Dropped;
  const std::vector<std::string> Reset(
      HealthyReset.begin(),
      Dropped ? HealthyReset.begin() + std::min<std::ptrdiff_t>(1, std::ssize(HealthyReset))
              : HealthyReset.end());
  auto Out = Violations(End.Run, BudgetMs, Reset);
  const bool Compared = !Case || Case->Kind == TWireKind::LateAnswer ||
                        (Case->Kind == TWireKind::Restarted && !AnswersLost(End.Run.Record));
  if (End.Reference && Compared && End.Run.Exit != End.Reference->Exit &&
      !TimingInDoubt(End.Run.Record)) {
    Out.push_back("ended with exit " + std::to_string(End.Run.Exit.value_or(-1)) +
                  ", the run it is compared to with " +
                  std::to_string(End.Reference->Exit.value_or(-1)));
  }
  for (std::size_t I = 0; I < End.Servers.size(); ++I) {
    if (End.Servers[I].Exit != 0) {
      Out.push_back("instrument " + std::to_string(I + 1) + " did not end with 0 on SIGTERM");
    }
  }
  if (Case) {
    const auto More = WireRules(End, *Case, !HealthyReset.empty());
    Out.insert(Out.end(), More.begin(), More.end());
  }
  return Out;
}

int LinesAfterCommand(const std::string& RecordFile, int Command) {
  std::ifstream In(RecordFile);
  int Commands = 0;
  int After = 0;
  for (std::string Line; std::getline(In, Line);) {
    After += Commands >= Command ? 1 : 0;
    Commands += Line.rfind("{\"event\":\"command\"", 0) == 0 ? 1 : 0;
  }
  return Commands >= Command ? After : -1;
}

}  // namespace solvane::faultmatrix
