// The simulated barcode scanner: readings that depend on its alignment and on
// where the drawer holds the plate.

#include "sim/SimScanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/SimDrawer.h"
#include "tests/support/ScenarioRefusal.h"
#include "tests/support/ScriptedLink.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class SimScanner : public ::testing::Test {
 protected:
  TLinkReply Call(const std::string& Command, TLinkArgs Args = {}) {
    return Sim.Call(TLinkRequest{Command, std::move(Args), 30, {}});
  }
  std::string TestRead() {
    return Decode<TTestReadReply>(Call("TModuleScanner.TestRead", {std::int64_t{2}})).Reading;
  }
  std::string LastRead() {
    return Decode<TLastReadReply>(Call("TModuleScanner.GetLastRead")).Barcode;
  }
  void MoveX(std::int64_t Position) {
    Call("TCtrlDcMotors.MovePosAbsNoVA", {std::int64_t{0}, Position, std::int64_t{0}});
  }
  // The quality figure of a test reading.
  static int QualityOf(const std::string& Reading) {
    return std::stoi(Reading.substr(Reading.find(' ') + 1));
  }
  TSimDrawer& Drawer() { return Sim.Model<TSimDrawer>(); }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimScanner, TestReadsRateTheTestPlateByTheScannersAlignment) {
  Call("TModuleScanner.EnterTestMode");
  MoveX(TSimDrawer::BarcodeX);

  const std::string Healthy = TestRead();
  EXPECT_THAT(Healthy, MatchesRegex("\\$\\$Z [0-9]+%"));
  EXPECT_NEAR(QualityOf(Healthy), 87, 6);

  Sim.Model<TSimScanner>().Align(45);
  for (int I = 0; I < 5; ++I) {
    EXPECT_NEAR(QualityOf(TestRead()), 45, 6);
  }
  Sim.Model<TSimScanner>().Align(10);  // too poor to decode
  EXPECT_EQ(TestRead(), "");
}

TEST_F(SimScanner, ATestReadNeedsTheTestModeAndTheCodeInView) {
  const TLinkReply Refused = Call("TModuleScanner.TestRead", {std::int64_t{2}});
  EXPECT_TRUE(Refused.Common.ErrorFlag);
  EXPECT_EQ(Decode<TTestReadReply>(Refused).Reading, "");

  Call("TModuleScanner.EnterTestMode");
  EXPECT_EQ(TestRead(), "") << "the drawer is in: the code is not in front of the scanner";
  MoveX(TSimDrawer::BarcodeX + TSimScanner::ReadWindowX);
  EXPECT_NE(TestRead(), "");
  Drawer().RemovePlate();
  EXPECT_EQ(TestRead(), "");

  Call("TModuleScanner.ExitTestMode");
  EXPECT_TRUE(Call("TModuleScanner.TestRead", {std::int64_t{2}}).Common.ErrorFlag);
}

TEST_F(SimScanner, TheLastReadIsThePlateThatPassedAsTheDrawerClosed) {
  EXPECT_EQ(LastRead(), "$$Z");

  Call("TModuleLoading.Unload");
  Drawer().InsertPlate("4711");
  EXPECT_EQ(LastRead(), "$$Z") << "the new plate has not passed the scanner yet";
  Call("TModuleLoading.Load");
  EXPECT_EQ(LastRead(), "4711");

  Call("TModuleLoading.Unload");
  Drawer().RemovePlate();
  Call("TModuleLoading.Load");
  EXPECT_EQ(LastRead(), "");

  Call("TModuleLoading.Unload");
  Drawer().InsertPlate("$$Z");
  Sim.Model<TSimScanner>().Align(5);
  Call("TModuleLoading.Load");
  EXPECT_EQ(LastRead(), "") << "a misaligned scanner reads nothing";
}

TEST_F(SimScanner, ScenarioSetsAlignmentReleaseAndABrokenScanner) {
  Sim.LoadScenario(
      nlohmann::json::parse(R"({"scanner": {"quality": 30, "quality_noise": 0, "release": ""}})"));
  Call("TModuleScanner.EnterTestMode");
  MoveX(TSimDrawer::BarcodeX);
  EXPECT_EQ(TestRead(), "$$Z 30%");
  const TLinkReply Release = Call("TModuleScanner.SoftwareRelease", {std::int64_t{5}});
  EXPECT_FALSE(Release.Common.ErrorFlag);
  EXPECT_EQ(Decode<TSoftwareReleaseReply>(Release).Release, "");

  Sim.LoadScenario(nlohmann::json::parse(R"({"scanner": {"reads_nothing": true}})"));
  EXPECT_EQ(TestRead(), "");
  Call("TModuleLoading.Load");
  EXPECT_EQ(LastRead(), "");
}

TEST_F(SimScanner, RefusesScenarioValuesOutsideTheirRange) {
  const char* Bad[][2] = {
      {R"({"scanner": {"quality": 101}})", "scanner.quality"},
      {R"({"scanner": {"quality_noise": -1}})", "scanner.quality_noise"},
      {R"({"scanner": {"alignment": 50}})", "scanner.alignment: unknown field"},
  };
  for (const auto& [Scenario, Message] : Bad) {
    ExpectScenarioRefused(Sim, Scenario, Message);
  }
  EXPECT_THROW(Sim.Model<TSimScanner>().Align(-1), std::invalid_argument);
}

TEST_F(SimScanner, GivesItsFirmwareReleaseForItemFiveOnly) {
  EXPECT_EQ(Decode<TSoftwareReleaseReply>(Call("TModuleScanner.SoftwareRelease", {std::int64_t{5}}))
                .Release,
            "3.07");
  EXPECT_TRUE(Call("TModuleScanner.SoftwareRelease", {std::int64_t{1}}).Common.ErrorFlag);
}

}  // namespace
}  // namespace solvane::test
