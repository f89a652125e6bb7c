#include "platform/jobs/Clock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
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

void JoinWhileTimeRuns(IClock& Clock, std::jthread& Thread) {
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) {
    TClockAside Aside(Clock, true);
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
  if (Cv.wait_until(Lock, Stop, RealDeadline, Pred)) {
    return true;
  }
  if (!Stop.stop_requested()) {
    const TClockMs Late = Now() - Deadline;
    std::lock_guard G(FLatenessMutex);
    FLateness = std::max(FLateness, Late);
  }
  return Pred();
}

TClockMs TScaledClock::TakeLateness() {
  std::lock_guard G(FLatenessMutex);
  return std::exchange(FLateness, 0);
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

// The discrete clock's schedule. Every change happens under FMutex. An actor
// that waits hands the baton on by starting a round: the waiting actors are
// looked at in id order and the first that can go on gets the turn; when none
// can, time jumps to the earliest deadline and the round starts again.

TDiscreteClock::TDiscreteClock(double Pace) : FPace(Pace) {
  if (Paced()) {
    FPacer = std::jthread([this](std::stop_token Stop) { Pacer(std::move(Stop)); });
  }
}

TDiscreteClock::~TDiscreteClock() {
  if (FPacer.joinable()) {
    FPacer.request_stop();
    FPacer.join();
  }
}

TClockMs TDiscreteClock::Now() const {
  std::lock_guard T(FTimeMutex);
  return PacedNow();
}

// While the clock idles, time runs at the pace up to the earliest deadline.
TClockMs TDiscreteClock::PacedNow() const {
  if (!FIdle) {
    return FNow;
  }
  const std::chrono::duration<double, std::milli> Real = TSteady::now() - FIdleSince;
  return std::min(FIdleTo, FIdleFrom + Real.count() * FPace);
}

// Something woke the idle clock: the time that ran meanwhile is kept, and the
// clock stands still while whoever can go on runs.
void TDiscreteClock::CatchUp() {
  if (FIdle) {
    MoveTo(PacedNow());
    ++FIdleRound;
    FPacerWake.notify_all();
  }
}

// Ends an idle spell that nothing interrupted: time reaches the deadline.
void TDiscreteClock::Pacer(std::stop_token Stop) {
  TLock G(FMutex);
  while (!Stop.stop_requested()) {
    if (!FIdle || std::isinf(FIdleTo)) {
      FPacerWake.wait(G, Stop, [&] { return FIdle && !std::isinf(FIdleTo); });
      continue;
    }
    const std::uint64_t Round = FIdleRound;
    const auto Due =
        FIdleSince + std::chrono::duration_cast<TSteady::duration>(
                         std::chrono::duration<double, std::milli>((FIdleTo - FIdleFrom) / FPace));
    if (FPacerWake.wait_until(G, Stop, Due, [&] { return FIdleRound != Round; })) {
      continue;
    }
    if (FIdle && FIdleRound == Round) {
      MoveTo(FIdleTo);
      ++FIdleRound;
      OfferFrom(G, 0);
    }
  }
}

TActorTicket TDiscreteClock::Enlist() {
  std::lock_guard G(FMutex);
  const int Id = FNextId++;
  FActors.try_emplace(Id);  // waiting, due at once: it runs as soon as it arrives
  return {Id};
}

void TDiscreteClock::Arrive(TActorTicket Ticket) {
  TLock G(FMutex);
  FThreads[std::this_thread::get_id()] = Ticket.Id;
  Kick(G);
  WaitForTurn(G, Ticket.Id);
}

void TDiscreteClock::Depart() {
  TLock G(FMutex);
  const int Id = CallerId();
  FThreads.erase(std::this_thread::get_id());
  FActors.erase(Id);
  if (FHolder == Id) {
    FHolder = -1;
    OfferFrom(G, 0);
  }
}

void TDiscreteClock::StepAside(bool LetTimeRun) {
  TLock G(FMutex);
  const int Id = CallerId();
  FActors.at(Id).State = LetTimeRun ? TState::AsideTimeRuns : TState::Aside;
  if (FHolder == Id) {
    FHolder = -1;
    OfferFrom(G, 0);
  }
}

void TDiscreteClock::StepBack() {
  TLock G(FMutex);
  const int Id = CallerId();
  TActor& Self = FActors.at(Id);
  Self.State = TState::Waiting;
  Self.Deadline = -Forever;
  Kick(G);
  WaitForTurn(G, Id);
}

bool TDiscreteClock::WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any&,
                               TClockMs Deadline, std::stop_token Stop,
                               const std::function<bool()>& Pred) {
  bool Actor = false;
  {
    std::lock_guard G(FMutex);
    Actor = FThreads.contains(std::this_thread::get_id());
  }
  if (Actor) {
    return ActorWait(Lock, Deadline, std::move(Stop), Pred);
  }
  // A thread of no run's (a test's, say) waits as an actor for as long as it waits.
  Lock.unlock();
  const TActorTicket Ticket = Enlist();
  TClockActor Guest(*this, Ticket);
  Lock.lock();
  return ActorWait(Lock, Deadline, std::move(Stop), Pred);
}

