#include "platform/jobs/Clock.h"

#include <cmath>
#include <vector>

namespace solvane {

bool IClock::Sleep(TClockMs Ms, std::stop_token Stop) {
  std::mutex M;
  std::condition_variable_any Cv;
  std::unique_lock Lock(M);
  const TClockMs Deadline = Now() + Ms;
  WaitUntil(Lock, Cv, Deadline, Stop, [] { return false; });
  return !Stop.stop_requested();
}

std::jthread StartActor(IClock& Clock, std::function<void(std::stop_token)> Body) {
  return std::jthread(
      [&Clock, Ticket = Clock.Enlist(), Body = std::move(Body)](std::stop_token Stop) {
        TClockActor Actor(Clock, Ticket);
        Body(std::move(Stop));
      });
}

void JoinAside(IClock& Clock, std::thread& Thread) {
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) {
    TClockAside Aside(Clock, false);
    Thread.join();
  }
}

void JoinAside(IClock& Clock, std::jthread& Thread) {
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) {
    TClockAside Aside(Clock, false);
    Thread.join();
  }
}

TScaledClock::TScaledClock(double Scale) : FScale(Scale), FStart(TSteady::now()) {}

TClockMs TScaledClock::Now() const {
  const std::chrono::duration<double, std::milli> Real = TSteady::now() - FStart;
  return Real.count() * FScale;
}

bool TScaledClock::WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                             TClockMs Deadline, std::stop_token Stop,
                             const std::function<bool()>& Pred) {
  if (std::isinf(Deadline)) {
    Cv.wait(Lock, Stop, Pred);
    return Pred();
  }
  const auto RealOffset = std::chrono::duration<double, std::milli>(Deadline / FScale);
  const auto RealDeadline = FStart + std::chrono::duration_cast<TSteady::duration>(RealOffset);
  Cv.wait_until(Lock, Stop, RealDeadline, Pred);
  return Pred();
}

TClockMs TVirtualClock::Now() const {
  std::lock_guard G(FMutex);
  return FNow;
}

bool TVirtualClock::WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                              TClockMs Deadline, std::stop_token Stop,
                              const std::function<bool()>& Pred) {
  if (Pred()) {
    return true;
  }
  bool Jumped = false;
  std::list<TWaiter>::iterator Self;
  {
    std::lock_guard G(FMutex);
    if (FAutoAdvance && !std::isinf(Deadline) && Deadline > FNow) {
      FNow = Deadline;
      Jumped = true;
    }
    Self = FWaiters.insert(FWaiters.end(), TWaiter{Lock.mutex(), &Cv, Deadline});
  }
  if (Jumped) {
    // Others may wait for an earlier point in time that has now passed too.
    Lock.unlock();
    WakeAll();
    Lock.lock();
  }
  Cv.wait(Lock, Stop, [&] { return Pred() || Now() >= Deadline; });
  // Leave the waiter list only once no waker still holds a pointer to us; the
  // waker needs our mutex for that, so let go of it meanwhile.
  Lock.unlock();
  {
    std::unique_lock G(FMutex);
    FDrained.wait(G, [&] { return Self->InFlight == 0; });
    FWaiters.erase(Self);
  }
  Lock.lock();
  return Pred();
}

void TVirtualClock::Advance(TClockMs Ms) {
  {
    std::lock_guard G(FMutex);
    FNow += Ms;
  }
  WakeAll();
}

void TVirtualClock::SetAutoAdvance(bool On) {
  std::lock_guard G(FMutex);
  FAutoAdvance = On;
}

int TVirtualClock::TimedWaiters() const {
  std::lock_guard G(FMutex);
  int N = 0;
  for (const auto& W : FWaiters) {
    N += std::isinf(W.Deadline) ? 0 : 1;
  }
  return N;
}

void TVirtualClock::WakeAll() {
  std::vector<TWaiter*> Targets;
  {
    std::lock_guard G(FMutex);
    for (auto& W : FWaiters) {
      ++W.InFlight;
      Targets.push_back(&W);
    }
  }
  for (TWaiter* W : Targets) {
    {
      // Taking the waiter's mutex orders this wake after its predicate check.
      std::lock_guard G(*W->Mutex);
      W->Cv->notify_all();
    }
    std::lock_guard G(FMutex);
    --W->InFlight;
  }
  FDrained.notify_all();
}

}  // namespace solvane
