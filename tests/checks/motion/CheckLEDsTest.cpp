#include "checks/motion/CheckLEDs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(CheckLEDs, EachButtonSetsBothLedsAndShowsTheColourAfterEach) {
  struct TCase {
    std::string Button;
    int Code;
    std::string Name;
  };
  for (const auto& C : std::vector<TCase>{{"5", 2, "Red"}, {"6", 5, "Orange"}, {"7", 1, "Green"}}) {
    TCheckHarness H;
    auto Check = H.Make<TCheckLEDs>(1206);
    TScriptedEngineer Engineer(*Check, {C.Button});
    Check->Execute();

    const std::string Code = std::to_string(C.Code);
    EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.SetLED(0, " + Code + ", 30)",
                                                "TCtrlDcMotors.SetLED(1, " + Code + ", 30)"));
    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("instruction 1", "prompt selection",  //
                            "notify OutputValue1=" + C.Name, "notify OutputValue2=" + C.Name,
                            "notify OutputValue1=" + C.Name, "notify OutputValue2=" + C.Name,
                            "prompt selection"));
    EXPECT_FALSE(Check->HasVerdict());
  }
}

TEST(CheckLEDs, OtherButtonsDoNothing) {
  TCheckHarness H;
  auto Check = H.Make<TCheckLEDs>(1206);
  TScriptedEngineer Engineer(*Check, {"8", "4"});
  Check->Execute();
  EXPECT_THAT(H.Link.CallTexts(), IsEmpty());
}

TEST(CheckLEDs, ResetSwitchesLedZeroOffAndLedOneByTheUnmaskedLoadingState) {
  const std::vector<std::pair<std::int64_t, int>> Table = {{1, 2}, {3, 1}, {4, 6},   {0, 5},
                                                           {2, 5}, {5, 5}, {133, 5}, {129, 5}};
  for (const auto& [State, Colour] : Table) {
    TCheckHarness H;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(State));
    auto Check = H.Make<TCheckLEDs>(1206);

    Check->ResetCheck();

    EXPECT_THAT(H.Link.CallTexts(),
                ElementsAre("TCtrlDcMotors.SetLED(0, 3, 30)",
                            "TModuleResourceServer.GetAllInstrumentStates(30)",
                            "TCtrlDcMotors.SetLED(1, " + std::to_string(Colour) + ", 30)"))
        << State;
    EXPECT_THAT(H.Log.Lines(), ElementsAre("notify OutputValue1=", "notify OutputValue2=",
                                           "notify OutputValue1=", "notify OutputValue2="));
  }
}

}  // namespace
}  // namespace solvane::test
