#include "server/DriveKeeper.h"

#include <algorithm>

namespace solvane::server {

TDriveKeeper::TDriveKeeper(TDuration Grace, std::function<void()> OnGraceOver,
                           std::function<void()> OnChange)
    : FGrace(Grace),
      FOnGraceOver(std::move(OnGraceOver)),
      FOnChange(std::move(OnChange)),
      FAbsentSince(std::chrono::steady_clock::now()),
      FThread([this](std::stop_token Stop) { Keep(Stop); }) {}

TDriveKeeper::~TDriveKeeper() {
  FThread.request_stop();
  FWake.notify_all();
}

void TDriveKeeper::Opened(const std::string& Page) {
  {
    std::lock_guard G(FMutex);
    ++FStreams[Page];
    if (!FDriver) {
      FDriver = Page;
    }
  }
  FWake.notify_all();
  Changed();
}

void TDriveKeeper::Closed(const std::string& Page) {
  {
    std::lock_guard G(FMutex);
    const auto It = FStreams.find(Page);
    if (It != FStreams.end() && --It->second <= 0) {
      FStreams.erase(It);
      if (FDriver == Page) {
        FDriver.reset();
      }
    }
    if (FStreams.empty()) {
      FAbsentSince = std::chrono::steady_clock::now();
    }
  }
  FWake.notify_all();
  Changed();
}

void TDriveKeeper::Seen(TDuration For) {
  {
    std::lock_guard G(FMutex);
    FSeenUntil = std::max(FSeenUntil, std::chrono::steady_clock::now() + For);
  }
  FWake.notify_all();
}

void TDriveKeeper::Take(const std::string& Page) {
  {
    std::lock_guard G(FMutex);
    FDriver = Page;
  }
  Changed();
}

bool TDriveKeeper::Drives(const std::string& Page) const {
  std::lock_guard G(FMutex);
  return FDriver == Page;
}

bool TDriveKeeper::Driven() const {
  std::lock_guard G(FMutex);
  return FDriver.has_value();
}

void TDriveKeeper::RunGoing(bool Going) {
  {
    std::lock_guard G(FMutex);
    FRunGoing = Going;
    FGraceSpent = false;
    if (FStreams.empty()) {
      FAbsentSince = std::chrono::steady_clock::now();
    }
  }
  FWake.notify_all();
}

void TDriveKeeper::Changed() {
  if (FOnChange) {
    FOnChange();
  }
}

void TDriveKeeper::Keep(std::stop_token Stop) {
  std::unique_lock L(FMutex);
  while (!Stop.stop_requested()) {
    const bool Counting = FRunGoing && !FGraceSpent && FStreams.empty();
    if (!Counting) {
      FWake.wait(L, Stop, [&] { return FRunGoing && !FGraceSpent && FStreams.empty(); });
      continue;
    }
    const auto Deadline = std::max(FAbsentSince, FSeenUntil) + FGrace;
    if (std::chrono::steady_clock::now() < Deadline) {
      FWake.wait_until(L, Stop, Deadline, [] { return false; });
      continue;
    }
    FGraceSpent = true;
    L.unlock();
    FOnGraceOver();
    L.lock();
  }
}

}  // namespace solvane::server