bool TDiscreteClock::ActorWait(std::unique_lock<std::mutex>& Lock, TClockMs Deadline,
                               std::stop_token Stop, const std::function<bool()>& Pred) {
  // A stop requested from outside the run (a signal) must get an idle clock going.
  const std::stop_callback OnStop(Stop, [this] {
    TLock G(FMutex);
    Kick(G);
  });
  // The first wait follows what the actor did while it ran, which may let anyone
  // go on: a new round. A turn it declines passes on to the next actor.
  int From = 0;
  while (!Pred() && !Stop.stop_requested() && Now() < Deadline) {
    Lock.unlock();
    {
      TLock G(FMutex);
      const int Id = CallerId();
      TActor& Self = FActors.at(Id);
      Self.State = TState::Waiting;
      Self.Deadline = Deadline;
      Self.Awaited = {Lock.mutex(), &Pred, Stop};
      FHolder = -1;
      OfferFrom(G, From);
      WaitForTurn(G, Id);
      Self.Awaited = {};
      From = Id + 1;
    }
    Lock.lock();
  }
  return Pred();
}

// Blocks until the actor is offered its turn; it then holds the baton.
void TDiscreteClock::WaitForTurn(TLock& G, int Id) {
  TActor& Self = FActors.at(Id);
  Self.Turn.wait(G, [&] { return Self.Offered; });
  Self.Offered = false;
  Self.State = TState::Running;
}

int TDiscreteClock::CallerId() const {
  const auto It = FThreads.find(std::this_thread::get_id());
  if (It == FThreads.end()) {
    throw std::logic_error("the discrete clock was used by a thread that is not its actor");
  }
  return It->second;
}

// Something outside the schedule may have let an actor go on.
void TDiscreteClock::Kick(TLock& G) {
  CatchUp();
  if (FHolder == -1) {
    OfferFrom(G, 0);
  } else {
    FKicked = true;
  }
}

void TDiscreteClock::OfferFrom(TLock& G, int First) {
  if (First == 0) {
    FKicked = false;
  }
  for (auto It = FActors.lower_bound(First); It != FActors.end(); ++It) {
    if (It->second.State == TState::Waiting && CanGoOn(It->second)) {
      Offer(It->first);
      return;
    }
  }
  RoundOver(G);
}

// Judges a waiting actor's predicate here, under its own lock, so that handing
// the turn on wakes only an actor that goes on. One whose lock is busy (a thread
// outside the run holds it) is offered the turn and looks for itself.
bool TDiscreteClock::CanGoOn(const TActor& A) const {
  const TAwaited& W = A.Awaited;
  if (W.Pred == nullptr || A.Deadline <= FNow || W.Stop.stop_requested()) {
    return true;
  }
  std::unique_lock Lock(*W.Mutex, std::try_to_lock);
  return !Lock.owns_lock() || (*W.Pred)();
}

void TDiscreteClock::Offer(int Id) {
  TActor& A = FActors.at(Id);
  FHolder = Id;
  A.Offered = true;
  A.Turn.notify_one();
}

// Nobody could go on: start over if something changed meanwhile, otherwise jump
// to the earliest deadline, unless an actor stands aside with time standing still.
void TDiscreteClock::RoundOver(TLock& G) {
  if (FKicked) {
    OfferFrom(G, 0);
    return;
  }
  TClockMs Next = Forever;
  bool OutsideInput = false;
  for (const auto& [Id, A] : FActors) {
    if (A.State == TState::Aside) {
      return;
    }
    if (A.State == TState::Waiting) {
      Next = std::min(Next, A.Deadline);
    }
    OutsideInput = OutsideInput || A.State == TState::AsideTimeRuns;
  }
  if (Paced() && (Next != Forever || OutsideInput)) {
    // Idle until the pace reaches Next, or a kick comes first. Waiting on
    // nothing but the program itself (a thread that is no actor) takes no time.
    IdleTowards(Next);
    ++FIdleRound;
    FPacerWake.notify_all();
    return;
  }
  if (Next == Forever) {
    return;  // idle until a kick: outside input, a stop, an actor stepping back
  }
  MoveTo(Next);
  OfferFrom(G, 0);
}

// Time moves on to T (if it is not there yet) and stands still from then on.
void TDiscreteClock::MoveTo(TClockMs T) {
  std::lock_guard Time(FTimeMutex);
  FNow = std::max(FNow, T);
  FIdle = false;
}

// Time runs at the pace from now on, up to Next.
void TDiscreteClock::IdleTowards(TClockMs Next) {
  std::lock_guard Time(FTimeMutex);
  FIdle = true;
  FIdleFrom = FNow;
  FIdleTo = Next;
  FIdleSince = TSteady::now();
}

void TClockMutex::lock() {
  std::unique_lock Lock(FMutex);
  FClock.WaitUntil(Lock, FFree, Forever, {}, [&] { return !FHeld; });
  FHeld = true;
}

void TClockMutex::unlock() {
  std::lock_guard G(FMutex);
  FHeld = false;
  FFree.notify_all();
}

}  // namespace solvane
