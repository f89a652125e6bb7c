#include "checks/camera/ReadBiasValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply Dark(std::int32_t Bias) {
  return ToLinkReply(TDarkValueReply{Bias});
}

TEST(ReadBiasValue, RunsItsCommandsInOrder) {
  TCheckHarness H;
  H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark(312));
  auto Check = H.Make<TReadBiasValue>(2211);

  Check->Execute();

  EXPECT_THAT(
      H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.InitModules(true, true, false, true, true, true, 30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(0, 0, 30)",
                  "TCtrlRawdataReduction.SetExposureTime(500, 30)",
                  "TCtrlRawdataReduction.MeasureDarkValuesAsync()", "wait(1, 60)"));
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "instruction 2", "trace 50 Bias-Value=312",
                          "notify OutputValue1=312", "done passed"));
}

TEST(ReadBiasValue, JudgesAgainstAnInclusiveRange) {
  const std::pair<std::int32_t, const char*> Cases[] = {
      {50, "notify OutputValue1=50"}, {1000, "notify OutputValue1=1000"},
      {49, "notify FailedValue1=49"}, {1001, "notify FailedValue1=1001"},
      {-5, "notify FailedValue1=-5"},
  };
  for (const auto& [Bias, Published] : Cases) {
    TCheckHarness H;
    H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark(Bias));
    auto Check = H.Make<TReadBiasValue>(2211);
    Check->Execute();
    EXPECT_THAT(H.Log.Lines("notify"), ElementsAre(Published)) << Bias;
    EXPECT_EQ(Check->CheckPassed, Bias >= 50 && Bias <= 1000) << Bias;
    EXPECT_EQ(H.Log.Lines("trace 50").size(), 1u) << "traced before the judgement";
  }
}

TEST(ReadBiasValue, AFailureInTheResponseIsTracedButTheValueIsStillJudged) {
  TCheckHarness H;
  TLinkReply Busy;
  Busy.Common = {true, 17, "register busy"};
  H.Link.Reply("TCtrlRawdataReduction.SetExposureTime", Busy);
  H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark(400));
  auto Check = H.Make<TReadBiasValue>(2211);

  Check->Execute();

  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "instruction 2",
                          "trace 100 Command \"SetExposureTime\" failed: register busy (error 17)",
                          "trace 50 Bias-Value=400", "notify OutputValue1=400", "done passed"));
}

TEST(ReadBiasValue, ARaisingCommandEndsTheRunWithoutVerdict) {
  TCheckHarness H;
  H.Link.NoAnswer("TCtrlRawdataReduction.MeasureDarkValuesAsync");
  auto Check = H.Make<TReadBiasValue>(2211);

  Check->Execute();

  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_TRUE(H.Log.Lines("notify").empty());
  EXPECT_EQ(H.Log.Lines("failed").size(), 1u);
}

TEST(ReadBiasValue, ASecondRunRepeatsTheWholeSequence) {
  TCheckHarness H;
  H.Link.Reply("TCtrlRawdataReduction.MeasureDarkValuesAsync", Dark(300));
  auto Check = H.Make<TReadBiasValue>(2211);
  Check->Execute();
  Check->ResetCheck();
  Check->Execute();
  EXPECT_EQ(H.Link.CountOf("TCtrlDetectionControl.MoveEXEMToPosition"), 2);
  EXPECT_EQ(H.Log.Lines("done passed").size(), 2u);
}

}  // namespace
}  // namespace solvane::test
