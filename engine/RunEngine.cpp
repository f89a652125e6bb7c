#include "engine/RunEngine.h"

#include <optional>
#include <thread>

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

// One run of one check: the parts that live as long as the check does.
class TCheckRun {
 public:
  TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckSpec& Spec,
            const TRunParts& Parts);
  ~TCheckRun();
  TCheckRun(const TCheckRun&) = delete;
  TCheckRun& operator=(const TCheckRun&) = delete;

  // Runs the check to its end; returns how it ended.
  TOutcome Drive();
  std::vector<TFailedValue> FailedValues() const { return FObserver.FailedValues(); }
  // Why the run ended without a verdict, or the error that ended it.
  std::string Reason() const;

 private:
  void WorkerFinished(bool Failed);
  void EndByEngineer();
  void WindDown();

  TServiceBench& FBench;
  TRunParts FParts;
  TRecordingLink FLink;
  TRunOs FOs;
  TJobContext FContext;
  std::stop_source FRunOver;
  TEngineerDesk FDesk;
  TOrbCheckBase* FRunning = nullptr;  // set once the check exists
  TRunObserver FObserver;
  TRunEnd FEnd;
  TResponseObject FResponse;
  TLoadedModule::TCheck FCheck;
  std::optional<TVerdict> FVerdictAtEnd;
  std::string FHostError;
  std::optional<TEngineerFeed> FFeed;
  std::jthread FEngineer;
};

TCheckRun::TCheckRun(TServiceBench& Bench, const TLoadedModule& Module, const TCheckSpec& Spec,
                     const TRunParts& Parts)
    : FBench(Bench),
      FParts(Parts),
      FLink(Bench.Sim(),
            [&Recorder = Parts.Recorder](const TCommandEvent& E) { Recorder.Command(E); }),
      FOs(Parts.View, Parts.Recorder, Bench.Clock(), Bench.Options().HighResolutionCounter),
      FContext{Bench.Clock(), Bench.Ui(), FLink, Bench.Texts(), FOs, Bench.Options().Locale},
      FDesk(Bench.Clock()),
      FObserver(Parts.View, Parts.Recorder, FDesk, Spec.Entry,
                [this](bool Failed) { WorkerFinished(Failed); }),
      FEnd(FDesk, FRunOver) {
  FContext.ParameterStore = &Bench.Parameters();
  FContext.Messages.Attach(&FObserver);
  FCheck = Module.CreateCheck(Spec.ClassName, Spec.Number, FContext);
  FRunning = FCheck.get();
  FCheck->JobName = Spec.Title;
  FCheck->Attach(&FObserver);
  FCheck->SetResponseObject(&FResponse);
  FParts.Interrupts.Attach([this](int Signal) {
    FParts.Recorder.Interrupt(Signal);
    FEnd.Request("interrupted", false);
  });
}

TCheckRun::~TCheckRun() {
  FParts.Interrupts.Detach();
}

// When ExecuteCheck returns, the run is over, unless the check lives on through
// its timers without a verdict: then it runs until the engineer ends it.
void TCheckRun::WorkerFinished(bool Failed) {
  const bool Verdict = FRunning != nullptr && FRunning->HasVerdict();
  if (Verdict || Failed || (FBench.Ui().NextDue() == Forever && !FDesk.Scanning())) {
    FRunOver.request_stop();
    return;
  }
  // An ended run asks nothing more.
  if (!FDesk.Scanning() && !FDesk.Over()) {
    FParts.View.Prompt("The check runs until you end it [end]");
  }
  FDesk.AwaitEnd();
}

TOutcome TCheckRun::Drive() {
  bool HostFailed = false;
  try {
    FCheck->InitCheck();
    if (!FCheck->Started()) {
      FCheck->Start();
    }
    FParts.Source.Begin();
    FFeed.emplace(TFeedParts{FParts.Source, FDesk, FParts.View, FParts.Recorder, FObserver, *FCheck,
                             FBench.Clock(), FBench.Sim(), FEnd});
    FEngineer = StartActor(FBench.Clock(), [this](std::stop_token Stop) { FFeed->Run(Stop); });
    FBench.Ui().Run(FRunOver.get_token());
    FDesk.Close();
    if (FEnd.Requested()) {
      // What the check concludes after the engineer ended it is no verdict on
      // the instrument: the run ended with whatever verdict it had by then.
      FVerdictAtEnd = TVerdict{FCheck->HasVerdict(), FCheck->CheckPassed};
      EndByEngineer();
    }
  } catch (const std::exception& E) {
    FParts.View.Error(std::string("the check failed: ") + E.what());
    FParts.Recorder.Error(E.what());
    FHostError = E.what();
    HostFailed = true;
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
  try {
    // From here on the ended run's worker sends nothing more.
    FParts.Recorder.Reset();
    FCheck->Reset();
  } catch (const std::exception& E) {
    FParts.View.Error(std::string("resetting the check failed: ") + E.what());
    FParts.Recorder.Error(std::string("ResetCheck: ") + E.what());
  }
}

// Stops the engineer's feed and the check's worker.
void TCheckRun::WindDown() {
  FDesk.Close();
  FParts.Source.Wake();
  FEngineer.request_stop();
  JoinAside(FBench.Clock(), FEngineer);
  FCheck->Abort();
}

}  // namespace

TModuleInfo TRunEngine::Module() const {
  const auto& Id = FModule.Identity();
  return {Id.Name, Id.FileVersion, Id.ProductVersion};
}

TRunResult TRunEngine::Run(const TCheckSpec& Check, const TRunParts& Parts) {
  const TBenchOptions& Options = FBench.Options();
  Parts.Recorder.Start({Check.ClassName, Check.Number, Check.Title, Module(), Options.ScenarioFile,
                        FBench.Sim().Seed(), Options.TimeScale.ToJson(), Options.LocaleName});
  TRunResult Result;
  {
    TCheckRun Run(FBench, FModule, Check, Parts);
    Result.Outcome = Run.Drive();
    Result.FailedValues = Run.FailedValues();
    Result.Reason = Run.Reason();
  }
  Result.DurationMs = Parts.Recorder.Exit(ExitStatus(Result.Outcome));
  return Result;
}

}  // namespace solvane::engine
