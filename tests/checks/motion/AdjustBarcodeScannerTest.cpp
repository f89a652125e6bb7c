#include "checks/motion/AdjustBarcodeScanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TLinkReply Reading(const std::string& Text) {
  return ToLinkReply(TTestReadReply{Text});
}

// The scanner answers the readings in order (the last one repeats); the engineer
// presses next while reading number ConfirmAt is taken.
void ScriptReadings(TCheckHarness& H, TAdjustBarcodeScanner& Check,
                    std::vector<std::string> Readings, int ConfirmAt) {
  H.Link.Respond("TModuleScanner.TestRead", [&Check, Readings = std::move(Readings), ConfirmAt](
                                                const TLinkArgs&, int Call) {
    if (Call == ConfirmAt) {
      Check.PressNext();
    }
    const auto At = std::min<std::size_t>(static_cast<std::size_t>(Call), Readings.size());
    return Reading(Readings[At - 1]);
  });
}

TEST(AdjustBarcodeScanner, PreparesTheScannerThenShowsEachReadingUntilTheEngineerConfirms) {
  TCheckHarness H;
  auto Check = H.Make<TAdjustBarcodeScanner>(1210);
  ASSERT_EQ(Check->LoadingParameters->MinBarcodeQuality, 60);
  ScriptReadings(H, *Check, {"$$Z 60%", "$$Z 59%", "NOREAD", "$$Z 75%"}, 3);

  Check->InitCheck();
  EXPECT_FALSE(Check->Started());
  Check->Execute();

  const std::string Barcode = std::to_string(Check->LoadingParameters->BarcodePositionX);
  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.InitModules(true, false, false, false, false, "
                          "false, 30)",
                          "TModuleScanner.EnterTestMode(30)",  //
                          "TCtrlDcMotors.InitMotorLightswitch(1, 30)",
                          "TCtrlDcMotors.InitMotorLightswitch(0, 30)",
                          "TCtrlDcMotors.MovePosAbsNoVA(0, " + Barcode + ", 0, 30)",
                          "TModuleScanner.TestRead(2, 30)", "TModuleScanner.TestRead(2, 30)",
                          "TModuleScanner.TestRead(2, 30)", "TModuleScanner.TestRead(2, 30)"));
  // The limit is inclusive; a reading without a quality shows "-".
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 0", "instruction 1", "instruction 3",
                          "notify EnableNextStep=bool:true", "notify OutputValue1=60",
                          "notify FailedValue1=59", "notify FailedValue1=-",
                          "notify OutputValue1=75", "done passed"));
  EXPECT_FALSE(Check->StatusMapperPaused());
}

TEST(AdjustBarcodeScanner, TheFinalReadingIsJudgedOnItsQualityAlone) {
  struct TCase {
    const char* FinalReading;
    const char* Shown;
    bool Passed;
  };
  const TCase Cases[] = {
      {"$$Z 60%", "notify OutputValue1=60", true},    {"$$Z 59%", "notify OutputValue1=59", false},
      {"OTHER 95%", "notify OutputValue1=95", true},   // a wrong plate is not compared
      {"$$Z 95", "notify OutputValue1=0", false},      // no closing "%": nothing read
      {"$$Z 9 5%", "notify OutputValue1=9 5", false},  // a blank inside the figure: 0
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.FinalReading);
    TCheckHarness H;
    auto Check = H.Make<TAdjustBarcodeScanner>(1210);
    ScriptReadings(H, *Check, {"$$Z 80%", C.FinalReading}, 1);

    Check->Execute();

    const auto Lines = H.Log.Lines();
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines[Lines.size() - 2], C.Shown);
    EXPECT_EQ(Lines.back(), C.Passed ? "done passed" : "done failed");
  }
}

