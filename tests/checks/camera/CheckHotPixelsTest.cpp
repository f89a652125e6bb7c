#include "checks/camera/CheckHotPixels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply Search(std::int32_t Count, std::int32_t Error = 0) {
  return ToLinkReply(THotPixelSearchReply{Count, Error});
}

TEST(CheckHotPixels, RunsItsCommandsInOrderAndPasses) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync", Search(42));
  auto Check = H.Make<TCheckHotPixels>(2210);

  Check->Execute();

  EXPECT_THAT(
      H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.InitModules(true, true, false, true, true, true, 30)",
                  "TModuleResourceServer.GetAllInstrumentStates(30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(0, 0, 30)",
                  "TModuleResourceServer.GetAllInstrumentStates(30)", "TModuleLoading.PressAsync()",
                  "wait(1, 30)", "TCtrlRawdataReduction.SetProjectPhase(3, 30)",
                  "TCtrlRawdataReduction.SetWellRadius(12, 30)",
                  "TCtrlRawdataReduction.SetExposureTime(1000, 30)",
                  "TCtrlRawdataReduction.SearchHotPixelsAsync()", "wait(2, 30)",
                  "TModuleLoading.ReleaseAsync()", "wait(3, 30)"));
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "instruction 2", "trace 50 Number of Hot Pixels=42",
                          "notify OutputValue1=42", "done passed"));
  EXPECT_EQ(Check->NoOfHotPixels, 42);
}

struct TCountCase {
  std::int32_t Count;
  std::int32_t Error;
  bool Passed;
};

class HotPixelBounds : public ::testing::TestWithParam<TCountCase> {};

TEST_P(HotPixelBounds, CountsFromZeroToTheLimitPass) {
  const TCountCase C = GetParam();
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync", Search(C.Count, C.Error));
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->Execute();

  const std::int32_t Judged = C.Error != 0 ? -1 : C.Count;
  EXPECT_EQ(Check->CheckPassed, C.Passed);
  EXPECT_EQ(Check->NoOfHotPixels, Judged);
  if (C.Passed) {
    EXPECT_THAT(H.Log.Lines("notify"),
                ElementsAre("notify OutputValue1=" + std::to_string(Judged)));
  } else {
    EXPECT_THAT(H.Log.Lines("trace 100 The number"),
                ElementsAre("trace 100 The number of hot pixels is not in range.\r\nValue:" +
                            std::to_string(Judged) + "\r\nRange:180."));
    EXPECT_THAT(H.Log.Lines("notify"),
                ElementsAre("notify FailedValue1=" + std::to_string(Judged)));
  }
  // A camera error still releases the drawer.
  EXPECT_EQ(H.Link.CountOf("TModuleLoading.ReleaseAsync"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HotPixelBounds,
                         ::testing::Values(TCountCase{0, 0, true}, TCountCase{180, 0, true},
                                           TCountCase{181, 0, false}, TCountCase{237, 0, false},
                                           TCountCase{12, 3, false}));

TEST(CheckHotPixels, ACameraErrorIsTracedAfterTheCount) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync", Search(12, 1));
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines("trace"),
              ElementsAre("trace 50 Number of Hot Pixels=12",
                          "trace 100 Could not calculate hot pixels. The camera might be broken or "
                          "the filters are not correctly assembled.",
                          "trace 100 The number of hot pixels is not in range.\r\nValue:-1\r\n"
                          "Range:180."));
}

TEST(CheckHotPixels, AFailedPressGivesMinusOneWithoutRelease) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  TLinkReply Stuck;
  Stuck.Common = {true, 9, "press blocked"};
  H.Link.Reply("TModuleLoading.PressAsync", Stuck);
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->Execute();
  EXPECT_EQ(Check->NoOfHotPixels, -1);
  EXPECT_EQ(H.Link.CountOf("TCtrlRawdataReduction.SearchHotPixelsAsync"), 0);
  EXPECT_EQ(H.Link.CountOf("TModuleLoading.ReleaseAsync"), 0);
  EXPECT_THAT(H.Log.Lines("notify"), ElementsAre("notify FailedValue1=-1"));
}

TEST(CheckHotPixels, ALoadedPlateIsRefusedBeforeAnythingMoves) {
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(3));
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("done failed", "trace 100 Check failed because an MWP is loaded.",
                          "user Please remove the plate and restart the check"));
  EXPECT_EQ(H.Link.CallTexts().size(), 2u);
}

TEST(CheckHotPixels, ResetInitialisesTheZAxisAlsoBeforeAnyRun) {
  TCheckHarness H;
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->ResetCheck();
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlDcMotors.InitMotorLightswitch(1, 30)"));
}

TEST(CheckHotPixels, TheStoredLimitIsUsed) {
  TCheckHarness H;
  const TParameterStore Store{{2210, {{"MaxNumberOfHotPixels", {std::nullopt, 0.0, 40.0}}}}};
  H.Context.ParameterStore = &Store;
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
  H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync", Search(42));
  auto Check = H.Make<TCheckHotPixels>(2210);
  Check->Execute();
  EXPECT_FALSE(Check->CheckPassed);
  EXPECT_THAT(H.Log.Lines("trace 100"),
              ElementsAre("trace 100 The number of hot pixels is not in range.\r\nValue:42\r\n"
                          "Range:40."));
}

// Stored limits beyond what a 32-bit count can be compare as they read: a
// healthy count of 42 passes under a limit above 2^31 and fails under one below
// -2^31.
TEST(CheckHotPixels, AStoredLimitOutOfTheCountsRangeComparesAsItReads) {
  const struct {
    double Upper;
    bool Passed;
    std::int32_t Count;
  } Rows[] = {{4294967296.0, true, 2147483647},
              {1e300, true, 2147483647},
              {42.9, true, 42},
              {41.9, false, 41},
              {-1e300, false, -2147483647 - 1}};
  for (const auto& Row : Rows) {
    TCheckHarness H;
    const TParameterStore Store{
        {2210, {{"MaxNumberOfHotPixels", {std::nullopt, -1e300, Row.Upper}}}}};
    H.Context.ParameterStore = &Store;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(2));
    H.Link.Reply("TCtrlRawdataReduction.SearchHotPixelsAsync", Search(42));
    auto Check = H.Make<TCheckHotPixels>(2210);
    EXPECT_EQ(Check->Parameters->HighestCount(), Row.Count) << Row.Upper;
    Check->Execute();
    EXPECT_EQ(Check->CheckPassed, Row.Passed) << Row.Upper;
  }
}

}  // namespace
}  // namespace solvane::test
