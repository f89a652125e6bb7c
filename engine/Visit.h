#pragma once

// A service visit: the checks of a plan run one after the other on one bench,
// so the instrument's state carries over. The visit folder gets one record per
// check ("NN-<class>.jsonl") and "visit.json", the visit's account.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bench.h"
#include "engine/Catalogue.h"
#include "engine/EngineerSource.h"
#include "engine/ModuleLoader.h"
#include "engine/RunEngine.h"
#include "engine/SignalGuard.h"
#include "engine/VisitPlan.h"
#include "platform/jobs/Files.h"

namespace solvane::engine {

inline constexpr const char* VisitFileName = "visit.json";

// One check of the visit and, once it ran, how it went.
struct TVisitEntry {
  int N = 0;   // from 1
  int Of = 0;  // the visit's checks
  TCheckChoice Check;
  std::optional<std::vector<TAnswer>> Answers;  // none: the engineer answers
  bool StopOnFailure = false;
  TRunPlan Plan;
  std::optional<TRunResult> Result;  // none: not run
  std::string RecordName() const;
  // The outcome's name, or "SKIPPED".
  std::string OutcomeName() const;
  // Whether it stops a visit when the plan says so: it failed, gave no
  // verdict where it should have, or ended in an error.
  bool Stops() const;
};

// "check 3 of 29; so far 1 passed, 1 failed", as the front ends show a visit's
// progress while check N runs.
std::string VisitProgress(const std::vector<TVisitEntry>& Checks, int N);

// The plan's checks, found in the module and the catalogue. Throws EPlanError
// naming the entry of a check that is not there.
std::vector<TVisitEntry> PlanChecks(const TVisitPlan& Plan,
                                    const std::vector<TModuleClass>& Classes,
                                    const TCatalogue& Catalogue);

// "2026-12-13T07:12:00Z" for now, and "visit-20261213-071200" as a folder name.
std::string UtcTimestamp();

// A new visit's own name: 16 random bytes in hex. Two visits started in the
// same second on the same instrument are still two.
std::string NewVisitId();
std::string DefaultVisitFolder();
// "run-20261213-071200": the folder of a single check's record, for now.
std::string DefaultRunFolder();
// Whether Text is a moment in UtcTimestamp's form that the calendar has.
bool IsUtcTimestamp(const std::string& Text);

// What a front end lends each check of a visit.
class IVisitFrontEnd {
 public:
  virtual ~IVisitFrontEnd() = default;
  // Progress: where the visit stands as the check begins (VisitProgress).
  virtual std::unique_ptr<IRunView> ViewFor(const TVisitEntry& Entry, const std::string& Progress,
                                            TServiceBench& Bench) = 0;
  // The engineer at the front end, for checks the plan gives no answers for.
  virtual IEngineerSource& Engineer() = 0;
  // The check's recorder, before its first line: a front end may add a sink.
  virtual void Recording(const TVisitEntry& /*Entry*/, TRecorder& /*Recorder*/) {}
  // The check's run is over (Entry.Result is set): its view shows how it ended
  // and where its record went.
  virtual void Finished(const TVisitEntry& /*Entry*/, IRunView& /*View*/,
                        const std::filesystem::path& /*Record*/) {}
};

struct TVisitSettings {
  std::string PlanName;  // as the visit file names the plan
  std::filesystem::path Folder;
  TServiceParty Party;
  std::string Date;  // when the visit began, as UtcTimestamp gives it; empty: now
};

class TVisit {
 public:
  // Makes the visit folder; throws EHostError when it exists and is not empty.
  TVisit(const TLoadedModule& Module, TVisitSettings Settings, std::vector<TVisitEntry> Checks);

  // Runs the checks on Bench until all ran, a failure stops the visit or
  // Interrupts is raised; the rest are skipped. Returns the exit status: 0 when
  // every check passed, else the worst.
  int Run(TServiceBench& Bench, IVisitFrontEnd& FrontEnd, TInterrupts& Interrupts);
  const std::vector<TVisitEntry>& Checks() const { return FChecks; }
  // The visit's exit status: 0 when every check passed, by its own verdict or
  // the engineer's, else the worst; and its outcome in words.
  int ExitStatus() const;
  std::string OutcomeName() const;

 private:
  void RunOne(TVisitEntry& Entry, TRunEngine& Engine, IVisitFrontEnd& FrontEnd,
              TInterrupts& Interrupts);
  // UnderWay: the number of the check about to run; none once the visit is over.
  void WriteVisitFile(TServiceBench& Bench, const TRunEngine& Engine,
                      std::optional<int> UnderWay) const;

  const TLoadedModule& FModule;
  TVisitSettings FSettings;
  std::vector<TVisitEntry> FChecks;
  std::string FDate;
  std::string FId = NewVisitId();
  bool FInterrupted = false;
  TFileSystem FFiles;
};

}  // namespace solvane::engine
