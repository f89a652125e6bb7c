#include "checks/motion/CheckMwpLoading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The drawer panel on a scripted instrument; the engineer presses Buttons, then ends it.
struct TPanel {
  explicit TPanel(std::vector<std::string> Buttons, std::int64_t LoadingState = 2) {
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(LoadingState));
    H.Link.Reply("TModuleResourceServer.GetInstrumentDevelopmentFlag",
                 ToLinkReply(TDevelopmentFlagReply{1}));
    H.Link.Reply("TCtrlDcMotors.StatusDetectionMWP", ToLinkReply(TDetectionStatusReply{3}));
    H.Link.Reply("TCtrlDcMotors.GetLBPort", ToLinkReply(TLBPortReply{0}));
    Check = H.Make<TCheckMwpLoading>(1201);
    Engineer = std::make_unique<TScriptedEngineer>(*Check, std::move(Buttons));
  }
  // Lets the clock run Ms and the timers that fell due run.
  void Tick(TClockMs Ms) {
    H.Clock.Advance(Ms);
    H.Ui.RunDue();
  }

  TCheckHarness H{false};
  std::unique_ptr<TCheckMwpLoading, TCheckDeleterOf<TCheckMwpLoading>> Check;
  std::unique_ptr<TScriptedEngineer> Engineer;
};

const std::vector<std::string> StartCalls = {
    "TModuleResourceServer.GetAllInstrumentStates(30)", "TCtrlDcMotors.InitMotorLightswitch(1, 30)",
    "TCtrlDcMotors.InitMotorLightswitch(0, 30)",        "TCtrlDcMotors.SetMagnet(0, 1, 30)",
    "TCtrlDcMotors.ActivateDetectionMWP(30)",
};

TEST(CheckMwpLoading, StartsByItselfInitialisesLocksAndArmsTheDetectionThenWaitsForButtons) {
  TPanel P({});
  P.Check->Execute();

  EXPECT_THAT(P.H.Link.CallTexts(), ElementsAreArray(StartCalls));
  EXPECT_THAT(P.H.Log.Lines(), ElementsAre("instruction 1", "notify OutputValue4=bool:true",
                                           "instruction 2", "prompt selection"));
  EXPECT_FALSE(P.Check->HasVerdict());
  EXPECT_TRUE(P.Check->LightBarrierTimer->Enabled());
  EXPECT_TRUE(P.Check->LBTimer->Enabled());
  EXPECT_FALSE(P.Check->InitAxisActive);
}

TEST(CheckMwpLoading, TheAxesAreInitialisedUnlessTheLoadingStateIsFailure) {
  for (const std::int64_t State : {0, 2, 3, 5, 129}) {
    TPanel P({}, State);
    P.Check->Execute();
    EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.InitMotorLightswitch"), 2) << State;
  }
  TPanel Failure({}, 1);
  Failure.Check->Execute();
  EXPECT_THAT(
      Failure.H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.GetAllInstrumentStates(30)",
                  "TCtrlDcMotors.SetMagnet(0, 1, 30)", "TCtrlDcMotors.ActivateDetectionMWP(30)"));
  EXPECT_THAT(Failure.H.Log.Lines(),
              ElementsAre("notify OutputValue4=bool:true", "instruction 2", "prompt selection"));
}

