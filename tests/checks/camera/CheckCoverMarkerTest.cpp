#include "checks/camera/CheckCoverMarker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

void Script(TCheckHarness& H, TCoverMarkerSearchReply Markers) {
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software("1.5.0"));
  H.Link.Reply("TCtrlDetectionControl.GetMarkerDetectionFilter",
               ToLinkReply(TFilterPositionReply{3, 4}));
  H.Link.Reply("TCtrlRawdataReduction.SearchCoverMarkerAsync", ToLinkReply(Markers));
}

TEST(CheckCoverMarker, RunsItsCommandsInOrderAndPasses) {
  TCheckHarness H;
  Script(H, {150, 970, 1200, 70});
  auto Check = H.Make<TCheckCoverMarker>(2209);

  Check->Execute();

  EXPECT_THAT(
      H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.InitModules(true, true, true, true, true, true, 30)",
                  "TModuleResourceServer.GetAllInstrumentStates(30)",
                  "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                  "TCtrlDetectionControl.GetMarkerDetectionFilter(30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(3, 4, 30)",
                  "TCtrlRawdataReduction.SetProjectPhase(3, 30)",
                  "TCtrlRawdataReduction.SetWellRadius(12, 30)",
                  "TCtrlRawdataReduction.SetMWPType(1, 30)",
                  "TModuleResourceServer.GetAllInstrumentStates(30)", "TModuleLoading.PressAsync()",
                  "TCtrlRawdataReduction.SetExposureTime(300, 30)", "wait(1, 30)",
                  "TCtrlRawdataReduction.SearchCoverMarkerAsync()", "wait(2, 30)",
                  "TModuleLoading.ReleaseAsync()", "wait(3, 30)"));
  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("instruction 1",
                  "trace 50 Coordinates of Cover Marker:\r\n X1=150\r\n Y1=970\r\n "
                  "X2=1200\r\n Y2=70",
                  "notify OutputValue1=150 / 970", "notify OutputValue2=1200 / 70", "done passed"));
  EXPECT_TRUE(Check->Results->CoordinatesInRange);
  EXPECT_EQ(Check->Results->Dump(), " CouldConnect=0\r\n CoordinatesInRange=1");
}

struct TMarkerCase {
  TCoverMarkerSearchReply Markers;
  bool Passed;
};

class CoverMarkerRanges : public ::testing::TestWithParam<TMarkerCase> {};

TEST_P(CoverMarkerRanges, RangeEndsAreInclusive) {
  TCheckHarness H;
  Script(H, GetParam().Markers);
  auto Check = H.Make<TCheckCoverMarker>(2209);
  Check->Execute();
  EXPECT_EQ(Check->CheckPassed, GetParam().Passed);
  EXPECT_EQ(Check->Results->CoordinatesInRange, GetParam().Passed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoverMarkerRanges,
                         ::testing::Values(TMarkerCase{{130, 920, 1150, 20}, true},
                                           TMarkerCase{{180, 1020, 1250, 120}, true},
                                           TMarkerCase{{129, 970, 1200, 70}, false},
                                           TMarkerCase{{181, 970, 1200, 70}, false},
                                           TMarkerCase{{150, 919, 1200, 70}, false},
                                           TMarkerCase{{150, 1021, 1200, 70}, false},
                                           TMarkerCase{{150, 970, 1149, 70}, false},
                                           TMarkerCase{{150, 970, 1251, 70}, false},
                                           TMarkerCase{{150, 970, 1200, 19}, false},
                                           TMarkerCase{{150, 970, 1200, 121}, false}));

TEST(CheckCoverMarker, BothMarkersAreJudgedAndTracedWithTheirRanges) {
  TCheckHarness H;
  Script(H, {129, 970, 1200, 121});
  auto Check = H.Make<TCheckCoverMarker>(2209);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1",
                          "trace 50 Coordinates of Cover Marker:\r\n X1=129\r\n Y1=970\r\n "
                          "X2=1200\r\n Y2=121",
                          "trace 100 The first cover marker is not in range.\r\nX=129, range from: "
                          "130 to 180.\r\nY=970, range from: 920 bis 1020.",
                          "notify FailedValue1=129 / 970",
                          "trace 100 The seconde cover marker is not in range.\r\nX=1200, range "
                          "from: 1150 to 1250.\r\nY=121, range from: 20 to 120.",
                          "notify FailedValue2=1200 / 121",
                          "trace 100 Check cover marker test aborted", "done failed"));
}

TEST(CheckCoverMarker, OlderSoftwareEndsWithoutVerdict) {
  TCheckHarness H;
  Script(H, {150, 970, 1200, 70});
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software("1.4.9"));
  auto Check = H.Make<TCheckCoverMarker>(2209);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 1", "user Instr SW1.5 or higher required"));
  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_EQ(H.Link.CountOf("TModuleLoading.PressAsync"), 0);
}

TEST(CheckCoverMarker, ALoadedPlateIsRefusedAndResetAlwaysInitialisesZ) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(5));
  auto Check = H.Make<TCheckCoverMarker>(2209);
  Check->ResetCheck();
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("done failed", "trace 100 Check failed because an MWP is loaded.",
                          "user Please remove the plate and restart the check"));
  EXPECT_EQ(H.Link.CallTexts().front(), "TCtrlDcMotors.InitMotorLightswitch(1, 30)");
}

TEST(CheckCoverMarker, ParametersDumpTheirRanges) {
  TCheckCoverMarkerParameters P;
  EXPECT_EQ(P.Dump(), "Parameters not loaded");
  EXPECT_TRUE(P.ReadFromDB());
  EXPECT_TRUE(P.AreParametersLoaded());
  EXPECT_EQ(P.Dump(),
            " X1min=130\r\n X1max=180\r\n Y1min=920\r\n Y1max=1020\r\n X2min=1150\r\n "
            "X2max=1250\r\n Y2min=20\r\n Y2max=120");
}

}  // namespace
}  // namespace solvane::test
