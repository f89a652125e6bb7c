#include "checks/thermal/CheckBlockThermoCycler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CheckHarness.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

// One reading of the seven sensors, 1/100 °C; healthy by default.
struct TReading {
  std::int32_t Block = 2500;
  std::int32_t Monitor1 = 2500;
  std::int32_t Monitor2 = 2500;
  std::int32_t Cover = 2500;
  std::int32_t Heatsink1 = 2600;
  std::int32_t Heatsink2 = 2600;
  std::int32_t HeatsinkPCB = 3000;
};

TLinkReply State(const TReading& R) {
  return ToLinkReply(TInternalStateReply{{5000, 24000, 24000, 24000, 24000},
                                         R.Block,
                                         R.Monitor1,
                                         R.Monitor2,
                                         R.Cover,
                                         R.Heatsink1,
                                         R.Heatsink2,
                                         R.HeatsinkPCB});
}

TLinkReply Counter(std::int64_t Code) {
  return ToLinkReply(TCounterReply{Code});
}

// What ReadTemperatures reports for the healthy default reading.
const std::vector<std::string> DefaultReadingLines = {
    "notify OutputValue1=25.0",
    "notify OutputValue2=25.0",
    "notify OutputValue3=25.0",
    "notify OutputValue5=26.0",
    "notify OutputValue6=26.0",
    "notify OutputValue7=30.0",
    "trace 50 Current Temperatures:\r\n BlockTemp=2500\r\n MonitorTemp1=2500\r\n "
    "MonitorTemp2=2500\r\n CoverTemp=2500\r\n HeatsinkTemp1=2600\r\n HeatsinkTemp2=2600\r\n "
    "HeatsinkPCBTemp=3000",
};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> Parts) {
  std::vector<std::string> All;
  for (const auto& P : Parts) {
    All.insert(All.end(), P.begin(), P.end());
  }
  return All;
}

class CheckBlockThermoCycler : public ::testing::Test {
 protected:
  explicit CheckBlockThermoCycler(bool AutoAdvance = true) : H(AutoAdvance) {
    H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", State({}));
    H.Link.Reply("TCtrlBlockThermoCycler.GetCounter", Counter(3));
  }
  // The ThermoBlockOn calls of the run.
  std::vector<std::string> Ramps() const {
    std::vector<std::string> Out;
    for (const auto& C : H.Link.CallTexts()) {
      if (C.rfind("TCtrlBlockThermoCycler.ThermoBlockOn", 0) == 0) {
        Out.push_back(C);
      }
    }
    return Out;
  }

  TCheckHarness H;
};

TEST_F(CheckBlockThermoCycler, RunsTheWholeProgrammeOnAHealthyBlockAndPasses) {
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  Check->Execute();

  const std::vector<std::string> InitialReading =
      Concat({DefaultReadingLines, {"notify OutputValue1=25.0"}});
  const auto Ramp = std::vector<std::string>{"trace 50 Rampe of block started.",
                                             "trace 50 Rampe of block finished."};
  const std::vector<std::string> Measuring = {"user Measuring..."};
  EXPECT_THAT(H.Log.Lines(), ElementsAreArray(Concat({InitialReading,
                                                      InitialReading,
                                                      InitialReading,
                                                      InitialReading,
                                                      InitialReading,
                                                      Measuring,
                                                      DefaultReadingLines,
                                                      {"user Heating up to initial 42°C ..."},
                                                      Ramp,
                                                      Measuring,
                                                      {"user Heating up to 95°C ..."},
                                                      Ramp,
                                                      Measuring,
                                                      {"user Cooling down to 42°C ..."},
                                                      Ramp,
                                                      Measuring,
                                                      {"user Block switched off..."},
                                                      Measuring,
                                                      {"done passed"}})));
  const std::string Read = "TCtrlBlockThermoCycler.GetInternalState(30)";
  EXPECT_THAT(H.Link.CallTexts(),
              ElementsAre(Read, Read, Read, Read, Read, "TCtrlBlockThermoCycler.GetCounter(6, 30)",
                          Read, "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 4200, 10, 3, 0, 60)",
                          "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 9500, 10, 3, 0, 60)",
                          "TCtrlBlockThermoCycler.ThermoBlockOn(1500, 4200, 10, 3, 0, 60)",
                          "TCtrlBlockThermoCycler.ThermoBlockOff(30)"));
  // Five measuring phases of 16.8 s, and the timer off at the end.
  EXPECT_DOUBLE_EQ(H.Clock.Now(), 5 * 16800);
  EXPECT_FALSE(Check->ReadTimer->Enabled());
  EXPECT_TRUE(Check->CheckPassed);
}

