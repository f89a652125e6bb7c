#pragma once

// The run of one check on a bench, as a service application drives it: create
// it, hand it its response object, InitCheck, ExecuteCheck (or let it start
// itself), feed it the engineer's inputs, ResetCheck when the engineer ends it,
// destroy it. Between creation and destruction the check may run again on the
// same object: ResetCheck, then ExecuteCheck, as often as asked. Front ends
// bring the view, the engineer's source and the record's sinks; the engine does
// the rest.

#include <exception>
#include <optional>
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
struct TCheckChoice {
  std::string ClassName;
  int Number = 0;
  std::string Title;
  const TCatalogueEntry* Entry = nullptr;  // none: not in the catalogue
};

// How one run of the check on its object ended.
struct TRunOfCheck : TRunOutcome {
  int N = 1;  // from 1
};

// What a run leaves besides its record: the last run's outcome, and every run
// of the check.
struct TRunResult : TRunOutcome {
  std::vector<TRunOfCheck> Runs;
};

// How often the check runs on its object, and what is given in advance. After
// an error, an answer that does not fit or an interrupt it runs no more.
struct TRunPlan {
  int Runs = 1;  // runs asked for in advance, run unattended one after the other
  // After the last of those gave its verdict, the engineer is offered another
  // run (and after that one, again); `repeat` works without the offer.
  bool OfferMore = true;
  // The engineer's judgement of a check without a verdict of its own, given
  // in advance (a plan's field): the run does not ask for it.
  std::optional<TJudgement> Judgement;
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

  // Runs the check on the calling thread (the bench's UI loop thread), as often
  // as the plan and the engineer ask. The record gets its first line before the
  // check is created and its exit line, with the last run's status, at the end.
  // The outcome is final: a check the module cannot create, a failure of the
  // host's side that breaks the run off (recorded, with its exit line) and a
  // record that was lost on the way (shown on the view as it happens) all end
  // the run as an error, its reason the error's; callers take it as it is.
  TRunResult Run(const TCheckChoice& Check, const TRunParts& Parts, const TRunPlan& Plan = {});

  TModuleInfo Module() const;
  TServiceBench& Bench() { return FBench; }

 private:
  // The check's runs on its object, recorded from the first line to the exit line.
  TRunResult RunOnObject(const TCheckChoice& Check, const TRunParts& Parts, const TRunPlan& Plan);
  static TRunResult NotCreated(const std::exception& E, const TRunParts& Parts);

  TServiceBench& FBench;
  const TLoadedModule& FModule;
};

}  // namespace solvane::engine
