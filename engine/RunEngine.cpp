#include "engine/RunEngine.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/EngineerFeed.h"
#include "engine/InstrumentErrors.h"
#include "platform/instrument/RecordingLink.h"

namespace solvane::engine {

namespace {

// Clock time an ended check gets to leave its procedure before ResetCheck.
constexpr TClockMs ResetGraceMs = 1000;
// Clock time a check that finishes after its reset gets to do so (a test run
// aborted answers, is read back, and the plate comes out) before it is torn
// down: an instrument that never answers cannot hold the end for longer.
constexpr TClockMs FinishAfterResetMs = 120000;

// The verdict a run ends with: given or not, and passed.
struct TVerdict {
  bool Given = false;
  bool Passed = false;
};

// The check on its object and the parts that live as long as it does; it runs
// once or, on the same object, again.
class TCheckRun {
 public:
  // Errors: where the instrument's errors go; it outlives the check, so the
  // errors of its teardown count too.
  TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckChoice& Chosen,
            const TRunParts& Parts, const TRunPlan& Plan, TInstrumentErrors& Errors);
  ~TCheckRun();
  TCheckRun(const TCheckRun&) = delete;
  TCheckRun& operator=(const TCheckRun&) = delete;

  // The first run: InitCheck, then ExecuteCheck unless the check started
  // itself; returns how it ended.
  TRunOutcome Drive();
  // Whether the check runs once more after a run that ended so: Planned when a
  // run asked for in advance is still due, Offer when the engineer may ask.
  bool Again(TOutcome Outcome, bool Planned, bool Offer);
  // Run N (from 2): ResetCheck unless the run before was reset already, then
  // ExecuteCheck on the same object.
  TRunOutcome Repeat(int N, const TRunOutcome& Before);

 private:
  TRunOutcome RunToEnd(bool First);
  void Prepare();
  void EndPreparing();
  void CutOffWhilePreparing();
  TRunFacts Facts();
  std::string Reason(TOutcome Outcome) const;
  std::string Cause() const;
  // Clears the delays seen so far, then says whether those since then leave a
  // timed check's figures in doubt.
  void WatchTiming();
  std::string TimingSeen();
  void StartFeed();
  void WorkerFinished(bool Failed);
  void EndByEngineer();
  void ResetCheck();
  void WindDown();
  void TearDown();
  bool EngineerAsksAgain();
  std::optional<TJudgement> Judge();
  std::optional<TAnswer> InputBetweenRuns();
  bool Interrupted() const { return FParts.Interrupts.Raised().has_value(); }

