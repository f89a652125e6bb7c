// The simulated camera and reference channel: images with per-well noise read in
// blocks of 96, the searches that need the press down on an empty drawer, the
// dark position's reading, the flat-field fault and the range-checked keys.

#include "sim/SimCamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "platform/instrument/Response.h"
#include "platform/jobs/FlatField.h"
#include "platform/jobs/OrbCheckBase.h"
#include "sim/SimDetection.h"
#include "tests/support/ScenarioRefusal.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;

class SimCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim.LoadScenario(nlohmann::json::parse(R"({"drawer": {"plate": false}})"));
  }
  TResponseObject Call(const std::string& Command, TLinkArgs Args = {}) {
    TResponseObject R;
    R.Assign(Command, Sim.Call(TLinkRequest{Command, std::move(Args), 30, {}}));
    return R;
  }
  TResponseObject CallAndWait(const std::string& Command) {
    const int Id = Sim.CallAsync(TLinkRequest{Command, {}, 30, {}});
    TResponseObject R;
    R.Assign(Command, Sim.WaitForResponse(Id, 30, {}));
    return R;
  }
  void Press() { CallAndWait("TModuleLoading.PressAsync"); }
  void Load(const char* Json) { Sim.LoadScenario(nlohmann::json::parse(Json)); }

  TVirtualClock Clock{true};
  TSimInstrument Sim{Clock, 1};
};

TEST_F(SimCamera, AnImageIsReadInBlocksOfNinetySixUnderOneIdentifier) {
  Load(R"({"camera": {"noisy_well": 100, "noisy_well_noise": 500, "read_noise": 0}})");
  const TClockMs Start = Clock.Now();
  Call("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{1}});
  Call("TCtrlRawdataReduction.TriggerImage");
  EXPECT_EQ(Clock.Now() - Start, 15 + 1 + 120);
  std::vector<std::int32_t> Wells;
  for (int I = 0; I < 4; ++I) {
    const auto R = ReplyOf<TImageResultReply>(Call("TCtrlRawdataReduction.GetResult"));
    EXPECT_EQ(R.ImageId, 1);
    Wells.insert(Wells.end(), R.Wells.begin(), R.Wells.end());
  }
  ASSERT_EQ(Wells.size(), 384u);
  EXPECT_EQ(Wells[0], 1000);
  EXPECT_EQ(Wells[383], 1000);
  EXPECT_NE(Wells[99], 1000);  // the noisy well
  Call("TCtrlRawdataReduction.TriggerImage");
  EXPECT_EQ(ReplyOf<TImageResultReply>(Call("TCtrlRawdataReduction.GetResult")).ImageId, 2);

  Load(R"({"camera": {"unstable_image_id": true}})");
  Call("TCtrlRawdataReduction.TriggerImage");
  const auto First = ReplyOf<TImageResultReply>(Call("TCtrlRawdataReduction.GetResult"));
  EXPECT_NE(ReplyOf<TImageResultReply>(Call("TCtrlRawdataReduction.GetResult")).ImageId,
            First.ImageId);
}

TEST_F(SimCamera, TheInstrumentStatesCarryTheBlockType) {
  Load(R"({"thermal": {"block_type": 4}})");
  EXPECT_EQ(ReplyOf<TInstrumentStatesReply>(Call("TModuleResourceServer.GetAllInstrumentStates"))
                .BlockType(),
            4);
}

TEST_F(SimCamera, HotPixelsGrowWithTheExposureAndNeedThePressDown) {
  auto Search = [&] {
    return ReplyOf<THotPixelSearchReply>(CallAndWait("TCtrlRawdataReduction.SearchHotPixelsAsync"));
  };
  EXPECT_EQ(Search().Error, 1);  // the press is up
  Press();
  Call("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{1000}});
  EXPECT_EQ(Search(), (THotPixelSearchReply{42, 0}));
  Call("TCtrlRawdataReduction.SetExposureTime", {std::int64_t{2000}});
  EXPECT_EQ(Search().Count, 84);
  Load(R"({"camera": {"hot_pixel_error": true}})");
  EXPECT_EQ(Search().Error, 1);
}

TEST_F(SimCamera, CoverMarkersShowThroughTheMarkerFilterWithThePressDown) {
  auto Search = [&] {
    return ReplyOf<TCoverMarkerSearchReply>(
        CallAndWait("TCtrlRawdataReduction.SearchCoverMarkerAsync"));
  };
  const auto Filter =
      ReplyOf<TFilterPositionReply>(Call("TCtrlDetectionControl.GetMarkerDetectionFilter"));
  Press();
  EXPECT_EQ(Search(), TCoverMarkerSearchReply{});  // wheels at position 0
  Call("TCtrlDetectionControl.MoveEXEMToPosition",
       {std::int64_t{Filter.ExPosition}, std::int64_t{Filter.EmPosition}});
  EXPECT_EQ(Search(), (TCoverMarkerSearchReply{155, 968, 1199, 71}));
  Load(R"({"camera": {"missing_cover_marker": 1, "cover_markers": [10, 20, 30, 40]}})");
  EXPECT_EQ(Search(), (TCoverMarkerSearchReply{0, 0, 30, 40}));
}

TEST_F(SimCamera, AFlatFieldFaultChangesOneParameter) {
  Load(R"({"filters": {"flat_field_fault": {"wheel": "em", "filter": 6, "parameter": 6,
                                             "value": 999}}})");
  const auto Filters = FiltersFromResponse(Call("TModuleResourceServer.GetFilters"));
  const TFlatFieldParameter Table(FlatFieldExtended);
  EXPECT_EQ(Filters->GetEmFilter(5).GetFlatFieldParam(5), 999);
  EXPECT_EQ(Filters->GetEmFilter(5).GetFlatFieldParam(4), Table.Expected(false, 5, 4));
  EXPECT_EQ(Filters->GetExFilter(5).GetFlatFieldParam(5), Table.Expected(true, 5, 5));
}