TEST(CheckMwpLoading, EachButtonRunsItsAction) {
  struct TCase {
    std::string Button;
    std::vector<std::string> Calls;
    std::vector<std::string> Values;
  };
  const std::vector<TCase> Cases = {
      {"5", {"TCtrlDcMotors.InitMotorLightswitch(0, 30)"}, {}},
      {"6",
       {"TCtrlDcMotors.InitMotorLightswitch(1, 30)",
        "TCtrlDcMotors.MovePosAbsNoVA(0, 42000, 0, 30)"},
       {}},
      {"7", {"TCtrlDcMotors.SetMagnet(0, 1, 30)"}, {"notify OutputValue4=bool:true"}},
      {"8", {"TCtrlDcMotors.SetMagnet(0, 0, 30)"}, {"notify OutputValue4=bool:false"}},
      {"9",
       {"TCtrlDcMotors.InitMotorLightswitch(0, 30)",
        "TCtrlDcMotors.MovePosAbsNoVA(1, 12000, 0, 30)"},
       {}},
      {"10", {"TCtrlDcMotors.InitMotorLightswitch(1, 30)"}, {}},
      {"11", {"TModuleResourceServer.SetInstrumentDevelopmentFlag(12, 1, 30)"}, {}},
      {"12", {"TModuleResourceServer.SetInstrumentDevelopmentFlag(12, 0, 30)"}, {}},
      {"4", {}, {}},
      {"13", {}, {}},
  };
  for (const auto& C : Cases) {
    TPanel P({C.Button});
    P.Check->Execute();
    EXPECT_THAT(CallsFrom(P.H.Link, StartCalls.size()), ElementsAreArray(C.Calls)) << C.Button;
    const auto Magnet = P.H.Log.Lines("notify OutputValue4");
    EXPECT_THAT(std::vector<std::string>(Magnet.begin() + 1, Magnet.end()),
                ElementsAreArray(C.Values))
        << C.Button;
    // Motion actions pause the plate-detection display; the others leave it running.
    EXPECT_TRUE(P.Check->LightBarrierTimer->Enabled()) << C.Button;
  }
}

TEST(CheckMwpLoading, DetectionDisplayMapsTheStatusAndReArmsAfterEachRead) {
  struct TCase {
    std::int64_t Status;
    const char* Shown;  // nullptr: nothing published
  };
  const std::vector<TCase> Cases = {{0, "Activ"},    {3, "Activ"}, {15, "Activ"}, {2, "Inactiv"},
                                    {14, "Inactiv"}, {1, nullptr}, {4, nullptr},  {13, nullptr}};
  for (const auto& C : Cases) {
    TPanel P({});
    P.H.Link.Reply("TCtrlDcMotors.StatusDetectionMWP",
                   ToLinkReply(TDetectionStatusReply{C.Status}));
    P.Check->Execute();
    const auto Before = P.H.Link.CallTexts().size();
    P.H.Log.Clear();

    P.Tick(1000);

    EXPECT_THAT(CallsFrom(P.H.Link, Before),
                ElementsAre("TModuleResourceServer.GetInstrumentDevelopmentFlag(12, 30)",
                            "TCtrlDcMotors.StatusDetectionMWP(30)",
                            "TCtrlDcMotors.ActivateDetectionMWP(30)"))
        << C.Status;
    if (C.Shown != nullptr) {
      EXPECT_THAT(P.H.Log.Lines(), ElementsAre(std::string("notify OutputValue1=") + C.Shown));
    } else {
      EXPECT_THAT(P.H.Log.Lines(), IsEmpty()) << C.Status;
    }
  }
}

TEST(CheckMwpLoading, WithTheSupervisionOffTheDetectionShowsOffAndIsNeverAsked) {
  TPanel P({});
  P.H.Link.Reply("TModuleResourceServer.GetInstrumentDevelopmentFlag",
                 ToLinkReply(TDevelopmentFlagReply{0}));
  P.Check->Execute();
  P.H.Log.Clear();

  P.Tick(1000);
  P.Tick(1000);

  EXPECT_THAT(P.H.Log.Lines("notify OutputValue1"),
              ElementsAre("notify OutputValue1=Off", "notify OutputValue1=Off"));
  EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.StatusDetectionMWP"), 0);
}

TEST(CheckMwpLoading, DetectionDisplaySkipsTheTickWhenAResponseCarriesAnErrorOrAxesInitialise) {
  TPanel P({});
  P.Check->Execute();
  TLinkReply Failed = ToLinkReply(TDevelopmentFlagReply{1});
  Failed.Common = {true, 5, "busy"};
  P.H.Link.Reply("TModuleResourceServer.GetInstrumentDevelopmentFlag", Failed);
  P.Tick(1000);
  EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.StatusDetectionMWP"), 0);

  P.H.Link.Reply("TModuleResourceServer.GetInstrumentDevelopmentFlag",
                 ToLinkReply(TDevelopmentFlagReply{1}));
  P.Check->InitAxisActive = true;
  P.Tick(1000);
  EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.StatusDetectionMWP"), 0);

  P.Check->InitAxisActive = false;
  TLinkReply BadStatus = ToLinkReply(TDetectionStatusReply{3});
  BadStatus.Common = {true, 6, "sensor"};
  P.H.Link.Reply("TCtrlDcMotors.StatusDetectionMWP", BadStatus);
  const int Armed = P.H.Link.CountOf("TCtrlDcMotors.ActivateDetectionMWP");
  P.Tick(1000);
  EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.ActivateDetectionMWP"), Armed);
  EXPECT_THAT(P.H.Log.Lines("notify OutputValue1"), IsEmpty());
  EXPECT_THAT(P.H.Log.Lines("trace"), IsEmpty()) << "a skipped tick is silent";
  EXPECT_TRUE(P.Check->LightBarrierTimer->Enabled());
  EXPECT_EQ(P.Check->JobState, 0);
}

