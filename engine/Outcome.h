#pragma once

// How the run of one check ended, and what that means for the program's exit
// status and for the name a visit's summary shows.

#include <string>

namespace solvane::engine {

enum TExitCode : int { ExitPassed = 0, ExitFailed = 1, ExitNoVerdict = 2, ExitError = 3 };

enum class TOutcome {
  Passed,       // the check gave its verdict: passed
  Failed,       // the check gave its verdict: failed
  Ended,        // no verdict: ended by the engineer, or the answers ran out
  CheckError,   // a failure left the check
  AnswerError,  // a scripted answer did not fit the question
  HostError,    // the run could not be set up (module, scenario, files)
};

int ExitStatus(TOutcome Outcome);
// "PASSED", "FAILED", "ENDED" or "ERROR".
const char* OutcomeName(TOutcome Outcome);
// The name of an exit status, as OutcomeName names the outcomes behind it.
const char* ExitName(int Exit);

// The outcome of a run that raised no error of the host's own: a failure that
// left the check or a misfit answer first, then the verdict the check gave.
TOutcome JudgeRun(bool CheckFailed, bool AnswerError, bool HasVerdict, bool Passed);

// Of two exit statuses the one that weighs more: an error, then a failure, then
// no verdict, then passed.
int WorseExit(int A, int B);

}  // namespace solvane::engine
