#include "checks/motion/AdjustXLightBarrier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct TXCheck {
  explicit TXCheck(std::vector<std::string> Answers) {
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(3));
    H.Link.ReplySequence("TCtrlDcMotors.GetPosition",
                         {ToLinkReply(TAxisPositionReply{0}), ToLinkReply(TAxisPositionReply{4})});
    H.Link.Reply("TCtrlDcMotors.GetSwitchState", ToLinkReply(TSwitchStateReply{1}));
    H.Link.Reply("TCtrlDcMotors.GetLBPort", ToLinkReply(TLBPortReply{1}));
    Check = H.Make<TAdjustXLightBarrier>(1203);
    Engineer = std::make_unique<TScriptedEngineer>(*Check, std::move(Answers));
  }
  TCheckHarness H;
  std::unique_ptr<TAdjustXLightBarrier, TCheckDeleterOf<TAdjustXLightBarrier>> Check;
  std::unique_ptr<TScriptedEngineer> Engineer;
};

const std::vector<std::string> InitAndPress = {
    "TCtrlDcMotors.InitMotorLightswitch(1, 30)", "TCtrlDcMotors.InitMotorLightswitch(0, 30)",
    "TCtrlDcMotors.GetPosition(0, 30)", "TCtrlDcMotors.MovePosAbsNoVA(1, 12000, 0, 30)",
    "TCtrlDcMotors.GetPosition(0, 30)"};

TEST(AdjustXLightBarrier, InitShowsTheLoadingState) {
  TXCheck C({});
  C.Check->InitCheck();
  EXPECT_THAT(C.H.Log.Lines(), ElementsAre("notify ModuleState=Loaded"));
  EXPECT_FALSE(C.Check->Started());
}

TEST(AdjustXLightBarrier, NoAtTheFirstQuestionSkipsTheAdjustmentAndWaitsForTheDoor) {
  TXCheck C({"next", "no", "next"});
  C.Check->Execute();

  std::vector<std::string> Expected = {"TCtrlDcMotors.SetMagnet(0, 0, 30)"};
  Expected.insert(Expected.end(), InitAndPress.begin(), InitAndPress.end());
  Expected.insert(Expected.end(), {"TCtrlDcMotors.MovePosAbsNoVAAsync(1, 26000, 0)",
                                   "TCtrlDcMotors.GetSwitchState(0, 30)"});
  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAreArray(Expected));
  EXPECT_THAT(C.H.Log.Lines(),
              ElementsAre("instruction 1", "instruction 2", "prompt next", "instruction 3",
                          "prompt yesno", "instruction 6", "prompt next", "done passed"));
  EXPECT_EQ(C.H.Clock.Now(), 200) << "the press comes down after a settling pause";
}

TEST(AdjustXLightBarrier, TheDoorSwitchIsAskedAgainAfterEachConfirmationUntilItReadsClosed) {
  TXCheck C({"next", "no", "next", "next", "next"});
  C.H.Link.ReplySequence("TCtrlDcMotors.GetSwitchState",
                         {ToLinkReply(TSwitchStateReply{0}), ToLinkReply(TSwitchStateReply{2}),
                          ToLinkReply(TSwitchStateReply{1})});
  C.Check->Execute();

  EXPECT_EQ(C.H.Link.CountOf("TCtrlDcMotors.GetSwitchState"), 3);
  EXPECT_THAT(C.H.Log.Lines("instruction 6"), testing::SizeIs(3));
  EXPECT_THAT(C.H.Log.Lines("done"), ElementsAre("done passed"));
}

TEST(AdjustXLightBarrier, TheAdjustmentPhaseReportsEachChangeOfTheBarrierThenStartsOver) {
  TXCheck C({"next", "yes", "next", "no", "next"});
  // On at first (the first pass reports it), then off, then on again, then the engineer confirms.
  C.H.Link.ReplySequence("TCtrlDcMotors.GetLBPort",
                         {ToLinkReply(TLBPortReply{3}), ToLinkReply(TLBPortReply{2}),
                          ToLinkReply(TLBPortReply{2}), ToLinkReply(TLBPortReply{1})});
  C.H.Link.OnCall([&](const TRecordedCall& Call) {
    if (Call.Command == "TCtrlDcMotors.GetLBPort" &&
        C.H.Link.CountOf("TCtrlDcMotors.GetLBPort") == 2) {  // counted once answered
      C.Check->NextStepSignal = 1;
    }
  });

  C.Check->Execute();

  std::vector<std::string> Expected = {"TCtrlDcMotors.SetMagnet(0, 0, 30)"};
  Expected.insert(Expected.end(), InitAndPress.begin(), InitAndPress.end());
  Expected.insert(Expected.end(), {"TCtrlDcMotors.StopMotors(0, 30)",
                                   "TCtrlDcMotors.MotorsOn(0, 30)", "TCtrlDcMotors.GetLBPort(30)",
                                   "TCtrlDcMotors.GetLBPort(30)", "TCtrlDcMotors.GetLBPort(30)"});
  Expected.insert(Expected.end(), InitAndPress.begin(), InitAndPress.end());
  Expected.insert(Expected.end(), {"TCtrlDcMotors.MovePosAbsNoVAAsync(1, 26000, 0)",
                                   "TCtrlDcMotors.GetSwitchState(0, 30)"});
  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAreArray(Expected));
  EXPECT_THAT(C.H.Log.Lines(),
              ElementsAre("instruction 1", "instruction 2", "prompt next", "instruction 3",
                          "prompt yesno", "instruction 4",
                          // first pass: on
                          "notify EnableNextStep=bool:true", "notify OutputValue1=Inactiv",
                          "beep 880 150", "instruction 5",
                          // then off
                          "notify EnableNextStep=bool:true", "notify FailedValue1=Activ",
                          "beep 440 150", "instruction 5",
                          // confirmed before the third read was looked at
                          "notify EnableNextStep=bool:false", "notify OutputValue1=",
                          // and the whole sequence again
                          "instruction 1", "instruction 2", "prompt next", "instruction 3",
                          "prompt yesno", "instruction 6", "prompt next", "done passed"));
}

