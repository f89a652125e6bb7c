// Discrete-event time: actors run one at a time, time jumps when all of them wait.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/jobs/Clock.h"
#include "platform/jobs/UiLoop.h"

namespace solvane {
namespace {

// What happened, at which clock time, in the order it happened.
class TLog {
 public:
  explicit TLog(IClock& Clock) : FClock(Clock) {}
  void Add(const std::string& What) {
    std::lock_guard G(FMutex);
    FLines.push_back(std::to_string(static_cast<long>(FClock.Now())) + " " + What);
  }
  std::vector<std::string> Lines() {
    std::lock_guard G(FMutex);
    return FLines;
  }

 private:
  IClock& FClock;
  std::mutex FMutex;
  std::vector<std::string> FLines;
};

using TSteady = std::chrono::steady_clock;

double RealMsSince(TSteady::time_point Start) {
  return std::chrono::duration<double, std::milli>(TSteady::now() - Start).count();
}

// A worker that sleeps in steps and a UI loop with a timer, as a run has them.
std::vector<std::string> RunWorkerAndTimer(double Pace = Forever) {
  TDiscreteClock Clock(Pace);
  TClockActor Main(Clock, Clock.Enlist());
  TUiLoop Ui(Clock);
  TLog Log(Clock);
  TTimer Timer(Ui, 400, [&] { Log.Add("tick"); });
  Timer.SetEnabled(true);
  std::stop_source Over;
  auto Worker = StartActor(Clock, [&](std::stop_token) {
    for (int I = 0; I < 3; ++I) {
      Clock.Sleep(1000);
      Log.Add("step " + std::to_string(I));
    }
    Over.request_stop();
  });
  Ui.Run(Over.get_token());
  JoinAside(Clock, Worker);
  return Log.Lines();
}

TEST(DiscreteClock, TimersAndSleepsHappenAtTheirExactTimesInAFixedOrder) {
  const std::vector<std::string> Expected = {"400 tick",  "800 tick",   "1000 step 0", "1200 tick",
                                             "1600 tick", "2000 tick",  "2000 step 1", "2400 tick",
                                             "2800 tick", "3000 step 2"};
  // The loop (the first actor) goes first when both are due at 2000.
  for (int Run = 0; Run < 20; ++Run) {
    EXPECT_EQ(RunWorkerAndTimer(), Expected) << "run " << Run;
  }
}

TEST(DiscreteClock, AStopFromOutsideTheRunWakesAnIdleClock) {
  TDiscreteClock Clock;
  TClockActor Main(Clock, Clock.Enlist());
  std::stop_source Stop;
  std::thread Outside([&] { Stop.request_stop(); });
  // Waits forever: nothing but the stop can end it, and no time passes.
  EXPECT_FALSE(Clock.Sleep(Forever, Stop.get_token()));
  EXPECT_EQ(Clock.Now(), 0);
  Outside.join();
}

TEST(DiscreteClock, AMutexHeldAcrossAWaitLetsTheHolderRunOn) {
  TDiscreteClock Clock;
  TClockActor Main(Clock, Clock.Enlist());
  TClockMutex Shared(Clock);
  TLog Log(Clock);
  auto Worker = StartActor(Clock, [&](std::stop_token) {
    std::lock_guard G(Shared);
    Log.Add("worker has it");
    Clock.Sleep(5000);
  });
  Clock.Sleep(1000);
  {
    std::lock_guard G(Shared);
    Log.Add("main has it");
  }
  JoinAside(Clock, Worker);
  EXPECT_EQ(Log.Lines(), (std::vector<std::string>{"0 worker has it", "5000 main has it"}));
}

TEST(DiscreteClock, TimeRunsOnWhileAnActorWaitsForOutsideInput) {
  TDiscreteClock Clock;
  TClockActor Main(Clock, Clock.Enlist());
  std::mutex M;
  std::condition_variable Cv;
  bool Typed = false;
  auto Reader = StartActor(Clock, [&](std::stop_token) {
    TClockAside Aside(Clock, true);
    std::unique_lock Lock(M);
    Cv.wait(Lock, [&] { return Typed; });
  });
  Clock.Sleep(60000);  // passes at once although the reader still waits for its line
  EXPECT_EQ(Clock.Now(), 60000);
  {
    std::lock_guard G(M);
    Typed = true;
  }
  Cv.notify_all();
  JoinAside(Clock, Reader);
}

// Handing the turn on judges a waiting actor's predicate in place: the actor is
// woken when it can go on, not at every step the others take.
TEST(DiscreteClock, AWaitingActorWakesOnlyWhenItCanGoOn) {
  TDiscreteClock Clock;
  TClockActor Main(Clock, Clock.Enlist());
  std::mutex M;
  std::condition_variable_any Cv;
  bool Done = false;
  auto Worker = StartActor(Clock, [&](std::stop_token) {
    for (int Step = 0; Step < 100; ++Step) {
      Clock.Sleep(10);
    }
    std::lock_guard G(M);
    Done = true;
  });
  const auto Self = std::this_thread::get_id();
  int OwnLooks = 0;
  {
    std::unique_lock Lock(M);
    EXPECT_TRUE(Clock.WaitUntil(Lock, Cv, Forever, {}, [&] {
      if (std::this_thread::get_id() == Self) {
        ++OwnLooks;
      }
      return Done;
    }));
  }
  EXPECT_EQ(Clock.Now(), 1000);
  EXPECT_LT(OwnLooks, 10) << "it looked for itself at the worker's steps";
  JoinAside(Clock, Worker);
}

TEST(DiscreteClock, AThreadThatIsNoActorWaitsAsAGuest) {
  TDiscreteClock Clock;
  std::thread Guest([&] { Clock.Sleep(250); });
  Guest.join();
  EXPECT_EQ(Clock.Now(), 250);
}

// Paced, the clock is a time scale that never counts the program's own time:
// the same schedule, at the same clock times, taking real time by the pace.
TEST(PacedClock, RunsTheScheduleOfVirtualTimeAndTakesRealTimeByItsPace) {
  const auto Start = TSteady::now();
  EXPECT_EQ(RunWorkerAndTimer(100), RunWorkerAndTimer());
  EXPECT_GE(RealMsSince(Start), 3000 / 100.0) << "three clock seconds at pace 100";
}

TEST(PacedClock, TimeStandsStillWhileAnActorWorks) {
  TDiscreteClock Clock(1000);
  TClockActor Main(Clock, Clock.Enlist());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // busy, as a slow program is
  EXPECT_EQ(Clock.Now(), 0);
  Clock.Sleep(250);
  EXPECT_EQ(Clock.Now(), 250);
}

// Outside input that comes while everybody waits finds the time that ran
// meanwhile at the pace, and the waits after it keep their exact length.
TEST(PacedClock, OutsideInputComesAtThePacedTime) {
  TDiscreteClock Clock(100);
  TClockActor Main(Clock, Clock.Enlist());
  std::mutex M;
  std::condition_variable_any Cv;
  bool Typed = false;
  bool Taken = false;
  auto Reader = StartActor(Clock, [&](std::stop_token) {
    {
      TClockAside Aside(Clock, true);
      std::unique_lock Lock(M);
      Cv.wait(Lock, [&] { return Typed; });
    }
    std::lock_guard G(M);
    Taken = true;
    Cv.notify_all();
  });
  const auto Start = TSteady::now();
  std::thread Engineer([&] {
    // Types 50 ms after everybody waits: the clock shows it by running on.
    while (Clock.Now() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard G(M);
    Typed = true;
    Cv.notify_all();
  });
  {
    std::unique_lock Lock(M);
    Clock.WaitUntil(Lock, Cv, Forever, {}, [&] { return Taken; });
  }
  const TClockMs Answered = Clock.Now();
  EXPECT_GE(Answered, 50 * 100) << "50 ms of real time or more at pace 100";
  EXPECT_LE(Answered, RealMsSince(Start) * 100);
  Clock.Sleep(1000);
  EXPECT_EQ(Clock.Now(), Answered + 1000);
  Engineer.join();
  JoinAside(Clock, Reader);
}

}  // namespace
}  // namespace solvane
