#include "engine/Outcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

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
  TRunOutcome Run;
  Run.Outcome = C.Outcome;
  EXPECT_EQ(OutcomeTitle(Run), C.Title);
}

// "By the engineer" only for a judgement a person gave after watching; one
// given before the check ran says who gave it, in every place the outcome is
// shown, and the record keeps who it was.
TEST(Outcome, AJudgementGivenInAdvanceIsNeverTheEngineers) {
  using TGiver = TJudgement::TGiver;
  struct TCase {
    TOutcome Outcome;
    TGiver By;
    const char* Title;
    bool ByEngineer;
  };
  for (const TCase& C : {
           TCase{TOutcome::PassedByEngineer, TGiver::Engineer, "PASSED by the engineer", true},
           TCase{TOutcome::PassedByEngineer, TGiver::Plan, "PASSED, judged in advance by the plan",
                 false},
           TCase{TOutcome::FailedByEngineer, TGiver::Script,
                 "FAILED, judged in advance by the answers script", false},
       }) {
    TRunOutcome Run;
    Run.Outcome = C.Outcome;
    Run.Judgement = TJudgement{TJudgement::TKind::Yes, "", C.By};
    EXPECT_EQ(OutcomeTitle(Run), C.Title);
    EXPECT_EQ(OutcomeText(Run), C.Title);
    const auto Json = OutcomeJson(Run);
    EXPECT_EQ(Json["by_engineer"], C.ByEngineer) << C.Title;
    EXPECT_EQ(Json["judgement"]["by"], GiverWord(C.By));
    EXPECT_EQ(Json["judgement"]["from_plan"], C.By != TGiver::Engineer);
    EXPECT_EQ(GiverOf(GiverWord(C.By)), C.By);
  }
}

// The reason of a failed verdict names its cause: the failed values, else the
// first failure traced before the verdict, else the instrument's errors, else
// the last message.
TEST(Outcome, TheCauseIsTheFirstOfWhatTheRunHas) {
  const std::vector<TFailedValue> Failed = {{2, "Relative drift [%]", "-3.1", ""}};
  const std::vector<TInstrumentError> Errors = {
      {"TModuleRunSequencer.ExecuteRunAsync", "was never answered", 1}};
  EXPECT_EQ(CauseOf(Failed, "Measuring aborted", Errors, "Measuring value 60 of 60"),
            "Relative drift = -3.1 %");
  EXPECT_EQ(CauseOf({}, "Measuring aborted", Errors, "Measuring value 60 of 60"),
            "Measuring aborted");
  EXPECT_EQ(CauseOf({}, "", Errors, "Please remove plate"), "ExecuteRunAsync was never answered");
  EXPECT_EQ(CauseOf({}, "", {}, "Measuring value 60 of 60"), "Measuring value 60 of 60");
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
                   With(TRunFacts{}, [](auto& F) { F.ReturnedBare = true; }), TOutcome::NoVerdict},
        TJudgeCase{"a panel that returned by itself is no judged run",
                   With(Panel(TJudgement::TKind::Yes), [](auto& F) { F.ReturnedBare = true; }),
                   TOutcome::NoVerdict},
        TJudgeCase{"interrupted", With(TRunFacts{}, [](auto& F) { F.Interrupted = true; }),
                   TOutcome::Interrupted},
        TJudgeCase{"a verdict weighs more than the interrupt after it",
                   With(Verdict(false), [](auto& F) { F.Interrupted = true; }), TOutcome::Failed},
        TJudgeCase{"panel judged yes", Panel(TJudgement::TKind::Yes), TOutcome::PassedByEngineer},
        TJudgeCase{"panel judged no", Panel(TJudgement::TKind::No), TOutcome::FailedByEngineer},
        TJudgeCase{"panel skipped", Panel(TJudgement::TKind::Skip), TOutcome::NotJudged},
        TJudgeCase{"panel without a judgement", Panel(std::nullopt), TOutcome::NotJudged},
        TJudgeCase{"panel interrupted",
                   With(Panel(std::nullopt), [](auto& F) { F.Interrupted = true; }),
                   TOutcome::Interrupted},
        TJudgeCase{"panel ended to run it again",
                   With(Panel(std::nullopt), [](auto& F) { F.EndedToRepeat = true; }),
                   TOutcome::Ended},
        TJudgeCase{"a pass whose timing cannot be trusted",
                   With(Verdict(true), [](auto& F) { F.TimingDoubtful = true; }),
                   TOutcome::NoVerdict},
        TJudgeCase{"a failure whose timing cannot be trusted",
                   With(Verdict(false), [](auto& F) { F.TimingDoubtful = true; }),
                   TOutcome::NoVerdict},
        TJudgeCase{"doubtful timing does not hide an error",
                   With(Verdict(true),
                        [](auto& F) {
                          F.TimingDoubtful = true;
                          F.CheckFailed = true;
                        }),
                   TOutcome::CheckError}),
    [](const auto& Info) {
      std::string Name = Info.param.Name;
      for (char& C : Name) {
        C = std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
      }
      return Name;
    });

