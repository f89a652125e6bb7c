#pragma once

// The engineer's side of a run: takes one input after the other from a source
// and carries it out, on a thread of its own (one of the clock's actors).

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/EngineerDesk.h"
#include "engine/EngineerSource.h"
#include "engine/Recorder.h"
#include "engine/RunObserver.h"
#include "engine/RunView.h"
#include "platform/jobs/OrbCheckBase.h"
#include "platform/sim/SimInstrument.h"

namespace solvane::engine {

// How the run ends: the engineer's end (or a signal, or a scripted answer that
// does not fit), once, with the first reason given.
class TRunEnd {
 public:
  TRunEnd(TEngineerDesk& Desk, std::stop_source& RunOver) : FDesk(Desk), FRunOver(RunOver) {}
  void Request(const std::string& Reason, bool IsAnswerError);
  bool Requested() const { return FRequested; }
  bool AnswerError() const { return FAnswerError; }
  std::string Reason() const;

 private:
  TEngineerDesk& FDesk;
  std::stop_source& FRunOver;
  mutable std::mutex FMutex;
  std::string FReason;
  std::atomic<bool> FRequested{false};
  std::atomic<bool> FAnswerError{false};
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
  TSimInstrument& Sim;
  TRunEnd& End;
};

class TEngineerFeed {
 public:
  explicit TEngineerFeed(TFeedParts Parts) : F(Parts) {}
  void Run(std::stop_token Stop);

 private:
  std::optional<TAnswer> NextToken();
  std::optional<bool> CarryOutAtOnce(const TAnswer& Token, std::stop_token Stop);
  bool Answer(const TAnswer& Token, const TSituation& Now);
  void Give(const TAnswer& Token);
  // Reason: why the answer does not fit, when it is not the question's kind.
  bool Misfit(const TAnswer& Token, const TSituation& Now, const std::string& Reason);
  bool EditFilters(const TAnswer& Edit);

  TFeedParts F;
};

}  // namespace solvane::engine
