#include "engine/RunEngine.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <utility>

#include "engine/BetweenRuns.h"
#include "engine/EndProtocol.h"
#include "engine/EngineerFeed.h"
#include "engine/FeedThread.h"
#include "engine/InstrumentErrors.h"
#include "engine/JudgementAsk.h"
#include "engine/PrepareCutOff.h"
#include "engine/RunAgain.h"
#include "platform/instrument/RecordingLink.h"

namespace solvane::engine {

namespace {

// The verdict a run ends with: given or not, and passed.
struct TVerdict {
  bool Given = false;
  bool Passed = false;
};

// The check as the end protocol drives it, once the module made it.
class TEndingCheck final : public IEndingCheck {
 public:
  explicit TEndingCheck(const TLoadedModule::TCheck& Check) : FCheck(Check) {}
  void Terminate() override { FCheck->Terminate(); }
  void WaitFinished(TClockMs Ms) override { FCheck->WaitFinished(Ms); }
  void Reset() override { FCheck->Reset(); }
  bool FinishesAfterReset() const override { return FCheck->FinishesAfterReset(); }

 private:
  const TLoadedModule::TCheck& FCheck;
};

// The check on its object and the parts that live as long as it does; it runs
// once or, on the same object, again. Its jobs have units of their own: the
// cut-off while it prepares, the engineer's feed, the end protocol, the
// judgement and "run again?".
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
  TRunOutcome Drive() { return RunToEnd(true); }
  // Whether the check runs once more after a run that ended so: Planned when a
  // run asked for in advance is still due, Offer when the engineer may ask.
  bool Again(TOutcome Outcome, bool Planned, bool Offer);
  // Run N (from 2): ResetCheck unless the run before was reset already, then
  // ExecuteCheck on the same object.
  TRunOutcome Repeat(int N, const TRunOutcome& Before);

