#include "checks/optics/CheckFilterNmValues.h"
#include "platform/instrument/Replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "module/Registry.h"
#include "tests/checks/optics/OpticsScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The filter set as GetFilters sends it: each filter a run of integers.
TLinkReply FilterList(const std::string& Set, const std::vector<std::int64_t>& Ex,
                      const std::vector<std::int64_t>& Em) {
  std::vector<std::int64_t> ExRuns;
  std::vector<std::int64_t> EmRuns;
  for (std::size_t P = 0; P < Ex.size(); ++P) {
    ExRuns.insert(ExRuns.end(), {static_cast<std::int64_t>(P), Ex[P], 20, 1, 0, 1000, 1000, 1000,
                                 1000, 1000, 1000, 1000});
  }
  for (std::size_t P = 0; P < Em.size(); ++P) {
    EmRuns.insert(EmRuns.end(), {static_cast<std::int64_t>(P), Em[P], 15, 1, 0, 1000, 1000, 1000,
                                 1000, 1000, 1000});
  }
  TFiltersReply R;
  R.FilterSet = Set;
  R.ExFilters = ExRuns;
  R.EmFilters = EmRuns;
  return ToLinkReply(R);
}

TLinkReply Status(std::int64_t Bits) {
  return ToLinkReply(TLampStatusReply{Bits});
}

// A healthy instrument on software 1.5: marker filter at EM 3, lamp-intensity filter
// at EX 2, the lamp stable at the third status request, and readings that follow
// the order of the run: dark, dark with lamp, the lamp-filter series, positions 0 to 5.
struct TNmRun {
  explicit TNmRun(const std::string& Set = "VT730 II", const std::string& Version = "1.5.0") {
    H.Link.Reply("TModuleResourceServer.GetFilters",
                 FilterList(Set, {0, 483, 530, 560, 630, 690}, {0, 533, 558, 610, 640, 682}));
    ScriptSoftware(H.Link, Version);
    H.Link.Reply("TCtrlDetectionControl.GetMarkerDetectionFilter",
                 ToLinkReply(TFilterPositionReply{2, 3}));
    H.Link.Reply("TCtrlDetectionControl.GetEEPROMStructureType",
                 ToLinkReply(TEepromStructureTypeReply{2}));
    H.Link.Reply("TCtrlDetectionControl.GetLampIntFilter", ToLinkReply(TFilterPositionReply{2, 0}));
    H.Link.ReplySequence("TCtrlDetectionControl.GetLampStatus", {Status(2), Status(2), Status(6)});
    H.Link.Respond("TCtrlDetectionControl.GetRefChannelValue", [this](const TLinkArgs&, int Call) {
      if (Call == FailingReading) {
        return ErrorReply();
      }
      const int Position = Call - 24;
      const std::int32_t Value = Call == 1      ? 1
                                 : Call == 2    ? 3
                                 : Position < 0 ? 20000
                                                : Readings[Position];
      return ToLinkReply(TRefChannelReply{Value});
    });
    Check = H.Make<TCheckFilterNmValues>(2205);
  }
  std::array<std::int32_t, 6> Readings = {2, 18000, 22000, 30000, 24000, 34000};
  int FailingReading = 0;  // the reading answered with the error flag (0: none)
  TCheckHarness H;
  std::unique_ptr<TCheckFilterNmValues, TCheckDeleterOf<TCheckFilterNmValues>> Check;
};

std::vector<std::string> Without(const std::vector<std::string>& Lines, const std::string& Line) {
  std::vector<std::string> Out;
  for (const auto& L : Lines) {
    if (L != Line) {
      Out.push_back(L);
    }
  }
  return Out;
}

