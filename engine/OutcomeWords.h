#pragma once

// The words for how a check's run ended, as the screen, the visit file and the
// report show them (docs/outcomes.md).

namespace solvane::OutcomeWord {
inline constexpr const char* Passed = "PASSED";
inline constexpr const char* Failed = "FAILED";
inline constexpr const char* NotJudged = "NOT JUDGED";
inline constexpr const char* NoVerdict = "NO VERDICT";
inline constexpr const char* Ended = "ENDED";
inline constexpr const char* Interrupted = "INTERRUPTED";
inline constexpr const char* Error = "ERROR";
inline constexpr const char* Skipped = "SKIPPED";  // a visit's check that did not run
// A visit, or a check, whose program was stopped without a word (a kill, a
// power cut) while it ran: what its files said at that moment.
inline constexpr const char* Incomplete = "INCOMPLETE";
// A visit, or a run, that passed while the instrument reported errors.
inline constexpr const char* PassedWithInstrumentErrors = "PASSED WITH INSTRUMENT ERRORS";
// Who judged a check without a verdict of its own: the engineer after watching
// it, or a judgement given before it ran.
inline constexpr const char* ByEngineer = " by the engineer";
inline constexpr const char* InAdvanceByPlan = ", judged in advance by the plan";
inline constexpr const char* InAdvanceByScript = ", judged in advance by the answers script";
// How the reason of a timed check's run that gives no verdict begins when the
// program's and the link's delays moved its figures.
inline constexpr const char* TimingInDoubt = "its timing cannot be trusted";
}  // namespace solvane::OutcomeWord
