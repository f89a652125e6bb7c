#pragma once

// Answers of asynchronous commands, kept by id until somebody collects them.
// Every instrument link that starts commands asynchronously keeps its answers
// here, so that all of them poll alike:
//  - an answer is handed out, and forgotten, only once it has arrived; a wait
//    that times out (or is stopped) leaves it for the next wait for the same id;
//  - ids nobody ever waits for do not pile up: at most Capacity answers are
//    kept, and starting one more drops the oldest. A wait for a dropped, an
//    already collected or an unknown id raises ECommandError.

#include <cstddef>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/instrument/Link.h"
#include "platform/jobs/Clock.h"

namespace solvane {

// Sleeps on Clock until Until, for at most TimeOut seconds. Throws EJobAborted
// when Stop ends the wait, ECommandTimeOut naming Command when Until lies beyond
// the time-out.
void AwaitAnswer(IClock& Clock, const std::string& Command, TClockMs Until, int TimeOut,
                 std::stop_token Stop);

class TAsyncAnswers {
 public:
  // Answers kept at most: far more than any check has under way at once.
  static constexpr std::size_t Capacity = 64;

  explicit TAsyncAnswers(IClock& Clock) : FClock(Clock) {}

  // Keeps the answer of a started command, due at clock time CompletesAt; its id.
  int Add(std::string Command, TLinkReply Reply, TClockMs CompletesAt);
  // Waits up to TimeOut seconds for the answer of Id and hands it out.
  TLinkReply Wait(int Id, int TimeOut, std::stop_token Stop);
  // The started commands named Command whose answers have not arrived yet
  // answer now, with Reply: an instrument that ends a command early (a run
  // aborted) answers it at once.
  void AnswerNow(const std::string& Command, const TLinkReply& Reply);
  // Answers kept now.
  std::size_t Size() const;

 private:
  struct TPending {
    std::string Command;
    TLinkReply Reply;
    TClockMs CompletesAt = 0;
  };
  // Throws ECommandError for an id that is not kept.
  std::map<int, TPending>::iterator Find(int Id);

  IClock& FClock;
  mutable std::mutex FMutex;
  std::map<int, TPending> FPending;
  int FNextId = 1;
};

}  // namespace solvane
