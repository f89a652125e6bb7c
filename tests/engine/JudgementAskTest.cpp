// The judgement of a check without a verdict of its own, once it was ended.

#include "engine/JudgementAsk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/BetweenRunsFixture.h"

namespace solvane::engine {
namespace {

using ::testing::ElementsAre;

TEST(JudgementAsk, AJudgementGivenInAdvanceIsRecordedWithoutAsking) {
  TBetweenRunsFixture F({"yes"}, false);
  auto Parts = F.Parts();
  const TJudgement Planned{TJudgement::TKind::No, "fan rattles", TJudgement::TGiver::Plan};

  const auto Given = AskJudgement(Parts, Planned);

  ASSERT_TRUE(Given);
  EXPECT_EQ(Given->Kind, TJudgement::TKind::No);
  EXPECT_EQ(Given->By, TJudgement::TGiver::Plan);
  EXPECT_THAT(F.Record.Events, ElementsAre("judgement no"));
  EXPECT_TRUE(F.View.Lines.empty());
  EXPECT_EQ(F.Inputs.Left(), 1U);  // the engineer's input is left for what comes next
}

// Each input as the engineer or a script gives it, and the judgement it makes.
TEST(JudgementAsk, TheInputDecidesTheJudgementAndWhoGaveIt) {
  struct TCase {
    std::vector<std::string> Inputs;
    bool Scripted;
    std::optional<TJudgement::TKind> Kind;
    std::string Note;
    TJudgement::TGiver By;
  };
  using K = TJudgement::TKind;
  using G = TJudgement::TGiver;
  const TCase Cases[] = {
      {{"yes"}, false, K::Yes, "", G::Engineer},
      {{"no"}, true, K::No, "", G::Script},
      {{"judge:no:fan 1 rattles"}, false, K::No, "fan 1 rattles", G::Engineer},
      {{"judge:skip"}, true, K::Skip, "", G::Script},
      // A person is told the answer does not fit and asked again.
      {{"next", "yes"}, false, K::Yes, "", G::Engineer},
      // A script's answer that does not fit ends the asking.
      {{"next", "yes"}, true, std::nullopt, "", G::Script},
      {{}, false, std::nullopt, "", G::Engineer},
  };
  for (const auto& C : Cases) {
    TBetweenRunsFixture F(C.Inputs, C.Scripted);
    auto Parts = F.Parts();
    const auto Given = AskJudgement(Parts, std::nullopt);
    const std::string Shown = ::testing::PrintToString(C.Inputs);
    ASSERT_EQ(Given.has_value(), C.Kind.has_value()) << Shown;
    if (Given) {
      EXPECT_EQ(Given->Kind, *C.Kind) << Shown;
      EXPECT_EQ(Given->Note, C.Note) << Shown;
      EXPECT_EQ(Given->By, C.By) << Shown;
      EXPECT_EQ(F.Record.Events.back(), std::string("judgement ") + JudgementWord(*C.Kind));
    }
    EXPECT_FALSE(F.Held) << Shown;
  }
}

TEST(JudgementAsk, APersonIsAskedAgainAfterAnAnswerThatDoesNotFit) {
  TBetweenRunsFixture F({"next", "judge:yes"}, false);
  auto Parts = F.Parts();

  AskJudgement(Parts, std::nullopt);

  EXPECT_THAT(F.View.Lines,
              ElementsAre("await judgement", "prompt judgement",
                          "note the answer \"next\" does not fit: the check asks for your "
                          "judgement [yes | no | skip]",
                          "prompt judgement"));
  EXPECT_THAT(F.Record.Events, ElementsAre("prompt judgement", "prompt judgement",
                                           "answer judge:yes", "judgement yes"));
}

// Moving on without a judgement: a repeat or an end is kept for what comes
// next, so a repeat still runs the check again.
TEST(JudgementAsk, ARepeatOrAnEndInsteadIsHeldForWhatComesNext) {
  for (const std::string Token : {"repeat", "end"}) {
    TBetweenRunsFixture F({Token, "yes"}, true);
    auto Parts = F.Parts();

    EXPECT_FALSE(AskJudgement(Parts, std::nullopt)) << Token;

    ASSERT_TRUE(F.Held) << Token;
    EXPECT_EQ(F.Held->Text, Token);
    EXPECT_EQ(F.Inputs.Left(), 1U);
  }
}

TEST(JudgementAsk, AHeldInputAnswersWithoutShowingTheQuestion) {
  TBetweenRunsFixture F({}, false);
  F.Held = ParseAnswer("yes");
  auto Parts = F.Parts();

  const auto Given = AskJudgement(Parts, std::nullopt);

  ASSERT_TRUE(Given);
  EXPECT_EQ(Given->Kind, TJudgement::TKind::Yes);
  EXPECT_THAT(F.View.Lines, ElementsAre("await judgement"));
}

}  // namespace
}  // namespace solvane::engine
