#include "link/ServedCalls.h"

namespace solvane {

void TServedCall::Ended() {
  if (FEndings.fetch_sub(1) == 1) {
    FCalls.Drop(*this);
  }
}

void TServedCall::Begun() {
  std::lock_guard G(FCalls.FMutex);
  FBegun = true;
  ++FCalls.FBegun;
}

void TServedCalls::Drop(const TServedCall& Call) {
  std::unique_ptr<TServedCall> Gone;
  std::lock_guard G(FMutex);
  const auto It = FCalls.find(&Call);
  if (It != FCalls.end()) {
    Gone = std::move(It->second);
    FCalls.erase(It);
    if (Gone->FBegun && --FBegun == 0) {
      FEnded.notify_all();
    }
  }
}

void TServedCalls::AwaitBegunEnded() {
  std::unique_lock L(FMutex);
  FEnded.wait(L, [this] { return FBegun == 0; });
}

void TServedCalls::StopAll() {
  std::lock_guard G(FMutex);
  FStopping = true;
  for (auto& [Key, Call] : FCalls) {
    Call->Stop();
  }
}

}  // namespace solvane
