#pragma once

// The fault matrix: every registered check run once on the healthy simulated
// instrument, then once per command it sent, fault kind and call, with the fault
// injected through the scenario. Each faulted run is judged by its record.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace solvane::faultmatrix {

// What the scripted engineer does for one check, and the instrument it needs.
struct TCheckScript {
  std::string ClassName;
  std::optional<std::string> Answers;
  nlohmann::json Scenario = nlohmann::json::object();
};

// The scripts of every check (data/engineer-scripts.json); a check without an
// entry runs with no answers on the default instrument. Scenario files are
// named relative to DataDir/scenarios.
std::map<std::string, TCheckScript> LoadScripts(const std::filesystem::path& DataDir);

// The commands a healthy run sent, in order of their first call, with how many
// calls each got and its time-out in ms.
struct TCommandUse {
  std::string Name;
  int Calls = 0;
};
std::vector<TCommandUse> CommandsOf(const std::vector<nlohmann::json>& Record);

inline const std::vector<std::string> FaultKinds = {"raise", "error-flag", "no-answer"};

struct TFaultCase {
  std::string Command;
  std::string Kind;
  int Call = 1;  // the one call the fault applies to
};

// The cases of one check: each command and kind at its first call, and at its
// last call when it had more than one.
std::vector<TFaultCase> CasesOf(const std::vector<TCommandUse>& Commands);

// The check's scenario with the fault added.
nlohmann::json ScenarioWith(const nlohmann::json& Scenario, const TFaultCase& Case);

// How one run ended, as the process and its record show it.
struct TRunEnd {
  std::optional<int> Exit;  // none: killed by a signal or by the hang guard
  int Signal = 0;           // the signal that ended it
  bool HangGuard = false;   // still running when the wall-clock guard fired
  std::vector<nlohmann::json> Record;
};

// What a faulted run must show; empty when it does. Budget: the clock time it
// may take (the healthy run's length plus every time-out it waited through).
std::vector<std::string> Violations(const TRunEnd& Run, double BudgetMs,
                                    const std::vector<std::string>& HealthyResetCommands);

// The clock time a faulted run may take: the healthy run's length plus each
// command's time-out, once per command the faulted run sent.
double BudgetOf(const std::vector<nlohmann::json>& Healthy,
                const std::vector<nlohmann::json>& Faulted);

// The commands after the record's "reset" line.
std::vector<std::string> ResetCommands(const std::vector<nlohmann::json>& Record);

// A cell of the printed table: the outcome's initial and the exit status, "!"
// when the run broke a rule.
std::string Cell(const TRunEnd& Run, bool Violated);

}  // namespace solvane::faultmatrix
