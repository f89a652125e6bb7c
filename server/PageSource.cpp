#include "server/PageSource.h"

namespace solvane::server {

void TPageSource::Post(engine::TAnswer Input) {
  {
    std::lock_guard G(FMutex);
    FInputs.push_back(std::move(Input));
  }
  FPosted.notify_all();
}

void TPageSource::Clear() {
  std::lock_guard G(FMutex);
  FInputs.clear();
}

// Inputs the engineer gave stay for the next run of the check; a wake-up meant
// for the run before does not.
void TPageSource::Begin() {
  std::lock_guard G(FMutex);
  FWoken = false;
}

std::optional<engine::TAnswer> TPageSource::Next(const engine::TSourceContext& Context) {
  // The engineer takes their time: the clock runs on meanwhile.
  TClockAside Aside(Context.Clock, /*LetTimeRun=*/true);
  std::unique_lock L(FMutex);
  FPosted.wait(L, [&] { return FWoken || !FInputs.empty(); });
  if (FWoken) {
    FWoken = false;
    return std::nullopt;
  }
  engine::TAnswer Input = std::move(FInputs.front());
  FInputs.pop_front();
  return Input;
}

void TPageSource::Wake() {
  {
    std::lock_guard G(FMutex);
    FWoken = true;
  }
  FPosted.notify_all();
}

}  // namespace solvane::server
