#include "platform/jobs/DiagnosticJob.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/jobs/Properties.h"

namespace solvane {

// One run of ExecuteCheck: the thread it runs on while it runs, and what ends it
// (a reset or a teardown). A sub-check's run ends with its composite's.
struct TDiagnosticJob::TRun {
  std::thread::id Worker;
  std::stop_source Stop;
  // A check that finishes after a reset was reset: its closing steps may move
  // the instrument to its rest (eject a plate) though the engineer ended it.
  bool Finishing = false;
  std::optional<std::stop_callback<std::function<void()>>> FollowComposite;
};

// Hands what a sub-check reports on to the composite's observers.
class TDiagnosticJob::TRelay final : public IJobObserver {
 public:
  TRelay(TDiagnosticJob& Composite, const TDiagnosticJob& Sub) : FComposite(Composite), FSub(Sub) {}
  // The composite's display fields are its own; a sub-check's progress is the
  // composite's, its other values go to the trace under its job name.
  void OnValue(const std::string& Name, const TVariant& Value) override {
    if (Name == Property::EnableProgress || Name == Property::ProgressStep) {
      FComposite.Notify(Name, Value);
      return;
    }
    FComposite.AddTraceEntry(TraceLevel::Value,
                             FSub.JobName + ": " + Name + "=" + VariantToText(Value));
  }
  void OnInstruction(int Id, const std::string& Text) override {
    FComposite.ForEachObserver([&](IJobObserver& O) { O.OnInstruction(Id, Text); });
  }
  void OnUserMessage(const std::string& Text) override { FComposite.NotifyUser(Text); }
  void OnTrace(int Level, const std::string& Text) override {
    FComposite.AddTraceEntry(Level, Text);
  }
  void OnObject(const TObject& Object) override { FComposite.Notify(Object); }
  void OnPrompt(TPromptKind Kind) override {
    FComposite.ForEachObserver([&](IJobObserver& O) { O.OnPrompt(Kind); });
  }
  void OnJobStateChanged(int State) override {
    FComposite.ForEachObserver([&](IJobObserver& O) { O.OnJobStateChanged(State); });
  }

