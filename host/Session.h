#pragma once

// One run of one check, as a service application drives it: create, hand it its
// response object, InitCheck, ExecuteCheck (or let it start itself), feed it the
// engineer's inputs, ResetCheck when the engineer ends, destroy.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/Answers.h"
#include "host/Catalogue.h"
#include "host/ModuleLoader.h"
#include "platform/jobs/NumberFormat.h"

namespace solvane::host {

enum TExitCode : int { ExitPassed = 0, ExitFailed = 1, ExitNoVerdict = 2, ExitError = 3 };

struct TRunOptions {
  std::string ClassName;
  int Number = 0;
  std::string Title;
  std::optional<std::filesystem::path> ScenarioFile;
  std::optional<std::vector<TAnswer>> Answers;  // none: the engineer types at the terminal
  std::optional<std::filesystem::path> RecordFile;
  double TimeScale = 1.0;
  std::string LocaleName;
  TNumberLocale Locale;
  int MinTraceLevel = 0;
  bool Panel = false;
  std::filesystem::path DataDir;
  // False: the OS services offer no high-resolution performance counter.
  bool HighResolutionCounter = true;
};

// Runs the check and returns the exit code. Throws EHostError (and the scenario
// and file errors) for what stops the run before the check is created.
int RunCheck(const TLoadedModule& Module, const TRunOptions& Options, const TCatalogueEntry* Entry,
             std::ostream& Out);

}  // namespace solvane::host
