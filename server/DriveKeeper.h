#pragma once

// Which page drives the run, and the grace a run gets while no page watches.
// The first page that opens the event stream while nobody drives takes the
// drive; when the driver's last stream closes the drive is free. While a run
// is going and no page at all has the stream open for the grace time, the keeper
// calls OnGraceOver once for that run. The grace is real (wall-clock) time,
// whatever the station clock's scale: it measures the engineer's absence. A
// page that only looks at the station's list of instruments is there too, for
// a while after each look, without taking the drive.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace solvane::server {

class TDriveKeeper {
 public:
  using TDuration = std::chrono::steady_clock::duration;

  // OnChange: who drives changed. Both are called without the keeper's lock held.
  TDriveKeeper(TDuration Grace, std::function<void()> OnGraceOver, std::function<void()> OnChange);
  ~TDriveKeeper();
  TDriveKeeper(const TDriveKeeper&) = delete;
  TDriveKeeper& operator=(const TDriveKeeper&) = delete;

  void Opened(const std::string& Page);
  void Closed(const std::string& Page);
  // A page looked at the station: it counts as there for For from now.
  void Seen(TDuration For);
  // The page takes the drive, from whoever had it.
  void Take(const std::string& Page);
  bool Drives(const std::string& Page) const;
  bool Driven() const;
  // A run begins (its absence counts from now) or is over.
  void RunGoing(bool Going);
  TDuration Grace() const { return FGrace; }

 private:
  void Keep(std::stop_token Stop);
  void Changed();

  const TDuration FGrace;
  std::function<void()> FOnGraceOver;
  std::function<void()> FOnChange;
  mutable std::mutex FMutex;
  std::condition_variable_any FWake;
  std::map<std::string, int> FStreams;  // open streams per page
  std::optional<std::string> FDriver;
  bool FRunGoing = false;
  bool FGraceSpent = false;  // OnGraceOver was called for this run
  std::chrono::steady_clock::time_point FAbsentSince;
  std::chrono::steady_clock::time_point FSeenUntil;  // a page that looked is there until then
  std::jthread FThread;                              // last: it uses the members above
};

}  // namespace solvane::server
