#include "link/SeatHold.h"

#include "link/AccessToken.h"
#include "link/RemoteInstrument.h"

namespace solvane::wire {

TSeatHold::TSeatHold(v1::Instrument::Stub& Stub, const std::string& Token,
                     const std::string& Session) {
  FContext.AddMetadata(TokenMetadata, BearerOf(Token));
  v1::HoldRequest Request;
  Request.set_session(Session);
  FReader = Stub.Hold(&FContext, Request);
  v1::HoldEvent Event;
  if (!FReader->Read(&Event)) {
    const grpc::Status S = FReader->Finish();
    throw ERemoteError("the instrument did not let this client hold its seat: " +
                       S.error_message());
  }
  FThread = std::thread([this] {
    v1::HoldEvent Ignored;
    while (FReader->Read(&Ignored)) {
    }
    FReader->Finish();
  });
}

TSeatHold::~TSeatHold() {
  FContext.TryCancel();
  FThread.join();
}

}  // namespace solvane::wire