 private:
  TRunOutcome RunToEnd(bool First);
  void Execute(bool First);
  void Broke(const std::string& What);
  TOutcome Judged();
  void Prepare();
  void OnInterrupt(int Signal);
  TRunFacts Facts();
  std::string Reason(TOutcome Outcome) const;
  std::string Cause() const;
  // Clears the delays seen so far, then says whether those since then leave a
  // timed check's figures in doubt.
  void WatchTiming();
  std::string TimingSeen();
  TFeedParts FeedParts();
  void WorkerFinished(bool Failed);
  void WindDown();
  TBetweenRuns Between();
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
  TPrepareCutOff FPreparing;
  TFeedThread FFeed;
  TLoadedModule::TCheck FCheck;
  TEndingCheck FEnding{FCheck};
  TEndProtocol FEndProtocol;
  std::optional<TVerdict> FVerdictAtEnd;
  std::atomic<bool> FReturnedBare{false};  // ExecuteCheck returned without a verdict
  TClockMs FStartedAt = 0;                 // when ExecuteCheck began, in the record's time
  TClockMs FStoppedAt = 0;                 // when the verdict came or the end protocol began
  std::optional<TJudgement> FJudgement;
  std::optional<TAnswer> FHeld;  // an input the run before did not use
  std::string FHostError;
  std::string FTimingDoubt;  // why the run's timed figures cannot be trusted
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
      FEnd(FDesk),
      FFeed(Bench.Clock()),
      FEndProtocol(FEnding, Parts.View, Parts.Recorder) {
  FContext.ParameterStore = &Bench.Parameters();
  FContext.Preparing = FPreparing.Token();
  FContext.Messages.Attach(&FObserver);
  // Before the check is made: a signal while it is made ends its commands' waits.
  FParts.Interrupts.Attach([this](int Signal) { OnInterrupt(Signal); });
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

// The object is about to go: its run and every wait end, its worker is joined.
TCheckRun::~TCheckRun() {
  FParts.Interrupts.Detach();
  if (FCheck) {
    FCheck->Abort();
  }
  FCheck.reset();  // what the check does as it goes still reaches the link
  FLink.CollectUnwaited();
}

// A signal (or a page gone) ends the run: the one going, the one the engineer
// may be deciding on, the check's waits while it prepares and a scripted wait
// the feed carries out.
void TCheckRun::OnInterrupt(int Signal) {
  if (Signal != TInterrupts::NoSignal) {
    FParts.Recorder.Interrupt(Signal);
  }
  FEnd.Request(FParts.Interrupts.Reason(), false);
  FParts.Source.Wake();
  FPreparing.CutOff();
  FFeed.Stop();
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

TRunOutcome TCheckRun::Repeat(int N, const TRunOutcome& Before) {
  // The run before is over: its worker, ended or done, finishes before the
  // check is reset and started anew.
  FCheck->WaitFinished();
  if (!FEndProtocol.WasReset()) {
    FEndProtocol.Reset();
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
  FEndProtocol.Renew();
  FReturnedBare = false;
  if (Interrupted()) {
    // A signal between two runs ends the next one before it begins.
    FEnd.Request(FParts.Interrupts.Reason(), false);
  }
  return RunToEnd(false);
}

// One run, as the engineer sees it: the check runs until it is over or ended,
// the feed winds down, and the run is judged.
TRunOutcome TCheckRun::RunToEnd(bool First) {
  try {
    Execute(First);
  } catch (const std::exception& E) {
    Broke(E.what());
  }
  WindDown();
  const TOutcome Outcome = FHostError.empty() ? Judged() : TOutcome::CheckError;
  return {Outcome,          Reason(Outcome), FStoppedAt - FStartedAt, FObserver.FailedValues(),
          FErrors.Errors(), FJudgement};
}

void TCheckRun::Execute(bool First) {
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
  FFeed.Start(FeedParts(), std::exchange(FHeld, std::nullopt));
  FBench.Ui().Run(FEnd.Token());
  FTimingDoubt = TimingSeen();
  FStoppedAt = std::min(FParts.Recorder.Elapsed(), FObserver.VerdictAt().value_or(Forever));
  FDesk.Close();
  if (FEnd.Requested()) {
    // What the check concludes after the engineer ended it is no verdict on
    // the instrument: the run ended with whatever verdict it had by then.
    FVerdictAtEnd = TVerdict{FCheck->HasVerdict(), FCheck->CheckPassed};
    FEndProtocol.End(FEnd.Reason());
  } else if (FObserver.Failed()) {
    FEndProtocol.Reset();  // a failure left the procedure midway: bring the hardware to rest
  }
}

// The host's side of the run failed: the check is stopped and reset.
void TCheckRun::Broke(const std::string& What) {
  FParts.View.Error("the check failed: " + What);
  FParts.Recorder.Error(What);
  FHostError = What;
  FStoppedAt = FParts.Recorder.Elapsed();
  FEndProtocol.StopAndReset();
}

// The outcome as the run's facts give it; a check without a verdict of its own
// that ended normally gets the engineer's judgement first.
TOutcome TCheckRun::Judged() {
  TRunFacts Now = Facts();
  TOutcome Outcome = JudgeRun(Now);
  if (Outcome == TOutcome::NotJudged) {
    TBetweenRuns Asked = Between();
    FJudgement = AskJudgement(Asked, FPlan.Judgement);
    Now.Judgement = FJudgement ? std::optional(FJudgement->Kind) : std::nullopt;
    Outcome = JudgeRun(Now);
  }
  return Outcome;
}

// InitCheck, which a signal ends as it ends a run: a command that waits for an
// answer stops waiting, and the run that follows is ended before it begins.
// Once it is over, ResetCheck's commands wait for their answers again.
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
  FPreparing.End([this] { FCheck->EndCutOff(); });
  if (Failure) {
    std::rethrow_exception(Failure);
  }
}

TFeedParts TCheckRun::FeedParts() {
  return {FParts.Source, FDesk,   FParts.View,    FParts.Recorder,
          FObserver,     *FCheck, FBench.Clock(), FBench.Instrument(),
          FEnd};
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

// Stops the engineer's feed; an input it took but did not use is kept for the
// next run. After a check that returned by itself the feed finishes what it
// is carrying out (a scripted wait runs its course, a scripted end is taken).
void TCheckRun::WindDown() {
  FDesk.Close();
  FParts.Source.Wake();
  FHeld = FFeed.WindDown(FReturnedBare && FParts.Source.Scripted());
}

bool TCheckRun::Again(TOutcome Outcome, bool Planned, bool Offer) {
  TBetweenRuns Asked = Between();
  return RunsAgain({Outcome, Interrupted(), FEnd.RepeatAsked(), Planned, Offer}, Asked);
}

TBetweenRuns TCheckRun::Between() {
  return {FParts.View, FParts.Recorder, FParts.Source, FHeld,
          [this] { return InputBetweenRuns(); }};
}

// The next input between two runs of the check, or after one: waits and hand
// actions (the engineer turns a screw, say) are carried out meanwhile.
std::optional<TAnswer> TCheckRun::InputBetweenRuns() {
  FDesk.Reopen();  // the source may look at it while the engineer decides
  FParts.Source.Begin();
  TEngineerFeed Feed(FeedParts(), std::exchange(FHeld, std::nullopt));
  std::optional<TAnswer> Input = Feed.BetweenRuns();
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
  // A record that cannot take a line any more is shown as it happens.
  Parts.Recorder.OnFailure([&View = Parts.View](const std::string& Text) { View.Error(Text); });
  TRunResult Result;
  try {
    Result = RunOnObject(Check, Parts, Plan);
  } catch (const std::exception& E) {
    // The host's side broke off the run (the engineer's source or the view
    // failed, say): the check was torn down, the record ends with the error.
    Parts.View.Error("the check " + Check.ClassName + " could not run to its end: " + E.what());
    Parts.Recorder.Error(E.what());
    Result = TRunResult{};
    Result.Outcome = TOutcome::HostError;
    Result.Reason = E.what();
    Parts.Recorder.Exit(Result);
  }
  if (const std::string Lost = Parts.Recorder.Failure(); !Lost.empty()) {
    // A run whose record is lost did not happen as far as anybody can tell later.
    Result.Outcome = TOutcome::HostError;
    Result.Reason = Lost;
  }
  Parts.Recorder.OnFailure(nullptr);  // the view may go now
  return Result;
}

TRunResult TRunEngine::RunOnObject(const TCheckChoice& Check, const TRunParts& Parts,
                                   const TRunPlan& Plan) {
  const TBenchOptions& Options = FBench.Options();
  Parts.Recorder.Start({Check.ClassName, Check.Number, Check.Title, Module(),
                        FBench.Instrument().Account(), Options.TimeScale.ToJson(),
                        Options.LocaleName});
  TInstrumentErrors Errors;
  std::optional<TCheckRun> Run;
  try {
    Run.emplace(FBench, FModule, Check, Parts, Plan, Errors);
  } catch (const std::exception& E) {
    return NotCreated(E, Parts);
  }
  TRunResult Result;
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

// The module could not create the check, or the check failed while it was being
// created: no procedure ran to reset.
TRunResult TRunEngine::NotCreated(const std::exception& E, const TRunParts& Parts) {
  const bool Host = dynamic_cast<const EHostError*>(&E) != nullptr;
  Parts.View.Error(Host ? std::string(E.what()) : std::string("the check failed: ") + E.what());
  Parts.Recorder.CreateError(E.what());
  TRunResult Result;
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

}  // namespace solvane::engine
