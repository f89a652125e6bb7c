#include "engine/SignalGuard.h"

#include <pthread.h>

namespace solvane::engine {

void TInterrupts::Raise(int Signal) {
  std::lock_guard G(FMutex);
  if (!FRaised) {
    FRaised = Signal;
  }
  if (FHandler) {
    FHandler(Signal);
  }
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

TSignalGuard::TSignalGuard(TInterrupts& Interrupts) {
  sigemptyset(&FSignals);
  sigaddset(&FSignals, SIGINT);
  sigaddset(&FSignals, SIGTERM);
  sigaddset(&FSignals, SIGUSR1);  // wakes the thread when the guard goes
  pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
  FThread = std::thread([this, &Interrupts] {
    while (true) {
      int Signal = 0;
      if (sigwait(&FSignals, &Signal) != 0 || FDone) {
        return;
      }
      if (Signal == SIGINT || Signal == SIGTERM) {
        Interrupts.Raise(Signal);
      }
    }
  });
}

TSignalGuard::~TSignalGuard() {
  FDone = true;
  pthread_kill(FThread.native_handle(), SIGUSR1);
  FThread.join();
  pthread_sigmask(SIG_UNBLOCK, &FSignals, nullptr);
}

}  // namespace solvane::engine
