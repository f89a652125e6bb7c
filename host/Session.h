#pragma once

// The terminal front end of the run engine: one check (`solvane run`) or a
// visit of several (`solvane visit`), shown on the terminal and answered there
// or from an answers script.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "engine/Outcome.h"
#include "engine/RunEngine.h"
#include "engine/ServiceParty.h"

namespace solvane::host {

// How the terminal shows a run.
struct TTerminalOptions {
  int MinTraceLevel = 0;
  bool Plain = false;  // one line per event even on a terminal
};

struct TRunOptions {
  engine::TCheckChoice Check;
  engine::TBenchOptions Bench;
  std::optional<std::vector<engine::TAnswer>> Answers;  // none: the engineer types
  // Where the record goes. None named: a folder of its own in the current
  // folder, as RunFolderRecord names it, unless KeepRecord is off.
  std::optional<std::filesystem::path> RecordFile;
  bool KeepRecord = true;
  TTerminalOptions Terminal;
  std::optional<int> Repeat;  // runs, one after the other, unattended
};

// A new folder in Parent for the record of Check, named for now
// ("run-20261213-071200", "-2" and on when that is taken), and the record's
// file in it, named as a station names a single check's ("01-CLASS.jsonl").
// Throws when the folder cannot be made.
std::filesystem::path RunFolderRecord(const std::filesystem::path& Parent,
                                      const engine::TCheckChoice& Check);

// Runs the check (again, as often as asked) and returns the last run's exit
// status; a check that ran more than once ends with a summary of its runs. Throws EHostError (and
// the scenario and file errors) for what stops the run before the check is created.
int RunCheck(const engine::TLoadedModule& Module, const TRunOptions& Options, std::ostream& Out);

// What the command line says about a visit; set values override the plan's.
struct TVisitOptions {
  std::filesystem::path PlanFile;
  std::optional<std::filesystem::path> Folder;
  std::optional<engine::TTimeScale> TimeScale;
  std::optional<std::filesystem::path> ScenarioFile;
  std::optional<std::uint64_t> Seed;
  engine::TBenchOptions Bench;  // data, locale, counter
  TTerminalOptions Terminal;
  // Who the visit is for and by whom: each one given here stands over the plan's.
  engine::TServiceParty Party;
  std::string Date;  // when the visit is dated; empty: now
};

// Runs the plan's checks, prints the summary and returns the visit's exit
// status. Throws EHostError (EPlanError naming the field) before anything runs.
int RunVisit(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
             const TVisitOptions& Options, std::ostream& Out);

}  // namespace solvane::host