TEST_F(CheckBlockThermoCycler, ShowsTemperaturesWithOneDecimalAndTracesEverySensorOutOfRange) {
  TReading R;
  R.Block = 2537;
  R.Monitor1 = 4;
  R.Monitor2 = -150;
  H.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", State(R));
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();

  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAre("notify OutputValue1=25.4", "notify OutputValue2=0.0", "notify OutputValue3=-1.5",
                  "notify OutputValue5=26.0", "notify OutputValue6=26.0",
                  "notify OutputValue7=30.0",
                  "trace 50 Current Temperatures:\r\n BlockTemp=2537\r\n MonitorTemp1=4\r\n "
                  "MonitorTemp2=-150\r\n CoverTemp=2500\r\n HeatsinkTemp1=2600\r\n "
                  "HeatsinkTemp2=2600\r\n HeatsinkPCBTemp=3000",
                  "notify OutputValue1=25.4",  //
                  "notify FailedValue2=0.0",
                  "trace 100 Control temperature 1 not in range. Measured:4, Range from:1000 to "
                  "10000. (in 1/100 °C)",
                  "notify FailedValue3=-1.5",
                  "trace 100 Control temperature 2 not in range. Measured:-150, Range from:1000 to "
                  "10000. (in 1/100 °C)",
                  "trace 100 Check aborted, not all temperatures are in range.", "done failed"));
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetInternalState"), 1);
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.ThermoBlockOn"), 0);
}

TEST_F(CheckBlockThermoCycler, LimitsAreInclusiveAndTheCoverIsNotJudged) {
  struct TCase {
    std::int32_t TReading::*Sensor;
    std::int32_t Value;
    const char* Failure;  // nullptr: in range
  };
  const TCase Cases[] = {
      {&TReading::Block, 1000, nullptr},
      {&TReading::Block, 10000, nullptr},
      {&TReading::Block, 999,
       "Blocktemperatur not in range. Measured:999, Range from:1000 to 10000"},
      {&TReading::Block, 10001, "Blocktemperatur not in range. Measured:10001"},
      {&TReading::Monitor1, 10001, "Control temperature 1 not in range. Measured:10001"},
      {&TReading::Monitor2, 999, "Control temperature 2 not in range. Measured:999"},
      {&TReading::Heatsink1, 999, "Heat sink temperature 1 not in range. Measured:999"},
      {&TReading::Heatsink2, 10001, "Heat sink temperature 2 not in range. Measured:10001"},
      {&TReading::HeatsinkPCB, 999,
       "Heat sink electronic rack temperature not in range. Measured:999"},
      {&TReading::HeatsinkPCB, 10000, nullptr},
      {&TReading::Cover, 20000, nullptr},
      {&TReading::Cover, -4000, nullptr},
  };
  for (const auto& C : Cases) {
    TCheckHarness Run;
    TReading R;
    R.*C.Sensor = C.Value;
    Run.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", State(R));
    Run.Link.Reply("TCtrlBlockThermoCycler.GetCounter", Counter(3));
    auto Check = Run.Make<TCheckBlockThermoCycler>(1102);
    Check->Execute();

    const auto Failures = Run.Log.Lines("trace 100");
    if (C.Failure == nullptr) {
      EXPECT_TRUE(Failures.empty()) << C.Value;
      EXPECT_EQ(Run.Log.Lines("done").back(), "done passed") << C.Value;
    } else {
      ASSERT_EQ(Failures.size(), 2u) << C.Failure;
      EXPECT_EQ(Failures[0].rfind(std::string("trace 100 ") + C.Failure, 0), 0u) << Failures[0];
      EXPECT_EQ(Run.Log.Lines("done").back(), "done failed") << C.Failure;
    }
  }
}

