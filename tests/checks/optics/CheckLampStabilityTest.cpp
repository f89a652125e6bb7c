#include "checks/optics/CheckLampStability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/checks/optics/OpticsScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply Reading(std::int32_t Value) {
  return ToLinkReply(TRefChannelReply{Value});
}

struct TStability {
  TStability() {
    ScriptSoftware(H.Link, "1.5.0");
    H.Link.Reply("TCtrlDetectionControl.GetLampIntFilter", ToLinkReply(TFilterPositionReply{4, 0}));
    Check = H.Make<TCheckLampStability>(2103);
  }
  // Runs the check on its worker and delivers the timer's ticks until it is done.
  void Run() {
    ASSERT_TRUE(Check->Start());
    while (!Check->WaitFinished(0)) {
      H.Clock.Advance(100);
      H.Ui.RunDue();
    }
  }
  TCheckHarness H{false};
  std::unique_ptr<TCheckLampStability, TCheckDeleterOf<TCheckLampStability>> Check;
};

TEST(CheckLampStability, SixtyEqualReadingsPassWithZeroDeviationAndDrift) {
  TStability S;
  S.H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue", Reading(1000));
  S.Run();

  const auto Calls = S.H.Link.CallTexts();
  ASSERT_EQ(Calls.size(), 65U);
  EXPECT_THAT(std::vector<std::string>(Calls.begin(), Calls.begin() + 6),
              ElementsAre("TModuleResourceServer.InitModules(false, false, false, false, true, "
                          "true, 30)",
                          "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                          "TCtrlDetectionControl.GetLampIntFilter(30)",
                          "TCtrlDetectionControl.MoveEXEMToPosition(4, 0, 30)",
                          "TCtrlDetectionControl.SetIntTime(10, 30)",
                          "TCtrlDetectionControl.GetRefChannelValue(30)"));
  const auto Lines = S.H.Log.Lines();
  // The first sample: too few values to judge.
  EXPECT_THAT(
      std::vector<std::string>(Lines.begin(), Lines.begin() + 5),
      ElementsAre("instruction 5", "user Measuring value 1 of 60", "notify OutputValue1=1,000.00",
                  "notify FailedValue2=--", "notify FailedValue3=--"));
  EXPECT_THAT(S.H.Log.Lines("user"), testing::Contains("user Measuring value 7 of 60"));
  EXPECT_THAT(
      std::vector<std::string>(Lines.end() - 7, Lines.end()),
      ElementsAre("notify OutputValue2=0.00%",
                  "trace 50 Standard Deviation in tolerance: 0.00% (0.00)",
                  "notify OutputValue3=0.00 %", "trace 50 Standard Deviation in tolerance: 0.00 %",
                  "notify OutputValue1=1,000.00", "trace 75 Average: 1,000.00", "done passed"));
  EXPECT_FALSE(S.Check->DataTimer->Enabled());
  // The timer's readings never went through the worker's response.
  EXPECT_EQ(S.H.Response.Command(), "TCtrlDetectionControl.SetIntTime");
}

TEST(CheckLampStability, ARisingSeriesFailsOnItsDriftAndItsSpread) {
  TStability S;
  S.H.Link.Respond("TCtrlDetectionControl.GetRefChannelValue",
                   [](const TLinkArgs&, int Call) { return Reading(999 + Call); });
  S.Run();

  const auto Lines = S.H.Log.Lines();
  EXPECT_THAT(
      std::vector<std::string>(Lines.end() - 7, Lines.end()),
      ElementsAre(
          "notify FailedValue2=1.70%", "trace 75 Standard Deviation over tolerance: 1.70% (17.46)",
          "notify FailedValue3=5.83 %", "trace 75 Standard Deviation over tolerance: 5.83 %",
          "notify OutputValue1=1,029.50", "trace 75 Average: 1,029.50", "done failed"));
}

