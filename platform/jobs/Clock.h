#pragma once

// The one clock of the system. Every sleep, timer interval, command time-out and
// engineer wait measures time here, so that a scaled or virtual clock speeds up
// checks, simulator physics and time-outs alike and they still agree.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace solvane {

// Clock time in milliseconds since the clock started.
using TClockMs = double;

inline constexpr TClockMs Forever = std::numeric_limits<TClockMs>::infinity();

// A place in a clock's schedule, reserved by the thread that starts another one
// and taken up by the new thread (TClockActor).
struct TActorTicket {
  int Id = -1;
};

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

  // The threads that take part in a run (the host's loop, a check's worker, the
  // engineer's feed) are the clock's actors. A discrete-event clock runs them one
  // at a time and moves time on only when every one of them waits; real-time
  // clocks ignore all of this.
  virtual TActorTicket Enlist() { return {}; }
  virtual void Arrive(TActorTicket) {}
  virtual void Depart() {}
  // The calling actor blocks on something the clock does not see: a thread join
  // (time stands still meanwhile) or outside input (LetTimeRun: time moves on).
  virtual void StepAside(bool /*LetTimeRun*/) {}
  virtual void StepBack() {}

  // The most by which a timed wait woke after its deadline since the last call,
  // in clock time: the program's own delay that a clock counted as time. Clocks
  // that keep the program's delays out of their time answer 0.
  virtual TClockMs TakeLateness() { return 0; }
};

// The calling thread is one of Clock's actors while this lives.
class TClockActor {
 public:
  TClockActor(IClock& Clock, TActorTicket Ticket) : FClock(Clock) { FClock.Arrive(Ticket); }
  ~TClockActor() { FClock.Depart(); }
  TClockActor(const TClockActor&) = delete;
  TClockActor& operator=(const TClockActor&) = delete;

 private:
  IClock& FClock;
};

// The calling actor is blocked outside the clock while this lives.
class TClockAside {
 public:
  TClockAside(IClock& Clock, bool LetTimeRun) : FClock(Clock) { FClock.StepAside(LetTimeRun); }
  ~TClockAside() { FClock.StepBack(); }
  TClockAside(const TClockAside&) = delete;
  TClockAside& operator=(const TClockAside&) = delete;

 private:
  IClock& FClock;
};

// Discrete-event time for whole runs: the clock's actors run one at a time, the
// lowest-numbered runnable one first, and when every actor waits, time jumps to
// the earliest deadline. A run thus takes no wall time for its waits and, given
// the same inputs, does the same things at the same clock times in the same order.
// An actor must block on nothing but this clock (or step aside while it does).
//
// Paced, time moves on at Pace times real time while every actor waits and
// stands still while any actor runs: a run watched at a time scale takes about
// its time divided by Pace, and the program's own delays never count as time.
class TDiscreteClock final : public IClock {
 public:
  // Pace: clock ms per real ms while everybody waits; Forever jumps at once.
  explicit TDiscreteClock(double Pace = Forever);
  TDiscreteClock(const TDiscreteClock&) = delete;
  TDiscreteClock& operator=(const TDiscreteClock&) = delete;
  ~TDiscreteClock() override;

  TClockMs Now() const override;
  bool WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                 TClockMs Deadline, std::stop_token Stop,
                 const std::function<bool()>& Pred) override;

  TActorTicket Enlist() override;
  void Arrive(TActorTicket Ticket) override;
  void Depart() override;
  void StepAside(bool LetTimeRun) override;
  void StepBack() override;

 private:
  enum class TState { Waiting, Running, Aside, AsideTimeRuns };
  // What a waiting actor waits for, so that whoever hands the turn on can judge
  // whether it can go on without waking it.
  struct TAwaited {
    std::mutex* Mutex = nullptr;  // guards what Pred reads
    const std::function<bool()>* Pred = nullptr;
    std::stop_token Stop;
  };
  struct TActor {
    TState State = TState::Waiting;
    TClockMs Deadline = -Forever;  // a waiting actor is due at this time
    TAwaited Awaited;              // none: it goes on whenever it is offered the turn
    bool Offered = false;          // its turn to go on, or to look whether it can
    std::condition_variable Turn;
  };
  using TLock = std::unique_lock<std::mutex>;

  bool ActorWait(std::unique_lock<std::mutex>& Lock, TClockMs Deadline, std::stop_token Stop,
                 const std::function<bool()>& Pred);
  void WaitForTurn(TLock& G, int Id);
  int CallerId() const;
  void Kick(TLock& G);
  void OfferFrom(TLock& G, int First);
  bool CanGoOn(const TActor& A) const;
  void Offer(int Id);
  void RoundOver(TLock& G);
  // Pacing: the clock idles from (FIdleFrom, FIdleSince) towards FIdleTo.
  using TSteady = std::chrono::steady_clock;
  bool Paced() const { return FPace != Forever; }
  TClockMs PacedNow() const;
  void MoveTo(TClockMs T);
  void IdleTowards(TClockMs Next);
  void CatchUp();
  void Pacer(std::stop_token Stop);

  double FPace;
  // FMutex guards the schedule. The time (FNow and the idle spell) changes under
  // both mutexes and is read under either, so that Now() never waits for the
  // schedule: an actor's predicate, judged while the schedule is held, reads it.
  mutable std::mutex FMutex;
  mutable std::mutex FTimeMutex;
  TClockMs FNow = 0;
  int FNextId = 0;
  int FHolder = -1;  // the running or offered actor; -1: nobody, the clock idles
  bool FKicked = false;
  std::map<int, TActor> FActors;
  std::map<std::thread::id, int> FThreads;
  bool FIdle = false;
  TClockMs FIdleFrom = 0;
  TClockMs FIdleTo = Forever;
  TSteady::time_point FIdleSince;
  std::uint64_t FIdleRound = 0;  // a new idle spell, or its end
  std::condition_variable_any FPacerWake;
  std::jthread FPacer;  // last: it stops before what it uses goes
};

// A mutex for state that actors share while they wait on the clock (a response
// object a timer and the worker both use): waiting for it lets the clock run the
// holder on.
class TClockMutex {
 public:
  explicit TClockMutex(IClock& Clock) : FClock(Clock) {}
  void lock();
  void unlock();

 private:
  IClock& FClock;
  std::mutex FMutex;
  std::condition_variable_any FFree;
  bool FHeld = false;
};

// Starts Body on a thread of its own that is one of Clock's actors.
std::jthread StartActor(IClock& Clock, std::function<void(std::stop_token)> Body);

// Joins Thread; the calling actor steps aside meanwhile, with time standing still.
void JoinAside(IClock& Clock, std::thread& Thread);
void JoinAside(IClock& Clock, std::jthread& Thread);
// Joins a thread that still has clock time to spend (a wait it carries out):
// time goes on while the caller waits for it.
void JoinWhileTimeRuns(IClock& Clock, std::jthread& Thread);

// Real time, optionally sped up: clock time = real elapsed time * Scale.
class TScaledClock final : public IClock {
 public:
  explicit TScaledClock(double Scale = 1.0);

  double Scale() const { return FScale; }
  TClockMs Now() const override;
  bool WaitUntil(std::unique_lock<std::mutex>& Lock, std::condition_variable_any& Cv,
                 TClockMs Deadline, std::stop_token Stop,
                 const std::function<bool()>& Pred) override;
  TClockMs TakeLateness() override;

 private:
  using TSteady = std::chrono::steady_clock;
  double FScale;
  TSteady::time_point FStart;
  std::mutex FLatenessMutex;
  TClockMs FLateness = 0;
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