TEST_F(CheckBlockThermoCycler, TwoSensorsOutOfRangeOnTheThirdReadingEndTheCheckThere) {
  TReading Bad;
  Bad.Monitor2 = 10001;
  Bad.HeatsinkPCB = 999;
  H.Link.ReplySequence("TCtrlBlockThermoCycler.GetInternalState",
                       {State({}), State({}), State(Bad), State({})});
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();

  const std::vector<std::string> InitialReading =
      Concat({DefaultReadingLines, {"notify OutputValue1=25.0"}});
  EXPECT_THAT(
      H.Log.Lines(),
      ElementsAreArray(Concat(
          {InitialReading,
           InitialReading,
           {"notify OutputValue1=25.0", "notify OutputValue2=25.0", "notify OutputValue3=100.0",
            "notify OutputValue5=26.0", "notify OutputValue6=26.0", "notify OutputValue7=10.0",
            "trace 50 Current Temperatures:\r\n BlockTemp=2500\r\n MonitorTemp1=2500\r\n "
            "MonitorTemp2=10001\r\n CoverTemp=2500\r\n HeatsinkTemp1=2600\r\n "
            "HeatsinkTemp2=2600\r\n HeatsinkPCBTemp=999",
            "notify OutputValue1=25.0", "notify FailedValue3=100.0",
            "trace 100 Control temperature 2 not in range. Measured:10001, Range from:1000 to "
            "10000. (in 1/100 °C)",
            "notify FailedValue7=10.0",
            "trace 100 Heat sink electronic rack temperature not in range. Measured:999, Range "
            "from:1000 to 10000. (in 1/100 °C)",
            "trace 100 Check aborted, not all temperatures are in range.", "done failed"}})));
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetInternalState"), 3);
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetCounter"), 0);
  EXPECT_TRUE(Ramps().empty());
}

TEST_F(CheckBlockThermoCycler, TheBlockTypeCodeChoosesTheRatesAndTheBlockType) {
  struct TCase {
    std::int64_t Code;
    int Heating;
    int Cooling;
    int BlockType;
  };
  const TCase Cases[] = {{0, 4400, 1500, 0}, {1, 4800, 2000, 1},  {2, 4800, 2000, 2},
                         {3, 4400, 1500, 3}, {4, 4800, 2000, 4},  {5, 4400, 1500, 5},
                         {6, 4400, 1500, 0}, {200, 4400, 1500, 0}};
  for (const auto& C : Cases) {
    TCheckHarness Run;
    Run.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", State({}));
    Run.Link.Reply("TCtrlBlockThermoCycler.GetCounter", Counter(C.Code));
    auto Check = Run.Make<TCheckBlockThermoCycler>(1102);
    Check->Execute();

    const std::string Type = std::to_string(C.BlockType);
    std::vector<std::string> Seen;
    for (const auto& Call : Run.Link.CallTexts()) {
      if (Call.find("ThermoBlockOn") != std::string::npos) {
        Seen.push_back(Call);
      }
    }
    const std::string Prefix = "TCtrlBlockThermoCycler.ThermoBlockOn(";
    EXPECT_THAT(
        Seen, ElementsAre(Prefix + std::to_string(C.Heating) + ", 4200, 10, " + Type + ", 0, 60)",
                          Prefix + std::to_string(C.Heating) + ", 9500, 10, " + Type + ", 0, 60)",
                          Prefix + std::to_string(C.Cooling) + ", 4200, 10, " + Type + ", 0, 60)"))
        << "code " << C.Code;
    EXPECT_EQ(Check->BlockType, C.BlockType);
  }
}

TEST_F(CheckBlockThermoCycler, TheBlockTypeSurvivesARunThatReportsNoKnownType) {
  H.Link.ReplySequence("TCtrlBlockThermoCycler.GetCounter", {Counter(4), Counter(0)});
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();
  Check->ResetCheck();
  Check->Execute();

  const auto All = Ramps();
  ASSERT_EQ(All.size(), 6u);
  EXPECT_EQ(All[3], "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 4200, 10, 4, 0, 60)");
  EXPECT_EQ(Check->BlockType, 4);
}

