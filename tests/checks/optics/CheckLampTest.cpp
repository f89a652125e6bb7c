#include "checks/optics/CheckLamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/checks/optics/OpticsScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TEST(CheckLamp, SwitchesOnAndWaitsOnlyWhenTheStateIsExactlyWarmup) {
  TCheckHarness H;
  // 3 is "Warmup"; 0x83 shows "Warmup" as well but is not 3.
  H.Link.ReplySequence("TModuleResourceServer.GetAllInstrumentStates",
                       {LampStates(3), LampStates(0x83)});
  auto Check = H.Make<TCheckLamp>(2101);
  TScriptedEngineer Engineer(*Check, {"5", "5", "6", "7"});
  Check->Execute();

  EXPECT_THAT(
      H.Link.CallTexts(),
      ElementsAre("TModuleResourceServer.InitModules(false, false, true, false, false, "
                  "false, 30)",
                  "TModuleLamp.SwitchOnAsync()", "TModuleResourceServer.GetAllInstrumentStates(30)",
                  "TModuleLamp.SwitchOn(130)", "TModuleLamp.SwitchOnAsync()",
                  "TModuleResourceServer.GetAllInstrumentStates(30)", "TModuleLamp.SwitchOff(30)"));
  EXPECT_THAT(H.Log.Lines(),
              ElementsAre("instruction 1", "prompt selection", "prompt selection",
                          "prompt selection", "prompt selection", "prompt selection"));
  EXPECT_FALSE(Check->HasVerdict());
}

TEST(CheckLamp, TheTimerShowsTheMaskedStateWordFromConstructionOn) {
  struct TCase {
    std::uint8_t Byte;
    const char* Word;
  };
  const TCase Cases[] = {{0, "Undefined"}, {1, "Failure"}, {2, "Off"},   {3, "Warmup"},
                         {0x83, "Warmup"}, {4, "On"},      {0x84, "On"}, {5, "None"},
                         {0x85, "None"},   {127, "None"}};
  for (const auto& C : Cases) {
    TCheckHarness H(false);
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(C.Byte));
    auto Check = H.Make<TCheckLamp>(2101);
    ASSERT_TRUE(Check->LampTimer->Enabled());
    H.Clock.Advance(TCheckLamp::LampInterval);
    H.Ui.RunDue();
    EXPECT_THAT(H.Log.Lines(), ElementsAre(std::string("notify OutputValue1=") + C.Word))
        << "byte " << C.Byte;
  }
}

// The worker's lamp commands use the check's response; the timer never touches it.
TEST(CheckLamp, TheTimerReadsWithAResponseOfItsOwn) {
  TCheckHarness H(false);
  H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(4));
  auto Check = H.Make<TCheckLamp>(2101);
  H.Clock.Advance(TCheckLamp::LampInterval);
  H.Ui.RunDue();
  EXPECT_EQ(H.Log.Lines().size(), 1U);
  EXPECT_EQ(H.Response.Command(), "");
}

TEST(CheckLamp, AFailingStateQueryStopsTheDisplayWithTheErrorDialog) {
  TCheckHarness H(false);
  H.Link.Raise("TModuleResourceServer.GetAllInstrumentStates", "resource server offline");
  auto Check = H.Make<TCheckLamp>(2101);
  for (int I = 0; I < 3; ++I) {
    H.Clock.Advance(TCheckLamp::LampInterval);
    H.Ui.RunDue();
  }

  EXPECT_THAT(H.Log.Lines(), ElementsAre("trace 100 A timed step of the check failed: resource "
                                         "server offline",
                                         "state 3",
                                         "notify ShowErrorDialog=Command \"LampIntensity\" of the "
                                         "resource-server failed."));
  EXPECT_FALSE(Check->LampTimer->Enabled());
  EXPECT_EQ(H.Link.CountOf("TModuleResourceServer.GetAllInstrumentStates"), 1);
}

TEST(CheckLamp, InitCheckStartsTheCheckByItself) {
  TCheckHarness H;
  auto Check = H.Make<TCheckLamp>(2101);
  Check->InitCheck();
  EXPECT_TRUE(Check->Started());
  Check->Terminate();
  Check->WaitFinished();
  EXPECT_FALSE(Check->HasVerdict());
}

}  // namespace
}  // namespace solvane::test
