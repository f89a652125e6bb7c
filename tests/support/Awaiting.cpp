#include "tests/support/Awaiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace solvane::test {

void AwaitThat(const std::function<bool()>& Reached, const char* What) {
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!Reached()) {
    ASSERT_LT(std::chrono::steady_clock::now(), GiveUp) << "never reached: " << What;
    std::this_thread::yield();
  }
}

void AwaitPrompts(const TEventLog& Log, std::size_t Count) {
  AwaitThat([&] { return Log.Lines("prompt").size() >= Count; }, "the engineer's prompt");
}

void AwaitSleepers(const TVirtualClock& Clock, int Count) {
  AwaitThat([&] { return Clock.TimedWaiters() >= Count; }, "a sleep on the clock");
}

}  // namespace solvane::test