// Ended at each of the engineer's waits: nothing moves after the end and
// nothing more is asked; ResetCheck brings the drawer to rest.
TEST(AdjustXLightBarrier, AfterTheEngineerEndsTheCheckNothingMovesAndNothingIsAsked) {
  std::vector<std::string> AtYesNo = {"TCtrlDcMotors.SetMagnet(0, 0, 30)"};
  AtYesNo.insert(AtYesNo.end(), InitAndPress.begin(), InitAndPress.end());
  std::vector<std::string> AtDoor = AtYesNo;
  AtDoor.push_back("TCtrlDcMotors.MovePosAbsNoVAAsync(1, 26000, 0)");
  struct TCase {
    std::vector<std::string> Answers;
    std::vector<std::string> Calls;
    std::vector<std::string> Lines;
  };
  const TCase Cases[] = {
      {{},
       {"TCtrlDcMotors.SetMagnet(0, 0, 30)", "TCtrlDcMotors.InitMotorLightswitch(1, 30)",
        "TCtrlDcMotors.InitMotorLightswitch(0, 30)"},
       {"instruction 1", "instruction 2", "prompt next"}},
      {{"next"},
       AtYesNo,
       {"instruction 1", "instruction 2", "prompt next", "instruction 3", "prompt yesno"}},
      {{"next", "no"},
       AtDoor,
       {"instruction 1", "instruction 2", "prompt next", "instruction 3", "prompt yesno",
        "instruction 6", "prompt next"}},
  };
  for (const auto& Case : Cases) {
    TXCheck C(Case.Answers);
    C.Check->Execute();
    EXPECT_THAT(C.H.Link.CallTexts(), ElementsAreArray(Case.Calls)) << Case.Answers.size();
    EXPECT_THAT(C.H.Log.Lines(), ElementsAreArray(Case.Lines)) << Case.Answers.size();
    EXPECT_FALSE(C.Check->HasVerdict());
  }
}

TEST(AdjustXLightBarrier, EndedDuringTheAdjustmentPhaseTheMeasurementIsNotRepeated) {
  TXCheck C({"next", "yes"});
  C.H.Link.OnCall([&](const TRecordedCall& Call) {
    if (Call.Command == "TCtrlDcMotors.GetLBPort" &&
        C.H.Link.CountOf("TCtrlDcMotors.GetLBPort") == 2) {
      C.Check->Terminate();
    }
  });
  C.Check->Execute();

  const auto Calls = C.H.Link.CallTexts();
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.back(), "TCtrlDcMotors.GetLBPort(30)");
  EXPECT_EQ(C.H.Link.CountOf("TCtrlDcMotors.InitMotorLightswitch"), 2);
  EXPECT_EQ(C.H.Link.CountOf("TCtrlDcMotors.MovePosAbsNoVAAsync"), 0);
  EXPECT_THAT(C.H.Log.Lines("prompt"), ElementsAre("prompt next", "prompt yesno"));
  EXPECT_THAT(C.H.Log.Lines("notify EnableNextStep"),
              testing::Contains("notify EnableNextStep=bool:false"));
  EXPECT_FALSE(C.Check->HasVerdict());
}

TEST(AdjustXLightBarrier, ResetLocksTheMagnetAndSendsThePressAwayWithoutWaiting) {
  TXCheck C({});
  C.Check->ResetCheck();
  EXPECT_THAT(C.H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.SetMagnet(0, 1, 30)",
                                                "TCtrlDcMotors.MovePosAbsNoVAAsync(1, 26000, 0)"));
}

}  // namespace
}  // namespace solvane::test
