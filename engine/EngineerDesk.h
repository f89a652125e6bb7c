#pragma once

// Where the engineer and the check meet: which question is open, whether the
// host is in scanning mode, and whether the run is over. Waits go through the
// one clock, so a virtual clock sees the engineer's feed waiting.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/jobs/Clock.h"
#include "platform/jobs/Subject.h"

namespace solvane::engine {

// What the engineer faces: an open question, a check that only waits to be
// ended (its worker is done, its timers live on), or the end of the run.
struct TSituation {
  bool Over = false;
  std::optional<TPromptKind> Question;  // none while not over: only "end" applies
  bool Scanning = false;                // the host takes scanned barcodes
};

class TEngineerDesk {
 public:
  explicit TEngineerDesk(IClock& Clock) : FClock(Clock) {}

  void Ask(TPromptKind Kind);
  void Withdraw(TPromptKind Kind);
  void Answered();
  // Nothing is asked of the engineer from now on.
  void Close();
  // A new run of the same check begins: nothing is asked yet, nothing is over.
  void Reopen();
  bool Over() const;
  // The check switched the host into scanning mode; it stays there until the end.
  void EnterScanning();
  bool Scanning() const;
  // The check asks nothing more; it runs until the engineer ends it.
  void AwaitEnd();
  // Blocks until there is something for the engineer to answer, or the run is
  // over; or, with a deadline, until the clock reaches it.
  TSituation Await(std::stop_token Stop, TClockMs Deadline = Forever);

 private:
  void Change(bool& Flag);

  IClock& FClock;
  mutable std::mutex FMutex;
  std::condition_variable_any FChanged;
  std::optional<TPromptKind> FOpen;
  bool FOver = false;
  bool FAwaitingEnd = false;
  bool FScanning = false;
};

}  // namespace solvane::engine
