#include "engine/RunEngine.h"

#include <optional>
#include <thread>
#include <utility>

#include "engine/EngineerFeed.h"
#include "platform/instrument/RecordingLink.h"

namespace solvane::engine {

namespace {

// Clock time an ended check gets to leave its procedure before ResetCheck.
constexpr TClockMs ResetGraceMs = 1000;

// The verdict a run ends with: given or not, and passed.
struct TVerdict {
  bool Given = false;
  bool Passed = false;
};

// The check on its object and the parts that live as long as it does; it runs
// once or, on the same object, again.
class TCheckRun {
 public:
  TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckChoice& Chosen,
            const TRunParts& Parts);
  ~TCheckRun();
  TCheckRun(const TCheckRun&) = delete;
  TCheckRun& operator=(const TCheckRun&) = delete;

  // The first run: InitCheck, then ExecuteCheck unless the check started
  // itself; returns how it ended.
  TOutcome Drive();
  // Whether the check runs once more after a run that ended so: Planned when a
  // run asked for in advance is still due, Offer when the engineer may ask.
  bool Again(TOutcome Outcome, bool Planned, bool Offer);
  // Run N (from 2): ResetCheck unless the run before was reset already, then
  // ExecuteCheck on the same object.
  TOutcome Repeat(int N, TOutcome Before);
  std::vector<TFailedValue> FailedValues() const { return FObserver.FailedValues(); }
  // Why the run ended without a verdict, or the error that ended it.
  std::string Reason() const;

 private:
  TOutcome RunToEnd(bool First);
  void StartFeed();
  void WorkerFinished(bool Failed);
  void EndByEngineer();
  void ResetCheck();
  void WindDown();
  void TearDown();
  bool EngineerAsksAgain();

  TServiceBench& FBench;
  TRunParts FParts;
  TRecordingLink FLink;
  TRunOs FOs;
  TJobContext FContext;
  TEngineerDesk FDesk;
  TOrbCheckBase* FRunning = nullptr;  // set once the check exists
  TRunObserver FObserver;
  TRunEnd FEnd;
  TResponseObject FResponse;
  TLoadedModule::TCheck FCheck;
  std::optional<TVerdict> FVerdictAtEnd;
  bool FReset = false;           // the run that ended was reset already
  std::optional<TAnswer> FHeld;  // an input the run before did not use
  std::string FHostError;
  std::optional<TEngineerFeed> FFeed;
  std::jthread FEngineer;
};

TCheckRun::TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckChoice& Chosen,
                     const TRunParts& Parts)
    : FBench(Bench),
      FParts(Parts),
      FLink(Bench.Sim(),
            [&Recorder = Parts.Recorder](const TCommandEvent& E) { Recorder.Command(E); }),
      FOs(Parts.View, Parts.Recorder, Bench.Clock(), Bench.Options().HighResolutionCounter),
      FContext{Bench.Clock(), Bench.Ui(), FLink, Bench.Texts(), FOs, Bench.Options().Locale},
      FDesk(Bench.Clock()),
      FObserver(Parts.View, Parts.Recorder, FDesk, Chosen.Entry,
                [this](bool Failed) { WorkerFinished(Failed); }),
      FEnd(FDesk) {
  FContext.ParameterStore = &Bench.Parameters();
  FContext.Messages.Attach(&FObserver);
  FCheck = Module.CreateCheck(Chosen.ClassName, Chosen.Number, FContext);
  FRunning = FCheck.get();
  FCheck->JobName = Chosen.Title;
  FCheck->Attach(&FObserver);
  FCheck->SetResponseObject(&FResponse);
  FParts.Interrupts.Attach([this](int Signal) {
    if (Signal != TInterrupts::NoSignal) {
      FParts.Recorder.Interrupt(Signal);
    }
    FEnd.Request(FParts.Interrupts.Reason(), false);
    FParts.Source.Wake();  // the engineer may be deciding on another run
  });
}

TCheckRun::~TCheckRun() {
  FParts.Interrupts.Detach();
  TearDown();
}

// When ExecuteCheck returns, the run is over, unless the check lives on through
// its timers without a verdict: then it runs until the engineer ends it.
void TCheckRun::WorkerFinished(bool Failed) {
  const bool Verdict = FRunning != nullptr && FRunning->HasVerdict();
  if (Verdict || Failed || (FBench.Ui().NextDue() == Forever && !FDesk.Scanning())) {
    FEnd.Over();
    return;
  }
  // An ended run asks nothing more.
  if (!FDesk.Scanning() && !FDesk.Over()) {
    FParts.View.Prompt("The check runs until you end it [end, repeat]");
  }
  FDesk.AwaitEnd();
}

