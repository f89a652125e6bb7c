// The filter wheel service checks: the filter exchange panel, the motor
// connection sweep and the wheel response time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "checks/optics/CheckFilterMotorConnection.h"
#include "checks/optics/CheckFilterWheelResponseTime.h"
#include "checks/optics/ExchangeFilter.h"
#include "platform/instrument/Replies.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/checks/optics/OpticsScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TLinkReply FilterList() {
  TFiltersReply R;
  R.FilterSet = "VT730 II";
  return ToLinkReply(R);
}

TEST(ExchangeFilter, PutsTheWheelsIntoServiceModeAndTurnsThemByButton) {
  TCheckHarness H;
  ScriptSoftware(H.Link, "1.5.0");
  H.Link.Reply("TModuleResourceServer.GetFilters", FilterList());
  auto Check = H.Make<TExchangeFilter>(2201);
  TScriptedEngineer Engineer(*Check, {"5", "10", "11", "16", "4", "17"});
  Check->Execute();

  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 1", "notify OutputValue1=bool:false",
                                         "notify OutputValue1=bool:true", "object TOrbFilters",
                                         "instruction 2", "prompt selection", "prompt selection",
                                         "prompt selection", "prompt selection", "prompt selection",
                                         "prompt selection", "prompt selection"));
  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.InitModules(false, false, false, false, false, "
                          "false, 30)",
                          "TCtrlDetectionControl.InitFilterService(90)",
                          "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                          "TModuleResourceServer.GetFilters(30)",
                          "TCtrlDetectionControl.MoveEXService(0, 30)",
                          "TCtrlDetectionControl.MoveEXService(5, 30)",
                          "TCtrlDetectionControl.MoveEMService(0, 30)",
                          "TCtrlDetectionControl.MoveEMService(5, 30)"));
  EXPECT_TRUE(Check->ServiceModeActive);
  EXPECT_FALSE(Check->StatusMapperPaused());
  EXPECT_FALSE(Check->HasVerdict());

  H.Log.Clear();
  Check->ResetCheck();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 3", "notify OutputValue1=bool:false"));
  EXPECT_EQ(H.Link.CallTexts().back(), "TCtrlDetectionControl.InitFilter(90)");
}

TEST(ExchangeFilter, OnOlderSoftwareEntersServiceModeShowsTheMessageAndReturns) {
  TCheckHarness H;
  ScriptSoftware(H.Link, "1.4.9");
  auto Check = H.Make<TExchangeFilter>(2201);
  Check->Execute();

  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "notify OutputValue1=bool:false",
                          "notify OutputValue1=bool:true", "user Instr SW1.5 or higher required"));
  EXPECT_FALSE(Check->StatusMapperPaused());
  Check->ResetCheck();
  EXPECT_EQ(H.Link.CallTexts().back(), "TCtrlDetectionControl.InitFilter(90)");
}

TEST(ExchangeFilter, AResetBeforeTheRunOnlyResetsTheJob) {
  TCheckHarness H;
  auto Check = H.Make<TExchangeFilter>(2201);
  Check->ResetCheck();
  EXPECT_THAT(H.Log.Lines(), IsEmpty());
  EXPECT_THAT(H.Link.CallTexts(), IsEmpty());
}

std::vector<std::string> MovesOf(const TScriptedLink& Link) {
  std::vector<std::string> Moves;
  for (const auto& C : Link.Calls()) {
    if (C.Command == "TCtrlDetectionControl.MoveEXEMToPosition") {
      Moves.push_back(std::to_string(std::get<std::int64_t>(C.Args.at(0))) + "/" +
                      std::to_string(std::get<std::int64_t>(C.Args.at(1))));
    }
  }
  return Moves;
}

TEST(CheckFilterMotorConnection, SweepsTheChosenWheelUpAndBackToOne) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(4, 2));
  auto Check = H.Make<TCheckFilterMotorConnection>(2202);
  TScriptedEngineer Engineer(*Check, {"6", "5", "9"});
  Check->Execute();

  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 2", "notify EnableFilterFunction=bool:true",
                                         "prompt selection", "prompt selection", "prompt selection",
                                         "prompt selection"));
  const auto Moves = MovesOf(H.Link);
  ASSERT_EQ(Moves.size(), 33U);  // three sweeps; once ended, nothing moves
  EXPECT_THAT(
      std::vector<std::string>(Moves.begin(), Moves.begin() + 11),
      ElementsAre("0/0", "0/1", "0/2", "0/3", "0/4", "0/5", "0/5", "0/4", "0/3", "0/2", "0/1"));
  EXPECT_THAT(
      std::vector<std::string>(Moves.begin() + 11, Moves.begin() + 22),
      ElementsAre("0/0", "1/0", "2/0", "3/0", "4/0", "5/0", "5/0", "4/0", "3/0", "2/0", "1/0"));
  EXPECT_THAT(std::vector<std::string>(Moves.begin() + 22, Moves.begin() + 33),
              testing::Each(testing::Eq("0/0")));
  EXPECT_FALSE(Check->HasVerdict());
}

