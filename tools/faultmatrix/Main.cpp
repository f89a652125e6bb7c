// solvane-fault-matrix: every registered check against every fault of every
// command it sends, in virtual time. Prints a table per check and fails on any
// broken rule (docs/reliability.md).

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tools/faultmatrix/FaultMatrix.h"
#include "tools/faultmatrix/LinkRuns.h"
#include "tools/faultmatrix/ProcessRun.h"
#include "tools/faultmatrix/Runs.h"

namespace fs = std::filesystem;
using namespace solvane::faultmatrix;

namespace {

struct TCheckResult {
  std::string ClassName;
  TRunEnd Healthy;
  std::vector<TFaultCase> Cases;
  std::vector<TRunEnd> Runs;
  std::vector<std::vector<std::string>> Broken;
};

// Runs the cases from From on.
void RunCases(const TSetup& Setup, const TCheckScript& Script, TCheckResult& Result, int Jobs,
              std::size_t From = 0) {
  Result.Runs.resize(Result.Cases.size());
  Result.Broken.resize(Result.Cases.size());
  const auto Allowed = ResetCommands(Result.Healthy.Record);
  std::atomic<std::size_t> Next{From};
  auto Work = [&] {
    for (std::size_t I = Next++; I < Result.Cases.size(); I = Next++) {
      const TFaultCase& Case = Result.Cases[I];
      Result.Runs[I] = RunCheck(Setup, Script, ScenarioWith(Script.Scenario, Case),
                                Script.ClassName + "." + std::to_string(I), Case.Signalled);
      Result.Broken[I] = Violations(
          Result.Runs[I], BudgetOf(Result.Healthy.Record, Result.Runs[I].Record), Allowed, Case);
    }
  };
  std::vector<std::jthread> Workers;
  for (int J = 0; J < Jobs; ++J) {
    Workers.emplace_back(Work);
  }
}

// Every failure path the first faults opened, faulted in turn with the fault that opened it.
void RunFailurePaths(const TSetup& Setup, const TCheckScript& Script, TCheckResult& Result,
                     int Jobs) {
  const std::size_t First = Result.Cases.size();
  std::set<std::string> Covered;
  for (std::size_t I = 0; I < First; ++I) {
    for (auto& Case :
         FailurePathCases(Result.Healthy.Record, Result.Cases[I], Result.Runs[I].Record, Covered)) {
      Result.Cases.push_back(std::move(Case));
    }
  }
  RunCases(Setup, Script, Result, Jobs, First);
}

// The check interrupted by SIGTERM while a command that never answers holds it.
void RunSignalled(const TSetup& Setup, const TCheckScript& Script, TCheckResult& Result) {
  if (const auto Case = SignalCase(Result.Healthy.Record)) {
    Result.Cases.push_back(*Case);
    RunCases(Setup, Script, Result, 1, Result.Cases.size() - 1);
  }
}

// A row's cells: the runs of the cases Belongs picks, per fault kind.
void PrintRow(const TCheckResult& R, const std::string& Name, auto Belongs, std::ostream& Out) {
  Out << "  " << std::setw(48) << Name;
  for (const auto& Kind : FaultKinds) {
    std::string Cells;
    for (std::size_t I = 0; I < R.Cases.size(); ++I) {
      if (R.Cases[I].Command == Name && R.Cases[I].Kind == Kind && Belongs(R.Cases[I])) {
        Cells += (Cells.empty() ? "" : " / ") + Cell(R.Runs[I], !R.Broken[I].empty());
      }
    }
    Out << std::setw(18) << Cells;
  }
  Out << "\n";
}

void PrintTable(const TCheckResult& R, std::ostream& Out) {
  Out << "\n" << R.ClassName << "  (healthy: " << Cell(R.Healthy, false) << ")\n";
  Out << "  " << std::left << std::setw(48) << "command";
  for (const auto& Kind : FaultKinds) {
    Out << std::setw(18) << Kind;
  }
  Out << "\n";
  const auto FirstOrder = [](const TFaultCase& C) { return C.After.empty() && !C.Signalled; };
  for (const auto& Use : CommandsOf(R.Healthy.Record)) {
    PrintRow(R, Use.Name, FirstOrder, Out);
  }
  for (std::size_t I = 0; I < R.Cases.size(); ++I) {
    if (R.Cases[I].Signalled) {
      Out << "  " << CaseText(R.Cases[I]) << ": " << Cell(R.Runs[I], !R.Broken[I].empty()) << "\n";
    }
  }
  for (const auto& Case : R.Cases) {
    if (!Case.After.empty() && Case.Kind == FaultKinds.front()) {
      Out << "  on the failure path of " << CaseText(Case.After.front()) << ":\n";
      PrintRow(
          R, Case.Command, [&Case](const TFaultCase& C) { return C.After == Case.After; }, Out);
    }
  }
}

int CountBroken(const TCheckResult& R, std::ostream& Out) {
  int Count = 0;
  for (std::size_t I = 0; I < R.Cases.size(); ++I) {
    for (const auto& Why : R.Broken[I]) {
      Out << "  VIOLATION " << CaseText(R.Cases[I]) << ": " << Why << "\n";
      ++Count;
    }
  }
  return Count;
}

// Every check against every fault of every command it sends, in process; the
// number of broken rules.
int RunMatrix(const TSetup& Setup, const std::map<std::string, TCheckScript>& Scripts,
              const std::vector<std::string>& Checks, int Jobs) {
  int Broken = 0;
  std::size_t Runs = 0;
  std::vector<TPassTally> Passes;
  for (const auto& ClassName : Checks) {
    const TCheckScript Script = ScriptOf(Scripts, ClassName);
    TCheckResult Result;
    Result.ClassName = ClassName;
    Result.Healthy = RunCheck(Setup, Script, Script.Scenario, ClassName + ".healthy");
    Result.Cases = CasesOf(CommandsOf(Result.Healthy.Record));
    RunCases(Setup, Script, Result, Jobs);
    RunFailurePaths(Setup, Script, Result, Jobs);
    RunSignalled(Setup, Script, Result);
    PrintTable(Result, std::cout);
    const auto HealthyBroken = Violations(Result.Healthy, BudgetOf(Result.Healthy.Record, {}), {});
    for (const auto& Why : HealthyBroken) {
      std::cout << "  VIOLATION healthy run: " << Why << "\n";
    }
    Broken += CountBroken(Result, std::cout) + static_cast<int>(HealthyBroken.size());
    Runs += Result.Cases.size() + 1;
    Passes.push_back(TallyPasses(ClassName, Result.Cases, Result.Runs));
  }
  std::cout << "\n"
            << PassSummary(Passes) << "\n"
            << Checks.size() << " checks, " << Runs << " runs, " << Broken << " violations\n"
            << "cells: P0 passed, W4 passed with instrument errors, F1 failed, E2 ended without "
               "a verdict (not judged, no verdict, ended, interrupted), X3 error; ! broke a rule; "
               "first/later/every call; slow: 20 s late, wrong-value: -1 in every number\n";
  return Broken;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{"Runs every check against every fault of every command it sends, in virtual time."};
  TSetup Setup;
  std::vector<std::string> Only;
  int Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int GuardSeconds = 60;
  double LinkScale = DefaultLinkScale;
  bool Wire = false;
  App.add_option("--solvane", Setup.Program, "The solvane program")->required();
  App.add_option("--data", Setup.DataDir, "The data folder (engineer scripts, scenarios)")
      ->required();
  App.add_option("--work", Setup.Work, "Folder for the runs' scenarios, records and logs")
      ->required();
  App.add_option("--checks", Only, "Only these checks (unit-qualified class names)")
      ->delimiter(',');
  App.add_option("--jobs", Jobs, "Runs at the same time")->check(CLI::Range(1, 64));
  App.add_option("--guard", GuardSeconds, "Wall-clock seconds after which a run counts as hung")
      ->check(CLI::Range(1, 3600));
  auto* OverLink = App.add_option("--over-link", LinkScale,
                                  "Run every check once against an instrument served in a "
                                  "process of its own, at this time scale (default 100), instead "
                                  "of the faults in process")
                       ->expected(0, 1)
                       ->default_str(std::to_string(static_cast<int>(DefaultLinkScale)))
                       ->check(CLI::Range(1.0, 10000.0));
  App.add_flag("--wire-faults", Wire,
               "With --over-link: also each fault of the link (refused, dropped mid-command, "
               "dropped then back, an answer past its time-out, restarted between commands)")
      ->needs(OverLink);
  CLI11_PARSE(App, argc, argv);
  Setup.Guard = std::chrono::seconds(GuardSeconds);
  fs::create_directories(Setup.Work);

  const auto Scripts = LoadScripts(Setup.DataDir);
  const auto Checks = Only.empty() ? ListChecks(Setup) : Only;
  const int Broken = OverLink->count() > 0
                         ? RunOverLink(Setup, Scripts, Checks, LinkScale, Wire, std::cout)
                         : RunMatrix(Setup, Scripts, Checks, Jobs);
  return Broken == 0 ? 0 : 1;
}
