#include "checks/thermal/CheckFans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply Software(const std::string& Version) {
  return ToLinkReply(TSystemDataReply{0, Version});
}

TLinkReply LampStatus(std::int64_t Status) {
  return ToLinkReply(TLampStatusReply{Status});
}

TEST(CheckFans, OnOlderSoftwareOnlyShowsAMessageAndSendsNoCommand) {
  TCheckHarness H;
  H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software("1.4.9"));
  auto Check = H.Make<TCheckFans>(1104);
  Check->InitCheck();
  EXPECT_FALSE(Check->Started());  // no AutoExecute
  Check->Execute();

  EXPECT_THAT(H.Log.Lines(), ElementsAre("user This functionality is only available with "
                                         "Instrument Software Version 1.5 and above"));
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TModuleDataServer.GetInstrumentSystemData(1, 30)",
                                              "TModuleDataServer.GetInstrumentSystemData(1, 30)"));
}

TEST(CheckFans, ResetSwitchesFanZeroOffAndSetsTheLampByItsStatus) {
  struct TCase {
    const char* Version;
    std::int64_t Status;
    bool LampOn;
  };
  const TCase Cases[] = {{"1.5.0", 2, true},  {"1.5.0", 6, true},  {"1.5.0", 4, false},
                         {"1.5.0", 0, false}, {"2.0.1", 3, false}, {"1.4.9", 6, true},
                         {"1.4.9", 4, false}};
  for (const auto& C : Cases) {
    TCheckHarness H;
    H.Link.Reply("TModuleDataServer.GetInstrumentSystemData", Software(C.Version));
    H.Link.Reply("TCtrlDetectionControl.GetLampStatus", LampStatus(C.Status));
    auto Check = H.Make<TCheckFans>(1104);
    Check->ResetCheck();

    std::vector<std::string> Expected = {"TModuleDataServer.GetInstrumentSystemData(1, 30)"};
    if (std::string(C.Version) != "1.4.9") {
      Expected.push_back("TCtrlBlockThermoCycler.SetFan(1, 1, 30)");
    }
    Expected.push_back("TCtrlBlockThermoCycler.SetFan(0, 0, 30)");
    Expected.push_back("TCtrlDetectionControl.GetLampStatus(30)");
    Expected.push_back(std::string("TCtrlDetectionControl.SetLamp(2, ") +
                       (C.LampOn ? "true" : "false") + ", 30)");
    EXPECT_EQ(H.Link.CallTexts(), Expected) << C.Version << " status " << C.Status;
    EXPECT_TRUE(H.Log.Lines().empty());
  }
}

}  // namespace
}  // namespace solvane::test
