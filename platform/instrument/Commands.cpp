#include "platform/instrument/Commands.h"

namespace solvane {

void TCommandChannel::ThrowIfAborted() const {
  if (Token().stop_requested()) {
    throw EJobAborted();
  }
}

void TCommandChannel::Call(const std::string& Command, TLinkArgs Args, TResponseObject& Response,
                           int TimeOut) const {
  ThrowIfAborted();
  TLinkReply Reply = FLink.Call(TLinkRequest{Command, std::move(Args), TimeOut, Token()});
  ThrowIfAborted();
  Response.Assign(Command, std::move(Reply));
}

int TCommandChannel::CallAsync(const std::string& Command, TLinkArgs Args) const {
  ThrowIfAborted();
  return FLink.CallAsync(TLinkRequest{Command, std::move(Args), 0, Token()});
}

void TCommandChannel::WaitForResponse(TResponseObject& Response, int Id, int TimeOut) const {
  ThrowIfAborted();
  TLinkReply Reply = FLink.WaitForResponse(Id, TimeOut, Token());
  ThrowIfAborted();
  Response.Assign("#" + std::to_string(Id), std::move(Reply));
}

}  // namespace solvane