TOutcome TCheckRun::Drive() {
  return RunToEnd(true);
}

TOutcome TCheckRun::Repeat(int N, TOutcome Before) {
  // The run before is over: its worker, ended or done, finishes before the
  // check is reset and started anew.
  FCheck->WaitFinished();
  if (!FReset) {
    ResetCheck();
  }
  FParts.Recorder.RunOutcome(N - 1, OutcomeName(Before));
  FParts.Recorder.Repeat(N);
  FParts.View.Note("run " + std::to_string(N) + " of the check on the same object");
  FDesk.Reopen();
  FEnd.Renew();
  FObserver.BeginRun();
  FVerdictAtEnd.reset();
  FReset = false;
  if (FParts.Interrupts.Raised()) {
    // A signal between two runs ends the next one before it begins.
    FEnd.Request(FParts.Interrupts.Reason(), false);
  }
  return RunToEnd(false);
}

void TCheckRun::StartFeed() {
  FParts.Source.Begin();
  FFeed.emplace(TFeedParts{FParts.Source, FDesk, FParts.View, FParts.Recorder, FObserver, *FCheck,
                           FBench.Clock(), FBench.Sim(), FEnd},
                std::exchange(FHeld, std::nullopt));
  FEngineer = StartActor(FBench.Clock(), [this](std::stop_token Stop) { FFeed->Run(Stop); });
}

TOutcome TCheckRun::RunToEnd(bool First) {
  bool HostFailed = false;
  try {
    if (First) {
      FCheck->InitCheck();
    }
    // A check that starts itself did so in InitCheck; a repeat that a signal
    // ended before it began does not start.
    if (First ? !FCheck->Started() : !FEnd.Requested()) {
      FCheck->Start();
    }
    StartFeed();
    FBench.Ui().Run(FEnd.Token());
    FDesk.Close();
    if (FEnd.Requested()) {
      // What the check concludes after the engineer ended it is no verdict on
      // the instrument: the run ended with whatever verdict it had by then.
      FVerdictAtEnd = TVerdict{FCheck->HasVerdict(), FCheck->CheckPassed};
      EndByEngineer();
    } else if (FObserver.Failed()) {
      ResetCheck();  // a failure left the procedure midway: bring the hardware to rest
    }
  } catch (const std::exception& E) {
    FParts.View.Error(std::string("the check failed: ") + E.what());
    FParts.Recorder.Error(E.what());
    FHostError = E.what();
    HostFailed = true;
    FCheck->Terminate();
    FCheck->WaitFinished(ResetGraceMs);
    ResetCheck();
  }
  WindDown();
  if (HostFailed) {
    return TOutcome::CheckError;
  }
  const TVerdict Verdict =
      FVerdictAtEnd.value_or(TVerdict{FCheck->HasVerdict(), FCheck->CheckPassed});
  return JudgeRun(FObserver.Failed(), FEnd.AnswerError(), Verdict.Given, Verdict.Passed);
}

std::string TCheckRun::Reason() const {
  if (!FHostError.empty()) {
    return FHostError;
  }
  const std::string Failure = FObserver.Failure();
  return Failure.empty() ? FEnd.Reason() : Failure;
}

// The engineer ended the check: it is told so, gets a moment to leave its loop,
// and is reset, so the hardware comes to rest.
void TCheckRun::EndByEngineer() {
  const std::string Reason = FEnd.Reason();
  FParts.View.ClearPrompt();  // an ended check asks nothing more
  FParts.View.Note(Reason);
  FParts.Recorder.End(Reason);
  FCheck->Terminate();
  // A check that watches Terminated leaves its loop at once; let it, so that
  // ResetCheck does not share the response object with a worker still busy.
  // A check that runs its programme regardless gets ResetCheck meanwhile.
  FCheck->WaitFinished(ResetGraceMs);
  ResetCheck();
}

void TCheckRun::ResetCheck() {
  FReset = true;
  try {
    // From here on the ended run's worker sends nothing more.
    FParts.Recorder.Reset();
    FCheck->Reset();
  } catch (const std::exception& E) {
    FParts.View.Error(std::string("resetting the check failed: ") + E.what());
    FParts.Recorder.Error(std::string("ResetCheck: ") + E.what());
  }
}

// Stops the engineer's feed; an input it took but did not use is kept for the
// next run.
void TCheckRun::WindDown() {
  FDesk.Close();
  FParts.Source.Wake();
  FEngineer.request_stop();
  JoinAside(FBench.Clock(), FEngineer);
  if (FFeed) {
    FHeld = FFeed->Unused();
    FFeed.reset();
  }
}

