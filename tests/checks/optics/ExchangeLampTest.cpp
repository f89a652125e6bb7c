#include "checks/optics/ExchangeLamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/instrument/Counters.h"
#include "tests/checks/motion/ScriptedEngineer.h"
#include "tests/checks/optics/OpticsScript.h"
#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;

TLinkReply CounterBlock(std::int32_t Time, std::int32_t I1, std::int32_t I2, std::int32_t Min) {
  TCounters C;
  C.LampOperatingTime = Time;
  C.LampIntensity1 = I1;
  C.LampIntensity2 = I2;
  C.LampMinIntensity = Min;
  return ToLinkReply(TDataBlockReply{C.Text()});
}

TLinkReply CountersReply(std::int32_t Time, std::int32_t I1, std::int32_t I2) {
  return ToLinkReply(TCountersReply{Time, I1, I2});
}

struct TExchange {
  explicit TExchange(const std::string& Version) {
    ScriptSoftware(H.Link, Version);
    H.Link.Reply("TModuleResourceServer.GetAllInstrumentStates", LampStates(4));
    Check = H.Make<TExchangeLamp>(2102);
  }
  TCheckHarness H;
  std::unique_ptr<TExchangeLamp, TCheckDeleterOf<TExchangeLamp>> Check;
};

TEST(ExchangeLamp, AConfirmedExchangeIsRecordedAndTheNewFiguresJudged) {
  TExchange X("1.5.0");
  X.H.Link.Reply("TOrbInstrumentAccess.ReadDataBlock", CounterBlock(30120, 5200, 5400, 5000));
  X.H.Link.ReplySequence("TModuleResourceServer.GetCounters",
                         {CountersReply(30120, 5200, 5400), CountersReply(30120, 5200, 5400),
                          CountersReply(59, 6100, 6300), CountersReply(59, 6100, 6300)});
  X.Check->InitCheck();
  TScriptedEngineer Engineer(*X.Check, {"yes"});
  X.Check->Execute();

  EXPECT_THAT(X.H.Log.Lines(),
              ElementsAre("notify ModuleState=On", "notify OutputValue1=502",
                          // Judged against 0 before the run has set its limit.
                          "notify OutputValue3=5400", "notify OutputValue2=5200",
                          // The limit the instrument supplies, kept with the second figure.
                          "notify LimitAbove3=int:5000", "instruction 1", "prompt yesno",
                          "instruction 2", "notify OutputValue1=0", "notify OutputValue3=6300",
                          "notify OutputValue2=6100", "done passed"));
  EXPECT_EQ(X.Check->MinLampIntensity, 5000);
  const auto Calls = X.H.Link.CallTexts();
  EXPECT_THAT(std::vector<std::string>(Calls.begin() + 6, Calls.end()),
              ElementsAre("TModuleDataServer.GetInstrumentSystemData(1, 30)",
                          "TModuleResourceServer.InitModules(false, false, false, false, false, "
                          "true, 30)",
                          "TModuleResourceServer.LampExchange(130)",
                          "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                          "TModuleResourceServer.GetCounters(30)",
                          "TModuleDataServer.GetInstrumentSystemData(1, 30)",
                          "TModuleResourceServer.GetCounters(30)"));
  EXPECT_THAT(std::vector<std::string>(Calls.begin(), Calls.begin() + 2),
              ElementsAre("TOrbInstrumentAccess.ReadDataBlock(51, 0, 30)",
                          "TModuleResourceServer.GetAllInstrumentStates(30)"));
}

TEST(ExchangeLamp, ADeclinedExchangeSendsNothingAndFails) {
  TExchange X("1.5.0");
  X.H.Link.Reply("TOrbInstrumentAccess.ReadDataBlock", CounterBlock(0, 5200, 5400, 4500));
  X.H.Link.Reply("TModuleResourceServer.GetCounters", CountersReply(0, 5200, 5400));
  X.Check->InitCheck();
  TScriptedEngineer Engineer(*X.Check, {"no"});
  X.Check->Execute();

  EXPECT_EQ(X.H.Link.CountOf("TModuleResourceServer.LampExchange"), 0);
  EXPECT_THAT(X.H.Log.Lines("done"), ElementsAre("done failed"));
}

// Older software: the figures come from the counter snapshot and the limit is 4500.
TEST(ExchangeLamp, JudgesTheIntensityFiguresByTheirRules) {
  struct TCase {
    std::int32_t I1;
    std::int32_t I2;
    const char* Second;
    const char* First;
  };
  const TCase Cases[] = {
      {5000, 4500, "FailedValue3=4500", "OutputValue2=5000"},
      {5000, 4501, "OutputValue3=4501", "OutputValue2=5000"},
      {4501, 5000, "OutputValue3=5000", "OutputValue2=4501"},
      {4500, 5000, "OutputValue3=5000", "FailedValue2=4500"},
      {0, 5000, "OutputValue3=5000", "FailedValue2=0"},
      {0, -600, "FailedValue3=-600", "FailedValue2=0"},
  };
  for (const auto& C : Cases) {
    TExchange X("1.4.9");
    X.H.Link.Reply("TOrbInstrumentAccess.ReadDataBlock", CounterBlock(119, C.I1, C.I2, 9999));
    X.Check->InitCheck();
    TScriptedEngineer Engineer(*X.Check, {"yes"});
    X.Check->Execute();

    EXPECT_EQ(X.Check->MinLampIntensity, 4500);
    EXPECT_THAT(
        X.H.Log.Lines("notify"),
        ElementsAre("notify ModuleState=On", "notify OutputValue1=1",
                    // judged against 0 before the run has set its limit
                    std::string("notify ") + (C.I2 > 0 ? "OutputValue3=" : "FailedValue3=") +
                        std::to_string(C.I2),
                    std::string("notify ") +
                        (C.I1 != 0 && C.I2 - 500 < C.I1 ? "OutputValue2=" : "FailedValue2=") +
                        std::to_string(C.I1),
                    "notify LimitAbove3=int:4500", "notify OutputValue1=1",
                    std::string("notify ") + C.Second, std::string("notify ") + C.First))
        << C.I1 << " " << C.I2;
    EXPECT_EQ(X.H.Link.CountOf("TModuleResourceServer.GetCounters"), 0);
  }
}

TEST(ExchangeLamp, TheOperatingTimeIsShownInWholeSixtieths) {
  for (const auto& [Counter, Shown] :
       {std::pair{119, "1"}, std::pair{120, "2"}, std::pair{59, "0"}, std::pair{-61, "-1"}}) {
    TExchange X("1.5.0");
    X.H.Link.Reply("TOrbInstrumentAccess.ReadDataBlock", CounterBlock(0, 5200, 5400, 4500));
    X.H.Link.Reply("TModuleResourceServer.GetCounters", CountersReply(Counter, 5200, 5400));
    EXPECT_EQ(std::to_string(X.Check->GetOperationTime()), Shown) << Counter;
  }
}

}  // namespace
}  // namespace solvane::test