TEST(CheckMwpLoading, LightBarrierDisplayShowsAFreeBarrierAsTrue) {
  TPanel P({});
  P.Check->Execute();
  for (const std::int64_t Port : {0, 1, 2, 3}) {
    P.H.Link.Reply("TCtrlDcMotors.GetLBPort", ToLinkReply(TLBPortReply{Port}));
    P.H.Log.Clear();
    P.Tick(1300);
    const std::string X = (Port & 1) == 0 ? "true" : "false";
    const std::string Z = (Port & 2) == 0 ? "true" : "false";
    EXPECT_EQ(P.H.Log.Lines("notify OutputValue2").back(), "notify OutputValue2=bool:" + X);
    EXPECT_EQ(P.H.Log.Lines("notify OutputValue3").back(), "notify OutputValue3=bool:" + Z);
  }
}

TEST(CheckMwpLoading, AFailingLightBarrierReadStopsOnlyThatDisplay) {
  TPanel P({});
  P.Check->Execute();
  P.H.Link.Raise("TCtrlDcMotors.GetLBPort", "port unreadable");
  P.H.Log.Clear();

  P.Tick(1300);

  EXPECT_FALSE(P.Check->LBTimer->Enabled());
  EXPECT_TRUE(P.Check->LightBarrierTimer->Enabled());
  EXPECT_EQ(P.Check->JobState, 3);
  EXPECT_THAT(P.H.Log.Lines("notify ShowErrorDialog"), IsEmpty());
  const int Reads = P.H.Link.CountOf("TCtrlDcMotors.GetLBPort");
  const int Flags = P.H.Link.CountOf("TModuleResourceServer.GetInstrumentDevelopmentFlag");
  P.Tick(3900);
  EXPECT_EQ(P.H.Link.CountOf("TCtrlDcMotors.GetLBPort"), Reads);
  EXPECT_GT(P.H.Link.CountOf("TModuleResourceServer.GetInstrumentDevelopmentFlag"), Flags);
}

TEST(CheckMwpLoading, AFailingDetectionReadStopsOnlyThatDisplay) {
  TPanel P({});
  P.Check->Execute();
  P.H.Link.Raise("TCtrlDcMotors.StatusDetectionMWP", "no answer");

  P.Tick(1000);

  EXPECT_FALSE(P.Check->LightBarrierTimer->Enabled());
  EXPECT_TRUE(P.Check->LBTimer->Enabled());
  EXPECT_EQ(P.Check->JobState, 3);
  EXPECT_THAT(P.H.Log.Lines(),
              ElementsAre("instruction 1", "notify OutputValue4=bool:true", "instruction 2",
                          "prompt selection",
                          "trace 100 A timed step of the check failed: no answer", "state 3"));
}

TEST(CheckMwpLoading, ResetStopsBothDisplaysAndReArmsTheDetection) {
  TPanel P({});
  P.Check->Execute();
  const auto Before = P.H.Link.CallTexts().size();

  P.Check->ResetCheck();
  P.Tick(5000);

  EXPECT_FALSE(P.Check->LightBarrierTimer->Enabled());
  EXPECT_FALSE(P.Check->LBTimer->Enabled());
  EXPECT_THAT(CallsFrom(P.H.Link, Before), ElementsAre("TCtrlDcMotors.ActivateDetectionMWP(30)"));
}

}  // namespace
}  // namespace solvane::test