  TServiceBench& FBench;
  TRunParts FParts;
  TRunPlan FPlan;
  const TCatalogueEntry* FEntry;
  TInstrumentErrors& FErrors;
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
  bool FReset = false;                     // the run that ended was reset already
  std::atomic<bool> FReturnedBare{false};  // ExecuteCheck returned without a verdict
  TClockMs FStartedAt = 0;                 // when ExecuteCheck began, in the record's time
  TClockMs FStoppedAt = 0;                 // when the verdict came or the end protocol began
  std::optional<TJudgement> FJudgement;
  std::optional<TAnswer> FHeld;  // an input the run before did not use
  std::string FHostError;
  std::string FTimingDoubt;  // why the run's timed figures cannot be trusted
  std::optional<TEngineerFeed> FFeed;
  std::jthread FEngineer;
  std::mutex FFeedMutex;
  std::stop_source FFeedStop{std::nostopstate};  // the feed's, for a signal to end it
  // While the check is made and InitCheck runs, a signal ends the waits of its
  // commands.
  std::mutex FPrepareMutex;
  bool FPreparing = true;
  std::stop_source FPrepareStop;
};

TCheckRun::TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckChoice& Chosen,
                     const TRunParts& Parts, const TRunPlan& Plan, TInstrumentErrors& Errors)
    : FBench(Bench),
      FParts(Parts),
      FPlan(Plan),
      FEntry(Chosen.Entry),
      FErrors(Errors),
      FLink(Bench.Instrument().Link(),
            [this](const TCommandEvent& E) {
              FParts.Recorder.Command(E);
              FErrors.Take(E);
            }),
      FOs(Parts.View, Parts.Recorder, Bench.Clock(), Bench.Options().HighResolutionCounter),
      FContext{Bench.Clock(), Bench.Ui(), FLink, Bench.Texts(), FOs, Bench.Options().Locale},
      FDesk(Bench.Clock()),
      FObserver(
          Parts.View, Parts.Recorder, FDesk, Chosen.Entry,
          [this](bool Failed) { WorkerFinished(Failed); },
          [this](const std::string& What) { FErrors.Alarm(What); }),
      FEnd(FDesk) {
  FContext.ParameterStore = &Bench.Parameters();
  FContext.Preparing = FPrepareStop.get_token();
  FContext.Messages.Attach(&FObserver);
  // Before the check is made: a signal while it is made ends its commands' waits.
  FParts.Interrupts.Attach([this](int Signal) {
    if (Signal != TInterrupts::NoSignal) {
      FParts.Recorder.Interrupt(Signal);
    }
    FEnd.Request(FParts.Interrupts.Reason(), false);
    FParts.Source.Wake();  // the engineer may be deciding on another run
    CutOffWhilePreparing();
    std::lock_guard G(FFeedMutex);
    FFeedStop.request_stop();  // a scripted wait the feed carries out ends too
  });
  try {
    FCheck = Module.CreateCheck(Chosen.ClassName, Chosen.Number, FContext);
  } catch (...) {
    FParts.Interrupts.Detach();
    throw;
  }
  FRunning = FCheck.get();
  FCheck->JobName = Chosen.Title;
  FCheck->Attach(&FObserver);
  FCheck->SetResponseObject(&FResponse);
}

TCheckRun::~TCheckRun() {
  FParts.Interrupts.Detach();
  TearDown();
  FCheck.reset();  // what the check does as it goes still reaches the link
  FLink.CollectUnwaited();
}

// When ExecuteCheck returns, the run is over, unless the check lives on through
// its timers without a verdict: then it runs until the engineer ends it. A
// check that returns by itself without a verdict is ended as the engineer
// ends a check, ResetCheck included.
void TCheckRun::WorkerFinished(bool Failed) {
  const bool Verdict = FRunning != nullptr && FRunning->HasVerdict();
  if (Verdict || Failed || FEnd.Requested()) {
    FEnd.Over();
    return;
  }
  if (FBench.Ui().NextDue() == Forever && !FDesk.Scanning()) {
    FReturnedBare = true;
    const std::string Said = Cause();
    FEnd.Request("the check returned without a verdict" + (Said.empty() ? "" : ": " + Said), false);
    return;
  }
  // An ended run asks nothing more.
  if (!FDesk.Scanning() && !FDesk.Over()) {
    FParts.View.Prompt(UntilEndedQuestion());
  }
  FDesk.AwaitEnd();
}

TRunOutcome TCheckRun::Drive() {
  return RunToEnd(true);
}

TRunOutcome TCheckRun::Repeat(int N, const TRunOutcome& Before) {
  // The run before is over: its worker, ended or done, finishes before the
  // check is reset and started anew.
  FCheck->WaitFinished();
  if (!FReset) {
    ResetCheck();
  }
  FParts.Recorder.RunOutcome(N - 1, Before);
  FParts.Recorder.Repeat(N);
  FParts.View.Note("run " + std::to_string(N) + " of the check on the same object");
  FDesk.Reopen();
  FEnd.Renew();
  FObserver.BeginRun();
  FErrors.Clear();
  FVerdictAtEnd.reset();
  FJudgement.reset();
  FReset = false;
  FReturnedBare = false;
  if (Interrupted()) {
    // A signal between two runs ends the next one before it begins.
    FEnd.Request(FParts.Interrupts.Reason(), false);
  }
  return RunToEnd(false);
}

