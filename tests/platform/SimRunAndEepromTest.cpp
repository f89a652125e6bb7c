#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/Replies.h"
#include "platform/jobs/OrbCheckBase.h"
#include "sim/Scenario.h"
#include "sim/SimInstrument.h"
#include "tests/support/LinkRequests.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SimRunAndEeprom : public ::testing::Test {
 protected:
  TLinkReply Call(const std::string& Command, TLinkArgs Args = {}) {
    return Sim.Call(LinkRequest(Command, std::move(Args)));
  }
  void LoadShortRun(int Cycles) {
    const std::string C = "TModuleRunSequencer.";
    for (const auto& [Command, Args] : std::vector<std::pair<std::string, TLinkArgs>>{
             {"LoadExperimentBegin", Ints({0, 20, 1})},
             {"LoadProgramBegin", Ints({1, Cycles, 0, 2, 2, 1})},
             {"LoadChannel", Ints({500, 1000, 2, 0, 1, 2})},
             {"LoadSegment", Ints({1, 9500, 10, 4400, 0, 0, 0, 0, 0})},
             {"LoadSegment", Ints({2, 5000, 10, 2200, 0, 0, 0, 0, 1})},
             {"LoadProgramEnd", {}},
             {"LoadExperimentEnd", {}}}) {
      ASSERT_FALSE(Call(C + Command, Args).Common.ErrorFlag) << Command;
    }
  }
  TAcquisitionBufferReply Buffer() {
    TResponseObject R;
    R.Assign("InquireAcquisitionBuffer", Call("TModuleDataServer.InquireAcquisitionBuffer"));
    return ReplyOf<TAcquisitionBufferReply>(R);
  }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimRunAndEeprom, ARunTakesItsRampsAndHoldsAndBuffersOneAcquisitionPerCycle) {
  LoadShortRun(2);
  const TClockMs Start = Clock.Now();
  const int Id = Sim.CallAsync(LinkRequest("TModuleRunSequencer.ExecuteRunAsync"));
  EXPECT_THROW(Sim.WaitForResponse(Id, 1, {}), ECommandTimeOut);
  EXPECT_EQ(Buffer().Count, 0);
  const TLinkReply Done = Sim.WaitForResponse(Id, 600, {});
  EXPECT_FALSE(Done.Common.ErrorFlag);
  // From 25.1 °C up to 95 °C at 4.4 °C/s, hold 10 s, down to 50 °C at 2.2 °C/s,
  // hold 10 s, measure 0.5 s; the second cycle starts from 50 °C.
  const double First = 6990 * 10000.0 / 4400 + 10000 + 4500 * 10000.0 / 2200 + 10000 + 500;
  const double Second = 4500 * 10000.0 / 4400 + 10000 + 4500 * 10000.0 / 2200 + 10000 + 500;
  EXPECT_NEAR(Clock.Now() - Start, 3000 + First + Second + 2000, 1.0);
  const auto B = Buffer();
  EXPECT_EQ(B.Count, 2);
  EXPECT_THAT(B.Acquisitions, ElementsAre(1, 2));
  std::string Reply =
      std::get<std::string>(Call("TOrbInstrumentAccess.SendCommand",
                                 {TLinkValue(std::int64_t{1101}), TLinkValue(std::string("2\n")),
                                  TLinkValue(std::int64_t{1})})
                                .Fields.at(0)
                                .second);
  EXPECT_THAT(Reply, HasSubstr("\r\n5000\r\n"));
  EXPECT_FALSE(Call("TModuleDataServer.DeleteAcquisition", Ints({1})).Common.ErrorFlag);
  EXPECT_TRUE(Call("TModuleDataServer.DeleteAcquisition", Ints({1})).Common.ErrorFlag);
  EXPECT_THAT(Buffer().Acquisitions, ElementsAre(2));
}

TEST_F(SimRunAndEeprom, LoadCommandsOutOfTurnOrRangeAreRefused) {
  EXPECT_TRUE(
      Call("TModuleRunSequencer.LoadProgramBegin", Ints({1, 5, 0, 2, 2, 1})).Common.ErrorFlag);
  EXPECT_TRUE(Call("TModuleRunSequencer.LoadExperimentBegin", Ints({2, 20, 1})).Common.ErrorFlag);
  EXPECT_FALSE(Call("TModuleRunSequencer.LoadExperimentBegin", Ints({1, 20, 1})).Common.ErrorFlag);
  EXPECT_TRUE(Call("TModuleRunSequencer.LoadSegment", Ints({1, 20000, 10, 4400, 0, 0, 0, 0, 0}))
                  .Common.ErrorFlag);
  const int Id = Sim.CallAsync(LinkRequest("TModuleRunSequencer.ExecuteRunAsync"));
  EXPECT_TRUE(Sim.WaitForResponse(Id, 1, {}).Common.ErrorFlag) << "nothing complete is loaded";
}

