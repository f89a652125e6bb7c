#pragma once

// The job classes a check is written against: TDiagnosticJob runs a check on its
// worker thread and talks to the engineer; TOrbCheckBase adds the instrument.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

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

class TDiagnosticJob : public TSubject {
 public:
  TDiagnosticJob(int Number, TJobContext& Context);
  ~TDiagnosticJob() override;

  std::string ClassName() const override { return "TDiagnosticJob"; }

  // --- Virtual operations, in the order a host uses them ---
  virtual void InitCheck();
  virtual void ExecuteCheck();
  virtual void ResetCheck();
  virtual void SetResponseObject(TResponseObject* Response);

  // --- Host side ---
  // Runs Execute on the worker thread. False when a run is still going.
  bool Start();
  // The job's run method: ExecuteCheck, with every failure caught and reported.
  void Execute();
  bool Running() const;
  bool Started() const;
  // Blocks until the worker has finished ExecuteCheck.
  void WaitFinished();
  // The same, for at most Ms of clock time; true when the worker has finished.
  bool WaitFinished(TClockMs Ms);
  // The engineer ends the check: Terminated becomes true and waits for the engineer return.
  void Terminate();
  // Tear-down: additionally ends sleeps and instrument waits and joins the worker.
  // Afterwards the job (its destructor, say) can command the instrument again.
  void Abort();
  // The engineer's inputs.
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
  bool Terminated() const { return FTerminated.load(); }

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

  // Sleeps on the clock; throws EJobAborted when the job is torn down meanwhile.
  void Sleep(int Milliseconds);
  const TInstructionTextHandler& InstructionTextHandler() const { return FTexts; }
  // A number for the screen, by display pattern, with the host's separators.
  std::string FormatFloat(const std::string& Pattern, double Value) const {
    return solvane::FormatFloat(Pattern, Value, FContext.Locale);
  }

  // The next-step signal: the host sets it to 1 when the engineer presses next.
  std::atomic<int> NextStepSignal{0};
  // 3 after a failed timer callback.
  std::atomic<std::uint8_t> JobState{0};
  std::string JobName;
  std::atomic<bool> CheckPassed{false};

 protected:
  TResponseObject& Response() const;
  // Requested while the job is torn down; a fresh one once the worker is gone.
  const std::stop_source& StopSource() const { return FStop; }
  // Enables or disables the engineer's next-step control ("EnableNextStep").
  void EnableNextStep(bool On);

 private:
  enum class TWaitKind { None, NextStep, YesNo, Selection };
  int WaitForEngineer(TWaitKind Kind, TPromptKind Prompt);
  void JoinWorker();

  int FNumber;
  TJobContext& FContext;
  TInstructionTextHandler FTexts;
  TResponseObject* FResponse = nullptr;

  mutable std::mutex FMutex;
  std::condition_variable_any FChanged;
  TWaitKind FWaiting = TWaitKind::None;
  std::optional<int> FAnswer;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FHasVerdict{false};
  std::stop_source FStop;
  std::thread FWorker;
};

}  // namespace solvane
