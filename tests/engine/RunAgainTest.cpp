// "Run again?" after a run of the check on its object.

#include "engine/RunAgain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/BetweenRunsFixture.h"

namespace solvane::engine {
namespace {

using ::testing::ElementsAre;

TEST(RunAgain, WhatTheRunEndedWithAndWhatWasAskedDecide) {
  struct TCase {
    const char* Name;
    TRunEnded Ended;
    std::vector<std::string> Inputs;
    bool Again;
  };
  const TCase Cases[] = {
      {"an error runs no more", {TOutcome::CheckError, false, true, true, true}, {"repeat"}, false},
      {"a misfit answer runs no more", {TOutcome::AnswerError, false, true, true, true}, {}, false},
      {"a host error runs no more", {TOutcome::HostError, false, false, true, true}, {}, false},
      {"an interrupt runs no more", {TOutcome::Passed, true, true, true, true}, {"repeat"}, false},
      {"ended to repeat", {TOutcome::Ended, false, true, false, false}, {}, true},
      {"planned in advance", {TOutcome::Failed, false, false, true, false}, {}, true},
      {"asked after a pass", {TOutcome::Passed, false, false, false, true}, {"repeat"}, true},
      {"asked after a failure", {TOutcome::Failed, false, false, false, true}, {"repeat"}, true},
      {"finished after a pass", {TOutcome::Passed, false, false, false, true}, {"end"}, false},
      {"no input left", {TOutcome::Passed, false, false, false, true}, {}, false},
      {"not offered", {TOutcome::Passed, false, false, false, false}, {"repeat"}, false},
      {"no verdict is not offered",
       {TOutcome::NoVerdict, false, false, false, true},
       {"repeat"},
       false},
      {"judged by the engineer",
       {TOutcome::PassedByEngineer, false, false, false, true},
       {"repeat"},
       true},
  };
  for (const auto& C : Cases) {
    TBetweenRunsFixture F(C.Inputs, true);
    auto Parts = F.Parts();
    EXPECT_EQ(RunsAgain(C.Ended, Parts), C.Again) << C.Name;
  }
}

TEST(RunAgain, APersonIsAskedAndTheAnswerRecorded) {
  TBetweenRunsFixture F({"repeat"}, false);
  auto Parts = F.Parts();

  EXPECT_TRUE(RunsAgain({TOutcome::Passed, false, false, false, true}, Parts));

  EXPECT_THAT(F.View.Lines, ElementsAre("prompt repeat"));
  EXPECT_THAT(F.Record.Events, ElementsAre("prompt repeat", "answer repeat"));
}

// The engineer asked for another run as the run ended: it is taken without a
// question, even where no offer is made.
TEST(RunAgain, ARepeatHeldFromTheRunRunsItAgainWithoutAsking) {
  TBetweenRunsFixture F({"end"}, false);
  F.Held = ParseAnswer("repeat");
  auto Parts = F.Parts();

  EXPECT_TRUE(RunsAgain({TOutcome::NotJudged, false, false, false, false}, Parts));

  EXPECT_FALSE(F.Held);
  EXPECT_TRUE(F.View.Lines.empty());
  EXPECT_THAT(F.Record.Events, ElementsAre("answer repeat"));
  EXPECT_EQ(F.Inputs.Left(), 1U);
}

}  // namespace
}  // namespace solvane::engine
