// The drawer panel with its real worker thread while its timers run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "checks/motion/CheckMwpLoading.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

TEST(CheckMwpLoadingThreads, AMovementPausesTheDetectionDisplayButNotTheLightBarriers) {
  TCheckHarness H(false);
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingStateReply(1));
  H.Link.Reply("TModuleResourceServer.GetInstrumentDevelopmentFlag",
               ToLinkReply(TDevelopmentFlagReply{1}));
  H.Link.Reply("TCtrlDcMotors.StatusDetectionMWP", ToLinkReply(TDetectionStatusReply{3}));
  H.Link.Reply("TCtrlDcMotors.GetLBPort", ToLinkReply(TLBPortReply{3}));
  auto Check = H.Make<TCheckMwpLoading>(1201);
  TScriptedEngineer Engineer(*Check, {"6"});

  // The unload's first move holds the worker until the UI thread has had its ticks.
  std::mutex M;
  std::condition_variable Cv;
  bool Moving = false;
  bool TicksDone = false;
  H.Link.OnCall([&](const TRecordedCall& Call) {
    if (Call.Command == "TCtrlDcMotors.InitMotorLightswitch") {
      std::unique_lock Lock(M);
      Moving = true;
      Cv.notify_all();
      Cv.wait(Lock, [&] { return TicksDone; });
    }
  });

  Check->InitCheck();
  {
    std::unique_lock Lock(M);
    Cv.wait(Lock, [&] { return Moving; });
  }
  for (int I = 0; I < 4; ++I) {
    H.Clock.Advance(1300);
    H.Ui.RunDue();
  }
  {
    std::lock_guard Lock(M);
    TicksDone = true;
    Cv.notify_all();
  }
  Check->WaitFinished();

  const auto Calls = H.Link.CallTexts();
  const auto Start =
      std::find(Calls.begin(), Calls.end(), "TCtrlDcMotors.InitMotorLightswitch(1, 30)");
  const auto End =
      std::find(Calls.begin(), Calls.end(), "TCtrlDcMotors.MovePosAbsNoVA(0, 42000, 0, 30)");
  ASSERT_LT(Start, End);
  const std::vector<std::string> During(Start, End);
  EXPECT_THAT(During, Contains("TCtrlDcMotors.GetLBPort(30)"));
  EXPECT_THAT(During, Not(Contains("TModuleResourceServer.GetInstrumentDevelopmentFlag(12, 30)")));
  EXPECT_TRUE(Check->LightBarrierTimer->Enabled()) << "running again after the movement";
  EXPECT_EQ(Check->JobState, 0);
}

}  // namespace
}  // namespace solvane::test
