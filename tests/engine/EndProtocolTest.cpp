// How a run's check is brought to rest.

#include "engine/EndProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/engine/BetweenRunsFixture.h"

namespace solvane::engine {
namespace {

using ::testing::ElementsAre;

// Keeps what the protocol asked of the check, in order.
class TCalledCheck final : public IEndingCheck {
 public:
  void Terminate() override { Calls.push_back("terminate"); }
  void WaitFinished(TClockMs Ms) override {
    Calls.push_back("wait " + std::to_string(static_cast<long>(Ms)));
  }
  void Reset() override {
    Calls.push_back("reset");
    if (!ResetFails.empty()) {
      throw std::runtime_error(ResetFails);
    }
  }
  bool FinishesAfterReset() const override { return Finishes; }

  std::vector<std::string> Calls;
  std::string ResetFails;
  bool Finishes = false;
};

TEST(EndProtocol, AnEndedCheckIsToldWhyGivenItsGraceAndReset) {
  TCalledCheck Check;
  TNotedView View;
  TKeptRecord Record;
  TEndProtocol End(Check, View, Record.Recorder);

  End.End("ended by the engineer");

  EXPECT_THAT(View.Lines, ElementsAre("clear", "note ended by the engineer"));
  EXPECT_THAT(Record.Events, ElementsAre("end ended by the engineer", "reset"));
  EXPECT_THAT(Check.Calls, ElementsAre("terminate", "wait 1000", "reset"));
  EXPECT_TRUE(End.WasReset());
  End.Renew();
  EXPECT_FALSE(End.WasReset());
}

TEST(EndProtocol, ACheckThatFinishesAfterItsResetGetsItsTime) {
  TCalledCheck Check;
  Check.Finishes = true;
  TNotedView View;
  TKeptRecord Record;
  TEndProtocol End(Check, View, Record.Recorder);

  End.End("answers exhausted");

  EXPECT_THAT(Check.Calls, ElementsAre("terminate", "wait 1000", "reset", "wait 120000"));
}

// The hardware is brought to rest as far as it goes: a reset that fails is
// shown and recorded, and the run goes on to its end.
TEST(EndProtocol, AResetThatFailsIsShownAndRecorded) {
  TCalledCheck Check;
  Check.ResetFails = "drawer stuck";
  TNotedView View;
  TKeptRecord Record;
  TEndProtocol End(Check, View, Record.Recorder);

  End.StopAndReset();

  EXPECT_THAT(Check.Calls, ElementsAre("terminate", "wait 1000", "reset"));
  EXPECT_THAT(View.Lines, ElementsAre("error resetting the check failed: drawer stuck"));
  EXPECT_THAT(Record.Events, ElementsAre("reset", "error ResetCheck: drawer stuck"));
  EXPECT_TRUE(End.WasReset());
}

}  // namespace
}  // namespace solvane::engine
