#pragma once

// Ctrl-C, a polite kill, a dropped remote session and a closed output pipe,
// turned from the end of the program into an event a run can act on: the check
// is ended like the engineer's end, so the hardware comes to rest, and a visit
// runs no further checks. A second interrupt while that is under way leaves at
// once, after saying so.

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace solvane::engine {

// Where an interrupt goes: the handler of the run in progress. An interrupt that
// comes while no run listens is kept and handed to the next run at once.
class TInterrupts {
 public:
  using THandler = std::function<void(int Signal)>;

  // Returns how many interrupts have come so far, this one included.
  int Raise(int Signal);
  // Ends the run like a signal, for Reason, without one (the handler gets
  // NoSignal); a visit runs no further checks.
  void EndRun(const std::string& Reason);
  static constexpr int NoSignal = 0;
  // Why the run is ended: the first EndRun's reason, or "interrupted".
  std::string Reason() const;
  // The first signal raised so far.
  std::optional<int> Raised() const;
  // Handler receives interrupts until Detach; one already raised reaches it now.
  void Attach(THandler Handler);
  void Detach();

  // The terminal changed its size: the attached front end redraws. Redraw must
  // not set or clear the redraw itself.
  void Resized();
  void OnResize(std::function<void()> Redraw);

 private:
  // Recursive: the handler runs under it and may ask for the reason.
  mutable std::recursive_mutex FMutex;
  std::optional<int> FRaised;
  std::string FReason;
  int FCount = 0;
  THandler FHandler;
  std::mutex FResizeMutex;
  std::function<void()> FRedraw;
};

// What a second interrupt does: by default it says so on standard error and
// ends the program with exit status 3, without waiting for the reset. The
// guard first gives the terminal back the mode it had.
using TForcedExit = std::function<void(int Signal)>;
void LeaveAtOnce(int Signal);

// The signals the guard below takes over (SIGINT, SIGTERM, SIGHUP, SIGWINCH),
// blocked in this thread while it lives: threads a library starts meanwhile, before
// the guard exists, inherit them blocked, so a signal never ends the program
// through one of them instead of reaching the guard.
class TSignalsHeld {
 public:
  TSignalsHeld();
  ~TSignalsHeld();
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FBefore{};
};

// While it lives, SIGINT, SIGTERM and SIGHUP reach Interrupts on a thread of
// its own instead of ending the program, SIGWINCH reaches it as a resize, and
// SIGPIPE is ignored (a write to a closed pipe fails instead; the front end
// raises the interrupt). Create it before any other thread of the run, so that
// every thread inherits the blocked signals.
class TSignalGuard {
 public:
  explicit TSignalGuard(TInterrupts& Interrupts, TForcedExit Force = LeaveAtOnce);
  ~TSignalGuard();
  TSignalGuard(const TSignalGuard&) = delete;
  TSignalGuard& operator=(const TSignalGuard&) = delete;

 private:
  sigset_t FSignals{};
  struct sigaction FPipe {};
  std::optional<termios> FTerminal;  // the terminal's mode, given back on a forced exit
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace solvane::engine