void TCheckRun::StartFeed() {
  FParts.Source.Begin();
  FFeed.emplace(TFeedParts{FParts.Source, FDesk, FParts.View, FParts.Recorder, FObserver, *FCheck,
                           FBench.Clock(), FBench.Instrument(), FEnd},
                std::exchange(FHeld, std::nullopt));
  FEngineer = StartActor(FBench.Clock(), [this](std::stop_token Stop) { FFeed->Run(Stop); });
  {
    std::lock_guard G(FFeedMutex);
    FFeedStop = FEngineer.get_stop_source();
  }
  // Asked outside the feed's lock: the interrupt handler takes it under the
  // interrupts' own lock. A signal after this point stops the feed itself.
  if (Interrupted()) {
    FEngineer.request_stop();
  }
}

// InitCheck, which a signal ends as it ends a run: a command that waits for an
// answer stops waiting, and the run that follows is ended before it begins.
void TCheckRun::Prepare() {
  std::exception_ptr Failure;
  try {
    FCheck->InitCheck();
  } catch (const EJobAborted&) {
    if (!Interrupted()) {
      Failure = std::current_exception();
    }
  } catch (...) {
    Failure = std::current_exception();
  }
  EndPreparing();
  if (Failure) {
    std::rethrow_exception(Failure);
  }
}

// Once InitCheck is over, ResetCheck's commands wait for their answers again.
void TCheckRun::EndPreparing() {
  std::lock_guard G(FPrepareMutex);
  FPreparing = false;
  FCheck->EndCutOff();
}

void TCheckRun::CutOffWhilePreparing() {
  std::lock_guard G(FPrepareMutex);
  if (FPreparing) {
    FPrepareStop.request_stop();
  }
}

TRunOutcome TCheckRun::RunToEnd(bool First) {
  bool HostFailed = false;
  try {
    if (First) {
      Prepare();
    }
    FStartedAt = FParts.Recorder.Elapsed();
    WatchTiming();
    // A check that starts itself did so in InitCheck; a run that a signal ended
    // before it began does not start.
    if (!FEnd.Requested() && !(First && FCheck->Started())) {
      FCheck->Start();
    }
    StartFeed();
    FBench.Ui().Run(FEnd.Token());
    FTimingDoubt = TimingSeen();
    FStoppedAt = std::min(FParts.Recorder.Elapsed(), FObserver.VerdictAt().value_or(Forever));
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
    FStoppedAt = FParts.Recorder.Elapsed();
    FCheck->Terminate();
    FCheck->WaitFinished(ResetGraceMs);
    ResetCheck();
  }
  WindDown();
  TOutcome Outcome = TOutcome::CheckError;
  if (!HostFailed) {
    TRunFacts Now = Facts();
    Outcome = JudgeRun(Now);
    if (Outcome == TOutcome::NotJudged) {
      FJudgement = Judge();
      Now.Judgement = FJudgement ? std::optional(FJudgement->Kind) : std::nullopt;
      Outcome = JudgeRun(Now);
    }
  }
  return {Outcome,          Reason(Outcome), FStoppedAt - FStartedAt, FObserver.FailedValues(),
          FErrors.Errors(), FJudgement};
}

// What the run did, as the outcome table reads it.
TRunFacts TCheckRun::Facts() {
  const TVerdict Verdict =
      FVerdictAtEnd.value_or(TVerdict{FCheck->HasVerdict(), FCheck->CheckPassed});
  TRunFacts F;
  F.CheckFailed = FObserver.Failed();
  F.AnswerError = FEnd.AnswerError();
  F.HasVerdict = Verdict.Given;
  F.Passed = Verdict.Passed;
  F.ReturnedBare = FReturnedBare;
  F.Interrupted = Interrupted();
  F.EndedToRepeat = FEnd.RepeatAsked();
  F.VerdictByDesign = FEntry == nullptr || FEntry->HasVerdict;
  F.TimingDoubtful = !FTimingDoubt.empty();
  return F;
}

void TCheckRun::WatchTiming() {
  FTimingDoubt.clear();
  FBench.Clock().TakeLateness();
  FBench.Instrument().TakeDelay();
}

