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
