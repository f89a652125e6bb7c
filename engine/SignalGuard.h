#pragma once

// Ctrl-C and a polite kill, turned from the end of the program into an event a
// run can act on: the check is ended like the engineer's end, so the hardware
// comes to rest, and a visit runs no further checks.

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace solvane::engine {

// Where an interrupt goes: the handler of the run in progress. An interrupt that
// comes while no run listens is kept and handed to the next run at once.
class TInterrupts {
 public:
  using THandler = std::function<void(int Signal)>;

  void Raise(int Signal);
  // The first signal raised so far.
  std::optional<int> Raised() const;
  // Handler receives interrupts until Detach; one already raised reaches it now.
  void Attach(THandler Handler);
  void Detach();

 private:
  mutable std::mutex FMutex;
  std::optional<int> FRaised;
  THandler FHandler;
};

// While it lives, SIGINT and SIGTERM reach Interrupts on a thread of its own
// instead of ending the program. Create it before any other thread of the run,
// so that every thread inherits the blocked signals.
class TSignalGuard {
 public:
  explicit TSignalGuard(TInterrupts& Interrupts);
  ~TSignalGuard();
  TSignalGuard(const TSignalGuard&) = delete;
  TSignalGuard& operator=(const TSignalGuard&) = delete;

 private:
  sigset_t FSignals{};
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace solvane::engine