// The object is about to go: its run and every wait end, its worker is joined.
void TCheckRun::TearDown() {
  if (FCheck) {
    FCheck->Abort();
  }
}

bool TCheckRun::Again(TOutcome Outcome, bool Planned, bool Offer) {
  const bool Broken = Outcome == TOutcome::CheckError || Outcome == TOutcome::AnswerError ||
                      Outcome == TOutcome::HostError;
  if (Broken || FParts.Interrupts.Raised()) {
    return false;
  }
  if (FEnd.RepeatAsked() || Planned) {
    return true;
  }
  const bool Verdict = Outcome == TOutcome::Passed || Outcome == TOutcome::Failed;
  return Verdict && Offer && EngineerAsksAgain();
}

// After a verdict the engineer may run the check again: an input left over from
// the run, or the next one the source gives, decides; waits and hand actions
// (the engineer turns a screw, say) are carried out meanwhile.
bool TCheckRun::EngineerAsksAgain() {
  if (!FHeld && !FParts.Source.Scripted()) {
    FParts.View.Prompt("Run the check again? [repeat, end]");
    FParts.Recorder.Prompt(RepeatToken);
  }
  FDesk.Reopen();  // the source may look at it while the engineer decides
  FParts.Source.Begin();
  TEngineerFeed Between(TFeedParts{FParts.Source, FDesk, FParts.View, FParts.Recorder, FObserver,
                                   *FCheck, FBench.Clock(), FBench.Sim(), FEnd},
                        std::exchange(FHeld, std::nullopt));
  const std::optional<TAnswer> Input = Between.BetweenRuns();
  FDesk.Close();
  FParts.View.ClearPrompt();
  if (!Input || Input->Kind != TAnswer::TKind::Repeat) {
    return false;
  }
  FParts.Recorder.Answer(Input->Text);
  return true;
}

}  // namespace

TModuleInfo TRunEngine::Module() const {
  const auto& Id = FModule.Identity();
  return {Id.Name, Id.FileVersion, Id.ProductVersion};
}

TRunResult TRunEngine::Run(const TCheckChoice& Check, const TRunParts& Parts,
                           const TRepeatPlan& Repeat) {
  const TBenchOptions& Options = FBench.Options();
  Parts.Recorder.Start({Check.ClassName, Check.Number, Check.Title, Module(), Options.ScenarioFile,
                        FBench.Sim().Seed(), Options.TimeScale.ToJson(), Options.LocaleName});
  TRunResult Result;
  std::optional<TCheckRun> Run;
  try {
    Run.emplace(FBench, FModule, Check, Parts);
  } catch (const EHostError& E) {
    // The module could not create the check.
    Parts.View.Error(E.what());
    Parts.Recorder.CreateError(E.what());
    Result.Outcome = TOutcome::HostError;
    Result.Reason = E.what();
    Result.DurationMs = Parts.Recorder.Exit(ExitStatus(Result.Outcome));
    return Result;
  } catch (const std::exception& E) {
    // The check failed while it was being created: no procedure ran to reset.
    Parts.View.Error(std::string("the check failed: ") + E.what());
    Parts.Recorder.CreateError(E.what());
    Result.Outcome = TOutcome::CheckError;
    Result.Reason = E.what();
    Result.DurationMs = Parts.Recorder.Exit(ExitStatus(Result.Outcome));
    return Result;
  }
  TClockMs Began = Parts.Recorder.Elapsed();
  TOutcome Outcome = Run->Drive();
  for (int N = 1;; ++N) {
    Result.Runs.push_back({N, Outcome, Parts.Recorder.Elapsed() - Began, Run->FailedValues()});
    if (!Run->Again(Outcome, N < Repeat.Runs, Repeat.OfferMore && N >= Repeat.Runs)) {
      break;
    }
    Began = Parts.Recorder.Elapsed();
    Outcome = Run->Repeat(N + 1, Outcome);
  }
  if (Result.Runs.size() > 1) {
    Parts.Recorder.RunOutcome(Result.Runs.back().N, OutcomeName(Outcome));
  }
  Result.Outcome = Outcome;
  Result.FailedValues = Result.Runs.back().FailedValues;
  Result.Reason = Run->Reason();
  Run.reset();
  Result.DurationMs = Parts.Recorder.Exit(ExitStatus(Result.Outcome));
  return Result;
}

}  // namespace solvane::engine
