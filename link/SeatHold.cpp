#include "link/SeatHold.h"

#include <chrono>

#include "link/AccessToken.h"
#include "link/RemoteInstrument.h"

namespace solvane::wire {

namespace {

// How often the hold looks at what came for the connection: well within the
// keep-alive's time-out for an answer to its ping.
constexpr auto LookEvery = std::chrono::milliseconds(200);

// The completions' tags.
void* const Starting = reinterpret_cast<void*>(1);
void* const Reading = reinterpret_cast<void*>(2);
void* const Finishing = reinterpret_cast<void*>(3);

}  // namespace

template <class TUntil>
bool TSeatHold::Collect(const TUntil& Until) {
  void* Tag = nullptr;
  bool Ok = false;
  if (FQueue.AsyncNext(&Tag, &Ok, Until) != grpc::CompletionQueue::GOT_EVENT) {
    return false;
  }
  if (Tag == Reading) {
    FReading = Ok;
    if (Ok) {
      FReader->Read(&FEvent, Reading);  // read on until the stream ends
    }
  }
  return true;
}

TSeatHold::TSeatHold(v1::Instrument::Stub& Stub, const std::string& Token,
                     const std::string& Session) {
  FContext.AddMetadata(TokenMetadata, BearerOf(Token));
  v1::HoldRequest Request;
  Request.set_session(Session);
  FReader = Stub.PrepareAsyncHold(&FContext, Request, &FQueue);
  FReader->StartCall(Starting);
  FReading = true;
  FReader->Read(&FEvent, Reading);
  while (FReading && !(Collect(gpr_inf_future(GPR_CLOCK_MONOTONIC)) && FEvent.ByteSizeLong() > 0)) {
  }
  if (!FReading) {
    throw ERemoteError("the instrument did not let this client hold its seat: " +
                       Close().error_message());
  }
  FThread = std::jthread([this](std::stop_token Stop) { Look(std::move(Stop)); });
}

void TSeatHold::Look(std::stop_token Stop) {
  std::unique_lock L(FMutex);
  while (!Stop.stop_requested()) {
    FBeat.wait_for(L, Stop, LookEvery, [] { return false; });
    // Only what has come already: the thread never waits in the poller.
    while (Collect(gpr_inf_past(GPR_CLOCK_MONOTONIC))) {
    }
  }
}

TSeatHold::~TSeatHold() {
  FThread.request_stop();
  FThread.join();
  FContext.TryCancel();
  while (FReading) {
    Collect(gpr_inf_future(GPR_CLOCK_MONOTONIC));
  }
  Close();
}

// Ends the call and takes what the library still had queued for it.
grpc::Status TSeatHold::Close() {
  grpc::Status Status;
  FReader->Finish(&Status, Finishing);
  FQueue.Shutdown();
  void* Tag = nullptr;
  bool Ok = false;
  while (FQueue.Next(&Tag, &Ok)) {
  }
  return Status;
}

}  // namespace solvane::wire