TEST(AdjustBarcodeScanner, AWrongPlateIsTakenOutAndTheDrawerComesBackToTheScanner) {
  TCheckHarness H;
  auto Check = H.Make<TAdjustBarcodeScanner>(1210);
  ScriptReadings(H, *Check, {"4711 88%", "$$Z 88%"}, 1);

  Check->Execute();

  const std::string Barcode = std::to_string(Check->LoadingParameters->BarcodePositionX);
  const std::string Unload = std::to_string(Check->LoadingParameters->UnloadPositionX);
  const auto Calls = H.Link.CallTexts();
  ASSERT_EQ(Calls.size(), 7u);
  EXPECT_THAT(std::vector(Calls.begin() + 3, Calls.end()),
              ElementsAre("TModuleScanner.TestRead(2, 30)",
                          "TCtrlDcMotors.MovePosAbsNoVA(0, " + Unload + ", 0, 30)",
                          "TCtrlDcMotors.MovePosAbsNoVA(0, " + Barcode + ", 0, 30)",
                          "TModuleScanner.TestRead(2, 30)"));
  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("instruction 0", "instruction 1", "instruction 3",
                  "notify EnableNextStep=bool:true", "instruction 4", "instruction 5",
                  "trace 75 Read a wrong barcode entry. Please remove the plate.", "instruction 6",
                  "instruction 7", "notify OutputValue1=88", "done passed"));
  // 100 ms before the move, then 500 + 500 around the unload and 250 after the reading.
  EXPECT_DOUBLE_EQ(H.Clock.Now(), 1350);
}

TEST(AdjustBarcodeScanner, SplitsAReadingAtItsFirstBlank) {
  struct TCase {
    std::string Reading;
    std::string Barcode;
    std::string Quality;
  };
  const std::string LongFigure(120, '7');
  const TCase Cases[] = {
      {"$$Z 87%", "$$Z", "87"},
      {"$$Z 87", "", "0"},         // no closing "%"
      {"$$Z87%", "", "0"},         // no blank
      {"", "", "0"},               // nothing read
      {"$$Z 8 7%", "$$Z", "8 7"},  // splits at the first blank only
      {" 87%", "", "87"},
      {"$$Z %", "$$Z", ""},
      {"$$Z " + LongFigure + "%", "$$Z", std::string(98, '7')},  // at most 99 characters taken
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE("reading \"" + C.Reading + "\"");
    std::string Barcode = "stale";
    std::string Quality = "stale";
    TAdjustBarcodeScanner::GetBarcodeQuality(C.Reading, Barcode, Quality);
    EXPECT_EQ(Barcode, C.Barcode);
    EXPECT_EQ(Quality, C.Quality);
  }
}

TEST(AdjustBarcodeScanner, ReadsAQualityAsADecimalIntegerOrZero) {
  const std::pair<const char*, int> Cases[] = {
      {"87", 87}, {"0", 0},   {"-3", -3},         {"", 0},  {"8 7", 0},
      {" 87", 0}, {"87a", 0}, {"99999999999", 0}, {"x", 0}, {"100", 100},
  };
  for (const auto& [Text, Value] : Cases) {
    EXPECT_EQ(TAdjustBarcodeScanner::BarcodeToInt(Text), Value) << '"' << Text << '"';
  }
}

TEST(AdjustBarcodeScanner, EndingTheCheckStopsTheReadingsWithoutAVerdict) {
  TCheckHarness H;
  auto Check = H.Make<TAdjustBarcodeScanner>(1210);
  H.Link.Respond("TModuleScanner.TestRead", [&](const TLinkArgs&, int Call) {
    if (Call == 2) {
      Check->Terminate();
    }
    return Reading("$$Z 80%");
  });

  Check->Execute();

  EXPECT_EQ(H.Link.CountOf("TModuleScanner.TestRead"), 2);
  EXPECT_THAT(H.Log.Lines("done"), IsEmpty());
  EXPECT_FALSE(Check->StatusMapperPaused());
}

TEST(AdjustBarcodeScanner, ResetLeavesTheTestModeAndBringsTheDrawerIn) {
  TCheckHarness H;
  auto Check = H.Make<TAdjustBarcodeScanner>(1210);

  Check->ResetCheck();

  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TModuleScanner.ExitTestMode(30)",
                                              "TCtrlDcMotors.InitMotorLightswitch(0, 30)"));
}

}  // namespace
}  // namespace solvane::test
