#pragma once

// The one clock of the system. Every sleep, timer interval, command time-out and
// engineer wait measures time here, so that a scaled or virtual clock speeds up
// checks, simulator physics and time-outs alike and they still agree.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <stop_token>

namespace solvane {

// Clock time in milliseconds since the clock started.
using TClockMs = double;

inline constexpr TClockMs Forever = std::numeric_limits<TClockMs>::infinity();

class IClock {
 public:
  virtual ~IClock() = default;

  virtual TClockMs Now() const = 0;

  // Blocks until Pred() holds, the clock reaches Deadline, or Stop is requested.
  // Wakers notify Cv while holding Lock's mutex. Returns Pred().
  virtual bool WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                         TClockMs Deadline, std::stop_token Stop,
                         const std::function<bool()>& Pred) = 0;

  // Sleeps Ms of clock time. Returns false when Stop ended the sleep early.
  bool Sleep(TClockMs Ms, std::stop_token Stop = {});
};

// Real time, optionally sped up: clock time = real elapsed time * Scale.
class TScaledClock final : public IClock {
 public:
  explicit TScaledClock(double Scale = 1.0);

  double Scale() const { return FScale; }
  TClockMs Now() const override;
  bool WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                 TClockMs Deadline, std::stop_token Stop,
                 const std::function<bool()>& Pred) override;

 private:
  using TSteady = std::chrono::steady_clock;
  double FScale;
  TSteady::time_point FStart;
};

// Time that moves only when told to: tests advance it explicitly, or let it jump
// to the deadline of whoever waits (AutoAdvance) so single-threaded procedures
// with long mandated waits run instantly and deterministically.
class TVirtualClock final : public IClock {
 public:
  explicit TVirtualClock(bool AutoAdvance = false) : FAutoAdvance(AutoAdvance) {}

  TClockMs Now() const override;
  bool WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                 TClockMs Deadline, std::stop_token Stop,
                 const std::function<bool()>& Pred) override;

  // Moves time forward and wakes every waiter so it can look at the new time.
  void Advance(TClockMs Ms);
  void SetAutoAdvance(bool On);
  // Number of threads currently blocked in WaitUntil with a finite deadline.
  int TimedWaiters() const;

 private:
  struct TWaiter {
    std::mutex* Mutex;
    std::condition_variable_any* Cv;
    TClockMs Deadline;
    int InFlight = 0;  // wakers that hold a pointer to this waiter
  };
  void WakeAll();

  mutable std::mutex FMutex;
  std::condition_variable FDrained;
  TClockMs FNow = 0;
  bool FAutoAdvance;
  std::list<TWaiter> FWaiters;
};

}  // namespace solvane
