#include "engine/SignalGuard.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Outcome.h"

namespace solvane::engine {

int TInterrupts::Raise(int Signal) {
  std::lock_guard G(FMutex);
  if (!FRaised) {
    FRaised = Signal;
  }
  ++FCount;
  if (FHandler) {
    FHandler(Signal);
  }
  return FCount;
}

void TInterrupts::EndRun(const std::string& Reason) {
  std::lock_guard G(FMutex);
  if (!FRaised) {
    FRaised = NoSignal;
    FReason = Reason;
  }
  ++FCount;
  if (FHandler) {
    FHandler(NoSignal);
  }
}

std::string TInterrupts::Reason() const {
  std::lock_guard G(FMutex);
  return FReason.empty() ? "interrupted" : FReason;
}

std::optional<int> TInterrupts::Raised() const {
  std::lock_guard G(FMutex);
  return FRaised;
}

void TInterrupts::Attach(THandler Handler) {
  std::lock_guard G(FMutex);
  FHandler = std::move(Handler);
  if (FRaised) {
    FHandler(*FRaised);
  }
}

void TInterrupts::Detach() {
  std::lock_guard G(FMutex);
  FHandler = nullptr;
}

// The redraw runs under its own lock, so that once OnResize(nullptr) returns no
// redraw of the front end that is going away is still under way.
void TInterrupts::Resized() {
  std::lock_guard G(FResizeMutex);
  if (FRedraw) {
    FRedraw();
  }
}

void TInterrupts::OnResize(std::function<void()> Redraw) {
  std::lock_guard G(FResizeMutex);
  FRedraw = std::move(Redraw);
}

void LeaveAtOnce(int Signal) {
  const std::string Text = std::string("\nsolvane: ") + strsignal(Signal) +
                           " again: leaving without waiting for the check's reset; "
                           "the instrument may not be at rest\n";
  [[maybe_unused]] const auto N = write(STDERR_FILENO, Text.data(), Text.size());
  std::_Exit(ExitError);
}

namespace {
// The signals the guard takes over.
sigset_t GuardedSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
    sigaddset(&Set, Signal);
  }
  return Set;
}
}  // namespace

TSignalsHeld::TSignalsHeld() {
  const sigset_t Held = GuardedSignals();
  pthread_sigmask(SIG_BLOCK, &Held, &FBefore);
}

TSignalsHeld::~TSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
}

TSignalGuard::TSignalGuard(TInterrupts& Interrupts, TForcedExit Force) {
  if (termios Mode{}; isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &Mode) == 0) {
    FTerminal = Mode;
  }
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  sigaction(SIGPIPE, &Ignore, &FPipe);
  FSignals = GuardedSignals();
  sigaddset(&FSignals, SIGUSR1);  // wakes the thread when the guard goes
  pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
  FThread = std::thread([this, &Interrupts, Force = std::move(Force)] {
    while (true) {
      int Signal = 0;
      if (sigwait(&FSignals, &Signal) != 0 || FDone) {
        return;
      }
      if (Signal == SIGWINCH) {
        Interrupts.Resized();
      } else if (Signal != SIGUSR1 && Interrupts.Raise(Signal) > 1) {
        if (FTerminal) {
          tcsetattr(STDIN_FILENO, TCSANOW, &*FTerminal);
        }
        Force(Signal);
      }
    }
  });
}

TSignalGuard::~TSignalGuard() {
  FDone = true;
  pthread_kill(FThread.native_handle(), SIGUSR1);
  FThread.join();
  pthread_sigmask(SIG_UNBLOCK, &FSignals, nullptr);
  sigaction(SIGPIPE, &FPipe, nullptr);
}

}  // namespace solvane::engine