TEST(CheckFilterNmValues, AHealthyRunMeasuresEveryPositionWithinItsLimits) {
  TNmRun R;
  R.Check->Execute();

  EXPECT_THAT(
      Without(R.H.Log.Lines(), "trace 50 Value of Reference Channel: 20000"),
      ElementsAre("notify OutputValue1=Type 2 (VT730 II)", "instruction 1", "instruction 2",
                  "trace 50 Value of Reference Channel: 1", "notify EnableProgress=bool:true",
                  "notify ProgressStep=int:0", "notify ProgressStep=int:1", "instruction 3",
                  "notify EnableProgress=bool:true", "trace 50 Value of Reference Channel: 3",
                  "trace 50 EX-Filter Pos / EM-Filter Pos2 / 3", "notify EnableProgress=bool:true",
                  "trace 50 Value of Reference Channel: 2", "notify OutputValue2=[0] 2",
                  "notify ProgressStep=int:16", "trace 50 Value of Reference Channel: 18000",
                  "notify OutputValue2=[1] 18000", "notify ProgressStep=int:33",
                  "trace 50 Value of Reference Channel: 22000", "notify OutputValue2=[2] 22000",
                  "notify ProgressStep=int:50", "trace 50 Value of Reference Channel: 30000",
                  "notify OutputValue2=[3] 30000", "notify ProgressStep=int:66",
                  "trace 50 Value of Reference Channel: 24000", "notify OutputValue2=[4] 24000",
                  "notify ProgressStep=int:83", "trace 50 Value of Reference Channel: 34000",
                  "notify OutputValue2=[5] 34000", "notify ProgressStep=int:100",
                  "notify EnableProgress=bool:false", "done passed"));
  EXPECT_EQ(R.H.Link.CountOf("TCtrlDetectionControl.GetRefChannelValue"), 29);
  // Two minutes dark, two minutes for the lamp, two polls, six position waits.
  EXPECT_EQ(R.H.Clock.Now(), 120000 + 120000 + 2 * 2000 + 6 * 1000);
  EXPECT_FALSE(R.Check->StatusMapperPaused());

  const auto Calls = R.H.Link.CallTexts();
  EXPECT_THAT(
      std::vector<std::string>(Calls.begin() + 1, Calls.begin() + 13),
      ElementsAre("TModuleResourceServer.InitModules(true, true, true, true, true, true, 30)",
                  "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                  "TCtrlDetectionControl.GetMarkerDetectionFilter(30)",
                  "TCtrlDetectionControl.GetEEPROMStructureType(30)",
                  "TCtrlDetectionControl.GetEEPROMStructureType(30)",
                  "TCtrlDetectionControl.SetIntTime(10, 30)",
                  "TCtrlRawdataReduction.SetExposureTime(10, 30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(0, 3, 30)", "TModuleLamp.SwitchOff(30)",
                  "TCtrlDetectionControl.GetRefChannelValue(30)", "TModuleLamp.SwitchOnAsync()",
                  "TCtrlDetectionControl.GetLampStatus(30)"));
  EXPECT_THAT(Calls, Contains("TCtrlDetectionControl.MoveEXEMToPosition(2, 3, 30)"));
  EXPECT_EQ(R.Check->Results->Results.Find("Reference Channel dark")->GetValue(), 1);
  EXPECT_EQ(R.Check->Results->Results.Find("Reference Channel dark with lamp")->GetValue(), 3);
  EXPECT_EQ(R.Check->Results->Results.Find("Reference Channel ExFilter2 #21")->GetValue(), 20000);
  EXPECT_EQ(R.Check->Results->Results.Find("Reference Channel ExFilter2 #22")->GetValue(), 0);
}

struct TPositionCase {
  const char* Set;
  int Position;
  std::int32_t Value;
  bool Passed;
};

class FilterNmPositionLimits : public testing::TestWithParam<TPositionCase> {};

