#include "engine/Outcome.h"

#include <array>

#include "engine/OutcomeWords.h"

namespace solvane::engine {

namespace {
struct TOutcomeRow {
  TOutcome Outcome;
  int Exit;
  const char* Name;
};

constexpr std::array<TOutcomeRow, 6> OutcomeTable = {{
    {TOutcome::Passed, ExitPassed, OutcomeWord::Passed},
    {TOutcome::Failed, ExitFailed, OutcomeWord::Failed},
    {TOutcome::Ended, ExitNoVerdict, OutcomeWord::Ended},
    {TOutcome::CheckError, ExitError, OutcomeWord::Error},
    {TOutcome::AnswerError, ExitError, OutcomeWord::Error},
    {TOutcome::HostError, ExitError, OutcomeWord::Error},
}};

const TOutcomeRow& RowOf(TOutcome Outcome) {
  for (const auto& Row : OutcomeTable) {
    if (Row.Outcome == Outcome) {
      return Row;
    }
  }
  return OutcomeTable.back();
}

// How much an exit status weighs when several are summed up.
int Weight(int Exit) {
  switch (Exit) {
    case ExitPassed:
      return 0;
    case ExitNoVerdict:
      return 1;
    case ExitFailed:
      return 2;
    default:
      return 3;
  }
}
}  // namespace

int ExitStatus(TOutcome Outcome) {
  return RowOf(Outcome).Exit;
}

const char* OutcomeName(TOutcome Outcome) {
  return RowOf(Outcome).Name;
}

const char* ExitName(int Exit) {
  for (const auto& Row : OutcomeTable) {
    if (Row.Exit == Exit) {
      return Row.Name;
    }
  }
  return "ERROR";
}

TOutcome JudgeRun(bool CheckFailed, bool AnswerError, bool HasVerdict, bool Passed) {
  if (CheckFailed) {
    return TOutcome::CheckError;
  }
  if (AnswerError) {
    return TOutcome::AnswerError;
  }
  if (HasVerdict) {
    return Passed ? TOutcome::Passed : TOutcome::Failed;
  }
  return TOutcome::Ended;
}

int WorseExit(int A, int B) {
  return Weight(A) >= Weight(B) ? A : B;
}

}  // namespace solvane::engine
