#include "checks/motion/CheckMwpBarcode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply LoadingState(std::uint8_t Code) {
  return ToLinkReply(TInstrumentStatesReply{}.WithLoadingState(Code).WithLampState(2));
}

TEST(CheckMwpBarcode, DestructionBringsTheDrawerInUnlessItIsClosed) {
  // The raw code is compared: a closed drawer with the top bit set still moves.
  const std::pair<std::uint8_t, bool> Cases[] = {{2, false}, {3, true}, {4, true}, {130, true}};
  for (const auto& [Code, Moves] : Cases) {
    SCOPED_TRACE("loading state " + std::to_string(Code));
    TCheckHarness H;
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LoadingState(Code));
    H.Make<TCheckMwpBarcode>(1211).reset();

    std::vector<std::string> Expected = {"TModuleResourceServer.GetAllInstrumentStates(30)"};
    if (Moves) {
      Expected.push_back("TCtrlDcMotors.InitMotorLightswitch(0, 30)");
    }
    EXPECT_EQ(H.Link.CallTexts(), Expected);
  }
}

TEST(CheckMwpBarcode, EndedBeforeThePlateCycleTheDrawerStaysWhereItIs) {
  TCheckHarness H;
  TLinkReply Release;
  Release.Set("Release", std::string("V2.13"));
  H.Link.Reply("TModuleScanner.SoftwareRelease", Release);
  auto Check = H.Make<TCheckMwpBarcode>(1211);
  Check->Terminate();
  Check->Execute();

  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.InitModules(true, true, false, false, false, "
                          "false, 30)",
                          "TModuleScanner.SoftwareRelease(5, 30)"));
  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_THAT(H.Log.Lines("prompt"), testing::IsEmpty());
}

TEST(CheckMwpBarcode, AFailingStateQueryLeavesTheDrawerAndDestructionGoesOn) {
  TCheckHarness H;
  H.Link.Raise("TModuleResourceServer.GetAllInstrumentStates", "resource server offline");
  H.Make<TCheckMwpBarcode>(1211).reset();

  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TModuleResourceServer.GetAllInstrumentStates(30)"));
}

}  // namespace
}  // namespace solvane::test
