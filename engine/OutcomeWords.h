#pragma once

// The words for how a check's run ended, as the screen, the visit file and the
// report show them.

namespace solvane::OutcomeWord {
inline constexpr const char* Passed = "PASSED";
inline constexpr const char* Failed = "FAILED";
inline constexpr const char* Ended = "ENDED";
inline constexpr const char* Error = "ERROR";
inline constexpr const char* Skipped = "SKIPPED";  // a visit's check that did not run
}  // namespace solvane::OutcomeWord