TEST_F(CheckBlockThermoCycler, ABlockAtExactlyTheStartTemperatureIsHeatedAndAWarmerOneCooled) {
  struct TCase {
    std::int32_t Block;
    const char* Message;
    const char* FirstRamp;
  };
  const TCase Cases[] = {
      {4200, "user Heating up to initial 42°C ...",
       "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 4200, 10, 3, 0, 60)"},
      {4201, "user Cooling down to 42°C...",
       "TCtrlBlockThermoCycler.ThermoBlockOn(1500, 4200, 10, 3, 0, 60)"},
      {2500, "user Heating up to initial 42°C ...",
       "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 4200, 10, 3, 0, 60)"},
  };
  for (const auto& C : Cases) {
    TCheckHarness Run;
    TReading AtStart;
    AtStart.Block = C.Block;
    Run.Link.ReplySequence(
        "TCtrlBlockThermoCycler.GetInternalState",
        {State({}), State({}), State({}), State({}), State({}), State(AtStart), State({})});
    Run.Link.Reply("TCtrlBlockThermoCycler.GetCounter", Counter(3));
    auto Check = Run.Make<TCheckBlockThermoCycler>(1102);
    Check->Execute();

    const auto Users = Run.Log.Lines("user");
    ASSERT_GE(Users.size(), 2u);
    EXPECT_EQ(Users[1], C.Message) << C.Block;
    std::vector<std::string> Calls = Run.Link.CallTexts();
    EXPECT_EQ(Calls.at(7), C.FirstRamp) << C.Block;
  }
}

TEST_F(CheckBlockThermoCycler,
       ARaisingRampAsksForTheErrorDialogTheProgrammeGoesOnAndTheCheckFails) {
  H.Link.Raise("TCtrlBlockThermoCycler.ThermoBlockOn", "controller busy", 2, 1);
  H.Link.Respond("TCtrlBlockThermoCycler.ThermoBlockOn", [](const TLinkArgs&, int Call) {
    TLinkReply R;
    if (Call == 3) {
      R.Common = {true, 21, "target not reached"};
    }
    return R;
  });
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();

  std::vector<std::string> Steps;
  for (const auto& L : H.Log.Lines()) {
    if (L.rfind("trace 50 Current", 0) != 0 && L.rfind("notify OutputValue", 0) != 0) {
      Steps.push_back(L);
    }
  }
  EXPECT_THAT(Steps,
              ElementsAre("user Measuring...", "user Heating up to initial 42°C ...",
                          "trace 50 Rampe of block started.", "trace 50 Rampe of block finished.",
                          "user Measuring...", "user Heating up to 95°C ...",
                          "trace 50 Rampe of block started.",
                          "notify ShowErrorDialog=Command \"ThermoBlockOn\" of the "
                          "block-thermo-cycler controller failed.controller busy",
                          "trace 50 Rampe of block finished.", "user Measuring...",
                          "user Cooling down to 42°C ...", "trace 50 Rampe of block started.",
                          "trace 100 Error while performing block heating",
                          "trace 50 Rampe of block finished.", "user Measuring...",
                          "user Block switched off...", "user Measuring...", "done failed"));
}

TEST_F(CheckBlockThermoCycler, ABlockStuckAtRoomTemperatureRunsTheProgrammeAndFails) {
  H.Link.Respond("TCtrlBlockThermoCycler.ThermoBlockOn", [](const TLinkArgs&, int) {
    TLinkReply R;
    R.Common = {true, 21, "target not reached"};
    return R;
  });
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();

  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.ThermoBlockOn"), 3);
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.ThermoBlockOff"), 1);
  EXPECT_THAT(H.Log.Lines("trace 100"),
              ElementsAre("trace 100 Error while performing block heating",
                          "trace 100 Error while performing block heating",
                          "trace 100 Error while performing block heating"));
  EXPECT_THAT(H.Log.Lines("user"),
              ElementsAre("user Measuring...", "user Heating up to initial 42°C ...",
                          "user Measuring...", "user Heating up to 95°C ...", "user Measuring...",
                          "user Cooling down to 42°C ...", "user Measuring...",
                          "user Block switched off...", "user Measuring..."));
  EXPECT_THAT(H.Log.Lines("done"), ElementsAre("done failed"));
}

