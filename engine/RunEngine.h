#pragma once

// The run of one check on a bench, as a service application drives it: create
// it, hand it its response object, InitCheck, ExecuteCheck (or let it start
// itself), feed it the engineer's inputs, ResetCheck when the engineer ends it,
// destroy it. Front ends bring the view, the engineer's source and the record's
// sinks; the engine does the rest.

#include <string>
#include <vector>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/EngineerSource.h"
#include "engine/ModuleLoader.h"
#include "engine/Outcome.h"
#include "engine/Recorder.h"
#include "engine/RunObserver.h"
#include "engine/RunView.h"
#include "engine/SignalGuard.h"

namespace solvane::engine {

// Which check to run.
struct TCheckSpec {
  std::string ClassName;
  int Number = 0;
  std::string Title;
  const TCatalogueEntry* Entry = nullptr;  // none: not in the catalogue
};

// What a run leaves besides its record.
struct TRunResult {
  TOutcome Outcome = TOutcome::Ended;
  TClockMs DurationMs = 0;
  std::vector<TFailedValue> FailedValues;
  std::string Reason;  // why it ended without a verdict, or the error
};

// What a front end lends the run.
struct TRunParts {
  IRunView& View;
  IEngineerSource& Source;
  TRecorder& Recorder;
  TInterrupts& Interrupts;
};

class TRunEngine {
 public:
  TRunEngine(TServiceBench& Bench, const TLoadedModule& Module) : FBench(Bench), FModule(Module) {}

  // Runs the check on the calling thread (the bench's UI loop thread). The
  // record gets its first line before the check is created and its exit line at
  // the end. Throws EHostError when the module cannot create the check.
  TRunResult Run(const TCheckSpec& Check, const TRunParts& Parts);

  TModuleInfo Module() const;
  TServiceBench& Bench() { return FBench; }

 private:
  TServiceBench& FBench;
  const TLoadedModule& FModule;
};

}  // namespace solvane::engine
