#include "engine/SignalGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <vector>

namespace solvane::test {
namespace {

using engine::TInterrupts;
using engine::TSignalGuard;

TEST(Interrupts, KeepTheFirstSignalAndCountEveryOne) {
  TInterrupts Interrupts;
  std::vector<int> Seen;
  EXPECT_EQ(Interrupts.Raise(SIGHUP), 1);
  Interrupts.Attach([&](int Signal) { Seen.push_back(Signal); });
  EXPECT_EQ(Interrupts.Raise(SIGINT), 2);
  EXPECT_EQ(Interrupts.Raised(), SIGHUP);
  EXPECT_EQ(Seen, (std::vector<int>{SIGHUP, SIGINT})) << "one raised before reaches the run";
}

// Each signal the guard turns into an interrupt, and a second one forces the exit.
class SignalGuardSignals : public ::testing::TestWithParam<int> {};

TEST_P(SignalGuardSignals, EndTheRunAndASecondOneForcesTheExit) {
  TInterrupts Interrupts;
  std::promise<int> Forced;
  std::promise<int> Handled;
  const TSignalGuard Guard(Interrupts, [&](int Signal) { Forced.set_value(Signal); });
  Interrupts.Attach([&, First = true](int Signal) mutable {
    if (std::exchange(First, false)) {
      Handled.set_value(Signal);
    }
  });
  kill(getpid(), GetParam());
  EXPECT_EQ(Handled.get_future().get(), GetParam());
  kill(getpid(), GetParam());
  EXPECT_EQ(Forced.get_future().get(), GetParam());
  Interrupts.Detach();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalGuardSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(SignalGuard, AResizeRedrawsAndAClosedPipeDoesNotKill) {
  TInterrupts Interrupts;
  std::promise<void> Redrawn;
  const TSignalGuard Guard(Interrupts, [](int) { FAIL() << "a resize is no interrupt"; });
  Interrupts.OnResize([&] { Redrawn.set_value(); });
  kill(getpid(), SIGWINCH);
  Redrawn.get_future().get();
  Interrupts.OnResize(nullptr);
  EXPECT_FALSE(Interrupts.Raised());
  struct sigaction Now {};
  sigaction(SIGPIPE, nullptr, &Now);
  EXPECT_EQ(Now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace solvane::test
