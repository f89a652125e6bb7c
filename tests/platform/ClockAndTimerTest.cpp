// The clock and the UI loop's timers, with real threads.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/jobs/Clock.h"
#include "platform/jobs/UiLoop.h"

namespace solvane::test {
namespace {

TEST(VirtualClock, SleepersWakeWhenTimeIsAdvancedPastTheirDeadline) {
  TVirtualClock Clock;
  std::atomic<bool> Woke{false};
  std::thread Sleeper([&] {
    Clock.Sleep(1000);
    Woke = true;
  });
  while (Clock.TimedWaiters() == 0) {
    std::this_thread::yield();
  }
  Clock.Advance(999);
  EXPECT_FALSE(Woke);
  Clock.Advance(1);
  Sleeper.join();
  EXPECT_TRUE(Woke);
}

TEST(VirtualClock, AutoAdvanceJumpsToTheDeadlineAndStopEndsASleep) {
  TVirtualClock Clock(true);
  EXPECT_TRUE(Clock.Sleep(16800));
  EXPECT_DOUBLE_EQ(Clock.Now(), 16800);

  TVirtualClock Manual;
  std::stop_source Stop;
  std::thread Sleeper([&] { EXPECT_FALSE(Manual.Sleep(Forever, Stop.get_token())); });
  Stop.request_stop();
  Sleeper.join();
}

TEST(ScaledClock, RunsFasterByItsScale) {
  TScaledClock Clock(1000);
  const TClockMs Start = Clock.Now();
  Clock.Sleep(2000);  // two clock seconds, about two real milliseconds
  EXPECT_GE(Clock.Now() - Start, 2000);
}

class Timers : public ::testing::Test {
 protected:
  TVirtualClock Clock;
  TUiLoop Ui{Clock};
};

TEST_F(Timers, FireEveryIntervalOnlyWhileEnabled) {
  int Ticks = 0;
  TTimer Timer(Ui, 1000, [&] { ++Ticks; });
  Clock.Advance(5000);
  EXPECT_EQ(Ui.RunDue(), 0) << "created disabled";

  Timer.SetEnabled(true);
  Clock.Advance(999);
  Ui.RunDue();
  EXPECT_EQ(Ticks, 0);
  Clock.Advance(1);
  Ui.RunDue();
  EXPECT_EQ(Ticks, 1);
  Clock.Advance(1000);
  Ui.RunDue();
  EXPECT_EQ(Ticks, 2);

  Timer.SetEnabled(false);
  Clock.Advance(5000);
  Ui.RunDue();
  EXPECT_EQ(Ticks, 2);
}

TEST_F(Timers, ACallbackMayDisableItsOwnTimer) {
  int Ticks = 0;
  TTimer* Self = nullptr;
  TTimer Timer(Ui, 100, [&] {
    ++Ticks;
    Self->SetEnabled(false);
  });
  Self = &Timer;
  Timer.SetEnabled(true);
  Clock.Advance(1000);
  Ui.RunDue();
  Clock.Advance(1000);
  Ui.RunDue();
  EXPECT_EQ(Ticks, 1);
  EXPECT_FALSE(Timer.Enabled());
}

TEST_F(Timers, DisablingFromAnotherThreadWaitsForARunningCallback) {
  std::latch Entered(1);
  std::atomic<bool> Release{false};
  std::atomic<bool> CallbackDone{false};
  TTimer Timer(Ui, 100, [&] {
    Entered.count_down();
    while (!Release) {
      std::this_thread::yield();
    }
    CallbackDone = true;
  });
  Timer.SetEnabled(true);
  Clock.Advance(100);
  std::thread Loop([&] { Ui.RunDue(); });
  Entered.wait();

  std::atomic<bool> Disabled{false};
  std::thread Worker([&] {
    Timer.SetEnabled(false);
    Disabled = true;
    EXPECT_TRUE(CallbackDone) << "disable returned while the callback still ran";
  });
  std::this_thread::yield();
  EXPECT_FALSE(Disabled);
  Release = true;
  Worker.join();
  Loop.join();
  EXPECT_TRUE(Disabled);
}

TEST_F(Timers, TheLoopRunsPostedWorkAndTimersUntilStopped) {
  std::stop_source Stop;
  std::atomic<int> Ticks{0};
  TTimer Timer(Ui, 500, [&] {
    if (++Ticks == 3) {
      Stop.request_stop();
    }
  });
  std::atomic<bool> Posted{false};
  Ui.Post([&] {
    Posted = true;
    Timer.SetEnabled(true);
  });
  std::thread Loop([&] { Ui.Run(Stop.get_token()); });
  while (!Posted) {
    std::this_thread::yield();
  }
  while (!Stop.stop_requested()) {
    Clock.Advance(500);
    std::this_thread::yield();
  }
  Loop.join();
  EXPECT_EQ(Ticks, 3);
}

}  // namespace
}  // namespace solvane::test