TEST_F(SimRunAndEeprom, LostAcquisitionsAreMissingFromTheBuffer) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"run": {"lost_acquisitions": 1}})"));
  LoadShortRun(3);
  const int Id = Sim.CallAsync(LinkRequest("TModuleRunSequencer.ExecuteRunAsync"));
  Sim.WaitForResponse(Id, 600, {});
  EXPECT_EQ(Buffer().Count, 2);
}

TEST_F(SimRunAndEeprom, ScenarioValuesOutOfRangeAreRefused) {
  EXPECT_THROW(Sim.LoadScenario(nlohmann::json::parse(R"({"run": {"lost_acquisitions": 101}})")),
               EScenarioError);
  EXPECT_THROW(Sim.LoadScenario(nlohmann::json::parse(R"({"run": {"lost": 1}})")), EScenarioError);
  EXPECT_THROW(Sim.LoadScenario(nlohmann::json::parse(R"({"eeprom": {"write_protected": 3}})")),
               EScenarioError);
}

TEST_F(SimRunAndEeprom, TheEepromGivesBackWhatWasWritten) {
  const std::string C = "TCtrlDetectionControl.";
  EXPECT_FALSE(Call(C + "SetEEPROMStructureType", Ints({3})).Common.ErrorFlag);
  Call(C + "SetFluorScalingFactor", Ints({1234}));
  Call(C + "SetMarkerDetectionFilter", Ints({1, 4}));
  Call(C + "SetLampIntFilter", Ints({3, 4000}));
  Call(C + "SetEXFilterParameter", Ints({2, 535, 21, 1, 20261213, 1, 2, 3, 4, 5, 6}));
  Call(C + "SetEMFilterParameter", Ints({4, 645, 16, 1, 20261213, 6, 5, 4, 3, 2, 1}));
  Call(C + "SetRefChnFactor", Ints({10, 11, 12, 13, 14, 15}));
  EXPECT_TRUE(Call(C + "SetMarkerDetectionFilter", Ints({6, 0})).Common.ErrorFlag);
  TResponseObject R;
  R.Assign("GetFilters", Call("TModuleResourceServer.GetFilters"));
  const auto F = FiltersFromResponse(R);
  EXPECT_EQ(F->GetExFilter(2).WaveLength, 535);
  EXPECT_EQ(F->GetExFilter(2).GetFlatFieldParam(5), 6);
  EXPECT_EQ(F->GetExFilter(2).RefChannelFactor, 12);
  EXPECT_EQ(F->GetEmFilter(4).WaveLength, 645);
  EXPECT_EQ(F->GetEmFilter(4).GetFlatFieldParam(0), 6);
  EXPECT_EQ(F->FluorScalingFactor, 1234);
  EXPECT_EQ(F->CoverMarkerExPosition, 1);
  EXPECT_EQ(F->CoverMarkerEmPosition, 4);
  EXPECT_EQ(F->LampIntFilterPosition, 3);
  EXPECT_EQ(F->LampMinIntensity, 4000);
  TResponseObject T;
  T.Assign("GetEEPROMStructureType", Call(C + "GetEEPROMStructureType"));
  EXPECT_EQ(T.Int("StructureType"), 3);
}

TEST_F(SimRunAndEeprom, AWriteProtectedEepromChangesNothing) {
  Sim.LoadScenario(nlohmann::json::parse(R"({"eeprom": {"write_protected": true}})"));
  const auto R = Call("TCtrlDetectionControl.SetFluorScalingFactor", Ints({1}));
  EXPECT_TRUE(R.Common.ErrorFlag);
  EXPECT_EQ(R.Common.ErrorText, "EEPROM write protected");
  TResponseObject F;
  F.Assign("GetFilters", Call("TModuleResourceServer.GetFilters"));
  EXPECT_EQ(F.Int("FluorScalingFactor"), 1000);
}

}  // namespace
}  // namespace solvane::test
