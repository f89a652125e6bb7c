#pragma once

// The engineer's side of a run: takes one input after the other from a source
// and carries it out, on a thread of its own (one of the clock's actors).

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "engine/EngineerDesk.h"
#include "engine/EngineerSource.h"
#include "engine/Instrument.h"
#include "engine/Recorder.h"
#include "engine/RunObserver.h"
#include "engine/RunView.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane::engine {

// How the run ends: the engineer's end (or a signal, or a scripted answer that
// does not fit), once, with the first reason given. It also says when the run
// is over for any reason, and whether the engineer asked to run the check again.
class TRunEnd {
 public:
  explicit TRunEnd(TEngineerDesk& Desk) : FDesk(Desk) {}
  // Again: the engineer ends the run to run the check again at once.
  void Request(const std::string& Reason, bool IsAnswerError, bool Again = false);
  // The run is over (the check gave its verdict or failed).
  void Over();
  // Stop requested once the run is over.
  std::stop_token Token() const;
  bool Requested() const { return FRequested; }
  bool AnswerError() const { return FAnswerError; }
  bool RepeatAsked() const { return FRepeatAsked; }
  std::string Reason() const;
  // A new run of the same check begins: nothing has ended it yet.
  void Renew();

 private:
  TEngineerDesk& FDesk;
  mutable std::mutex FMutex;
  std::stop_source FRunOver;
  std::string FReason;
  std::atomic<bool> FRequested{false};
  std::atomic<bool> FAnswerError{false};
  std::atomic<bool> FRepeatAsked{false};
};

// What the feed works on.
struct TFeedParts {
  IEngineerSource& Source;
  TEngineerDesk& Desk;
  IRunView& View;
  TRecorder& Recorder;
  TRunObserver& Observer;
  TOrbCheckBase& Check;
  IClock& Clock;
  IBenchInstrument& Instrument;
  TRunEnd& End;
};

class TEngineerFeed {
 public:
  // Held: an input the run before took from the source but did not use.
  TEngineerFeed(TFeedParts Parts, std::optional<TAnswer> Held) : F(Parts), FHeld(std::move(Held)) {}
  void Run(std::stop_token Stop);
  // The input the feed took from the source but the run did not use, as the run
  // ended: it belongs to the next run of the check.
  std::optional<TAnswer> Unused() { return std::exchange(FHeld, std::nullopt); }
  // Between two runs of the check: carries out waits and hand actions and
  // returns the first other input (none when the source has run out).
  std::optional<TAnswer> BetweenRuns();

 private:
  std::optional<TAnswer> NextToken();
  std::optional<bool> CarryOutAtOnce(const TAnswer& Token, std::stop_token Stop);
  bool Answer(const TAnswer& Token, const TSituation& Now);
  void TakenUp(std::stop_token Stop);
  void Give(const TAnswer& Token);
  // Reason: why the answer does not fit, when it is not the question's kind.
  bool Misfit(const TAnswer& Token, const TSituation& Now, const std::string& Reason);
  bool EditFilters(const TAnswer& Edit);
  bool Repeat(const TAnswer& Token, std::stop_token Stop);

  TFeedParts F;
  std::optional<TAnswer> FHeld;
  bool FAnswerPending = false;  // an answer given that the check may not have acted on yet
};

}  // namespace solvane::engine
