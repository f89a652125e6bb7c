#include "checks/thermal/CheckCoverHeater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply States(std::uint8_t SystemState) {
  return ToLinkReply(
      TInstrumentStatesReply{}.WithLoadingState(2).WithLampState(2).WithSystemState(SystemState));
}

TLinkReply SystemData(std::int64_t Hundredths) {
  return ToLinkReply(TSystemDataReply{Hundredths, std::to_string(Hundredths)});
}

TLinkReply CoverTemp(std::int32_t Temp) {
  return ToLinkReply(TCoverTempReply{Temp});
}

TEST(CheckCoverHeater, StartsWithTheHeaterOnAndTheSystemDataItemTheStateByteChooses) {
  struct TCase {
    std::uint8_t SystemState;
    int Item;
  };
  for (const TCase C : {TCase{2, 1}, TCase{0, 2}, TCase{1, 2}, TCase{130, 2}}) {
    TCheckHarness H;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", States(C.SystemState));
    H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", SystemData(271199));
    auto Check = H.Make<TCheckCoverHeater>(1103);
    // Ended at the engineer's first selection (ended before, the heater would stay off).
    TScriptedEngineer Engineer(*Check, {});
    Check->Execute();

    EXPECT_THAT(H.Log.Lines(),
                ElementsAre("notify OutputValue3=Unknown", "notify OutputValue2=2711",
                            "notify OutputValue3=On", "instruction 1", "prompt selection"));
    EXPECT_THAT(
        H.Link.CallTexts(),
        ElementsAre("TModuleResourceServer.InitModules(false, false, false, true, false, "
                    "false, 30)",
                    "TModuleResourceServer.GetAllInstrumentStates(30)",
                    "TModuleDataServer.GetInstrumentSystemData(" + std::to_string(C.Item) + ", 30)",
                    "TModuleBlockThermoCycler.CoverHeaterOnAsync()"))
        << "state " << C.SystemState;
    EXPECT_FALSE(Check->HasVerdict());
  }
}

TEST(CheckCoverHeater, ShowsTheCoverTemperatureInWholeDegreesCutTowardZero) {
  TCheckHarness H;
  H.Link.ReplySequence("TCtrlBlockThermoCycler.GetCoverTemp",
                       {CoverTemp(10549), CoverTemp(-50), CoverTemp(-150), CoverTemp(9999)});
  auto Check = H.Make<TCheckCoverHeater>(1103);
  for (int I = 0; I < 4; ++I) {
    Check->DoUpdateCoverTemp();
  }
  EXPECT_THAT(H.Log.Lines(), ElementsAre("notify OutputValue1=105", "notify OutputValue1=0",
                                         "notify OutputValue1=-1", "notify OutputValue1=99"));
}

TEST(CheckCoverHeater, AFailingReadingStopsTheDisplayMarksTheJobAndAsksForTheDialog) {
  TCheckHarness H(false);
  H.Link.Raise("TCtrlBlockThermoCycler.GetCoverTemp", "no cover sensor");
  auto Check = H.Make<TCheckCoverHeater>(1103);
  Check->CoverTempTimer->SetEnabled(true);
  H.Clock.Advance(TCheckCoverHeater::CoverTempInterval);
  H.Ui.RunDue();

  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 100 A timed step of the check failed: no cover "
                                         "sensor",
                                         "state 3",
                                         "notify ShowErrorDialog=Command \"GetCoverTemp\" of the "
                                         "block-thermo-cycler controller failed."));
  EXPECT_FALSE(Check->CoverTempTimer->Enabled());
  EXPECT_EQ(Check->JobState.load(), JobStateTimerFailed);
  H.Clock.Advance(5 * TCheckCoverHeater::CoverTempInterval);
  H.Ui.RunDue();
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetCoverTemp"), 1);
}

TEST(CheckCoverHeater, ResetLeavesTheHeaterOn) {
  TCheckHarness H;
  auto Check = H.Make<TCheckCoverHeater>(1103);
  Check->ResetCheck();
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TModuleBlockThermoCycler.CoverHeaterOnAsync()"));
}

}  // namespace
}  // namespace solvane::test