TEST(Outcome, TimingIsInDoubtBeyondTheBoundAndSaysWhichScaleWouldDo) {
  EXPECT_EQ(TimingDoubt(TimedDelayBoundMs, 1000), "") << "at the bound it stands";
  EXPECT_EQ(TimingDoubt(37, 100),
            "its timing cannot be trusted: the program and the link delayed a command by 37 ms "
            "of instrument time at time scale 100, more than the 10 ms its timed figures stand; "
            "serve the instrument at time scale 27 or less");
  EXPECT_THAT(TimingDoubt(40, 2), ::testing::EndsWith("on a faster link"))
      << "no time scale of 1 or more would do";
  EXPECT_THAT(TimingDoubt(19000, 10000),
              ::testing::HasSubstr("by 19000 ms of instrument time at time scale 10000"));
}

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

TEST(Outcome, AFailedValueIsNamedByItsLabelWithItsUnit) {
  struct TCase {
    TFailedValue Value;
    const char* Text;
  };
  for (const TCase& C : {
           TCase{{1, "Bias value", "1180", ""}, "Bias value = 1180"},
           TCase{{2, "", "7", ""}, "field 2 = 7"},
           TCase{{1, "Block [°C]", "9.8", ""}, "Block = 9.8 °C"},
           TCase{{2, "Relative drift [%]", "3.1%", ""}, "Relative drift = 3.1%"},
           TCase{{1, "Reading quality [%]", "38", "88"},
                 "Reading quality = 38 % as found, 88 % after adjustment"},
       }) {
    EXPECT_EQ(FailedValueText(C.Value), C.Text);
  }
  const TFailedValue Adjusted{1, "Reading quality [%]", "38", "88"};
  const auto Json = OutcomeJson({TOutcome::Passed, "", 0, {Adjusted}, {}, std::nullopt});
  EXPECT_EQ(Json["failed_values"][0]["after"], "88");
  EXPECT_EQ(Json["failed_values"][0]["text"],
            "Reading quality = 38 % as found, 88 % after adjustment");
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

// One order of the outcome words, lightest first; every pair of them, either
// way round, gives the heavier, and the outcomes and exit statuses weigh as
// their words do.
TEST(Outcome, EveryWeightFollowsTheOneOrderOfTheOutcomeWords) {
  const std::vector<std::string> Order = {
      "PASSED",      "SKIPPED",     "PASSED WITH INSTRUMENT ERRORS",
      "NOT JUDGED",  "ENDED",       "NO VERDICT",
      "INTERRUPTED", "INCOMPLETE",  "FAILED",
      "ERROR",       "NO SUCH WORD"};  // a word not in the order weighs most
  for (std::size_t Light = 0; Light < Order.size(); ++Light) {
    EXPECT_EQ(WorseOutcomeWord(Order[Light], Order[Light]), Order[Light]);
    for (std::size_t Heavy = Light + 1; Heavy < Order.size(); ++Heavy) {
      EXPECT_EQ(WorseOutcomeWord(Order[Light], Order[Heavy]), Order[Heavy]) << Order[Light];
      EXPECT_EQ(WorseOutcomeWord(Order[Heavy], Order[Light]), Order[Heavy]) << Order[Light];
    }
  }
  const TOutcome Outcomes[] = {TOutcome::Passed,
                               TOutcome::Failed,
                               TOutcome::PassedByEngineer,
                               TOutcome::FailedByEngineer,
                               TOutcome::NotJudged,
                               TOutcome::NoVerdict,
                               TOutcome::Ended,
                               TOutcome::Interrupted,
                               TOutcome::CheckError,
                               TOutcome::AnswerError,
                               TOutcome::HostError};
  for (const TOutcome A : Outcomes) {
    for (const TOutcome B : Outcomes) {
      EXPECT_EQ(OutcomeName(WorseOutcome(A, B)), WorseOutcomeWord(OutcomeName(A), OutcomeName(B)))
          << OutcomeName(A) << " against " << OutcomeName(B);
    }
  }
  const int Exits[] = {ExitPassed, ExitInstrumentErrors, ExitNoVerdict, ExitFailed, ExitError};
  for (std::size_t Light = 0; Light < std::size(Exits); ++Light) {
    for (std::size_t Heavy = Light + 1; Heavy < std::size(Exits); ++Heavy) {
      EXPECT_EQ(WorseExit(Exits[Light], Exits[Heavy]), Exits[Heavy]) << Exits[Light];
      EXPECT_EQ(WorseExit(Exits[Heavy], Exits[Light]), Exits[Heavy]) << Exits[Light];
    }
  }
  EXPECT_EQ(WorseExit(ExitFailed, 99), 99);  // an exit status nobody knows counts as an error
}

}  // namespace
}  // namespace solvane::engine