// The failed reading is not counted as a sample, and three steady samples do not
// make a passed lamp: a series cut short fails.
TEST(CheckLampStability, AFailingReadingEndsTheSamplingAndTheShortSeriesFails) {
  TStability S;
  S.H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue", Reading(1000));
  S.H.Link.Raise("TCtrlDetectionControl.GetRefChannelValue", "detector offline", 4);
  S.Run();

  EXPECT_THAT(S.H.Log.Lines("state"), ElementsAre("state 3"));
  EXPECT_THAT(S.H.Log.Lines("trace 75"), ElementsAre("trace 75 Average: 1,000.00"));
  EXPECT_THAT(S.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 A timed step of the check failed: detector offline",
                          "trace 100 Measuring aborted after 3 of 60 values."));
  EXPECT_THAT(S.H.Log.Lines("done"), ElementsAre("done failed"));
  EXPECT_EQ(S.Check->SampleCount, 3);
  EXPECT_EQ(S.H.Link.CountOf("TCtrlDetectionControl.GetRefChannelValue"), 4);
}

TEST(CheckLampStability, ASecondRunMeasuresTheLampAnew) {
  TStability S;
  S.H.Link.Respond("TCtrlDetectionControl.GetRefChannelValue",
                   [](const TLinkArgs&, int Call) { return Reading(Call <= 60 ? 1000 : 2000); });
  S.Run();
  S.H.Log.Clear();
  S.Run();

  EXPECT_EQ(S.Check->SampleCount, 60);
  EXPECT_EQ(S.H.Link.CountOf("TCtrlDetectionControl.GetRefChannelValue"), 120);
  EXPECT_THAT(S.H.Log.Lines("done"), ElementsAre("done passed"));
  EXPECT_THAT(S.H.Log.Lines("trace 75"), ElementsAre("trace 75 Average: 2,000.00"));
}

TEST(CheckLampStability, OnOlderSoftwareUsesExcitationPositionTwo) {
  TStability S;
  ScriptSoftware(S.H.Link, "1.4.9");
  S.H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue", Reading(1000));
  S.Run();
  EXPECT_EQ(S.H.Link.CountOf("TCtrlDetectionControl.GetLampIntFilter"), 0);
  EXPECT_EQ(S.H.Link.CallTexts().at(2), "TCtrlDetectionControl.MoveEXEMToPosition(2, 0, 30)");
}

struct TSeriesCase {
  const char* Name;
  std::vector<double> Values;
  bool Passed;
  std::vector<std::string> Lines;
};

class LampStabilitySeries : public testing::TestWithParam<TSeriesCase> {};

TEST_P(LampStabilitySeries, IsJudgedByDeviationAndDrift) {
  TCheckHarness H;
  auto Check = H.Make<TCheckLampStability>(2103);
  const auto& C = GetParam();
  EXPECT_EQ(Check->doCalcMain(C.Values, false), C.Passed);
  EXPECT_EQ(H.Log.Lines(), C.Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LampStabilitySeries,
    testing::Values(
        // Standard deviation exactly 10 of a mean of 1000: 1.00 % is over the limit.
        TSeriesCase{"StdDevOfExactlyOnePercent",
                    {990, 1000, 1010},
                    false,
                    {"notify FailedValue2=1.00%", "notify FailedValue3=3.00 %",
                     "notify OutputValue1=1,000.00"}},
        // Drift of exactly +1 % and -1 % of the mean: both fail.
        TSeriesCase{"DriftOfPlusOnePercent",
                    {299, 300, 301},
                    false,
                    {"notify OutputValue2=0.33%", "notify FailedValue3=1.00 %",
                     "notify OutputValue1=300.00"}},
        TSeriesCase{"DriftOfMinusOnePercent",
                    {301, 300, 299},
                    false,
                    {"notify OutputValue2=0.33%", "notify FailedValue3=-1.00 %",
                     "notify OutputValue1=300.00"}},
        TSeriesCase{
            "OneValue",
            {1000},
            false,
            {"notify OutputValue1=1,000.00", "notify FailedValue2=--", "notify FailedValue3=--"}},
        TSeriesCase{
            "AllZeros",
            std::vector<double>(60, 0.0),
            false,
            {"notify OutputValue1=0.00", "notify FailedValue2=--", "notify FailedValue3=--"}},
        TSeriesCase{"JustInside",
                    {1000, 1001, 999, 1000},
                    true,
                    {"notify OutputValue2=0.08%", "notify OutputValue3=-0.08 %",
                     "notify OutputValue1=1,000.00"}}),
    [](const testing::TestParamInfo<TSeriesCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace solvane::test
