#pragma once

// Waits of a test's thread on another (a check's worker, say): they give up
// with a failure instead of hanging for good when the other never gets there.

#include <cstddef>
#include <functional>

#include "tests/support/CheckHarness.h"

namespace solvane::test {

// Yields until Reached holds; fails, naming What, after two minutes.
void AwaitThat(const std::function<bool()>& Reached, const char* What);

// Waits until the check has asked the engineer Count questions in all.
void AwaitPrompts(const TEventLog& Log, std::size_t Count);

// Waits until Count threads sleep on Clock until a time of their own.
void AwaitSleepers(const TVirtualClock& Clock, int Count);

}  // namespace solvane::test
