#include "tests/support/ScriptedLink.h"

namespace solvane::test {

void TScriptedLink::Reply(const std::string& Command, TLinkReply R) {
  Respond(Command, [R](const TLinkArgs&, int) { return R; });
}

void TScriptedLink::ReplySequence(const std::string& Command, std::vector<TLinkReply> Replies) {
  Respond(Command, [Replies](const TLinkArgs&, int Call) {
    const auto Index = std::min(static_cast<std::size_t>(Call - 1), Replies.size() - 1);
    return Replies[Index];
  });
}

void TScriptedLink::Respond(const std::string& Command, TResponder Responder) {
  std::lock_guard G(FMutex);
  FResponders[Command] = std::move(Responder);
}

void TScriptedLink::Raise(const std::string& Command, std::string Message, int FromCall,
                          int Calls) {
  std::lock_guard G(FMutex);
  FRaises[Command] = {std::move(Message), FromCall, Calls};
}

void TScriptedLink::NoAnswer(const std::string& Command) {
  std::lock_guard G(FMutex);
  FSilent[Command] = true;
}

void TScriptedLink::AnswerAfter(const std::string& Command, TClockMs Ms) {
  std::lock_guard G(FMutex);
  FDelays[Command] = Ms;
}

void TScriptedLink::WaitTimesOut(const std::string& Command, int Times) {
  std::lock_guard G(FMutex);
  FWaitTimeOuts[Command] = Times;
}

void TScriptedLink::WaitRaises(const std::string& Command, std::string Message) {
  std::lock_guard G(FMutex);
  FWaitRaises[Command] = std::move(Message);
}

void TScriptedLink::OnCall(std::function<void(const TRecordedCall&)> Hook) {
  std::lock_guard G(FMutex);
  FHook = std::move(Hook);
}

TLinkReply TScriptedLink::Answer(const std::string& Command, const TLinkArgs& Args) {
  TResponder Responder;
  int Call = 0;
  {
    std::lock_guard G(FMutex);
    Call = ++FCounts[Command];
    const auto R = FRaises.find(Command);
    if (R != FRaises.end() && Call >= R->second.FromCall &&
        (R->second.Calls == 0 || Call < R->second.FromCall + R->second.Calls)) {
      throw ECommandError(R->second.Message);
    }
    if (FSilent.count(Command) != 0) {
      throw ECommandTimeOut("command \"" + Command + "\" got no answer");
    }
    const auto It = FResponders.find(Command);
    if (It != FResponders.end()) {
      Responder = It->second;
    }
  }
  return Responder ? Responder(Args, Call) : TLinkReply{};
}

TLinkReply TScriptedLink::Call(const TLinkRequest& Request) {
  TRecordedCall Record{Request.Command, Request.Args, Request.TimeOut, 0};
  std::function<void(const TRecordedCall&)> Hook;
  {
    std::lock_guard G(FMutex);
    FCalls.push_back(Record);
    Hook = FHook;
  }
  if (Hook) {
    Hook(Record);
  }
  return Answer(Request.Command, Request.Args);
}

int TScriptedLink::CallAsync(const TLinkRequest& Request) {
  TLinkReply Reply = Answer(Request.Command, Request.Args);
  std::lock_guard G(FMutex);
  const auto Delay = FDelays.find(Request.Command);
  const TClockMs CompletesAt = FClock.Now() + (Delay == FDelays.end() ? 0 : Delay->second);
  const int Id = FAsync.Add(Request.Command, std::move(Reply), CompletesAt);
  FAsyncCommands[Id] = Request.Command;
  FCalls.push_back({Request.Command, Request.Args, 0, Id});
  return Id;
}

TLinkReply TScriptedLink::WaitForResponse(int Id, int TimeOut, std::stop_token Stop) {
  {
    std::lock_guard G(FMutex);
    FCalls.push_back({"wait", {}, TimeOut, Id});
    if (const auto Raise = FWaitRaises.find(FAsyncCommands[Id]); Raise != FWaitRaises.end()) {
      throw ECommandError(Raise->second);
    }
    auto& TimeOuts = FWaitTimeOuts[FAsyncCommands[Id]];
    if (TimeOuts > 0) {
      --TimeOuts;
      throw ECommandTimeOut("command \"" + FAsyncCommands[Id] + "\" not answered yet");
    }
  }
  return FAsync.Wait(Id, TimeOut, std::move(Stop));
}

std::vector<TRecordedCall> TScriptedLink::Calls() const {
  std::lock_guard G(FMutex);
  return FCalls;
}

std::vector<std::string> TScriptedLink::CallTexts() const {
  std::vector<std::string> Texts;
  for (const auto& C : Calls()) {
    std::string Text = C.Command + "(";
    bool First = true;
    for (const auto& A : C.Args) {
      Text += (First ? "" : ", ") + LinkValueToText(A);
      First = false;
    }
    if (C.Command == "wait") {
      Text += std::to_string(C.Id) + ", " + std::to_string(C.TimeOut);
    } else if (C.Id == 0) {
      Text += (First ? "" : ", ") + std::to_string(C.TimeOut);
    }
    Texts.push_back(Text + ")");
  }
  return Texts;
}

int TScriptedLink::CountOf(const std::string& Command) const {
  std::lock_guard G(FMutex);
  const auto It = FCounts.find(Command);
  return It == FCounts.end() ? 0 : It->second;
}

}  // namespace solvane::test
