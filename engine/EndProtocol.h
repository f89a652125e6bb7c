#pragma once

// How a run's check is brought to rest: ended (by the engineer, a signal or
// the answers running out) it is told so, gets a moment to leave its loop and
// is reset; after a failure it is reset at once. The hardware comes to rest
// either way.

#include <string>

#include "engine/Recorder.h"
#include "engine/RunView.h"
#include "platform/jobs/Clock.h"

namespace solvane::engine {

// The check as the end protocol drives it.
class IEndingCheck {
 public:
  virtual ~IEndingCheck() = default;
  // Asks the check to leave its procedure.
  virtual void Terminate() = 0;
  // Waits at most Ms of clock time for the check's worker to finish.
  virtual void WaitFinished(TClockMs Ms) = 0;
  // ResetCheck; throws what the check throws.
  virtual void Reset() = 0;
  // Whether the check finishes after its reset (a test run it aborted answers,
  // is read back, and the plate comes out).
  virtual bool FinishesAfterReset() const = 0;
};

class TEndProtocol {
 public:
  // Clock time an ended check gets to leave its procedure before ResetCheck.
  static constexpr TClockMs ResetGraceMs = 1000;
  // Clock time a check that finishes after its reset gets to do so before it
  // is torn down: an instrument that never answers cannot hold the end longer.
  static constexpr TClockMs FinishAfterResetMs = 120000;

  TEndProtocol(IEndingCheck& Check, IRunView& View, TRecorder& Recorder)
      : FCheck(Check), FView(View), FRecorder(Recorder) {}

  // The check was ended for Reason: the engineer sees why, the record has it,
  // and the check is stopped, reset and let finish.
  void End(const std::string& Reason);
  // The check is stopped and reset without a word (the host's side failed).
  void StopAndReset();
  // ResetCheck: the record marks it; a reset that fails is shown and recorded,
  // and the run goes on to its end.
  void Reset();
  // Whether the run that ended was reset already.
  bool WasReset() const { return FReset; }
  // A new run of the check begins: not reset yet.
  void Renew() { FReset = false; }

 private:
  IEndingCheck& FCheck;
  IRunView& FView;
  TRecorder& FRecorder;
  bool FReset = false;
};

}  // namespace solvane::engine
