#include "checks/motion/CheckExtBarcodeScanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TEST(CheckExtBarcodeScanner, SwitchesTheScreenIntoScanningModeAndLeavesTheEndToIt) {
  TCheckHarness H;
  auto Check = H.Make<TCheckExtBarcodeScanner>(1212);

  Check->InitCheck();
  EXPECT_FALSE(Check->Started());
  Check->Execute();
  Check->ResetCheck();

  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre("TModuleResourceServer.InitModules(false, false, false, false, false, "
                          "false, 30)"));
  EXPECT_THAT(H.Log.Lines(), ElementsAre("instruction 1", "notify EnableBarcodeScanning="));
  EXPECT_FALSE(Check->HasVerdict());
  const auto Values = H.Log.Values();
  ASSERT_EQ(Values.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::string>(Values[0].second));
}

}  // namespace
}  // namespace solvane::test
