#pragma once

// A scripted instrument for the tests: each command answers what the test says
// (an empty answer when it says nothing), and every call is kept in order.
// Asynchronous answers arrive at once, or after the delay a test gives, on the
// clock the link is built with (a clock of its own that never moves otherwise).

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/instrument/AsyncAnswers.h"
#include "platform/instrument/Link.h"
#include "platform/instrument/Replies.h"
#include "platform/instrument/Response.h"
#include "platform/jobs/Clock.h"

namespace solvane::test {

// Reads a typed reply straight from a link's answer (as a check reads its response).
template <class TReply>
TReply Decode(TLinkReply Reply, const std::string& Command = "link reply") {
  TResponseObject R;
  R.Assign(Command, std::move(Reply));
  return ReplyOf<TReply>(R);
}

struct TRecordedCall {
  std::string Command;  // "TClass.Command"; "wait" for WaitForResponse
  TLinkArgs Args;
  int TimeOut = 0;
  int Id = 0;
};

class TScriptedLink final : public IInstrumentLink {
 public:
  using TResponder = std::function<TLinkReply(const TLinkArgs& Args, int Call)>;

  TScriptedLink() : TScriptedLink(FOwnClock) {}
  explicit TScriptedLink(IClock& Clock) : FClock(Clock), FAsync(Clock) {}

  // Every call of the command answers this.
  void Reply(const std::string& Command, TLinkReply Reply);
  // Calls answer these in order; the last one repeats.
  void ReplySequence(const std::string& Command, std::vector<TLinkReply> Replies);
  // Calls are answered by a function of the arguments and the call number (from 1).
  void Respond(const std::string& Command, TResponder Responder);
  // The command raises ECommandError from call FromCall on, for Calls calls (0: always).
  void Raise(const std::string& Command, std::string Message = "scripted failure", int FromCall = 1,
             int Calls = 0);
  // The command never answers: it raises ECommandTimeOut at once.
  void NoAnswer(const std::string& Command);
  // The answer of each asynchronous start of the command arrives Ms of clock time later.
  void AnswerAfter(const std::string& Command, TClockMs Ms);
  // The first Times waits for the asynchronous Command's answer time out
  // (ECommandTimeOut); the answer stays pending for the next wait.
  void WaitTimesOut(const std::string& Command, int Times);
  // Every wait for the asynchronous Command's answer raises ECommandError.
  void WaitRaises(const std::string& Command, std::string Message);
  // Called before each command is answered (on the caller's thread).
  void OnCall(std::function<void(const TRecordedCall&)> Hook);

  TLinkReply Call(const TLinkRequest& Request) override;
  int CallAsync(const TLinkRequest& Request) override;
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override;

  std::vector<TRecordedCall> Calls() const;
  // "TClass.Command(arg, arg, timeout)", or "wait(id, timeout)", in order.
  std::vector<std::string> CallTexts() const;
  int CountOf(const std::string& Command) const;
  // Asynchronous answers started and not yet collected.
  std::size_t PendingAnswers() const { return FAsync.Size(); }

 private:
  TLinkReply Answer(const std::string& Command, const TLinkArgs& Args);

  struct TRaise {
    std::string Message;
    int FromCall;
    int Calls;
  };
  TVirtualClock FOwnClock;
  IClock& FClock;
  TAsyncAnswers FAsync;
  mutable std::mutex FMutex;
  std::map<std::string, TResponder> FResponders;
  std::map<std::string, TRaise> FRaises;
  std::map<std::string, std::string> FWaitRaises;
  std::map<std::string, bool> FSilent;
  std::map<std::string, int> FCounts;
  std::map<std::string, TClockMs> FDelays;
  std::map<std::string, int> FWaitTimeOuts;
  std::map<int, std::string> FAsyncCommands;  // the command of each asynchronous id
  std::vector<TRecordedCall> FCalls;
  std::function<void(const TRecordedCall&)> FHook;
};

}  // namespace solvane::test
