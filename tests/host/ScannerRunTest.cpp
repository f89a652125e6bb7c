// Whole runs of the barcode scanner checks on the simulated instrument, with the
// engineer's answers and hand actions given as a script.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* Adjust = "Adjustbarcodescanner.TAdjustBarcodeScanner";
constexpr const char* PlateBarcode = "Checkmwpbarcode.TCheckMwpBarcode";

THostRun RunScript(const char* Check, const std::string& Answers,
                   std::vector<std::string> More = {}) {
  std::vector<std::string> Args = {"run", Check, "--time-scale", "max", "--answers", Answers};
  Args.insert(Args.end(), More.begin(), More.end());
  return RunHost(Args);
}

std::vector<std::string> CommandNames(const THostRun& R) {
  std::vector<std::string> Names;
  for (const auto& E : R.Events("command")) {
    Names.push_back(E["name"].get<std::string>());
  }
  return Names;
}

// The quality figure of the last "OutputValue1" shown.
int LastQuality(const THostRun& R) {
  int Quality = -1;
  for (const auto& E : R.Events("notify")) {
    if (E["name"] == "OutputValue1") {
      Quality = std::stoi(E["value"].get<std::string>());
    }
  }
  return Quality;
}

TEST(ScannerRun, TheAlignedScannerPassesItsFinalReading) {
  const auto R = RunScript(Adjust, "scanner:90,next");

  EXPECT_EQ(R.Exit, 0) << R.Output;
  EXPECT_NEAR(LastQuality(R), 90, 6);
  EXPECT_EQ(R.Events("done").at(0)["passed"], true);
  const auto Names = CommandNames(R);
  ASSERT_GE(Names.size(), 2u);
  EXPECT_EQ(Names[1], "TModuleScanner.EnterTestMode");
  EXPECT_THAT(Names, Contains("TModuleScanner.TestRead"));
}

TEST(ScannerRun, AMisalignedScannerFailsItsFinalReading) {
  const auto R = RunScript(Adjust, "scanner:40,next");

  EXPECT_EQ(R.Exit, 1) << R.Output;
  EXPECT_NEAR(LastQuality(R), 40, 6);
}

TEST(ScannerRun, EndingTheAdjustmentStopsTheReadingsThenLeavesTheTestMode) {
  const auto R = RunScript(Adjust, "wait:5,end");

  EXPECT_EQ(R.Exit, 2) << R.Output;
  EXPECT_THAT(R.Events("done"), IsEmpty());
  const auto Names = CommandNames(R);
  ASSERT_GE(Names.size(), 2u);
  EXPECT_THAT(std::vector(Names.end() - 2, Names.end()),
              ElementsAre("TModuleScanner.ExitTestMode", "TCtrlDcMotors.InitMotorLightswitch"));
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "TModuleScanner.ExitTestMode"), 1);
}

TEST(ScannerRun, TheTestPlateIsReadAsTheDrawerClosesAndPasses) {
  const auto R = RunScript(PlateBarcode, "plate:$$Z,next,no");

  EXPECT_EQ(R.Exit, 0) << R.Output;
  EXPECT_THAT(R.Notifications(), ElementsAre("OutputValue2=3.07", "OutputValue1=$$Z"));
  ASSERT_EQ(R.Events("user").size(), 1u);
  EXPECT_THAT(R.Events("user")[0]["text"].get<std::string>(),
              HasSubstr("read the test barcode correctly"));
}

TEST(ScannerRun, AnotherPlateIsTakenOutOnceMoreBeforeTheCheckPasses) {
  const auto R = RunScript(PlateBarcode, "plate:4711,next,no,next");

  EXPECT_EQ(R.Exit, 0) << R.Output;
  EXPECT_THAT(R.Notifications(),
              ElementsAre("OutputValue2=3.07", "OutputValue1=4711", "OutputValue1=4711"));
  std::vector<int> Ids;
  for (const auto& E : R.Events("instruction")) {
    Ids.push_back(E["id"].get<int>());
  }
  EXPECT_THAT(Ids, ElementsAre(10, 1, 2, 3, 1, 8, 3));
}

TEST(ScannerRun, AMisalignedScannerReadsNothingAsThePlatePasses) {
  const auto R = RunScript(PlateBarcode, "scanner:5,plate:$$Z,next,yes,scanner:85,next,no");

  EXPECT_EQ(R.Exit, 0) << R.Output;
  EXPECT_THAT(R.Notifications(),
              ElementsAre("OutputValue2=3.07", "OutputValue1=", "OutputValue1=$$Z"));
}

TEST(ScannerRun, AScannerWithoutReleaseFailsWithoutMovingTheDrawer) {
  const auto R =
      RunScript(PlateBarcode, "next",
                {"--scenario", SourcePath("data/scenarios/scanner-without-release.json")});

  EXPECT_EQ(R.Exit, 1) << R.Output;
  EXPECT_THAT(CommandNames(R), ::testing::Not(Contains("TModuleLoading.Unload")));
}

TEST(ScannerRun, AtTheExternalScannerCheckTheEngineerScansCodesUntilEndingIt) {
  const auto R = RunScript("Checkextbarcodescanner.TCheckExtBarcodeScanner",
                           "scan:ABC-123,wait:1,scan:$$Z,end");

  EXPECT_EQ(R.Exit, 2) << R.Output;
  EXPECT_THAT(R.Output, HasSubstr("scanned barcode: ABC-123"));
  EXPECT_THAT(R.Output, HasSubstr("scanned barcode: $$Z"));
  std::vector<std::string> Answers;
  for (const auto& E : R.Events("answer")) {
    Answers.push_back(E["token"].get<std::string>());
  }
  EXPECT_THAT(Answers, ElementsAre("scan:ABC-123", "scan:$$Z", "end"));
  // Once ended, the panel asks for the engineer's judgement; the script gives none.
  ASSERT_EQ(R.Events("prompt").size(), 2u);
  EXPECT_EQ(R.Events("prompt")[0]["kind"], "scan");
  EXPECT_EQ(R.Events("prompt")[1]["kind"], "judgement");
  EXPECT_EQ(R.Record.back()["outcome"], "NOT JUDGED");
  EXPECT_TRUE(R.Events("answer-error").empty()) << R.Output;
}

TEST(ScannerRun, AScanWhereNoCheckAsksForOneDoesNotFit) {
  const auto R = RunScript(PlateBarcode, "scan:ABC");
  EXPECT_EQ(R.Exit, 3) << R.Output;
  EXPECT_EQ(R.Events("answer-error").size(), 1u);
}

TEST(ScannerRun, TheExternalScannerCheckSwitchesTheScreenIntoScanningMode) {
  const auto R = RunHost({"run", "Checkextbarcodescanner.TCheckExtBarcodeScanner"});

  EXPECT_EQ(R.Exit, 2) << R.Output;
  EXPECT_THAT(R.Notifications(), ElementsAre("EnableBarcodeScanning="));
}

// Without its "%", every reading counts as nothing read, and so does the final one.
TEST(ScannerRun, ReadingsWithoutThePercentSignAreTakenAsNothingRead) {
  const auto Run =
      RunScript(Adjust, "wait:2,next",
                {"--scenario", SourcePath("data/scenarios/scanner-without-percent.json")});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("FailedValue1=-"));
  EXPECT_THAT(Run.Notifications(), ::testing::Not(Contains(HasSubstr("Value1=8"))));
  EXPECT_EQ(LastQuality(Run), 0);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], false);
}

}  // namespace
}  // namespace solvane::test