 private:
  TDiagnosticJob& FComposite;
  const TDiagnosticJob& FSub;
};

void TCheckDeleter::operator()(TDiagnosticJob* Check) const {
  if (Check == nullptr) {
    return;
  }
  Check->Abort();
  delete Check;  // the one place a check is freed
}

TDiagnosticJob::TDiagnosticJob(int Number, TJobContext& Context)
    : FNumber(Number), FContext(Context), FTexts(Context.Instructions, Number) {
  FOnPreparingStop.emplace(Context.Preparing, [this] { CutOffWaits(); });
}

TDiagnosticJob::~TDiagnosticJob() {
  Abort();
  std::lock_guard G(FRunMutex);
  if (FParent != nullptr) {
    std::lock_guard P(FParent->FRunMutex);
    std::erase(FParent->FSubChecks, this);
  }
}

void TDiagnosticJob::InitCheck() {}

// A new run starts without a verdict. The next-step signal is the checks' own:
// one left set by the previous run of the same object is still set.
void TDiagnosticJob::ExecuteCheck() {
  FHasVerdict = false;
}

void TDiagnosticJob::ResetCheck() {}

void TDiagnosticJob::SetResponseObject(TResponseObject* Response) {
  FResponse = Response != nullptr ? Response : &FOwnResponse;
}

std::shared_ptr<TDiagnosticJob::TRun> TDiagnosticJob::BeginRun(std::thread::id Worker) {
  auto Run = std::make_shared<TRun>();
  Run->Worker = Worker;
  std::stop_token Composite;
  {
    std::lock_guard G(FRunMutex);
    if (FParent != nullptr) {
      Composite = FParent->RunStop();
    }
  }
  if (Composite.stop_possible()) {
    Run->FollowComposite.emplace(Composite, [Stop = &Run->Stop] { Stop->request_stop(); });
  }
  std::lock_guard G(FRunMutex);
  FRun = Run;
  return Run;
}

bool TDiagnosticJob::Start() {
  if (FRunning) {
    return false;
  }
  JoinWorker();
  FTerminated = false;
  FStarted = true;
  FRunning = true;
  // The worker names itself: until it has, the run counts no thread as its worker,
  // and a reset meanwhile still refuses its first command.
  auto Run = BeginRun({});
  FWorker = std::thread([this, Run, Ticket = FContext.Clock.Enlist()] {
    TClockActor Actor(FContext.Clock, Ticket);
    {
      std::lock_guard G(FRunMutex);
      Run->Worker = std::this_thread::get_id();
    }
    RunExecuteCheck(Run);
  });
  return true;
}

void TDiagnosticJob::Execute() {
  RunExecuteCheck(BeginRun(std::this_thread::get_id()));
}

void TDiagnosticJob::RunExecuteCheck(const std::shared_ptr<TRun>& Run) {
  FRunning = true;
  try {
    ExecuteCheck();
  } catch (const EJobAborted&) {
    // The run ended (torn down, reset, or ended deep in the procedure): no report.
  } catch (const std::exception& E) {
    if (!Run->Stop.stop_requested()) {
      AddTraceEntry(100, std::string("Check aborted: ") + E.what());
      ForEachObserver([&](IJobObserver& O) { O.OnJobFailed(E.what()); });
    }
  }
  {
    // The run is over: its thread is nobody's worker any more.
    std::lock_guard G(FRunMutex);
    Run->Worker = {};
  }
  // Observers hear of the end first: whoever waits for the worker to finish may
  // then let go of them.
  ForEachObserver([](IJobObserver& O) { O.OnJobFinished(); });
  std::lock_guard G(FMutex);
  FRunning = false;
  FChanged.notify_all();
}

std::stop_token TDiagnosticJob::Admit(TCommandKind Kind) const {
  {
    std::lock_guard G(FRunMutex);
    if (FRun != nullptr && FRun->Worker == std::this_thread::get_id()) {
      const bool Ended = Terminated() && !FRun->Finishing;
      if (FRun->Stop.stop_requested() || (Kind == TCommandKind::MovesOrHeats && Ended)) {
        throw EJobAborted();
      }
      return FRun->Stop.get_token();
    }
    if (FParent == nullptr) {
      return FTeardown.get_token();
    }
  }
  // Outside a run of its own (its ResetCheck, say), a sub-check's command sent by
  // its composite's worker counts as the composite's.
  if (FParent->IsCallerWorker()) {
    return FParent->Admit(Kind);
  }
  std::lock_guard G(FRunMutex);
  return FTeardown.get_token();
}

bool TDiagnosticJob::IsCallerWorker() const {
  std::lock_guard G(FRunMutex);
  return FRun != nullptr && FRun->Worker == std::this_thread::get_id();
}

std::stop_token TDiagnosticJob::CallerStop() const {
  std::lock_guard G(FRunMutex);
  if (FRun != nullptr && FRun->Worker == std::this_thread::get_id()) {
    return FRun->Stop.get_token();
  }
  return FTeardown.get_token();
}

std::stop_token TDiagnosticJob::RunStop() const {
  std::lock_guard G(FRunMutex);
  return FRun != nullptr ? FRun->Stop.get_token() : std::stop_token();
}

bool TDiagnosticJob::Running() const {
  return FRunning;
}
bool TDiagnosticJob::Started() const {
  return FStarted;
}
bool TDiagnosticJob::HasVerdict() const {
  return FHasVerdict;
}
bool TDiagnosticJob::Terminated() const {
  return FTerminated.load() || (FParent != nullptr && FParent->Terminated());
}

void TDiagnosticJob::WaitFinished() {
  std::unique_lock Lock(FMutex);
  FContext.Clock.WaitUntil(Lock, FChanged, Forever, {}, [&] { return !FRunning.load(); });
}

bool TDiagnosticJob::WaitFinished(TClockMs Ms) {
  std::unique_lock Lock(FMutex);
  return FContext.Clock.WaitUntil(Lock, FChanged, FContext.Clock.Now() + Ms, {},
                                  [&] { return !FRunning.load(); });
}

void TDiagnosticJob::JoinWorker() {
  JoinAside(FContext.Clock, FWorker);
}

template <class F>
void TDiagnosticJob::ForEachSubCheck(F&& Call) {
  std::vector<TDiagnosticJob*> Subs;
  {
    std::lock_guard G(FRunMutex);
    Subs = FSubChecks;
  }
  for (TDiagnosticJob* Sub : Subs) {
    Call(*Sub);
  }
}

void TDiagnosticJob::Terminate() {
  {
    std::lock_guard G(FMutex);
    FTerminated = true;
    FChanged.notify_all();
  }
  ForEachSubCheck([](TDiagnosticJob& Sub) { Sub.Terminate(); });
}

void TDiagnosticJob::Reset() {
  std::shared_ptr<TRun> Run;
  {
    std::lock_guard G(FRunMutex);
    Run = FRun;
    if (Run != nullptr && FFinishesAfterReset) {
      Run->Finishing = true;
    }
  }
  if (Run != nullptr && !FFinishesAfterReset) {
    Run->Stop.request_stop();
  }
  ResetCheck();
}

void TDiagnosticJob::Abort() {
  Terminate();
  std::shared_ptr<TRun> Run;
  {
    std::lock_guard G(FRunMutex);
    Run = FRun;
    FTeardown.request_stop();
  }
  if (Run != nullptr) {
    Run->Stop.request_stop();
  }
  JoinWorker();
  // Timer callbacks read the teardown source under the same lock, so replacing it
  // races with none of them.
  std::lock_guard G(FRunMutex);
  FTeardown = std::stop_source();
}

void TDiagnosticJob::CutOffWaits() {
  std::lock_guard G(FRunMutex);
  FTeardown.request_stop();
}

void TDiagnosticJob::EndCutOff() {
  std::vector<TDiagnosticJob*> Subs;
  {
    std::lock_guard G(FRunMutex);
    if (FTeardown.stop_requested()) {
      FTeardown = std::stop_source();
    }
    Subs = FSubChecks;
  }
  for (auto* Sub : Subs) {
    Sub->EndCutOff();
  }
}

void TDiagnosticJob::Adopt(TDiagnosticJob& Sub) {
  // Locks are taken sub-check first, composite second, everywhere.
  {
    std::lock_guard S(Sub.FRunMutex);
    Sub.FParent = this;
  }
  IJobObserver* Relay = nullptr;
  {
    std::lock_guard G(FRunMutex);
    FRelays.push_back(std::make_unique<TRelay>(*this, Sub));
    FSubChecks.push_back(&Sub);
    Relay = FRelays.back().get();
  }
  Sub.Attach(Relay);
}

bool TDiagnosticJob::RunSubCheck(TDiagnosticJob& Sub) {
  Sub.FTerminated = false;
  Sub.InitCheck();
  Sub.Execute();
  if (CallerStop().stop_requested()) {
    throw EJobAborted();
  }
  return Sub.HasVerdict() && Sub.CheckPassed;
}

void TDiagnosticJob::PressNext() {
  {
    std::lock_guard G(FMutex);
    NextStepSignal = 1;
    if (FWaiting == TWaitKind::NextStep) {
      FAnswer = 1;
      FChanged.notify_all();
    }
  }
  ForEachSubCheck([](TDiagnosticJob& Sub) { Sub.PressNext(); });
}

void TDiagnosticJob::AnswerYesNo(bool Yes) {
  {
    std::lock_guard G(FMutex);
    if (FWaiting == TWaitKind::YesNo) {
      FAnswer = Yes ? DecisionYes : DecisionNo;
      FChanged.notify_all();
    }
  }
  ForEachSubCheck([Yes](TDiagnosticJob& Sub) { Sub.AnswerYesNo(Yes); });
}

void TDiagnosticJob::PressButton(int Number) {
  {
    std::lock_guard G(FMutex);
    if (FWaiting == TWaitKind::Selection) {
      FAnswer = Number;
      FChanged.notify_all();
    }
  }
  ForEachSubCheck([Number](TDiagnosticJob& Sub) { Sub.PressButton(Number); });
}

int TDiagnosticJob::WaitForEngineer(TWaitKind Kind, TPromptKind Prompt) {
  const std::stop_token Stop = CallerStop();
  {
    std::lock_guard G(FMutex);
    if (Terminated()) {
      // Ended: nothing more is asked.
      if (Stop.stop_requested()) {
        throw EJobAborted();
      }
      return NoDecision;
    }
    FWaiting = Kind;
    FAnswer.reset();
  }
  ForEachObserver([&](IJobObserver& O) { O.OnPrompt(Prompt); });
  std::unique_lock Lock(FMutex);
  FContext.Clock.WaitUntil(Lock, FChanged, Forever, Stop,
                           [&] { return FAnswer.has_value() || Terminated(); });
  FWaiting = TWaitKind::None;
  if (Stop.stop_requested()) {
    throw EJobAborted();
  }
  return FAnswer.value_or(NoDecision);
}

void TDiagnosticJob::WaitForNextStep() {
  WaitForEngineer(TWaitKind::NextStep, TPromptKind::NextStep);
}

int TDiagnosticJob::WaitForYesNoDecision() {
  return WaitForEngineer(TWaitKind::YesNo, TPromptKind::YesNo);
}

int TDiagnosticJob::WaitForSelection() {
  return WaitForEngineer(TWaitKind::Selection, TPromptKind::Selection);
}

bool TDiagnosticJob::WaitForNextStepOrEnd() {
  WaitForNextStep();
  return !Terminated();
}

bool TDiagnosticJob::PollNextStep(int IntervalMs) {
  while (AwaitingNextStep()) {
    Sleep(IntervalMs);
  }
  return !Terminated();
}

void TDiagnosticJob::LeaveIfTerminated() const {
  if (Terminated()) {
    throw EJobEnded();
  }
}

void TDiagnosticJob::AutoExecute() {
  Start();
}

void TDiagnosticJob::Sleep(int Milliseconds) {
  if (!FContext.Clock.Sleep(Milliseconds, CallerStop())) {
    throw EJobAborted();
  }
}

void TDiagnosticJob::EnableNextStep(bool On) {
  Notify(Property::EnableNextStep, On);
}

void TDiagnosticJob::CheckDone(bool Passed) {
  CheckPassed = Passed;
  FHasVerdict = true;
  ForEachObserver([&](IJobObserver& O) { O.OnDone(Passed); });
}

void TDiagnosticJob::NotifyId(int Id, bool Flag) {
  const std::string Text = FTexts.GetInstruction(Id, Flag);
  ForEachObserver([&](IJobObserver& O) { O.OnInstruction(Id, Text); });
}

void TDiagnosticJob::NotifyUser(const std::string& Text) {
  NotifyOrHold([Text](IJobObserver& O) { O.OnUserMessage(Text); });
}

void TDiagnosticJob::AddTraceEntry(int Level, const std::string& Text) {
  NotifyOrHold([Level, Text](IJobObserver& O) { O.OnTrace(Level, Text); });
}

}  // namespace solvane
