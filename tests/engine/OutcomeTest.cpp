#include "engine/Outcome.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace solvane::engine {
namespace {

struct TOutcomeCase {
  TOutcome Outcome;
  int Exit;
  std::string Title;
};

class OutcomeTable : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(OutcomeTable, GivesTheExitStatusAndTheTitle) {
  const auto& C = GetParam();
  EXPECT_EQ(ExitStatus(C.Outcome), C.Exit) << C.Title;
  EXPECT_EQ(OutcomeTitle(C.Outcome), C.Title);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTable,
    ::testing::Values(TOutcomeCase{TOutcome::Passed, 0, "PASSED"},
                      TOutcomeCase{TOutcome::PassedByEngineer, 0, "PASSED by the engineer"},
                      TOutcomeCase{TOutcome::Failed, 1, "FAILED"},
                      TOutcomeCase{TOutcome::FailedByEngineer, 1, "FAILED by the engineer"},
                      TOutcomeCase{TOutcome::NotJudged, 2, "NOT JUDGED"},
                      TOutcomeCase{TOutcome::NoVerdict, 2, "NO VERDICT"},
                      TOutcomeCase{TOutcome::Ended, 2, "ENDED"},
                      TOutcomeCase{TOutcome::Interrupted, 2, "INTERRUPTED"},
                      TOutcomeCase{TOutcome::CheckError, 3, "ERROR"},
                      TOutcomeCase{TOutcome::AnswerError, 3, "ERROR"},
                      TOutcomeCase{TOutcome::HostError, 3, "ERROR"}));

// What the run did, named for the table below.
struct TJudgeCase {
  const char* Name;
  TRunFacts Facts;
  TOutcome Expected;
};

TRunFacts Verdict(bool Passed) {
  TRunFacts F;
  F.HasVerdict = true;
  F.Passed = Passed;
  return F;
}

TRunFacts Panel(std::optional<TJudgement::TKind> Judgement) {
  TRunFacts F;
  F.VerdictByDesign = false;
  F.Judgement = Judgement;
  return F;
}

template <class TChange>
TRunFacts With(TRunFacts F, TChange Change) {
  Change(F);
  return F;
}

class JudgeTable : public ::testing::TestWithParam<TJudgeCase> {};

TEST_P(JudgeTable, FollowsTheOutcomeTable) {
  EXPECT_EQ(JudgeRun(GetParam().Facts), GetParam().Expected) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JudgeTable,
    ::testing::Values(
        TJudgeCase{"passed", Verdict(true), TOutcome::Passed},
        TJudgeCase{"failed", Verdict(false), TOutcome::Failed},
        TJudgeCase{"ended before its verdict", TRunFacts{}, TOutcome::Ended},
        TJudgeCase{"a failure left the check",
                   With(Verdict(true), [](auto& F) { F.CheckFailed = true; }),
                   TOutcome::CheckError},
        TJudgeCase{"an answer did not fit",
                   With(Verdict(true), [](auto& F) { F.AnswerError = true; }),
                   TOutcome::AnswerError},
        TJudgeCase{"returned without a verdict",
                   With(TRunFacts{}, [](auto& F) { F.ReturnedBare = true; }),
                   TOutcome::NoVerdict},
        TJudgeCase{"a panel that returned by itself is no judged run",
                   With(Panel(TJudgement::TKind::Yes), [](auto& F) { F.ReturnedBare = true; }),
                   TOutcome::NoVerdict},
        TJudgeCase{"interrupted", With(TRunFacts{}, [](auto& F) { F.Interrupted = true; }),
                   TOutcome::Interrupted},
        TJudgeCase{"a verdict weighs more than the interrupt after it",
                   With(Verdict(false), [](auto& F) { F.Interrupted = true; }),
                   TOutcome::Failed},
        TJudgeCase{"panel judged yes", Panel(TJudgement::TKind::Yes), TOutcome::PassedByEngineer},
        TJudgeCase{"panel judged no", Panel(TJudgement::TKind::No), TOutcome::FailedByEngineer},
        TJudgeCase{"panel skipped", Panel(TJudgement::TKind::Skip), TOutcome::NotJudged},
        TJudgeCase{"panel without a judgement", Panel(std::nullopt), TOutcome::NotJudged},
        TJudgeCase{"panel interrupted",
                   With(Panel(std::nullopt), [](auto& F) { F.Interrupted = true; }),
                   TOutcome::Interrupted},
        TJudgeCase{"panel ended to run it again",
                   With(Panel(std::nullopt), [](auto& F) { F.EndedToRepeat = true; }),
                   TOutcome::Ended}),
    [](const auto& Info) {
      std::string Name = Info.param.Name;
      for (char& C : Name) {
        C = std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
      }
      return Name;
    });

TEST(Outcome, InstrumentErrorsKeepAPassFromPassingSilently) {
  TRunOutcome Run;
  Run.Outcome = TOutcome::Passed;
  EXPECT_EQ(ExitStatus(Run), ExitPassed);
  Run.InstrumentErrors = {
      {"TCtrlBlockThermoCycler.GetInternalState", "answered with its error flag (code 5)", 1}};
  EXPECT_EQ(ExitStatus(Run), ExitInstrumentErrors);
  EXPECT_EQ(OutcomeText(Run),
            "PASSED, 1 instrument error: GetInternalState answered with its error flag (code 5)");
  Run.Outcome = TOutcome::Failed;
  EXPECT_EQ(ExitStatus(Run), ExitFailed) << "a failure says more than the errors on its way";
  EXPECT_EQ(OutcomeJson(Run)["instrument_errors"][0]["count"], 1);
}

TEST(Outcome, AFailedValueIsNamedByItsLabel) {
  EXPECT_EQ(FailedValueText({1, "Bias value", "1180"}), "Bias value = 1180");
  EXPECT_EQ(FailedValueText({2, "", "7"}), "field 2 = 7");
}

TEST(Outcome, TheWorstExitOfSeveralIsErrorThenFailedThenNoVerdictThenInstrumentErrors) {
  EXPECT_EQ(WorseExit(ExitPassed, ExitInstrumentErrors), ExitInstrumentErrors);
  EXPECT_EQ(WorseExit(ExitInstrumentErrors, ExitNoVerdict), ExitNoVerdict);
  EXPECT_EQ(WorseExit(ExitPassed, ExitNoVerdict), ExitNoVerdict);
  EXPECT_EQ(WorseExit(ExitNoVerdict, ExitFailed), ExitFailed);
  EXPECT_EQ(WorseExit(ExitFailed, ExitNoVerdict), ExitFailed);
  EXPECT_EQ(WorseExit(ExitError, ExitFailed), ExitError);
  EXPECT_EQ(WorseExit(ExitPassed, ExitPassed), ExitPassed);
  EXPECT_EQ(ExitName(ExitInstrumentErrors), std::string("PASSED WITH INSTRUMENT ERRORS"));
  EXPECT_EQ(WorseOutcome(TOutcome::NotJudged, TOutcome::NoVerdict), TOutcome::NoVerdict);
  EXPECT_EQ(WorseOutcome(TOutcome::Failed, TOutcome::Interrupted), TOutcome::Failed);
}

}  // namespace
}  // namespace solvane::engine
