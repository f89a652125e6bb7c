#include "checks/camera/ReadFlatFieldParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

void Script(TCheckHarness& H, const TFilterScript& Set, const std::string& Version = "1.5.0",
            std::int32_t StructureType = 2) {
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software(Version));
  H.Link.Reply("TModuleResourceServer.GetFilters", Set.Reply());
  H.Link.Reply("TCtrlDetectionControl.GetEEPROMStructureType",
               ToLinkReply(TEepromStructureTypeReply{StructureType}));
}

TEST(ReadFlatFieldParameter, TheFlatFieldTypeFollowsSoftwareAndFilterSet) {
  const std::tuple<const char*, const char*, TEFlatFieldType> Cases[] = {
      {"1.5.0", "VT730 II", FlatFieldExtended},
      {"1.4.9", "VT730 II", FlatFieldBasic},
      {"1.5.0", "vt730 ii", FlatFieldBasic},
      {"1.5.0", "VT730", FlatFieldBasic}};
  for (const auto& [Version, Name, Type] : Cases) {
    TCheckHarness H;
    TFilterScript Set;
    Set.Name = Name;
    Script(H, Set, Version);
    EXPECT_EQ(H.Make<TReadFlatFieldParameter>(2214)->FlatFieldParameter->Type(), Type)
        << Version << " " << Name;
  }
}

TEST(ReadFlatFieldParameter, AnExpectedSetPassesWithTheDefaultWarning) {
  TCheckHarness H;
  Script(H, TFilterScript{});
  auto Check = H.Make<TReadFlatFieldParameter>(2214);
  Check->Execute();

  const TFilterScript Set;
  const auto Six = [](const std::vector<std::int64_t>& Values) {
    std::string Text = " ";
    for (const auto V : Values) {
      Text += " " + std::to_string(V);
    }
    return Text;
  };
  std::vector<std::string> Lines = {"notify OutputValue1=Type 2 (VT730 II)", "object TOrbFilters"};
  for (std::size_t I = 0; I < 6; ++I) {
    Lines.push_back("trace 50 ExFlatfieldParam" + std::to_string(I) + " :" +
                    Six(Set.ExFlatField[I]));
  }
  for (std::size_t I = 0; I < 6; ++I) {
    Lines.push_back("trace 50 EmFlatfieldParam" + std::to_string(I) + " :" +
                    Six(Set.EmFlatField[I]));
  }
  EXPECT_EQ(Lines[2], "trace 50 ExFlatfieldParam0 :  1000 1000 1000 1000 1000 1000");
  Lines.push_back("trace 75 One ore more of the basic flat field parameter have a default value.");
  Lines.push_back("done passed");
  EXPECT_THAT(H.Log.Lines(), ::testing::ElementsAreArray(Lines));
  EXPECT_EQ(H.Link.CallTexts().front(), "TModuleDataServer.GetInstrumentSystemData(1, 30)");
  EXPECT_THAT(
      H.Link.CallTexts(),
      ::testing::Contains(
          "TModuleResourceServer.InitModules(false, false, false, false, false, false, 30)"));
}

TEST(ReadFlatFieldParameter, EveryMismatchIsTracedAndTheFirstFilterIsNeverJudged) {
  TCheckHarness H;
  TFilterScript Set;
  Set.ExFlatField[0] = {1, 2, 3, 4, 5, 6};
  Set.ExFlatField[1][0] = 999;
  Set.EmFlatField[5][5] = 1001;
  Script(H, Set);
  auto Check = H.Make<TReadFlatFieldParameter>(2214);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines("trace 1"),
              ElementsAre("trace 100 ExFlatfieldParam21 failed, measured 999 but should be 1047",
                          "trace 100 EmFlatfieldParam66 failed, measured 1001 but should be 1008"));
  EXPECT_TRUE(H.Log.Lines("trace 75").empty());
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done failed"));
}

TEST(ReadFlatFieldParameter, WithoutTheNewerEepromTheTypeIsZero) {
  TCheckHarness H;
  Script(H, TFilterScript{}, "1.5.0", 1);
  auto Check = H.Make<TReadFlatFieldParameter>(2214);
  Check->Execute();
  EXPECT_THAT(H.Log.Lines("notify"), ElementsAre("notify OutputValue1=Type 0 (VT730 II)"));
  EXPECT_EQ(H.Link.CountOf("TCtrlDetectionControl.GetEEPROMStructureType"), 1);
}

// Each type's table holds its own calibrated values; only the defaults of the
// basic parameters are shared.
TEST(ReadFlatFieldParameter, TheTwoTypesExpectDifferentValues) {
  const TFlatFieldParameter Basic(FlatFieldBasic);
  const TFlatFieldParameter Extended(FlatFieldExtended);
  for (std::size_t I = 0; I < TFlatFieldParameter::Count; ++I) {
    if (I < TFlatFieldParameter::ParametersPerFilter) {
      EXPECT_EQ(Basic.Values[I], Extended.Values[I]) << I;
    } else {
      EXPECT_NE(Basic.Values[I], Extended.Values[I]) << I;
    }
  }
}

TEST(ReadFlatFieldParameter, TraceMessageListsTheSixParameters) {
  TOrbExFilter F;
  for (int P = 0; P < 6; ++P) {
    F.SetFlatFieldParam(P, (P + 1) * 10);
  }
  EXPECT_EQ(TReadFlatFieldParameter::GetTraceMessage(F), " 10 20 30 40 50 60");
}

}  // namespace
}  // namespace solvane::test
