#pragma once

// Wraps a link and reports every command that passes through it, in order.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/instrument/Link.h"

namespace solvane {

struct TCommandEvent {
  // Fault: the command answered with its error flag, raised or went unanswered.
  // A wait that timed out is a Fault only once nothing answers the command
  // later: checks poll a long command with short waits. Answered: a wait got
  // the command's answer.
  enum class TKind { Call, Start, Wait, Fault, WaitTimedOut, Answered };
  TKind Kind = TKind::Call;
  std::string Command;  // empty for Wait, and for the Fault of a Wait
  TLinkArgs Args;
  int TimeOut = 0;    // Call and Wait
  int Id = 0;         // Start, Wait, and the Fault of a Wait
  std::string Fault;  // Fault: what went wrong, e.g. "answered with its error flag (code 5)"
};

class TRecordingLink final : public IInstrumentLink {
 public:
  using TSink = std::function<void(const TCommandEvent&)>;
  TRecordingLink(IInstrumentLink& Inner, TSink Sink) : FInner(Inner), FSink(std::move(Sink)) {}

  TLinkReply Call(const TLinkRequest& Request) override {
    FSink({TCommandEvent::TKind::Call, Request.Command, Request.Args, Request.TimeOut, 0, {}});
    return Watched(Request.Command, 0, [&] { return FInner.Call(Request); });
  }
  // A start the instrument refuses is recorded too, without an id.
  int CallAsync(const TLinkRequest& Request) override {
    int Id = NoId;
    try {
      Id = FInner.CallAsync(Request);
    } catch (const std::exception& E) {
      FSink({TCommandEvent::TKind::Start, Request.Command, Request.Args, 0, NoId, {}});
      Faulted(Request.Command, NoId, E);
      throw;
    }
    FSink({TCommandEvent::TKind::Start, Request.Command, Request.Args, 0, Id, {}});
    {
      std::lock_guard G(FMutex);
      FUnwaited[Id] = Request.Command;
    }
    return Id;
  }
  static constexpr int NoId = 0;  // asynchronous ids count from 1
  TLinkReply WaitForResponse(int Id, int TimeOut, std::stop_token Stop) override {
    FSink({TCommandEvent::TKind::Wait, "", {}, TimeOut, Id, {}});
    {
      std::lock_guard G(FMutex);
      FUnwaited.erase(Id);
    }
    TLinkReply Reply = Watched("", Id, [&] { return FInner.WaitForResponse(Id, TimeOut, Stop); });
    FSink({TCommandEvent::TKind::Answered, "", {}, 0, Id, {}});
    return Reply;
  }

  // Looks at the answers of asynchronous commands nobody waited for (a start
  // the check let run on its own) and reports those that came with the error
  // flag or raised; an answer still to come is no fault. Call once the check's
  // threads are done.
  void CollectUnwaited() {
    std::map<int, std::string> Unwaited;
    {
      std::lock_guard G(FMutex);
      Unwaited.swap(FUnwaited);
    }
    for (const auto& [Id, Command] : Unwaited) {
      try {
        ReportFlag(Command, Id, FInner.WaitForResponse(Id, 0, {}));
      } catch (const ECommandTimeOut&) {
        // its answer is still to come
      } catch (const EJobAborted&) {
      } catch (const std::exception& E) {
        Faulted(Command, Id, E);
      }
    }
  }

 private:
  // Passes the answer on, reporting an error flag or a failure first. A job
  // being torn down is no fault of the instrument's.
  template <class TSend>
  TLinkReply Watched(const std::string& Command, int Id, TSend Send) {
    TLinkReply Reply;
    try {
      Reply = Send();
    } catch (const EJobAborted&) {
      throw;
    } catch (const std::exception& E) {
      Faulted(Command, Id, E);
      throw;
    }
    ReportFlag(Command, Id, Reply);
    return Reply;
  }
  void ReportFlag(const std::string& Command, int Id, const TLinkReply& Reply) {
    if (Reply.Common.ErrorFlag) {
      std::string What =
          "answered with its error flag (code " + std::to_string(Reply.Common.ErrorCode);
      What += Reply.Common.ErrorText.empty() ? ")" : ": " + Reply.Common.ErrorText + ")";
      FSink({TCommandEvent::TKind::Fault, Command, {}, 0, Id, What});
    }
  }
  void Faulted(const std::string& Command, int Id, const std::exception& E) {
    const bool TimedOut = dynamic_cast<const ECommandTimeOut*>(&E) != nullptr;
    const bool Polled = TimedOut && Command.empty();
    FSink({Polled ? TCommandEvent::TKind::WaitTimedOut : TCommandEvent::TKind::Fault,
           Command,
           {},
           0,
           Id,
           TimedOut ? std::string("went unanswered: ") + E.what()
                    : std::string("raised: ") + E.what()});
  }

  IInstrumentLink& FInner;
  TSink FSink;
  std::mutex FMutex;
  std::map<int, std::string> FUnwaited;  // asynchronous id -> its command, until waited for
};

}  // namespace solvane
