#pragma once

// The fault matrix: every registered check run once on the healthy simulated
// instrument, then once per command it sent, fault kind and call, with the fault
// injected through the scenario. Each faulted run is judged by its record; one
// that still passed cleanly (exit 0) after the fault hit a command it sent
// reports a failure as success.

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

// A record line's event ("command", "reset", ...).
std::string EventOf(const nlohmann::json& Line);
// The time-out a command line or a wait line names, in ms (0 when none).
double TimeOutMs(const nlohmann::json& Line);

// The commands a healthy run sent, in order of their first call, with how many
// calls each got and its time-out in ms.
struct TCommandUse {
  std::string Name;
  int Calls = 0;
};
std::vector<TCommandUse> CommandsOf(const std::vector<nlohmann::json>& Record);

// The kinds that make a command fail: it raises, answers with its error flag or
// never answers. A failure path is faulted with these.
inline const std::vector<std::string> FailingKinds = {"raise", "error-flag", "no-answer"};
// Every kind: those, and a command that answers 20 s late (within the usual 30 s
// time-out, past shorter ones) or answers -1 in every number of its reply. A
// check may pass either, so neither counts a clean pass as a violation.
inline const std::vector<std::string> FaultKinds = {"raise", "error-flag", "no-answer", "slow",
                                                    "wrong-value"};
inline constexpr double SlowDelayMs = 20000;
inline constexpr int WrongNumber = -1;
bool MakesCommandFail(const std::string& Kind);

// How many calls a fault applies to, from its first: one, or every call on.
inline constexpr int OneCall = 1;
inline constexpr int EveryCall = 0;

struct TFaultCase {
  TFaultCase(std::string OnCommand, std::string OfKind, int AtCall = 1, int ForCalls = OneCall,
             std::vector<TFaultCase> AfterFaults = {})
      : Command(std::move(OnCommand)),
        Kind(std::move(OfKind)),
        Call(AtCall),
        Calls(ForCalls),
        After(std::move(AfterFaults)) {}

  std::string Command;
  std::string Kind;
  int Call = 1;         // the first call the fault applies to
  int Calls = OneCall;  // OneCall or EveryCall
  // The faults of the run whose failure path this fault lies on, injected with it.
  std::vector<TFaultCase> After;
  // SIGTERM reaches the program while the fault holds the check (in real time).
  bool Signalled = false;

  bool operator==(const TFaultCase&) const = default;
};

// "TCtrl.Read error-flag at call 2", "TCtrl.Read raise at every call",
// "TCtrl.Off raise at call 1 after TCtrl.Read raise at call 2"
std::string CaseText(const TFaultCase& Case);

// The cases of one check: each command and kind at its first call, and at its
// last call when it had more than one, then at every call.
std::vector<TFaultCase> CasesOf(const std::vector<TCommandUse>& Commands);

// The commands a faulted run sent on its failure path that no case of the
// check faults there yet: after its ending (the failure or the engineer's end,
// and the ResetCheck that follows) and not among the healthy run's commands,
// or sent by ResetCheck where the healthy run had no reset sending them. Each
// kind at the first call on that path, with the run's own fault before it.
// Covered holds the commands already faulted on a failure path; those found are
// added to it.
std::vector<TFaultCase> FailurePathCases(const std::vector<nlohmann::json>& Healthy,
                                         const TFaultCase& Case,
                                         const std::vector<nlohmann::json>& Faulted,
                                         std::set<std::string>& Covered);

// The case of a signal with a fault: the first command the healthy run waited
// on for 10 s or more never answers, and SIGTERM comes while the check waits.
std::optional<TFaultCase> SignalCase(const std::vector<nlohmann::json>& Healthy);
// How long after its start a signalled run gets SIGTERM, in real time.
inline constexpr std::chrono::milliseconds SignalAt{1500};

// The check's scenario with the case's faults added.
nlohmann::json ScenarioWith(const nlohmann::json& Scenario, const TFaultCase& Case);

// How one run ended, as the process and its record show it.
struct TRunEnd {
  std::optional<int> Exit;  // none: killed by a signal or by the hang guard
  int Signal = 0;           // the signal that ended it
  bool HangGuard = false;   // still running when the wall-clock guard fired
  std::vector<nlohmann::json> Record;
};

// The program's exit status for a pass and for a pass with the instrument's
// errors; 1 to 3 are a failure, no verdict and an error.
inline constexpr int ExitPassed = 0;
inline constexpr int ExitInstrumentErrors = 4;
// Ended without a verdict: by the engineer, or interrupted by a signal.
inline constexpr int ExitNoVerdict = 2;
inline constexpr int ExitError = 3;

// Whether the run sent the call the fault was injected into: a faulted run
// goes as the healthy one did until then, but may end before it.
bool FaultReached(const std::vector<nlohmann::json>& Record, const TFaultCase& Case);

// What a run must show; empty when it does. Budget: the clock time it may take
// (the healthy run's length plus every time-out it waited through). Fault: the
// fault injected into the run, none for the healthy run.
std::vector<std::string> Violations(const TRunEnd& Run, double BudgetMs,
                                    const std::vector<std::string>& HealthyResetCommands,
                                    const std::optional<TFaultCase>& Fault = std::nullopt);

// The clock time a faulted run may take: the healthy run's length plus each
// command's time-out, once per command the faulted run sent.
double BudgetOf(const std::vector<nlohmann::json>& Healthy,
                const std::vector<nlohmann::json>& Faulted);

// The commands after the record's "reset" line.
std::vector<std::string> ResetCommands(const std::vector<nlohmann::json>& Record);

// A cell of the printed table: the outcome's initial and the exit status, "!"
// when the run broke a rule.
std::string Cell(const TRunEnd& Run, bool Violated);

// How a check's faulted runs that passed did so.
struct TPassTally {
  std::string ClassName;
  int Faulted = 0;
  int PassedWithErrors = 0;               // exit 4: passed with the instrument's errors
  std::vector<TFaultCase> PassedCleanly;  // exit 0 although the fault hit a command sent
  std::vector<TFaultCase> NotReached;     // exit 0, and the run never sent the faulted call
};
TPassTally TallyPasses(const std::string& ClassName, const std::vector<TFaultCase>& Cases,
                       const std::vector<TRunEnd>& Runs);

// The summary of every check's passes: a row per check, then each faulted run
// that passed cleanly (check and fault).
std::string PassSummary(const std::vector<TPassTally>& Tallies);

}  // namespace solvane::faultmatrix
