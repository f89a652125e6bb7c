#include "checks/motion/CheckDoorLock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct TDoorCheck {
  explicit TDoorCheck(std::vector<std::string> Buttons) {
    H.Link.ReplySequence("TCtrlDcMotors.GetSwitchState",
                         {ToLinkReply(TSwitchStateReply{1}), ToLinkReply(TSwitchStateReply{0}),
                          ToLinkReply(TSwitchStateReply{1}), ToLinkReply(TSwitchStateReply{7})});
    Check = H.Make<TCheckDoorLock>(1205);
    Engineer = std::make_unique<TScriptedEngineer>(*Check, std::move(Buttons));
  }
  void Tick() {
    H.Clock.Advance(500);
    H.Ui.RunDue();
  }
  TCheckHarness H{false};
  std::unique_ptr<TCheckDoorLock, TCheckDeleterOf<TCheckDoorLock>> Check;
  std::unique_ptr<TScriptedEngineer> Engineer;
};

TEST(CheckDoorLock, LocksAndUnlocksAndRefreshesTheDoorSwitchAfterEverySelection) {
  TDoorCheck C({"5", "6", "9"});
  C.Check->Execute();

  EXPECT_THAT(
      C.H.Link.CallTexts(),
      ElementsAre("TCtrlDcMotors.GetSwitchState(0, 30)",  //
                  "TCtrlDcMotors.SetMagnet(0, 1, 30)", "TCtrlDcMotors.GetSwitchState(0, 30)",
                  "TCtrlDcMotors.SetMagnet(0, 0, 30)", "TCtrlDcMotors.GetSwitchState(0, 30)",
                  "TCtrlDcMotors.GetSwitchState(0, 30)",    // 9 sends nothing but reads
                  "TCtrlDcMotors.GetSwitchState(0, 30)"));  // the end's selection too
  EXPECT_THAT(C.H.Log.Lines(),
              ElementsAre("notify OutputValue1=Unknown", "notify OutputValue2=1", "instruction 1",
                          "prompt selection", "notify OutputValue1=Locked", "notify OutputValue2=0",
                          "prompt selection", "notify OutputValue1=Unlocked",
                          "notify OutputValue2=1", "prompt selection", "notify OutputValue2=7",
                          "prompt selection", "notify OutputValue2=7"));
  EXPECT_FALSE(C.Check->HasVerdict());
  EXPECT_TRUE(C.Check->SwitchTimer->Enabled());
}

TEST(CheckDoorLock, TheTimerShowsTheDoorSwitchAndAFailureStopsOnlyThePolling) {
  TDoorCheck C({});
  C.Check->Execute();
  C.H.Log.Clear();
  C.Tick();
  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("notify OutputValue2=1"));

  C.H.Link.Raise("TCtrlDcMotors.GetSwitchState", "bus error");
  C.H.Log.Clear();
  C.Tick();
  C.Tick();
  EXPECT_THAT(C.H.Log.Lines(),
              ElementsAre("trace 100 A timed step of the check failed: bus error", "state 3",
                          "notify ShowErrorDialog=Command \"GetSwitchState\" of the "
                          "dc-motor controller failed."));
  EXPECT_FALSE(C.Check->SwitchTimer->Enabled());
}

TEST(CheckDoorLock, ResetOnlyStopsThePollingAndLeavesTheMagnet) {
  TDoorCheck C({"5"});
  C.Check->Execute();
  const auto Calls = C.H.Link.CallTexts().size();
  C.H.Log.Clear();

  C.Check->ResetCheck();
  C.Tick();

  EXPECT_FALSE(C.Check->SwitchTimer->Enabled());
  EXPECT_EQ(C.H.Link.CallTexts().size(), Calls);
  EXPECT_THAT(C.H.Log.Lines(), IsEmpty());
}

}  // namespace
}  // namespace solvane::test
