#include "platform/instrument/Commands.h"

namespace solvane {

namespace {
void ThrowIfStopped(const std::stop_token& Stop) {
  if (Stop.stop_requested()) {
    throw EJobAborted();
  }
}
}  // namespace

void TCommandChannel::Call(const std::string& Command, TLinkArgs Args, TResponseObject& Response,
                           int TimeOut, TCommandKind Kind) const {
  Response.Clear();
  const std::stop_token Stop = Admit(Kind);
  TLinkReply Reply = FLink.Call(TLinkRequest{Command, std::move(Args), TimeOut, Stop});
  ThrowIfStopped(Stop);
  Response.Assign(Command, std::move(Reply));
}

int TCommandChannel::CallAsync(const std::string& Command, TLinkArgs Args,
                               TCommandKind Kind) const {
  const std::stop_token Stop = Admit(Kind);
  return FLink.CallAsync(TLinkRequest{Command, std::move(Args), 0, Stop});
}

void TCommandChannel::WaitForResponse(TResponseObject& Response, int Id, int TimeOut) const {
  Response.Clear();
  const std::stop_token Stop = Admit(TCommandKind::Plain);
  TLinkReply Reply = FLink.WaitForResponse(Id, TimeOut, Stop);
  ThrowIfStopped(Stop);
  Response.Assign("#" + std::to_string(Id), std::move(Reply));
}

}  // namespace solvane