// The wheels are referenced first when the loading state is 0 or 1; the state is
// read a second time only when the first reading is not 0.
TEST(CheckFilterMotorConnection, ReferencesTheWheelsWhenTheLoadingStateIsUndefinedOrFailure) {
  struct TCase {
    std::uint8_t LoadingState;
    int Reads;
    bool Referenced;
  };
  for (const auto& C :
       {TCase{0, 1, true}, TCase{1, 2, true}, TCase{2, 2, false}, TCase{129, 2, false}}) {
    TCheckHarness H;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(4, C.LoadingState));
    auto Check = H.Make<TCheckFilterMotorConnection>(2202);
    TScriptedEngineer Engineer(*Check, {});  // ends the check at its first question
    Check->Execute();
    EXPECT_EQ(H.Link.CountOf("TModuleResourceServer.GetAllInstrumentStates"), C.Reads)
        << C.LoadingState;
    EXPECT_EQ(H.Link.CountOf("TCtrlDetectionControl.InitFilter"), C.Referenced ? 1 : 0)
        << C.LoadingState;
    EXPECT_EQ(H.Log.Lines().front(), C.Referenced ? "instruction 1" : "instruction 2");
  }
}

// Each move takes the clock time the test gives it: the sweeps are timed with the
// performance counter, which reads the one clock.
struct TTimedWheels {
  TTimedWheels(TClockMs ExSweepMs, TClockMs EmSweepMs) {
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(4, 2));
    H.Link.OnCall([this, ExSweepMs, EmSweepMs](const TRecordedCall& C) {
      if (C.Command != "TCtrlDetectionControl.MoveEXEMToPosition") {
        return;
      }
      ++Moves;
      // Move 1 brings both wheels to 5; moves 2 to 7 sweep EX, 8 to 13 EM.
      if (Moves >= 2 && Moves <= 7) {
        H.Clock.Advance(ExSweepMs / 6);
      } else if (Moves >= 8) {
        H.Clock.Advance(EmSweepMs / 6);
      }
    });
    Check = H.Make<TCheckFilterWheelResponseTime>(2203);
  }
  TCheckHarness H;
  int Moves = 0;
  std::unique_ptr<TCheckFilterWheelResponseTime, TCheckDeleterOf<TCheckFilterWheelResponseTime>>
      Check;
};

struct TSweepCase {
  TClockMs ExMs;
  TClockMs EmMs;
  std::vector<std::string> Lines;
};

class FilterWheelResponseTime : public testing::TestWithParam<TSweepCase> {};

TEST_P(FilterWheelResponseTime, JudgesEachSweepAgainstThreeSecondsInclusive) {
  const auto& C = GetParam();
  TTimedWheels W(C.ExMs, C.EmMs);
  W.Check->Execute();
  EXPECT_EQ(W.H.Log.Lines(), C.Lines);
  EXPECT_THAT(MovesOf(W.H.Link), ElementsAre("5/5", "0/5", "1/5", "2/5", "3/5", "4/5", "5/5", "5/0",
                                             "5/1", "5/2", "5/3", "5/4", "5/5"));
}

// Each sweep is shown to a tenth of a second and kept in the record as measured:
// 3.048 s shows "3.0 s" and fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterWheelResponseTime,
    testing::Values(
        TSweepCase{3000,
                   3000,
                   {"notify OutputValue1=3.0 s", "notify MeasuredValue1=real:3",
                    "notify OutputValue2=3.0 s", "notify MeasuredValue2=real:3", "done passed"}},
        TSweepCase{3260,
                   1800,
                   {"notify FailedValue1=3.3 s", "notify MeasuredValue1=real:3.26",
                    "notify OutputValue2=1.8 s", "notify MeasuredValue2=real:1.8", "done failed"}},
        TSweepCase{3048,
                   1800,
                   {"notify FailedValue1=3.0 s", "notify MeasuredValue1=real:3.048",
                    "notify OutputValue2=1.8 s", "notify MeasuredValue2=real:1.8", "done failed"}},
        TSweepCase{1240,
                   4000,
                   {"notify OutputValue1=1.2 s", "notify MeasuredValue1=real:1.24",
                    "notify FailedValue2=4.0 s", "notify MeasuredValue2=real:4", "done failed"}}));

TEST(CheckFilterWheelResponseTimeCounter, WithoutAHighResolutionCounterTheCheckFails) {
  TTimedWheels W(1000, 1000);
  W.H.Os.HighResolutionCounter = false;
  W.Check->Execute();
  EXPECT_THAT(W.H.Log.Lines(), ElementsAre("done failed"));
  EXPECT_THAT(MovesOf(W.H.Link), ElementsAre("5/5"));
}

}  // namespace
}  // namespace solvane::test
