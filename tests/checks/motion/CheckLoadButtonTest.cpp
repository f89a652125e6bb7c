#include "checks/motion/CheckLoadButton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct TButtonCheck {
  TButtonCheck() { Check = H.Make<TCheckLoadButton>(1204); }
  void Tick() {
    H.Clock.Advance(500);
    H.Ui.RunDue();
  }
  TCheckHarness H{false};
  std::unique_ptr<TCheckLoadButton, TCheckDeleterOf<TCheckLoadButton>> Check;
};

TEST(CheckLoadButton, ExecuteShowsTheInstructionAndLeavesTheButtonToItsTimer) {
  TButtonCheck C;
  C.Check->Execute();
  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("instruction 1"));
  EXPECT_THAT(C.H.Link.CallTexts(), IsEmpty());
  EXPECT_TRUE(C.Check->SwitchTimer->Enabled());
  EXPECT_FALSE(C.Check->HasVerdict());
}

TEST(CheckLoadButton, BeepsOnEveryTickWhileThePressedReadingLasts) {
  TButtonCheck C;
  C.H.Link.ReplySequence("TCtrlDcMotors.GetSwitchState",
                         {ToLinkReply(TSwitchStateReply{1}), ToLinkReply(TSwitchStateReply{1}),
                          ToLinkReply(TSwitchStateReply{2}), ToLinkReply(TSwitchStateReply{0})});
  C.Check->Execute();
  C.H.Log.Clear();
  C.H.Clock.SetAutoAdvance(true);  // a beep blocks the tick for its 150 ms of clock time

  for (int I = 0; I < 4; ++I) {
    C.Tick();
  }
  EXPECT_EQ(C.H.Clock.Now(), 4 * 500 + 2 * 150);

  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("beep 880 150", "notify OutputValue1=bool:true",  //
                                           "beep 880 150", "notify OutputValue1=bool:true",
                                           "notify OutputValue1=bool:false",  // 2 is not pressed
                                           "notify OutputValue1=bool:false"));
  EXPECT_THAT(C.H.Link.CallTexts(),
              testing::Each(testing::Eq("TCtrlDcMotors.GetSwitchState(1, 30)")));
}

TEST(CheckLoadButton, AFailingReadStopsThePollingWithAnErrorDialog) {
  TButtonCheck C;
  C.H.Link.Raise("TCtrlDcMotors.GetSwitchState", "controller offline");
  C.Check->Execute();
  C.H.Log.Clear();

  C.Tick();
  C.Tick();

  EXPECT_THAT(
      C.H.Log.Lines(),
      ElementsAre("trace 100 A timed step of the check failed: controller offline", "state 3",
                  "notify ShowErrorDialog=Command \"GetSwitchState\" of the "
                  "dc-motor controller failed."));
  EXPECT_FALSE(C.Check->SwitchTimer->Enabled());
  EXPECT_EQ(C.H.Link.CountOf("TCtrlDcMotors.GetSwitchState"), 1);
}

TEST(CheckLoadButton, ResetStopsThePollingAndBringsTheDrawerIn) {
  TButtonCheck C;
  C.H.Link.Reply("TCtrlDcMotors.GetSwitchState", ToLinkReply(TSwitchStateReply{0}));
  C.Check->Execute();
  C.H.Log.Clear();

  C.Check->ResetCheck();
  C.Tick();

  EXPECT_FALSE(C.Check->SwitchTimer->Enabled());
  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("instruction 2"));
  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.InitMotorLightswitch(0, 30)"));
}

}  // namespace
}  // namespace solvane::test