// A timed check's figures moved with whatever delayed its commands: the
// clock's late wake-ups and the link's round trips both count as time.
std::string TCheckRun::TimingSeen() {
  const double Delay = std::max(FBench.Clock().TakeLateness(), FBench.Instrument().TakeDelay());
  if (FEntry == nullptr || !FEntry->Timed) {
    return {};
  }
  return TimingDoubt(Delay, FBench.Options().TimeScale.Factor);
}

// An error names itself; a failed verdict its cause, even when the engineer or
// a signal ended the run after it; any other end why it came.
std::string TCheckRun::Reason(TOutcome Outcome) const {
  if (!FHostError.empty()) {
    return FHostError;
  }
  if (const std::string Failure = FObserver.Failure(); !Failure.empty()) {
    return Failure;
  }
  if (Outcome == TOutcome::NoVerdict && !FTimingDoubt.empty()) {
    return FTimingDoubt;
  }
  return Outcome == TOutcome::Failed ? Cause() : FEnd.Reason();
}

std::string TCheckRun::Cause() const {
  return CauseOf(FObserver.StandingFailures(), FObserver.FirstFailure(), FErrors.Errors(),
                 FObserver.LastMessage());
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
  if (FCheck->FinishesAfterReset()) {
    FCheck->WaitFinished(FinishAfterResetMs);
  }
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
// next run. After a check that returned by itself the feed finishes what it
// is carrying out (a scripted wait runs its course, a scripted end is taken).
void TCheckRun::WindDown() {
  FDesk.Close();
  FParts.Source.Wake();
  if (FReturnedBare && FParts.Source.Scripted()) {
    JoinWhileTimeRuns(FBench.Clock(), FEngineer);
  } else {
    FEngineer.request_stop();
    JoinAside(FBench.Clock(), FEngineer);
  }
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
  if (Broken || Interrupted()) {
    return false;
  }
  if (FEnd.RepeatAsked() || Planned) {
    return true;
  }
  if (FHeld && FHeld->Kind == TAnswer::TKind::Repeat) {
    // The engineer asked for it as the run ended.
    FParts.Recorder.Answer(FHeld->Text);
    FHeld.reset();
    return true;
  }
  const int Exit = ExitStatus(Outcome);
  const bool Verdict = Exit == ExitPassed || Exit == ExitFailed;
  return Verdict && Offer && EngineerAsksAgain();
}

// After a verdict the engineer may run the check again: an input left over from
// the run, or the next one the source gives, decides.
bool TCheckRun::EngineerAsksAgain() {
  if (!FHeld && !FParts.Source.Scripted()) {
    FParts.Recorder.Prompt(RepeatQuestion());
    FParts.View.Prompt(RepeatQuestion());
  }
  const std::optional<TAnswer> Input = InputBetweenRuns();
  if (!Input || Input->Kind != TAnswer::TKind::Repeat) {
    return false;
  }
  FParts.Recorder.Answer(Input->Text);
  return true;
}

// A check without a verdict of its own was ended: the engineer judges whether
// the instrument behaved as the instruction describes, unless the plan did.
// None: no judgement (skipped, the answers ran out, or the engineer moved on).
std::optional<TJudgement> TCheckRun::Judge() {
  if (FPlan.Judgement) {
    FParts.Recorder.Judgement(*FPlan.Judgement);
    return FPlan.Judgement;
  }
  FParts.View.AwaitJudgement();
  FParts.Recorder.Prompt(JudgementQuestion());
  if (!FHeld && !FParts.Source.Scripted()) {
    FParts.View.Prompt(JudgementQuestion());
  }
  while (const std::optional<TAnswer> Input = InputBetweenRuns()) {
    const bool Plain = Input->Kind == TAnswer::TKind::Yes || Input->Kind == TAnswer::TKind::No;
    if (Input->Kind == TAnswer::TKind::Judge || Plain) {
      const TJudgement Given{Plain ? (Input->Kind == TAnswer::TKind::Yes ? TJudgement::TKind::Yes
                                                                         : TJudgement::TKind::No)
                                   : *JudgementOf(Input->Judgement),
                             Input->Code, FParts.Source.Giver()};
      FParts.Recorder.Answer(Input->Text);
      FParts.Recorder.Judgement(Given);
      return Given;
    }
    if (Input->Kind == TAnswer::TKind::Repeat || Input->Kind == TAnswer::TKind::End) {
      FHeld = Input;  // moving on: a repeat runs the check again
      return std::nullopt;
    }
    FParts.View.Note("the answer " + Quoted(Input->Text) +
                     " does not fit: the check asks for your judgement [yes | no | skip]");
    if (FParts.Source.Scripted()) {
      return std::nullopt;
    }
    FParts.Recorder.Prompt(JudgementQuestion());
    FParts.View.Prompt(JudgementQuestion());
  }
  return std::nullopt;
}

// The next input between two runs of the check, or after one: waits and hand
// actions (the engineer turns a screw, say) are carried out meanwhile.
std::optional<TAnswer> TCheckRun::InputBetweenRuns() {
  FDesk.Reopen();  // the source may look at it while the engineer decides
  FParts.Source.Begin();
  TEngineerFeed Between(TFeedParts{FParts.Source, FDesk, FParts.View, FParts.Recorder, FObserver,
                                   *FCheck, FBench.Clock(), FBench.Instrument(), FEnd},
                        std::exchange(FHeld, std::nullopt));
  std::optional<TAnswer> Input = Between.BetweenRuns();
  FDesk.Close();
  FParts.View.ClearPrompt();
  return Input;
}

}  // namespace

