#include "platform/jobs/DiagnosticJob.h"

#include <unistd.h>

#include <stdexcept>

#include "framework/Properties.h"

namespace solvane {

std::filesystem::path TQuietOs::ExecutablePath() const {
  std::error_code Ignored;
  return std::filesystem::read_symlink("/proc/self/exe", Ignored);
}

TDiagnosticJob::TDiagnosticJob(int Number, TJobContext& Context)
    : FNumber(Number), FContext(Context), FTexts(Context.Instructions, Number) {}

TDiagnosticJob::~TDiagnosticJob() {
  Abort();
}

void TDiagnosticJob::InitCheck() {}

void TDiagnosticJob::ExecuteCheck() {
  FHasVerdict = false;
  NextStepSignal = 0;
}

void TDiagnosticJob::ResetCheck() {}

void TDiagnosticJob::SetResponseObject(TResponseObject* Response) {
  FResponse = Response;
}

TResponseObject& TDiagnosticJob::Response() const {
  if (FResponse == nullptr) {
    throw std::logic_error("the check was given no response object");
  }
  return *FResponse;
}

bool TDiagnosticJob::Start() {
  if (FRunning) {
    return false;
  }
  JoinWorker();
  FTerminated = false;
  FStarted = true;
  FRunning = true;
  FWorker = std::thread([this] { Execute(); });
  return true;
}

void TDiagnosticJob::Execute() {
  FRunning = true;
  try {
    ExecuteCheck();
  } catch (const EJobAborted&) {
    // Torn down, or ended by the engineer deep in the procedure: no report.
  } catch (const std::exception& E) {
    if (!FStop.stop_requested()) {
      AddTraceEntry(100, std::string("Check aborted: ") + E.what());
      ForEachObserver([&](IJobObserver& O) { O.OnJobFailed(E.what()); });
    }
  }
  // Observers hear of the end first: whoever waits for the worker to finish may
  // then let go of them.
  ForEachObserver([](IJobObserver& O) { O.OnJobFinished(); });
  std::lock_guard G(FMutex);
  FRunning = false;
  FChanged.notify_all();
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

void TDiagnosticJob::WaitFinished() {
  std::unique_lock Lock(FMutex);
  FChanged.wait(Lock, [&] { return !FRunning.load(); });
}

bool TDiagnosticJob::WaitFinished(TClockMs Ms) {
  std::unique_lock Lock(FMutex);
  return FContext.Clock.WaitUntil(Lock, FChanged, FContext.Clock.Now() + Ms, {},
                                  [&] { return !FRunning.load(); });
}

void TDiagnosticJob::JoinWorker() {
  if (FWorker.joinable() && FWorker.get_id() != std::this_thread::get_id()) {
    FWorker.join();
  }
}

void TDiagnosticJob::Terminate() {
  std::lock_guard G(FMutex);
  FTerminated = true;
  FChanged.notify_all();
}

void TDiagnosticJob::Abort() {
  Terminate();
  FStop.request_stop();
  JoinWorker();
  FStop = std::stop_source();
}

void TDiagnosticJob::PressNext() {
  std::lock_guard G(FMutex);
  NextStepSignal = 1;
  if (FWaiting == TWaitKind::NextStep) {
    FAnswer = 1;
    FChanged.notify_all();
  }
}

void TDiagnosticJob::AnswerYesNo(bool Yes) {
  std::lock_guard G(FMutex);
  if (FWaiting == TWaitKind::YesNo) {
    FAnswer = Yes ? DecisionYes : DecisionNo;
    FChanged.notify_all();
  }
}

void TDiagnosticJob::PressButton(int Number) {
  std::lock_guard G(FMutex);
  if (FWaiting == TWaitKind::Selection) {
    FAnswer = Number;
    FChanged.notify_all();
  }
}

int TDiagnosticJob::WaitForEngineer(TWaitKind Kind, TPromptKind Prompt) {
  {
    std::lock_guard G(FMutex);
    if (FTerminated) {
      // Ended: nothing more is asked.
      if (FStop.stop_requested()) {
        throw EJobAborted();
      }
      return NoDecision;
    }
    FWaiting = Kind;
    FAnswer.reset();
  }
  ForEachObserver([&](IJobObserver& O) { O.OnPrompt(Prompt); });
  std::unique_lock Lock(FMutex);
  const std::stop_token Stop = FStop.get_token();
  FChanged.wait(Lock, Stop, [&] { return FAnswer.has_value() || FTerminated.load(); });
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
  if (!FContext.Clock.Sleep(Milliseconds, FStop.get_token())) {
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
  ForEachObserver([&](IJobObserver& O) { O.OnUserMessage(Text); });
}

void TDiagnosticJob::AddTraceEntry(int Level, const std::string& Text) {
  ForEachObserver([&](IJobObserver& O) { O.OnTrace(Level, Text); });
}

}  // namespace solvane