// Ended or reset while the first ramp runs: the block is switched on no more,
// and the run gives no verdict.
TEST_F(CheckBlockThermoCycler, AfterAnEndOrAResetTheBlockIsNotSwitchedOnAgain) {
  for (const bool ByReset : {false, true}) {
    TCheckHarness Run;
    Run.Link.Reply("TCtrlBlockThermoCycler.GetInternalState", State({}));
    Run.Link.Reply("TCtrlBlockThermoCycler.GetCounter", Counter(3));
    auto Check = Run.Make<TCheckBlockThermoCycler>(1102);
    Run.Link.OnCall([&](const TRecordedCall& Call) {
      if (Call.Command == "TCtrlBlockThermoCycler.ThermoBlockOn") {
        ByReset ? Check->ResetCheck() : Check->Terminate();
      }
    });
    Check->Execute();

    const auto Calls = Run.Link.CallTexts();
    std::vector<std::string> Expected = {
        "TCtrlBlockThermoCycler.ThermoBlockOn(4400, 4200, 10, 3, 0, 60)"};
    if (ByReset) {
      Expected.push_back("TCtrlBlockThermoCycler.ThermoBlockOff(30)");
    }
    ASSERT_GE(Calls.size(), Expected.size());
    EXPECT_THAT(std::vector<std::string>(Calls.end() - static_cast<std::ptrdiff_t>(Expected.size()),
                                         Calls.end()),
                ElementsAreArray(Expected))
        << ByReset;
    EXPECT_THAT(Run.Log.Lines("user").back(), "user Heating up to initial 42°C ...") << ByReset;
    EXPECT_FALSE(Check->HasVerdict()) << ByReset;
    EXPECT_FALSE(Check->ReadTimer->Enabled()) << ByReset;
  }
}

TEST_F(CheckBlockThermoCycler, AFailingCounterLeavesThroughTheFrameworkWithoutVerdict) {
  H.Link.Raise("TCtrlBlockThermoCycler.GetCounter", "no counter");
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->Execute();
  EXPECT_FALSE(Check->HasVerdict());
  EXPECT_THAT(H.Log.Lines(), Contains("failed no counter"));
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.ThermoBlockOn"), 0);
}

class CheckBlockThermoCyclerTimer : public CheckBlockThermoCycler {
 protected:
  CheckBlockThermoCyclerTimer() : CheckBlockThermoCycler(false) {}
  // Lets the read timer fire once.
  void Tick() {
    H.Clock.Advance(TCheckBlockThermoCycler::ReadInterval);
    H.Ui.RunDue();
  }
};

TEST_F(CheckBlockThermoCyclerTimer, EachTickShowsAReadingAndCountsIt) {
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  EXPECT_FALSE(Check->ReadTimer->Enabled());
  EXPECT_DOUBLE_EQ(Check->ReadTimer->Interval(), 2100);
  Check->ReadTimer->SetEnabled(true);
  Tick();
  Tick();

  EXPECT_THAT(H.Log.Lines(), ElementsAreArray(Concat({DefaultReadingLines,
                                                      {"notify OutputValue4=int:0"},
                                                      DefaultReadingLines,
                                                      {"notify OutputValue4=int:1"}})));
  EXPECT_EQ(Check->TickCount, 2);
}

TEST_F(CheckBlockThermoCyclerTimer, AFailingReadingStopsTheTimerQuietlyAndFreesTheLock) {
  H.Link.Raise("TCtrlBlockThermoCycler.GetInternalState", "sensor bus error", 1, 1);
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  Check->ReadTimer->SetEnabled(true);
  Tick();

  EXPECT_FALSE(Check->ReadTimer->Enabled());
  EXPECT_TRUE(H.Log.Lines().empty());
  EXPECT_EQ(Check->JobState.load(), 0);
  Tick();
  EXPECT_EQ(H.Link.CountOf("TCtrlBlockThermoCycler.GetInternalState"), 1);

  // The lock was released when the command failed: the next reading goes through.
  Check->ReadTemperatures();
  EXPECT_THAT(H.Log.Lines(), ElementsAreArray(DefaultReadingLines));
}

TEST_F(CheckBlockThermoCyclerTimer, ResetStopsTheTimerAndSwitchesTheBlockOff) {
  auto Check = H.Make<TCheckBlockThermoCycler>(1102);
  Check->InitCheck();
  Check->ReadTimer->SetEnabled(true);
  Check->ResetCheck();

  EXPECT_FALSE(Check->ReadTimer->Enabled());
  EXPECT_THAT(H.Link.CallTexts(), ElementsAre("TCtrlBlockThermoCycler.ThermoBlockOff(30)"));
  Tick();
  EXPECT_TRUE(H.Log.Lines().empty());
}

}  // namespace
}  // namespace solvane::test
