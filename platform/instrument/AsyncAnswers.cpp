#include "platform/instrument/AsyncAnswers.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace solvane {

void AwaitAnswer(IClock& Clock, const std::string& Command, TClockMs Until, int TimeOut,
                 std::stop_token Stop) {
  const TClockMs Deadline = Clock.Now() + TimeOut * 1000.0;
  std::mutex M;
  std::condition_variable_any Cv;
  std::unique_lock Lock(M);
  Clock.WaitUntil(Lock, Cv, std::min(Until, Deadline), Stop, [] { return false; });
  if (Stop.stop_requested()) {
    throw EJobAborted();
  }
  if (Until > Deadline) {
    throw ECommandTimeOut("command \"" + Command + "\" got no answer within " +
                          std::to_string(TimeOut) + " s");
  }
}

int TAsyncAnswers::Add(std::string Command, TLinkReply Reply, TClockMs CompletesAt) {
  std::lock_guard G(FMutex);
  const int Id = FNextId++;
  FPending[Id] = TPending{std::move(Command), std::move(Reply), CompletesAt};
  while (FPending.size() > Capacity) {
    FPending.erase(FPending.begin());
  }
  return Id;
}

std::map<int, TAsyncAnswers::TPending>::iterator TAsyncAnswers::Find(int Id) {
  const auto It = FPending.find(Id);
  if (It == FPending.end()) {
    throw ECommandError("no command is waiting with id " + std::to_string(Id));
  }
  return It;
}

TLinkReply TAsyncAnswers::Wait(int Id, int TimeOut, std::stop_token Stop) {
  std::string Command;
  TClockMs CompletesAt = 0;
  {
    std::lock_guard G(FMutex);
    const auto It = Find(Id);
    Command = It->second.Command;
    CompletesAt = It->second.CompletesAt;
  }
  AwaitAnswer(FClock, Command, CompletesAt, TimeOut, std::move(Stop));
  std::lock_guard G(FMutex);
  const auto It = Find(Id);  // dropped meanwhile when it is gone
  TLinkReply Reply = std::move(It->second.Reply);
  FPending.erase(It);
  return Reply;
}

void TAsyncAnswers::AnswerNow(const std::string& Command, const TLinkReply& Reply) {
  const TClockMs Now = FClock.Now();
  std::lock_guard G(FMutex);
  for (auto& [Id, Pending] : FPending) {
    if (Pending.Command == Command && Pending.CompletesAt > Now) {
      Pending.Reply = Reply;
      Pending.CompletesAt = Now;
    }
  }
}

std::size_t TAsyncAnswers::Size() const {
  std::lock_guard G(FMutex);
  return FPending.size();
}

}  // namespace solvane
