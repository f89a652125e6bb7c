#pragma once

// The host's user-interface thread: it runs posted work and every timer callback,
// one at a time. The host runs it with Run(); tests pump it with RunDue().

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/jobs/Clock.h"

namespace solvane {

class TTimer;

class TUiLoop {
 public:
  explicit TUiLoop(IClock& Clock) : FClock(Clock) {}
  TUiLoop(const TUiLoop&) = delete;
  TUiLoop& operator=(const TUiLoop&) = delete;

  IClock& Clock() const { return FClock; }

  // Queues work for the loop's thread.
  void Post(std::function<void()> Work);

  // Runs posted work and due timers until Stop is requested.
  void Run(std::stop_token Stop);

  // Runs everything that is due now on the calling thread; returns how much ran.
  int RunDue();

  // Clock time at which the next enabled timer is due (Forever when none is).
  TClockMs NextDue() const;

 private:
  friend class TTimer;
  struct TEntry {
    TTimer* Timer = nullptr;
    bool Enabled = false;
    TClockMs Interval = 0;
    TClockMs Due = 0;
    std::function<void()> Callback;
  };

  std::list<TEntry>::iterator Register(TTimer* Timer);
  void Unregister(std::list<TEntry>::iterator Entry);
  void SetEnabled(std::list<TEntry>::iterator Entry, bool On);
  void Configure(std::list<TEntry>::iterator Entry, TClockMs Interval,
                 std::function<void()> Callback);
  bool RunOne(std::unique_lock<std::mutex>& Lock);
  void WaitWhileRunning(std::unique_lock<std::mutex>& Lock, const TTimer* Timer);
  TClockMs NextDueLocked() const;

  IClock& FClock;
  mutable std::mutex FMutex;
  std::condition_variable_any FChanged;
  std::deque<std::function<void()>> FPosted;
  std::list<TEntry> FTimers;
  const TTimer* FRunning = nullptr;
  std::thread::id FRunningThread;
};

// A timer whose callback runs on the UI loop's thread. Created disabled.
// Disabling it from another thread returns only when its callback is neither
// running nor about to run; a callback may disable its own timer.
// Destroying it stops it the same way, so nothing it uses is freed under it.
class TTimer {
 public:
  TTimer(TUiLoop& Loop, TClockMs Interval, std::function<void()> OnTimer);
  explicit TTimer(TUiLoop& Loop) : TTimer(Loop, 1000, {}) {}
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetInterval(TClockMs Interval);
  void SetOnTimer(std::function<void()> OnTimer);
  void SetEnabled(bool On);
  bool Enabled() const;
  TClockMs Interval() const;

 private:
  TUiLoop& FLoop;
  std::list<TUiLoop::TEntry>::iterator FEntry;
};

}  // namespace solvane
