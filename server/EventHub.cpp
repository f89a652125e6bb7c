#include "server/EventHub.h"

#include <algorithm>

namespace solvane::server {

void TEventHub::BeginRun() {
  std::lock_guard G(FMutex);
  FLines.clear();
  FRunFirstId = FNextId;
}

std::uint64_t TEventHub::Publish(std::string Line) {
  std::uint64_t Id = 0;
  {
    std::lock_guard G(FMutex);
    Id = FNextId++;
    FLines.push_back({Id, std::move(Line)});
  }
  FChanged.notify_all();
  return Id;
}

void TEventHub::StationChanged() {
  {
    std::lock_guard G(FMutex);
    ++FStationVersion;
  }
  FChanged.notify_all();
}

void TEventHub::Close() {
  {
    std::lock_guard G(FMutex);
    FClosed = true;
  }
  FChanged.notify_all();
}

TStreamCursor TEventHub::Start(std::optional<std::uint64_t> LastEventId) const {
  std::lock_guard G(FMutex);
  const bool OfThisRun = LastEventId && *LastEventId >= FRunFirstId && *LastEventId < FNextId;
  // Version 0 was never shown: the station object goes first.
  return {OfThisRun ? *LastEventId : FRunFirstId - 1, 0};
}

std::vector<TRecordEvent> TEventHub::After(const TStreamCursor& Cursor, std::size_t Max) const {
  std::lock_guard G(FMutex);
  if (!Cursor.Records) {
    return {};
  }
  const auto From =
      std::upper_bound(FLines.begin(), FLines.end(), Cursor.LastId,
                       [](std::uint64_t Id, const TRecordEvent& Event) { return Id < Event.Id; });
  const auto Count = std::min<std::size_t>(Max, static_cast<std::size_t>(FLines.end() - From));
  return {From, From + static_cast<std::ptrdiff_t>(Count)};
}

std::uint64_t TEventHub::StationVersion() const {
  std::lock_guard G(FMutex);
  return FStationVersion;
}

bool TEventHub::Pending(const TStreamCursor& Cursor) const {
  return Cursor.StationVersion != FStationVersion ||
         (Cursor.Records && !FLines.empty() && FLines.back().Id > Cursor.LastId);
}

bool TEventHub::Wait(const TStreamCursor& Cursor, std::chrono::milliseconds Timeout) const {
  std::unique_lock L(FMutex);
  FChanged.wait_for(L, Timeout, [&] { return FClosed || Pending(Cursor); });
  return !FClosed && Pending(Cursor);
}

bool TEventHub::Closed() const {
  std::lock_guard G(FMutex);
  return FClosed;
}

}  // namespace solvane::server
