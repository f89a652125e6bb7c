#include "tools/faultmatrix/FaultMatrix.h"

#include <algorithm>
#include <fstream>
#include <set>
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

std::string EventOf(const nlohmann::json& Line) {
  return Line.value("event", "");
}

// The time-out a command line or a wait line names, in ms (0 when none).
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

// A failure that left the check or the engineer's end: ResetCheck must follow.
// A check that could not be created has nothing to reset.
std::optional<std::size_t> EndingEvent(const std::vector<nlohmann::json>& Record) {
  const auto End = LastOf(Record, "end");
  auto Error = LastOf(Record, "error");
  if (Error && Record[*Error].value("stage", "") == "create") {
    Error.reset();
  }
  if (End && Error) {
    return std::min(*End, *Error);
  }
  return End ? End : Error;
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
    }
  }
  return Cases;
}

nlohmann::json ScenarioWith(const nlohmann::json& Scenario, const TFaultCase& Case) {
  nlohmann::json Out = Scenario;
  Out["faults"].push_back({{"command", Case.Command},
                           {"kind", Case.Kind},
                           {"from_call", Case.Call},
                           {"calls", 1},
                           {"message", "fault-matrix " + Case.Kind}});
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

std::vector<std::string> Violations(const TRunEnd& Run, double BudgetMs,
                                    const std::vector<std::string>& HealthyResetCommands) {
  std::vector<std::string> Out;
  if (Run.HangGuard) {
    return {"hung: still running when the wall-clock guard fired"};
  }
  if (!Run.Exit) {
    return {"crashed with signal " + std::to_string(Run.Signal)};
  }
  if (*Run.Exit < 0 || *Run.Exit > 3) {
    Out.push_back("exit status " + std::to_string(*Run.Exit) + " is none of 0 to 3");
  }
  if (Run.Record.empty() || EventOf(Run.Record.back()) != "exit") {
    Out.push_back("the record does not end with exit");
    return Out;
  }
  if (Run.Record.back()["code"] != *Run.Exit) {
    Out.push_back("the record's exit code differs from the exit status");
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
    } else if (const auto First = ResetCommands(Run.Record);
               !HealthyResetCommands.empty() &&
               (First.empty() || First.front() != HealthyResetCommands.front())) {
      Out.push_back("the first command after the reset, " +
                    (First.empty() ? std::string("none") : First.front()) +
                    ", is not ResetCheck's " + HealthyResetCommands.front());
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
    static const std::map<int, std::string> Initials = {{0, "P"}, {1, "F"}, {2, "E"}, {3, "X"}};
    const auto It = Initials.find(*Run.Exit);
    Text = (It != Initials.end() ? It->second : "?") + std::to_string(*Run.Exit);
  }
  return Violated ? Text + "!" : Text;
}

}  // namespace solvane::faultmatrix
