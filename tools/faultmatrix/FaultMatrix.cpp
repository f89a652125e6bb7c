#include "tools/faultmatrix/FaultMatrix.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <stdexcept>

namespace solvane::faultmatrix {

namespace fs = std::filesystem;

namespace {

nlohmann::json ReadJson(const fs::path& File) {
  std::ifstream In(File);
  if (!In) {
    throw std::runtime_error("cannot read " + File.string());
  }
  return nlohmann::json::parse(In);
}

}  // namespace

std::string EventOf(const nlohmann::json& Line) {
  return Line.value("event", "");
}

double TimeOutMs(const nlohmann::json& Line) {
  if (EventOf(Line) == "wait" && Line["timeout"].is_number()) {
    return Line["timeout"].get<double>() * 1000.0;
  }
  if (EventOf(Line) == "command" && !Line.contains("id") && !Line["args"].empty() &&
      Line["args"].back().is_number()) {
    return Line["args"].back().get<double>() * 1000.0;
  }
  return 0;
}

namespace {

// Index of the last line of an event kind; none when the record has none.
std::optional<std::size_t> LastOf(const std::vector<nlohmann::json>& Record,
                                  const std::string& Event) {
  for (std::size_t I = Record.size(); I-- > 0;) {
    if (EventOf(Record[I]) == Event) {
      return I;
    }
  }
  return std::nullopt;
}

// The first failure that left the check, the engineer's end or a signal: ResetCheck must
// follow. A failure after it is ResetCheck's own. A check that could not be
// created has nothing to reset.
std::optional<std::size_t> EndingEvent(const std::vector<nlohmann::json>& Record) {
  const auto NotCreated = [](const nlohmann::json& Line) {
    return EventOf(Line) == "error" && Line.value("stage", "") == "create";
  };
  if (std::any_of(Record.begin(), Record.end(), NotCreated)) {
    return std::nullopt;
  }
  for (std::size_t I = 0; I < Record.size(); ++I) {
    const std::string Event = EventOf(Record[I]);
    if (Event == "end" || Event == "interrupt" || Event == "error") {
      return I;
    }
  }
  return std::nullopt;
}

}  // namespace

std::map<std::string, TCheckScript> LoadScripts(const fs::path& DataDir) {
  std::map<std::string, TCheckScript> Scripts;
  const nlohmann::json All = ReadJson(DataDir / "engineer-scripts.json");
  for (const auto& [ClassName, Entry] : All.items()) {
    TCheckScript Script;
    Script.ClassName = ClassName;
    if (Entry.contains("answers")) {
      Script.Answers = Entry["answers"].get<std::string>();
    }
    if (Entry.contains("scenario")) {
      Script.Scenario = ReadJson(DataDir / "scenarios" / Entry["scenario"].get<std::string>());
    }
    Scripts[ClassName] = std::move(Script);
  }
  return Scripts;
}

std::vector<TCommandUse> CommandsOf(const std::vector<nlohmann::json>& Record) {
  std::vector<TCommandUse> Uses;
  for (const auto& Line : Record) {
    if (EventOf(Line) != "command") {
      continue;
    }
    const std::string Name = Line["name"].get<std::string>();
    const auto It = std::find_if(Uses.begin(), Uses.end(),
                                 [&](const TCommandUse& U) { return U.Name == Name; });
    if (It == Uses.end()) {
      Uses.push_back({Name, 1});
    } else {
      ++It->Calls;
    }
  }
  return Uses;
}

std::vector<TFaultCase> CasesOf(const std::vector<TCommandUse>& Commands) {
  std::vector<TFaultCase> Cases;
  for (const auto& Use : Commands) {
    for (const auto& Kind : FaultKinds) {
      Cases.push_back({Use.Name, Kind, 1});
      if (Use.Calls > 1) {
        Cases.push_back({Use.Name, Kind, Use.Calls});
      }
      Cases.push_back({Use.Name, Kind, 1, EveryCall});
    }
  }
  return Cases;
}

bool MakesCommandFail(const std::string& Kind) {
  return std::find(FailingKinds.begin(), FailingKinds.end(), Kind) != FailingKinds.end();
}

std::vector<TFaultCase> FailurePathCases(const std::vector<nlohmann::json>& Healthy,
                                         const TFaultCase& Case,
                                         const std::vector<nlohmann::json>& Faulted,
                                         std::set<std::string>& Covered) {
  std::set<std::string> Known;
  for (const auto& Use : CommandsOf(Healthy)) {
    Known.insert(Use.Name);
  }
  for (const auto& Name : ResetCommands(Healthy)) {
    Covered.insert(Name);  // the first-order cases fault ResetCheck's commands already
  }
  const auto Ending = EndingEvent(Faulted);
  const auto Reset = LastOf(Faulted, "reset");
  std::map<std::string, int> Calls;
  std::vector<TFaultCase> Cases;
  for (std::size_t I = 0; I < Faulted.size(); ++I) {
    if (EventOf(Faulted[I]) != "command") {
      continue;
    }
    const std::string Name = Faulted[I].value("name", "");
    const int Call = ++Calls[Name];
    const bool OnPath = (Ending && I > *Ending && !Known.contains(Name)) || (Reset && I > *Reset);
    if (!OnPath || Name == Case.Command || !Covered.insert(Name).second) {
      continue;
    }
    for (const auto& Kind : FailingKinds) {
      Cases.push_back({Name, Kind, Call, OneCall, {Case}});
    }
  }
  return Cases;
}

std::optional<TFaultCase> SignalCase(const std::vector<nlohmann::json>& Healthy) {
  for (const auto& Line : Healthy) {
    if (EventOf(Line) == "command" && !Line.contains("id") && TimeOutMs(Line) >= 10000) {
      TFaultCase Case{Line.value("name", ""), "no-answer", 1};
      Case.Signalled = true;
      return Case;
    }
  }
  return std::nullopt;
}

std::string CaseText(const TFaultCase& Case) {
  std::string Text = Case.Signalled ? "SIGTERM while " : "";
  Text += Case.Command + " " + Case.Kind +
          (Case.Calls == EveryCall ? std::string(" at every call")
                                   : " at call " + std::to_string(Case.Call));
  for (const auto& Before : Case.After) {
    Text += " after " + CaseText(Before);
  }
  return Text;
}

nlohmann::json ScenarioWith(const nlohmann::json& Scenario, const TFaultCase& Case) {
  nlohmann::json Out = Scenario;
  for (const auto& Before : Case.After) {
    Out = ScenarioWith(Out, Before);
  }
  nlohmann::json Fault = {{"command", Case.Command},
                          {"kind", Case.Kind},
                          {"from_call", Case.Call},
                          {"calls", Case.Calls},
                          {"message", "fault-matrix " + Case.Kind}};
  if (Case.Kind == "slow") {
    Fault["delay_ms"] = SlowDelayMs;
  } else if (Case.Kind == "wrong-value") {
    Fault["value"] = WrongNumber;
  }
  Out["faults"].push_back(std::move(Fault));
  return Out;
}

double BudgetOf(const std::vector<nlohmann::json>& Healthy,
                const std::vector<nlohmann::json>& Faulted) {
  double Budget = Healthy.empty() ? 0 : Healthy.back().value("t", 0.0);
  for (const auto& Line : Faulted) {
    Budget += TimeOutMs(Line);
  }
  return Budget;
}

std::vector<std::string> ResetCommands(const std::vector<nlohmann::json>& Record) {
  std::vector<std::string> Out;
  const auto Reset = LastOf(Record, "reset");
  for (std::size_t I = Reset ? *Reset : Record.size(); I < Record.size(); ++I) {
    if (EventOf(Record[I]) == "command") {
      Out.push_back(Record[I]["name"].get<std::string>());
    }
  }
  return Out;
}

namespace {

// The line of the call a fault applies to first; none when the run never sent it.
std::optional<std::size_t> CallLine(const std::vector<nlohmann::json>& Record,
                                    const TFaultCase& Case) {
  int Calls = 0;
  for (std::size_t I = 0; I < Record.size(); ++I) {
    if (EventOf(Record[I]) == "command" && Record[I].value("name", "") == Case.Command &&
        ++Calls >= Case.Call) {
      return I;
    }
  }
  return std::nullopt;
}

// Whether the check sent the faulted call and could see the fault: an answer
// that never comes to an asynchronous start nobody waits for changes nothing
// the check looks at.
bool OneFaultReached(const std::vector<nlohmann::json>& Record, const TFaultCase& Case) {
  const auto I = CallLine(Record, Case);
  if (!I) {
    return false;
  }
  const nlohmann::json& Line = Record[*I];
  if (Case.Kind != "no-answer" || !Line.contains("id")) {
    return true;
  }
  return std::any_of(Record.begin() + static_cast<std::ptrdiff_t>(*I) + 1, Record.end(),
                     [&](const nlohmann::json& Later) {
                       return EventOf(Later) == "wait" && Later.value("id", 0) == Line["id"];
                     });
}

// Whether the fault applies to the command's call numbered Call.
bool Applies(const TFaultCase& Fault, const std::string& Command, int Call) {
  return Command == Fault.Command && Call >= Fault.Call &&
         (Fault.Calls == EveryCall || Call < Fault.Call + Fault.Calls);
}

// How many of ResetCheck's commands went out before the first one a fault hit;
// none when no fault hit one.
std::optional<std::size_t> FaultedResetCommand(const std::vector<nlohmann::json>& Record,
                                               const TFaultCase& Case) {
  const auto Reset = LastOf(Record, "reset");
  std::map<std::string, int> Calls;
  std::size_t Sent = 0;
  for (std::size_t I = 0; I < Record.size(); ++I) {
    if (EventOf(Record[I]) != "command") {
      continue;
    }
    const std::string Name = Record[I].value("name", "");
    const int Call = ++Calls[Name];
    if (!Reset || I < *Reset) {
      continue;
    }
    const auto Hit = [&](const TFaultCase& Fault) { return Applies(Fault, Name, Call); };
    if (Hit(Case) || std::any_of(Case.After.begin(), Case.After.end(), Hit)) {
      return Sent;
    }
    ++Sent;
  }
  return std::nullopt;
}

// ResetCheck's commands against those of its clean run, up to and with the one
// a fault hit (after it ResetCheck may give up); empty when they agree.
std::string ResetDifference(const std::vector<std::string>& Sent,
                            const std::vector<std::string>& Clean,
                            std::optional<std::size_t> Faulted) {
  const std::size_t Compared = Faulted ? std::min(*Faulted + 1, Clean.size()) : Clean.size();
  for (std::size_t I = 0; I < Compared; ++I) {
    if (I >= Sent.size() || Sent[I] != Clean[I]) {
      return "after the reset, command " + std::to_string(I + 1) + " is " +
             (I < Sent.size() ? Sent[I] : std::string("missing")) +
             ", ResetCheck's clean run sends " + Clean[I];
    }
  }
  if (!Faulted && Sent.size() > Clean.size()) {
    return "after the reset, command " + std::to_string(Clean.size() + 1) + " is " +
           Sent[Clean.size()] + ", ResetCheck's clean run sends no more";
  }
  return "";
}

}  // namespace

bool FaultReached(const std::vector<nlohmann::json>& Record, const TFaultCase& Case) {
  return OneFaultReached(Record, Case) ||
         std::any_of(Case.After.begin(), Case.After.end(),
                     [&](const TFaultCase& Before) { return OneFaultReached(Record, Before); });
}

std::vector<std::string> Violations(const TRunEnd& Run, double BudgetMs,
                                    const std::vector<std::string>& HealthyResetCommands,
                                    const std::optional<TFaultCase>& Fault) {
  std::vector<std::string> Out;
  if (Run.HangGuard) {
    return {"hung: still running when the wall-clock guard fired"};
  }
  if (!Run.Exit) {
    return {"crashed with signal " + std::to_string(Run.Signal)};
  }
  if (*Run.Exit < 0 || *Run.Exit > ExitInstrumentErrors) {
    Out.push_back("exit status " + std::to_string(*Run.Exit) + " is none of 0 to 4");
  }
  if (Run.Record.empty() || EventOf(Run.Record.back()) != "exit") {
    Out.push_back("the record does not end with exit");
    return Out;
  }
  const nlohmann::json& Exit = Run.Record.back();
  if (Exit["code"] != *Run.Exit) {
    Out.push_back("the record's exit code differs from the exit status");
  }
  if (Fault && Fault->Signalled &&
      (*Run.Exit != ExitNoVerdict || !LastOf(Run.Record, "interrupt"))) {
    Out.push_back("SIGTERM did not end the run as interrupted (exit 2 after an interrupt line)");
  }
  if (*Run.Exit == ExitPassed && Fault && MakesCommandFail(Fault->Kind) &&
      FaultReached(Run.Record, *Fault)) {
    Out.push_back(
        "passed cleanly (exit 0) although the fault hit a command it sent: a failure reported as "
        "success");
  }
  if (*Run.Exit == ExitInstrumentErrors &&
      Exit.value("instrument_errors", nlohmann::json()).empty()) {
    Out.push_back("passed with instrument errors (exit 4), but the record's exit line names none");
  }
  const double End = Run.Record.back().value("t", 0.0);
  if (End > BudgetMs) {
    Out.push_back("took " + std::to_string(static_cast<long>(End)) + " ms of clock time, over " +
                  std::to_string(static_cast<long>(BudgetMs)) + " ms");
  }
  if (const auto Ending = EndingEvent(Run.Record)) {
    const auto Reset = LastOf(Run.Record, "reset");
    if (!Reset || *Reset < *Ending) {
      Out.push_back("ended or failed without ResetCheck after it");
    } else if (const auto Differs =
                   ResetDifference(ResetCommands(Run.Record), HealthyResetCommands,
                                   Fault ? FaultedResetCommand(Run.Record, *Fault) : std::nullopt);
               !HealthyResetCommands.empty() && !Differs.empty()) {
      Out.push_back(Differs);
    }
  }
  return Out;
}

std::string Cell(const TRunEnd& Run, bool Violated) {
  std::string Text;
  if (Run.HangGuard) {
    Text = "HANG";
  } else if (!Run.Exit) {
    Text = "SIG" + std::to_string(Run.Signal);
  } else {
    static const std::map<int, std::string> Initials = {
        {0, "P"}, {1, "F"}, {2, "E"}, {3, "X"}, {4, "W"}};
    const auto It = Initials.find(*Run.Exit);
    Text = (It != Initials.end() ? It->second : "?") + std::to_string(*Run.Exit);
  }
  return Violated ? Text + "!" : Text;
}

TPassTally TallyPasses(const std::string& ClassName, const std::vector<TFaultCase>& Cases,
                       const std::vector<TRunEnd>& Runs) {
  TPassTally Tally;
  Tally.ClassName = ClassName;
  Tally.Faulted = static_cast<int>(Cases.size());
  for (std::size_t I = 0; I < Cases.size() && I < Runs.size(); ++I) {
    if (Runs[I].Exit == ExitInstrumentErrors) {
      ++Tally.PassedWithErrors;
    } else if (Runs[I].Exit == ExitPassed && MakesCommandFail(Cases[I].Kind)) {
      (FaultReached(Runs[I].Record, Cases[I]) ? Tally.PassedCleanly : Tally.NotReached)
          .push_back(Cases[I]);
    }
  }
  return Tally;
}

std::string PassSummary(const std::vector<TPassTally>& Tallies) {
  std::size_t Width = 5;
  for (const auto& T : Tallies) {
    Width = std::max(Width, T.ClassName.size());
  }
  std::ostringstream Out;
  Out << "Faulted runs that passed: cleanly although a command failed (exit 0: a failure "
         "reported as success; a slow answer or a wrong value may pass) or with instrument "
         "errors (exit 4)\n"
      << "  " << std::left << std::setw(static_cast<int>(Width)) << "check" << std::right
      << std::setw(9) << "faulted" << std::setw(9) << "exit 0" << std::setw(9) << "exit 4"
      << std::setw(13) << "not reached"
      << "\n";
  for (const auto& T : Tallies) {
    Out << "  " << std::left << std::setw(static_cast<int>(Width)) << T.ClassName << std::right
        << std::setw(9) << T.Faulted << std::setw(9) << T.PassedCleanly.size() << std::setw(9)
        << T.PassedWithErrors << std::setw(13) << T.NotReached.size() << "\n";
  }
  const auto Listed = [&Out, &Tallies](const char* Heading, auto Member) {
    bool Any = false;
    for (const auto& T : Tallies) {
      for (const auto& Case : T.*Member) {
        Out << (Any ? "" : Heading) << "  " << T.ClassName << ": " << CaseText(Case) << "\n";
        Any = true;
      }
    }
  };
  Listed("Passed cleanly although the fault hit a command the check sent:\n",
         &TPassTally::PassedCleanly);
  Listed("Passed cleanly without sending the faulted call (not counted as a violation):\n",
         &TPassTally::NotReached);
  return Out.str();
}

}  // namespace solvane::faultmatrix