// A healthy instrument holds the table of its own software and filter set, its
// basic parameters calibrated away from their defaults.
TEST_F(SimCamera, TheFiltersHoldTheFlatFieldTableOfTheirType) {
  const struct {
    const char* Scenario;
    TEFlatFieldType Type;
  } Rows[] = {
      {"{}", FlatFieldExtended},
      {R"({"system": {"software_version": "1.4.2"}})", FlatFieldBasic},
      {R"({"system": {"software_version": "1.5.0"}, "filters": {"filter_set": "VT730"}})",
       FlatFieldBasic},
  };
  for (const auto& Row : Rows) {
    Load(Row.Scenario);
    const auto Filters = FiltersFromResponse(Call("TModuleResourceServer.GetFilters"));
    const TFlatFieldParameter Table(Row.Type);
    for (int F = 0; F < 6; ++F) {
      for (int P = 0; P < 6; ++P) {
        const auto Ex = Filters->GetExFilter(F).GetFlatFieldParam(P);
        if (F == 0) {
          EXPECT_NE(Ex, Table.Expected(true, 0, P)) << Row.Scenario << " a default is left";
        } else {
          EXPECT_EQ(Ex, Table.Expected(true, F, P)) << Row.Scenario;
        }
        EXPECT_EQ(Filters->GetEmFilter(F).GetFlatFieldParam(P), Table.Expected(false, F, P))
            << Row.Scenario;
      }
    }
  }
}

TEST_F(SimCamera, ScenarioValuesOutOfRangeAreRefusedNamingTheField) {
  const std::pair<const char*, const char*> Cases[] = {
      {R"({"camera": {"noisy_well": 385}})", "camera.noisy_well"},
      {R"({"camera": {"read_noise": -1}})", "camera.read_noise"},
      {R"({"camera": {"read_out_ms": 60001}})", "camera.read_out_ms"},
      {R"({"camera": {"hot_pixels": -1}})", "camera.hot_pixels"},
      {R"({"camera": {"cover_markers": [1, 2, 3]}})", "camera.cover_markers"},
      {R"({"camera": {"cover_markers": [1, 2, 3, 4096]}})", "camera.cover_markers"},
      {R"({"camera": {"missing_cover_marker": 3}})", "camera.missing_cover_marker"},
      {R"({"camera": {"hot_pixel_count": 3}})", "hot_pixel_count"},
      {R"({"filters": {"flat_field_fault": {"wheel": "x", "filter": 1, "parameter": 1,
                                            "value": 1}}})",
       "wheel"},
      {R"({"filters": {"flat_field_fault": {"wheel": "ex", "filter": 7, "parameter": 1,
                                            "value": 1}}})",
       "filter"},
      {R"({"filters": {"flat_field_fault": {"wheel": "ex", "filter": 1, "parameter": 1}}})",
       "value"},
  };
  for (const auto& [Json, Field] : Cases) {
    ExpectScenarioRefused(Sim, Json, Field);
  }
}

}  // namespace
}  // namespace solvane::test
