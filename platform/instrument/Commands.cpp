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

TInternalState InternalStateOf(const TResponseObject& R) {
  TInternalState S;
  const auto& Supply = R.Ints("SupplyVoltages");
  if (Supply.size() < S.SupplyVoltages.size()) {
    throw ECommandError("the internal state carries " + std::to_string(Supply.size()) +
                        " supply voltages instead of 5");
  }
  for (std::size_t I = 0; I < S.SupplyVoltages.size(); ++I) {
    S.SupplyVoltages[I] = static_cast<std::int32_t>(Supply[I]);
  }
  auto Temp = [&](const char* Name) { return static_cast<std::int32_t>(R.Int(Name)); };
  S.BlockTemp = Temp("BlockTemp");
  S.MonitorTemp1 = Temp("MonitorTemp1");
  S.MonitorTemp2 = Temp("MonitorTemp2");
  S.CoverTemp = Temp("CoverTemp");
  S.HeatsinkTemp1 = Temp("HeatsinkTemp1");
  S.HeatsinkTemp2 = Temp("HeatsinkTemp2");
  S.HeatsinkPCBTemp = Temp("HeatsinkPCBTemp");
  return S;
}

}  // namespace solvane