TModuleInfo TRunEngine::Module() const {
  const auto& Id = FModule.Identity();
  return {Id.Name, Id.FileVersion, Id.ProductVersion};
}

TRunResult TRunEngine::Run(const TCheckChoice& Check, const TRunParts& Parts,
                           const TRunPlan& Plan) {
  const TBenchOptions& Options = FBench.Options();
  Parts.Recorder.Start({Check.ClassName, Check.Number, Check.Title, Module(),
                        FBench.Instrument().Account(), Options.TimeScale.ToJson(),
                        Options.LocaleName});
  TRunResult Result;
  TInstrumentErrors Errors;
  std::optional<TCheckRun> Run;
  try {
    Run.emplace(FBench, FModule, Check, Parts, Plan, Errors);
  } catch (const std::exception& E) {
    // The module could not create the check, or the check failed while it was
    // being created: no procedure ran to reset.
    const bool Host = dynamic_cast<const EHostError*>(&E) != nullptr;
    Parts.View.Error(Host ? std::string(E.what()) : std::string("the check failed: ") + E.what());
    Parts.Recorder.CreateError(E.what());
    Result.Outcome = Host ? TOutcome::HostError : TOutcome::CheckError;
    Result.Reason = E.what();
    if (Parts.Interrupts.Raised()) {
      // A signal while the check was made cut its command short.
      Result.Outcome = TOutcome::Interrupted;
      Result.Reason = Parts.Interrupts.Reason();
    }
    Parts.Recorder.Exit(Result);
    return Result;
  }
  TRunOutcome Outcome = Run->Drive();
  for (int N = 1;; ++N) {
    Result.Runs.push_back({Outcome, N});
    if (!Run->Again(Outcome.Outcome, N < Plan.Runs, Plan.OfferMore && N >= Plan.Runs)) {
      break;
    }
    Outcome = Run->Repeat(N + 1, Outcome);
  }
  if (Result.Runs.size() > 1) {
    Parts.Recorder.RunOutcome(Result.Runs.back().N, Outcome);
  }
  static_cast<TRunOutcome&>(Result) = Outcome;
  Run.reset();
  // The check's teardown (a drawer it closes, say) may have met errors too.
  Result.InstrumentErrors = Result.Runs.back().InstrumentErrors = Errors.Errors();
  Parts.Recorder.Exit(Result);
  return Result;
}

}  // namespace solvane::engine
