#include "engine/Outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace solvane::engine {
namespace {

struct TOutcomeCase {
  TOutcome Outcome;
  int Exit;
  std::string Name;
};

class OutcomeTable : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(OutcomeTable, GivesTheExitStatusAndTheName) {
  const auto& C = GetParam();
  EXPECT_EQ(ExitStatus(C.Outcome), C.Exit) << C.Name;
  EXPECT_EQ(OutcomeName(C.Outcome), C.Name);
  EXPECT_EQ(ExitName(C.Exit), C.Name);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTable,
                         ::testing::Values(TOutcomeCase{TOutcome::Passed, 0, "PASSED"},
                                           TOutcomeCase{TOutcome::Failed, 1, "FAILED"},
                                           TOutcomeCase{TOutcome::Ended, 2, "ENDED"},
                                           TOutcomeCase{TOutcome::CheckError, 3, "ERROR"},
                                           TOutcomeCase{TOutcome::AnswerError, 3, "ERROR"},
                                           TOutcomeCase{TOutcome::HostError, 3, "ERROR"}));

struct TJudgeCase {
  bool CheckFailed, AnswerError, HasVerdict, Passed;
  TOutcome Expected;
};

class JudgeTable : public ::testing::TestWithParam<TJudgeCase> {};

TEST_P(JudgeTable, ErrorsWeighMoreThanTheVerdict) {
  const auto& C = GetParam();
  EXPECT_EQ(JudgeRun(C.CheckFailed, C.AnswerError, C.HasVerdict, C.Passed), C.Expected)
      << C.CheckFailed << C.AnswerError << C.HasVerdict << C.Passed;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JudgeTable,
    ::testing::Values(TJudgeCase{false, false, true, true, TOutcome::Passed},
                      TJudgeCase{false, false, true, false, TOutcome::Failed},
                      TJudgeCase{false, false, false, false, TOutcome::Ended},
                      TJudgeCase{true, false, true, true, TOutcome::CheckError},
                      TJudgeCase{false, true, true, true, TOutcome::AnswerError},
                      TJudgeCase{true, true, false, false, TOutcome::CheckError}));

TEST(Outcome, TheWorstExitOfSeveralIsErrorThenFailedThenNoVerdict) {
  EXPECT_EQ(WorseExit(ExitPassed, ExitNoVerdict), ExitNoVerdict);
  EXPECT_EQ(WorseExit(ExitNoVerdict, ExitFailed), ExitFailed);
  EXPECT_EQ(WorseExit(ExitFailed, ExitNoVerdict), ExitFailed);
  EXPECT_EQ(WorseExit(ExitError, ExitFailed), ExitError);
  EXPECT_EQ(WorseExit(ExitPassed, ExitPassed), ExitPassed);
}

}  // namespace
}  // namespace solvane::engine
