#include "checks/camera/CheckCameraAndFilters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An instrument on which every sub-check passes.
void ScriptHealthy(TCheckHarness& H) {
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2, 1));
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software("1.5.0"));
  H.Link.Reply("TModuleResourceServer.GetFilters", TFilterScript{}.Reply());
  H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue", ToLinkReply(TRefChannelReply{2}));
  H.Link.Reply("TCtrlDetectionControl.GetMarkerDetectionFilter",
               ToLinkReply(TFilterPositionReply{2, 2}));
  H.Link.Reply("TCtrlRawdataReduction.SearchCoverMarkerAsync",
               ToLinkReply(TCoverMarkerSearchReply{150, 970, 1200, 70}));
  H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync",
               ToLinkReply(THotPixelSearchReply{42, 0}));
  TLinkReply Dark;
  Dark.Set("DarkValue", std::int64_t{312});
  H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark);
  H.Link.Respond("TCtrlRawdataReduction.GetResult", [](const TLinkArgs&, int Call) {
    return ToLinkReply(TImageResultReply{(Call - 1) / 4 + 1, std::vector<std::int32_t>(96, 1000)});
  });
}

std::vector<std::string> Verdicts(const TCheckHarness& H) {
  std::vector<std::string> Out;
  for (const auto& Line : H.Log.Lines("notify")) {
    if (Line.find("Passed") != std::string::npos || Line.find("Failed") != std::string::npos) {
      Out.push_back(Line);
    }
  }
  return Out;
}

TEST(CheckCameraAndFilters, AllFiveSubChecksPassing) {
  TCheckHarness H;
  ScriptHealthy(H);
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->InitCheck();
  Check->Execute();

  EXPECT_THAT(H.Log.Lines("notify "),
              Contains("notify ProgressStep=int:100"));  // the noise check's progress
  EXPECT_THAT(Verdicts(H), ElementsAre("notify OutputValue1=Passed", "notify OutputValue2=Passed",
                                       "notify OutputValue3=Passed", "notify OutputValue4=Passed",
                                       "notify OutputValue5=Passed"));
  EXPECT_THAT(H.Log.Lines("notify O"), ::testing::SizeIs(5));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done passed"));
  EXPECT_EQ(Check->DarkPositionCheck->JobName, "2.2.4 Check Filter Dark Position");
  EXPECT_EQ(Check->NoiseCheck->Number(), 2212);
  EXPECT_EQ(Check->NoiseCheck->NumberOfSamples, 384);
  // The sub-checks' own reports are in the composite's record.
  EXPECT_THAT(H.Log.Lines("trace 50"), Contains("trace 50 Bias-Value=312"));
  EXPECT_THAT(H.Log.Lines("trace 50"),
              Contains("trace 50 2.2.11 Check Bias Value: OutputValue1=312"));
  EXPECT_FALSE(Check->StatusMapperPaused());
}

TEST(CheckCameraAndFilters, OlderSoftwareLeavesTheCoverMarkersOut) {
  TCheckHarness H;
  ScriptHealthy(H);
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software("1.4.2"));
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->Execute();
  EXPECT_THAT(Verdicts(H), ElementsAre("notify OutputValue1=Passed", "notify OutputValue3=Passed",
                                       "notify OutputValue4=Passed", "notify OutputValue5=Passed"));
  EXPECT_THAT(H.Log.Lines("user"), ElementsAre("user Instr SW1.5 or higher required"));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done passed"));
  EXPECT_EQ(H.Link.CountOf("TCtrlRawdataReduction.SearchCoverMarkerAsync"), 0);
}

TEST(CheckCameraAndFilters, AFailingBiasStillLetsTheNoiseRun) {
  TCheckHarness H;
  ScriptHealthy(H);
  TLinkReply Dark;
  Dark.Set("DarkValue", std::int64_t{11});
  H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark);
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->Execute();
  EXPECT_THAT(Verdicts(H), ElementsAre("notify OutputValue1=Passed", "notify OutputValue2=Passed",
                                       "notify OutputValue3=Passed", "notify FailedValue4=Failed",
                                       "notify OutputValue5=Passed"));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done failed"));
}

TEST(CheckCameraAndFilters, ASubCheckThatFailsHalfWayFailsOnlyItsLine) {
  TCheckHarness H;
  ScriptHealthy(H);
  H.Link.Raise("TCtrlDetectionControl.GetRefChannelValue", "reference channel offline");
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->Execute();
  EXPECT_THAT(Verdicts(H), ElementsAre("notify FailedValue1=Failed", "notify OutputValue2=Passed",
                                       "notify OutputValue3=Passed", "notify OutputValue4=Passed",
                                       "notify OutputValue5=Passed"));
  EXPECT_THAT(H.Log.Lines("trace 100"), Contains(::testing::HasSubstr("Check aborted: ")));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done failed"));
}

TEST(CheckCameraAndFilters, ALoadedPlateRunsNoSubCheck) {
  TCheckHarness H;
  ScriptHealthy(H);
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(3));
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("done failed", "trace 100 Check failed because an MWP is loaded.",
                          "user Please remove the plate and restart the check"));
  EXPECT_EQ(H.Link.CallTexts().size(), 2u);
  EXPECT_FALSE(Check->StatusMapperPaused());
}

TEST(CheckCameraAndFilters, ResetInitialisesZOnlyAfterARun) {
  TCheckHarness H;
  ScriptHealthy(H);
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  Check->ResetCheck();
  EXPECT_THAT(H.Link.CallTexts(), IsEmpty());
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(3));
  Check->Execute();
  const auto Before = H.Link.CallTexts().size();
  Check->ResetCheck();
  const auto After = H.Link.CallTexts();
  EXPECT_THAT(std::vector(After.begin() + static_cast<std::ptrdiff_t>(Before), After.end()),
              ElementsAre("TCtrlDcMotors.InitMotorLightswitch(1, 30)"));
}

TEST(CheckCameraAndFilters, EndingTheCompositeEndsTheRunningSubCheckAndRunsNoFurther) {
  TCheckHarness H;
  ScriptHealthy(H);
  auto Check = H.Make<TCheckCameraAndFilters>(2213);
  H.Link.OnCall([&](const TRecordedCall& Call) {
    if (Call.Command == "TCtrlDetectionControl.GetRefChannelValue") {
      Check->Terminate();
    }
  });
  Check->Execute();
  EXPECT_TRUE(Check->DarkPositionCheck->Terminated());
  // The ended sub-check finishes what it measures; nothing after it runs.
  EXPECT_EQ(H.Link.CountOf("TCtrlDetectionControl.GetMarkerDetectionFilter"), 0);
  EXPECT_EQ(H.Link.CountOf("TCtrlRawdataReduction.TriggerImage"), 0);
  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_FALSE(Check->StatusMapperPaused());
}

}  // namespace
}  // namespace solvane::test
