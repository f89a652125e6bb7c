#pragma once

// The station's stream of events to its pages: the record lines of the current
// (or last) run, each with an id that grows over the station's life, and a
// version of the station object that grows whenever it changes. Any number of
// event-stream writers wait on the hub; a new line or a change wakes them all.
// A run's record is bounded, so the hub keeps the whole of the current run's.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace solvane::server {

struct TRecordEvent {
  std::uint64_t Id = 0;
  std::string Data;  // one record line, exactly as the record file has it
};

// Where a writer stands: the last line it sent, the station version it showed,
// and whether it sends record lines at all (a page that follows only the station
// object does not).
struct TStreamCursor {
  std::uint64_t LastId = 0;
  std::uint64_t StationVersion = 0;
  bool Records = true;
};

class TEventHub {
 public:
  // A run begins: its lines replace the last run's.
  void BeginRun();
  // Returns the line's id.
  std::uint64_t Publish(std::string Line);
  void StationChanged();
  // Wakes every writer for good: the station stops.
  void Close();

  // Where a page that connects starts: LastEventId of this run gets the lines
  // after it; none, or an id that is not of this run, gets the whole run.
  TStreamCursor Start(std::optional<std::uint64_t> LastEventId) const;
  // The lines after Cursor's, up to Max of them.
  std::vector<TRecordEvent> After(const TStreamCursor& Cursor, std::size_t Max = 256) const;
  std::uint64_t StationVersion() const;
  // Blocks until there are lines or a station change past Cursor, the hub
  // closes, or Timeout passes. False when nothing came (time-out or closed).
  bool Wait(const TStreamCursor& Cursor, std::chrono::milliseconds Timeout) const;
  bool Closed() const;

 private:
  bool Pending(const TStreamCursor& Cursor) const;

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  std::vector<TRecordEvent> FLines;  // the current run's
  std::uint64_t FNextId = 1;
  std::uint64_t FRunFirstId = 1;
  std::uint64_t FStationVersion = 1;
  bool FClosed = false;
};

}  // namespace solvane::server
