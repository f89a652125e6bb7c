#pragma once

// The job classes a check is written against: TDiagnosticJob runs a check on its
// worker thread and talks to the engineer; TOrbCheckBase adds the instrument.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/instrument/Commands.h"
#include "platform/instrument/Response.h"
#include "platform/jobs/InstructionTexts.h"
#include "platform/jobs/JobContext.h"
#include "platform/jobs/Subject.h"

namespace solvane {

// The engineer gave no decision because the check was ended.
inline constexpr int NoDecision = 0;
inline constexpr int DecisionYes = 2;
inline constexpr int DecisionNo = 3;

// Leaves a check's procedure once the engineer has ended it: the worker unwinds
// like a torn-down job, without a verdict and without a report.
class EJobEnded : public EJobAborted {};

// Job state byte after a timer callback failed.
inline constexpr std::uint8_t JobStateTimerFailed = 3;

class TDiagnosticJob;

// Tears a check down the one safe way: its waits end, its worker is joined, and
// only then is the object with everything it owns freed. A check's destructor is
// protected; this deleter is the only way to destroy one.
struct TCheckDeleter {
  void operator()(TDiagnosticJob* Check) const;
};

// The same for a pointer to the derived class.
template <class TCheck>
struct TCheckDeleterOf {
  void operator()(TCheck* Check) const { TCheckDeleter()(Check); }
};

template <class TCheck>
using TCheckPtrOf = std::unique_ptr<TCheck, TCheckDeleterOf<TCheck>>;

// A job runs ExecuteCheck on its worker (one run per Start or Execute). Once a
// run has ended (Reset began, or the job is torn down), every further command of
// that run's worker is refused: the worker unwinds with EJobAborted, so nothing
// it sends can follow ResetCheck's commands. Once the engineer has ended the
// check (Terminated), the worker's commands that move or heat are refused the
// same way. Timer callbacks, ResetCheck and the destructor are not the worker:
// their commands pass, and only a teardown ends their waits.
class TDiagnosticJob : public TSubject, public ICommandGate {
 public:
  TDiagnosticJob(int Number, TJobContext& Context);

  std::string ClassName() const override { return "TDiagnosticJob"; }

  // --- Virtual operations, in the order a host uses them ---
  virtual void InitCheck();
  virtual void ExecuteCheck();
  virtual void ResetCheck();
  // Replaces the response object the check works with (its own until then);
  // null gives it its own back.
  virtual void SetResponseObject(TResponseObject* Response);

  // --- Host side ---
  // Runs ExecuteCheck as a new run on the worker thread. False when a run is still going.
  bool Start();
  // Runs ExecuteCheck as a new run on the calling thread, with every failure caught
  // and reported.
  void Execute();
  bool Running() const;
  bool Started() const;
  // Blocks until the worker has finished ExecuteCheck.
  void WaitFinished();
  // The same, for at most Ms of clock time; true when the worker has finished.
  bool WaitFinished(TClockMs Ms);
  // The engineer ends the check: Terminated becomes true and waits for the engineer return.
  void Terminate();
  // How a host resets the check: the current run ends (its worker sends nothing
  // more and its sleeps, waits and commands end), then ResetCheck. A check that
  // finishes after a reset keeps its run: ResetCheck reaches it while it waits,
  // and its procedure goes on to its own end.
  void Reset();
  // The check's procedure ends by itself once ResetCheck has acted on what it
  // waits for (a test run aborted answers, and the plate comes out): the host
  // lets it finish, for a bounded time, before tearing it down.
  bool FinishesAfterReset() const { return FFinishesAfterReset; }
  // Tear-down: ends the run and every wait (also of timer callbacks) and joins the
  // worker. Afterwards the job (its destructor, say) can command the instrument again.
  void Abort();
  // The host was interrupted while it makes or prepares the check: every command
  // sent outside a run ends its wait at once, until EndCutOff (which ends it for
  // the sub-checks too).
  void CutOffWaits();
  void EndCutOff();
  // The engineer's inputs; they reach a sub-check that waits for them.
  void PressNext();
  void AnswerYesNo(bool Yes);
  void PressButton(int Number);
  // True once a verdict was given by CheckDone in the current run.
  bool HasVerdict() const;

  int Number() const { return FNumber; }
  TJobContext& Context() const { return FContext; }

  // --- Check side ---
  void CheckDone(bool Passed);
  void NotifyId(int Id, bool Flag);
  void NotifyUser(const std::string& Text);
  void AddTraceEntry(int Level, const std::string& Text);

  // Once the engineer has ended the check, each returns NoDecision at once and
  // asks nothing.
  void WaitForNextStep();
  int WaitForYesNoDecision();
  int WaitForSelection();
  // True once the engineer ended the check (or the composite that runs it).
  bool Terminated() const;

  // --- Next step or the end ---
  // WaitForNextStep; true when the engineer went on, false when the check was ended.
  bool WaitForNextStepOrEnd();
  // The engineer has neither set the next-step signal nor ended the check.
  bool AwaitingNextStep() const { return NextStepSignal != 1 && !Terminated(); }
  // Polls the next-step signal every IntervalMs of clock time; true when the
  // engineer went on, false when the check was ended.
  bool PollNextStep(int IntervalMs);
  // Throws EJobEnded once the engineer has ended the check, so a procedure deep
  // in its steps moves nothing more.
  void LeaveIfTerminated() const;
  // Last call of InitCheck in checks that start by themselves.
  void AutoExecute();

