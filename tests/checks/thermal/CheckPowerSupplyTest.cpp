#include "checks/thermal/CheckPowerSupply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <array>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply InternalState(std::array<std::int32_t, 5> SupplyMilliVolts) {
  return ToLinkReply(
      TInternalStateReply{SupplyMilliVolts, 2500, 2500, 2500, 2500, 2500, 2500, 2500});
}

TEST(CheckPowerSupply, PublishesEachVoltageBeforeItsTraceAndPasses) {
  TCheckHarness H;
  H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState",
               InternalState({5012, 24049, 24050, 0, -300}));
  auto Check = H.Make<TCheckPowerSupply>(1101);

  Check->Execute();

  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlBlockThermoCycler.GetInternalState(30)"));
  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("instruction 1",                                      //
                  "notify OutputValue1=5.0", "trace 50 Power5V: 5012",  //
                  "notify OutputValue2=24.0", "trace 50 Power24V1: 24049",
                  "notify OutputValue3=24.1", "trace 50 Power24V2: 24050", "notify OutputValue4=.0",
                  "trace 50 Power24V3: 0", "notify OutputValue5=-.3", "trace 50 Power24V4: -300",
                  "user Measuring completed", "done passed"));
  EXPECT_TRUE(Check->CheckPassed);
}

TEST(CheckPowerSupply, GroupsThousandsOfVoltsWithTheLocaleSeparator) {
  TCheckHarness H;
  H.Context.Locale = {",", "."};
  H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState",
               InternalState({1234567, 500, 24049, 24049, 24049}));
  auto Check = H.Make<TCheckPowerSupply>(1101);

  Check->Execute();

  const auto Values = H.Log.Lines("notify");
  EXPECT_EQ(Values[0], "notify OutputValue1=1.234,6");
  EXPECT_EQ(Values[1], "notify OutputValue2=,5");
}

TEST(CheckPowerSupply, AFailingReadingLeavesBeforeAnythingIsPublished) {
  TCheckHarness H;
  H.Link.Raise("TCtrlBlockThermoCycler.GetInternalState", "controller offline");
  auto Check = H.Make<TCheckPowerSupply>(1101);

  Check->Execute();

  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "trace 100 Check aborted: controller offline",
                          "failed controller offline"));
  EXPECT_FALSE(Check->HasVerdict());
}

TEST(CheckPowerSupply, AcceptsResetThroughTheInheritedOperationAndRunsAgain) {
  TCheckHarness H;
  H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState",
               InternalState({5000, 24000, 24000, 24000, 24000}));
  auto Check = H.Make<TCheckPowerSupply>(1101);

  Check->Execute();
  Check->ResetCheck();
  Check->Execute();

  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetInternalState"), 2);
  EXPECT_EQ(H.Log.Lines("done").size(), 2u);
}

}  // namespace
}  // namespace solvane::test