TEST_P(FilterNmPositionLimits, AreInclusiveAndChosenByTheFilterSet) {
  const auto& C = GetParam();
  TNmRun R(C.Set);
  R.Readings = {2, 3000, 10000, 12000, 11000, 15000};
  R.Readings[static_cast<std::size_t>(C.Position)] = C.Value;
  R.Check->Execute();

  const std::string Text = "[" + std::to_string(C.Position) + "] " + std::to_string(C.Value);
  EXPECT_THAT(
      R.H.Log.Lines("notify"),
      Contains("notify " + std::string(C.Passed ? "OutputValue2=" : "FailedValue2=") + Text));
  EXPECT_THAT(R.H.Log.Lines("done"), ElementsAre(C.Passed ? "done passed" : "done failed"));
  if (!C.Passed) {
    EXPECT_THAT(
        R.H.Log.Lines("trace 100"),
        ElementsAre(testing::StartsWith("trace 100 Reference channel with filter on "
                                        "position " +
                                        std::to_string(C.Position) + " is not in range.\r\n"),
                    "trace 100 Test aborted"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterNmPositionLimits,
                         testing::Values(TPositionCase{"VT730 II", 1, 3000, true},
                                         TPositionCase{"VT730 II", 1, 35000, true},
                                         TPositionCase{"VT730 II", 1, 2999, false},
                                         TPositionCase{"VT730 II", 0, 6, false},
                                         TPositionCase{"VT730", 1, 15000, true},
                                         TPositionCase{"VT730", 1, 15001, false},
                                         TPositionCase{"VT730", 2, 8999, false}));

TEST(CheckFilterNmValues, AFailedReadingAtOnePositionCountsAs65535AndTheOthersAreStillRead) {
  TNmRun R;
  R.FailingReading = 27;  // the reading at position 3
  R.Check->Execute();

  EXPECT_THAT(R.H.Log.Lines("notify FailedValue2"), ElementsAre("notify FailedValue2=[3] 65535"));
  EXPECT_THAT(R.H.Log.Lines("notify OutputValue2"),
              ElementsAre("notify OutputValue2=[0] 2", "notify OutputValue2=[1] 18000",
                          "notify OutputValue2=[2] 22000", "notify OutputValue2=[4] 24000",
                          "notify OutputValue2=[5] 34000"));
  EXPECT_THAT(R.H.Log.Lines("trace 100 Test"), ElementsAre("trace 100 Test aborted"));
  EXPECT_THAT(R.H.Log.Lines("done"), ElementsAre("done failed"));
}

TEST(CheckFilterNmValues, OnOlderSoftwareFindsTheLampFilterByWavelength) {
  TNmRun R("VT730 II", "1.4.9");
  R.Check->Execute();
  EXPECT_THAT(R.H.Link.CallTexts(), Contains("TCtrlDetectionControl.MoveEXEMToPosition(0, 0, 30)"));
  EXPECT_THAT(R.H.Link.CallTexts(), Contains("TCtrlDetectionControl.MoveEXEMToPosition(1, 1, 30)"));
  EXPECT_THAT(R.H.Log.Lines("trace 50 EX"),
              ElementsAre("trace 50 EX-Filter / EM-Filter 483 / 533"));
  EXPECT_EQ(R.H.Link.CountOf("TCtrlDetectionControl.GetMarkerDetectionFilter"), 0);
  EXPECT_EQ(R.H.Link.CountOf("TCtrlDetectionControl.GetLampIntFilter"), 0);
  EXPECT_THAT(R.H.Log.Lines("done"), ElementsAre("done passed"));
}

TEST(CheckFilterNmValues, WithoutThe533nmEmissionFilterTheRunFailsAfterTheMove) {
  TNmRun R("VT730 II", "1.4.9");
  R.H.Link.Reply(
      "TModuleResourceServer.GetFilters",
      FilterList("VT730 II", {0, 483, 530, 560, 630, 690}, {0, 520, 558, 610, 640, 682}));
  R.Check->Execute();
  EXPECT_THAT(R.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 EM-Filter with wavelength 533 not found."));
  EXPECT_EQ(R.H.Link.CallTexts().back(), "TCtrlDetectionControl.MoveEXEMToPosition(1, -1, 30)");
  EXPECT_THAT(R.H.Log.Lines("done"), ElementsAre("done failed"));
}

TEST(CheckFilterNmValues, ALampThatNeverBecomesStableEndsWithoutAVerdict) {
  TNmRun R;
  R.H.Link.Reply("TCtrlDetectionControl.GetLampStatus", Status(2));
  R.Check->Execute();
  EXPECT_EQ(R.H.Link.CountOf("TCtrlDetectionControl.GetLampStatus"), 101);
  EXPECT_EQ(R.H.Log.Lines("notify ProgressStep").back(), "notify ProgressStep=int:99");
  EXPECT_THAT(R.H.Log.Lines("trace 100"),
              ElementsAre("trace 100 After 3 minutes the lamp is still not stable."));
  EXPECT_FALSE(R.Check->HasVerdict());
  EXPECT_FALSE(R.Check->StatusMapperPaused());
}

TEST(CheckFilterNmValues, AFailedCommandResponseEndsTheRun) {
  for (const char* Command : {"TCtrlDetectionControl.SetIntTime", "TModuleLamp.SwitchOff",
                              "TCtrlDetectionControl.GetLampStatus"}) {
    TNmRun R;
    R.H.Link.Reply(Command, ErrorReply());
    R.Check->Execute();
    EXPECT_THAT(R.H.Log.Lines("done"), ElementsAre("done failed")) << Command;
    EXPECT_EQ(R.H.Link.CountOf("TCtrlDetectionControl.GetLampIntFilter"), 0) << Command;
  }
}

TEST(CheckFilterNmParameters, CarryTheLimitsOfTheirFilterSetAndAreCreatableByName) {
  const auto Made =
      TCheckRegistry::Module().CreateObject("Checkfilternmvalues.TCheckFilterNmParameters");
  ASSERT_NE(dynamic_cast<TCheckFilterNmParameters*>(Made.get()), nullptr);
  EXPECT_NE(TCheckRegistry::Module().CreateObject("Checkfilternmvalues.TCheckFilterNmResults"),
            nullptr);

  TCheckFilterNmParameters Other(2205, "VT730");
  EXPECT_TRUE(Other.ReadFromDB());
  EXPECT_EQ(Other.Parameters.Count(), 20U);
  EXPECT_EQ(Other.Parameters.Find("Min Value Pos 3")->GetValue(), 4000);
  EXPECT_EQ(Other.Parameters.Find("Max Value Pos 5")->GetValue(), 50000);
  EXPECT_EQ(Other.Parameters.Find("Number of measurements")->GetValue(), 21);
  TCheckFilterNmParameters Vt(2205, "VT730 II");
  EXPECT_TRUE(Vt.ReadFromDB());
  EXPECT_EQ(Vt.Parameters.Find("Min Value Pos 3")->GetValue(), 10000);
  EXPECT_EQ(Vt.Parameters.Find("Max Value Pos 5")->GetValue(), 60000);
  EXPECT_EQ(Vt.Parameters.Item(19).Name(), "Max Value Pos 5");

  TCheckFilterNmResults Results;
  EXPECT_EQ(Results.Results.Count(), 109U);
  EXPECT_TRUE(Results.Results.Item(0).IsBoolean());
  EXPECT_EQ(Results.Results.Item(108).Name(), "Reference Channel Filter Pos 5");
}

}  // namespace
}  // namespace solvane::test
