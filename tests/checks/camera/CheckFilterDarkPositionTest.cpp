#include "checks/optics/CheckFilterDarkPosition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/CamReplies.h"
#include "tests/checks/camera/CameraScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

struct TDarkCase {
  std::int32_t Reading;
  bool Passed;
  const char* Published;
};

class DarkPositionLimit : public ::testing::TestWithParam<TDarkCase> {};

TEST_P(DarkPositionLimit, ReadingUpToTheLimitPasses) {
  const TDarkCase C = GetParam();
  TCheckHarness H;
  H.Link.Reply("TModuleResourceServer.GetFilters", TFilterScript{}.Reply());
  H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue",
               ToLinkReply(TRefChannelReply{C.Reading}));
  auto Check = H.Make<TCheckFilterDarkPosition>(2204);

  Check->Execute();

  EXPECT_THAT(
      H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.InitModules(true, true, true, true, true, true, 30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(2, 0, 30)",
                  "TCtrlDetectionControl.SetIntTime(100, 30)",
                  "TModuleResourceServer.GetFilters(30)",
                  "TCtrlDetectionControl.MoveEXEMToPosition(0, 0, 30)",
                  "TCtrlDetectionControl.GetRefChannelValue(30)"));
  const std::string Trace =
      "trace 50 Reference value of dark filter at pos 0 is " + std::to_string(C.Reading);
  if (C.Passed) {
    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("instruction 2", "instruction 3", "notify OutputValue1=0", Trace,
                            C.Published, "done passed"));
  } else {
    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("instruction 2", "instruction 3", "notify OutputValue1=0", Trace,
                            "trace 100 Reference value of dark filter not in range.", C.Published,
                            "done failed"));
  }
  EXPECT_EQ(Check->DarkRefValue, C.Reading);
}

INSTANTIATE_TEST_SUITE_P(Cases, DarkPositionLimit,
                         ::testing::Values(TDarkCase{0, true, "notify OutputValue2=0"},
                                           TDarkCase{5, true, "notify OutputValue2=5"},
                                           TDarkCase{6, false, "notify FailedValue2=6"}));

TEST(CheckFilterDarkPosition, NoDarkFilterOrNoFilterSetFailsWithMinusOne) {
  for (const bool Raises : {false, true}) {
    TCheckHarness H;
    TFilterScript Set;
    Set.ExWaveLengths = {470, 530, 560, 630, 690, 720};
    if (Raises) {
      H.Link.Raise("TModuleResourceServer.GetFilters", "resource server offline");
    } else {
      H.Link.Reply("TModuleResourceServer.GetFilters", Set.Reply());
    }
    auto Check = H.Make<TCheckFilterDarkPosition>(2204);
    Check->Execute();
    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("instruction 2", "trace 100 Dark filter position not found ",
                            "notify FailedValue1=-1", "done failed"))
        << Raises;
    EXPECT_EQ(H.Link.CountOf("TCtrlDetectionControl.GetRefChannelValue"), 0);
  }
}

TEST(CheckFilterDarkPosition, TheStoredLimitReplacesTheCreatedOne) {
  TCheckHarness H;
  const TParameterStore Store{{2204, {{"MaxDarkFilterRefValue", {std::nullopt, 0.0, 8.0}}}}};
  H.Context.ParameterStore = &Store;
  H.Link.Reply("TModuleResourceServer.GetFilters", TFilterScript{}.Reply());
  H.Link.Reply("TCtrlDetectionControl.GetRefChannelValue", ToLinkReply(TRefChannelReply{8}));
  auto Check = H.Make<TCheckFilterDarkPosition>(2204);
  EXPECT_EQ(Check->Parameters->MaxDarkFilterRefValue.UpperLimit(), 8);

  Check->Execute();

  EXPECT_TRUE(Check->CheckPassed);
  // Without an entry for its number the created limit holds.
  EXPECT_EQ(H.Make<TCheckFilterDarkPosition>(9999)->Parameters->MaxDarkFilterRefValue.UpperLimit(),
            5);
}

}  // namespace
}  // namespace solvane::test