  // Sleeps on the clock; throws EJobAborted when the run ends meanwhile.
  void Sleep(int Milliseconds);
  const TInstructionTextHandler& InstructionTextHandler() const { return FTexts; }
  // A number for the screen, by display pattern, with the host's separators.
  std::string FormatFloat(const std::string& Pattern, double Value) const {
    return solvane::FormatFloat(Pattern, Value, FContext.Locale);
  }

  // The command gate of the job's commands (see the class comment).
  std::stop_token Admit(TCommandKind Kind) const override;

  // The next-step signal: the host sets it to 1 when the engineer presses next.
  std::atomic<int> NextStepSignal{0};
  // 3 after a failed timer callback.
  std::atomic<std::uint8_t> JobState{0};
  std::string JobName;
  std::atomic<bool> CheckPassed{false};

 protected:
  friend struct TCheckDeleter;
  ~TDiagnosticJob() override;

  TResponseObject& Response() const { return *FResponse; }
  // Declares, while the check is made, that it finishes after a reset.
  void FinishAfterReset() { FFinishesAfterReset = true; }
  // Enables or disables the engineer's next-step control ("EnableNextStep").
  void EnableNextStep(bool On);

  // --- Sub-checks ---
  // A composite creates the checks it drives with its own context. Ending,
  // resetting or tearing down the composite reaches a sub-check blocked in a
  // sleep, an engineer wait or a command; the composite's observers see what the
  // sub-check reports, except its verdict and the end of its run, which stay its
  // own. The composite owns its sub-checks (as members).
  template <class TCheck>
  TCheckPtrOf<TCheck> CreateSubCheck(int Number, std::string Name);
  // Runs a sub-check as a host would, on this thread: InitCheck, then ExecuteCheck
  // as a run of the sub-check. Its verdict: true when it passed. Throws EJobAborted
  // when this job's run ended meanwhile.
  bool RunSubCheck(TDiagnosticJob& Sub);

 private:
  bool FFinishesAfterReset = false;
  enum class TWaitKind { None, NextStep, YesNo, Selection };
  struct TRun;
  class TRelay;

  int WaitForEngineer(TWaitKind Kind, TPromptKind Prompt);
  void JoinWorker();
  std::shared_ptr<TRun> BeginRun(std::thread::id Worker);
  void RunExecuteCheck(const std::shared_ptr<TRun>& Run);
  // The token that ends the caller's waits: its run's for the worker, else the teardown's.
  std::stop_token CallerStop() const;
  std::stop_token RunStop() const;
  bool IsCallerWorker() const;
  void Adopt(TDiagnosticJob& Sub);
  template <class F>
  void ForEachSubCheck(F&& Call);

  int FNumber;
  TJobContext& FContext;
  TInstructionTextHandler FTexts;
  TResponseObject FOwnResponse;
  TResponseObject* FResponse = &FOwnResponse;

  mutable std::mutex FMutex;
  std::condition_variable_any FChanged;
  TWaitKind FWaiting = TWaitKind::None;
  std::optional<int> FAnswer;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FHasVerdict{false};
  std::thread FWorker;

  // Guards the run, the teardown source and the sub-check links.
  mutable std::mutex FRunMutex;
  std::shared_ptr<TRun> FRun;
  std::stop_source FTeardown;
  TDiagnosticJob* FParent = nullptr;
  std::vector<TDiagnosticJob*> FSubChecks;
  std::vector<std::unique_ptr<IJobObserver>> FRelays;  // one per sub-check
  // Cuts the waits off when the host is interrupted while preparing; last, so it
  // goes first.
  std::optional<std::stop_callback<std::function<void()>>> FOnPreparingStop;
};

namespace job_detail {
// What the check factories build: the check with the framework's teardown run
// before any of the check's own members go.
template <class TCheck>
class TOwnedCheck final : public TCheck {
 public:
  using TCheck::TCheck;
  ~TOwnedCheck() override { this->Abort(); }
};
}  // namespace job_detail

// Builds a check of class TCheck; only its deleter can destroy it.
template <class TCheck>
TCheckPtrOf<TCheck> MakeCheckOf(int Number, TJobContext& Context) {
  static_assert(!std::is_destructible_v<TCheck>,
                "a check's destructor is protected: only TCheckDeleter tears a check down");
  return TCheckPtrOf<TCheck>(
      std::make_unique<job_detail::TOwnedCheck<TCheck>>(Number, Context).release());
}

template <class TCheck>
TCheckPtrOf<TCheck> TDiagnosticJob::CreateSubCheck(int Number, std::string Name) {
  TCheckPtrOf<TCheck> Sub = MakeCheckOf<TCheck>(Number, FContext);
  Sub->JobName = std::move(Name);
  Adopt(*Sub);
  return Sub;
}

}  // namespace solvane
