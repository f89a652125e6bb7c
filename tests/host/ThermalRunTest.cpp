// Whole runs of the thermal checks through the solvane program on the simulated
// instrument, with the clock sped up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

std::vector<std::string> Texts(const THostRun& Run, const std::string& Kind) {
  std::vector<std::string> Out;
  for (const auto& E : Run.Events(Kind)) {
    Out.push_back(E["text"].get<std::string>());
  }
  return Out;
}

TEST(ThermalRun, TheBlockRunsItsProgrammeOnTheDefaultInstrumentAndPasses) {
  const auto Run =
      RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale", "200"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(Run.Record.front()["number"], 1102);
  EXPECT_THAT(Texts(Run, "user"),
              ElementsAre("Measuring...", "Heating up to initial 42°C ...", "Measuring...",
                          "Heating up to 95°C ...", "Measuring...", "Cooling down to 42°C ...",
                          "Measuring...", "Block switched off...", "Measuring..."));
  std::vector<std::string> Ramps;
  for (const auto& C : Run.CommandTexts()) {
    if (C.find("ThermoBlockO") != std::string::npos) {
      Ramps.push_back(C);
    }
  }
  EXPECT_THAT(Ramps, ElementsAre("TCtrlBlockThermoCycler.ThermoBlockOn[4400,4200,10,3,0,60]",
                                 "TCtrlBlockThermoCycler.ThermoBlockOn[4400,9500,10,3,0,60]",
                                 "TCtrlBlockThermoCycler.ThermoBlockOn[1500,4200,10,3,0,60]",
                                 "TCtrlBlockThermoCycler.ThermoBlockOff[30]"));
  EXPECT_TRUE(Run.Events("error").empty());
  EXPECT_THAT(Texts(Run, "trace"), Not(Contains("Error while performing block heating")));

  // The timer shows the block at each plateau while the worker measures.
  int Readings = 0;
  double Hottest = 0;
  for (const auto& N : Run.Events("notify")) {
    if (N["name"] == "OutputValue4") {
      EXPECT_EQ(N["value"], Readings++);
    }
    if (N["name"] == "OutputValue1") {
      Hottest = std::max(Hottest, std::atof(N["value"].get<std::string>().c_str()));
    }
  }
  EXPECT_GT(Readings, 20);
  EXPECT_NEAR(Hottest, 95.0, 0.3);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

TEST(ThermalRun, ABlockStuckAtRoomTemperatureRunsTheProgrammeAndFails) {
  const auto Run = RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale",
                            "200", "--scenario", SourcePath("data/scenarios/block-stuck.json")});

  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  int Errors = 0;
  for (const auto& T : Texts(Run, "trace")) {
    Errors += T == "Error while performing block heating" ? 1 : 0;
  }
  EXPECT_EQ(Errors, 3);
  EXPECT_EQ(Texts(Run, "user").back(), "Measuring...") << "the programme ran to its end";
  ASSERT_EQ(Run.Events("done").size(), 1u);
  EXPECT_EQ(Run.Events("done")[0]["passed"], false);
}

TEST(ThermalRun, AnEndedBlockCheckHeatsNoMoreAndNothingOfItsRunFollowsTheReset) {
  const auto Run = RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale",
                            "50", "--answers", "wait:16,end"});

  std::vector<std::string> AfterEnd;
  std::vector<std::string> AfterReset;
  bool Ended = false;
  bool Reset = false;
  for (const auto& E : Run.Record) {
    Ended = Ended || E["event"] == "end";
    Reset = Reset || E["event"] == "reset";
    if (E["event"] == "command") {
      const std::string Name = E["name"];
      (Reset ? AfterReset : AfterEnd).push_back(Name);
      if (!Ended) {
        AfterEnd.clear();
      }
    }
  }
  ASSERT_TRUE(Reset) << Run.Output;
  EXPECT_THAT(AfterEnd, Not(Contains("TCtrlBlockThermoCycler.ThermoBlockOn")));
  EXPECT_THAT(AfterReset, Not(Contains("TCtrlBlockThermoCycler.ThermoBlockOn")));
  EXPECT_THAT(AfterReset, Contains("TCtrlBlockThermoCycler.ThermoBlockOff"));
}

TEST(ThermalRun, AMonitorSensorOutOfRangeFailsTheBlockCheckBeforeHeating) {
  const auto Run =
      RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale", "200",
               "--scenario", SourcePath("data/scenarios/block-monitor-offset.json")});

  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("FailedValue3=9.1"));
  EXPECT_EQ(Run.Events("command").size(), 1u);
  EXPECT_EQ(Texts(Run, "trace").back(), "Check aborted, not all temperatures are in range.");
}

// In virtual time a wait after the last button lets the check switch before the
// engineer ends it.
TEST(ThermalRun, TheCoverHeatsWhileOnAndTheResetLeavesItOn) {
  const auto Run = RunHost({"run", "Checkcoverheater.TCheckCoverHeater", "--time-scale", "max",
                            "--answers", "wait:60,6,wait:20,5,wait:20,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;  // a panel gives no verdict
  std::vector<int> Shown;
  for (const auto& N : Run.Events("notify")) {
    if (N["name"] == "OutputValue1") {
      Shown.push_back(std::atoi(N["value"].get<std::string>().c_str()));
    }
  }
  ASSERT_GT(Shown.size(), 30u);
  EXPECT_GE(Shown.front(), 25);
  EXPECT_GT(Shown[40 < Shown.size() ? 40 : Shown.size() - 1], Shown.front() + 20);
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue2=2711"));
  std::vector<std::string> Heater;
  for (const auto& C : Run.CommandTexts()) {
    if (C.rfind("TModuleBlockThermoCycler.", 0) == 0) {
      Heater.push_back(C.substr(25));
    }
  }
  EXPECT_THAT(Heater, ElementsAre("CoverHeaterOnAsync[]", "CoverHeaterOffAsync[]",
                                  "CoverHeaterOnAsync[]", "CoverHeaterOnAsync[]"));
  EXPECT_TRUE(Run.Events("state").empty());
}

TEST(ThermalRun, AFailingCoverSensorStopsTheDisplayWithAnErrorDialog) {
  const auto Run =
      RunHost({"run", "Checkcoverheater.TCheckCoverHeater", "--time-scale", "50", "--scenario",
               SourcePath("data/scenarios/block-stuck.json"), "--answers", "wait:10,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_EQ(Run.Events("state").at(0)["value"], 3);
  EXPECT_THAT(Run.Notifications(),
              Contains("ShowErrorDialog=Command \"GetCoverTemp\" of the block-thermo-cycler "
                       "controller failed."));
  int Readings = 0;
  for (const auto& C : Run.CommandTexts()) {
    Readings += C.rfind("TCtrlBlockThermoCycler.GetCoverTemp", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(Readings, 3);
}

TEST(ThermalRun, TheFanPanelSwitchesFansAndLampAndRestoresTheFansAtTheEnd) {
  const auto Run = RunHost(
      {"run", "Checkfans.TCheckFans", "--time-scale", "max", "--answers", "6,9,11,wait:1,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  std::vector<std::string> Switching;
  for (const auto& C : Run.CommandTexts()) {
    if (C.find("Fan") != std::string::npos || C.find("Lamp") != std::string::npos) {
      Switching.push_back(C);
    }
  }
  // The lamp was switched on, so the reset leaves it on.
  EXPECT_THAT(
      Switching,
      ElementsAre(
          "TCtrlBlockThermoCycler.SetFan[1,1,30]", "TCtrlBlockThermoCycler.SetFan[0,2,30]",
          "TCtrlBlockThermoCycler.SetFan[1,2,30]", "TCtrlDetectionControl.SetLamp[2,true,30]",
          "TCtrlBlockThermoCycler.SetFan[1,1,30]", "TCtrlBlockThermoCycler.SetFan[0,0,30]",
          "TCtrlDetectionControl.GetLampStatus[30]", "TCtrlDetectionControl.SetLamp[2,true,30]"));
  EXPECT_THAT(Run.Notifications(),
              ElementsAre("OutputValue1=Unknown", "OutputValue2=Slow", "OutputValue3=Unknown",
                          "OutputValue1=Fast", "OutputValue2=Fast", "OutputValue3=On"));
}

// The instrument line shows the lamp the panel switched at the next redraw, not
// the lamp as the instrument's states were last read.
TEST(ThermalRun, TheInstrumentLineShowsTheLampThePanelSwitched) {
  const auto Run = RunHost({"run", "Checkfans.TCheckFans", "--time-scale", "max", "--answers",
                            "12,wait:1,11,wait:1,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Off = Run.Output.find("instrument: lamp Off");
  const auto Warming = Run.Output.find("instrument: lamp Warmup");
  ASSERT_NE(Off, std::string::npos) << Run.Output;
  ASSERT_NE(Warming, std::string::npos) << Run.Output;
  EXPECT_LT(Off, Warming) << Run.Output;
}

TEST(ThermalRun, TheFanPanelOnOlderSoftwareOnlyShowsItsMessage) {
  const auto Run = RunHost({"run", "Checkfans.TCheckFans", "--time-scale", "50", "--scenario",
                            SourcePath("data/scenarios/thermal-384-slow-cooling.json")});

  EXPECT_THAT(Texts(Run, "user"),
              ElementsAre("This functionality is only available with Instrument Software "
                          "Version 1.5 and above"));
  for (const auto& C : Run.CommandTexts()) {
    EXPECT_EQ(C.find("SetFan[1"), std::string::npos) << C;
  }
}

// A failed supply reads below zero, a broken one a million millivolts and more:
// each is shown and traced as it is.
TEST(ThermalRun, TheSupplyCheckShowsAFailedSupplyAndABrokenReadingAsTheyAre) {
  const auto Run =
      RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max", "--locale",
               "en_US", "--scenario", SourcePath("data/scenarios/power-supply-failed.json")});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue1=-.3"));
  EXPECT_THAT(Run.Notifications(), Contains("OutputValue4=1,234.6"));
  EXPECT_THAT(Texts(Run, "trace"), Contains("Power5V: -300"));
  EXPECT_THAT(Texts(Run, "trace"), Contains("Power24V3: 1234567"));
}

TEST(ThermalRun, AnOpenHeatSinkSensorFailsTheBlockCheckShowingItsReadingUngrouped) {
  const auto Run =
      RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/heatsink-sensor-open.json")});

  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("FailedValue5=1250.0"));
  EXPECT_THAT(Texts(Run, "trace"),
              Contains(::testing::StartsWith(
                  "Heat sink temperature 1 not in range. Measured:125000, Range from:")));
  EXPECT_THAT(Run.CommandTexts(),
              Not(Contains(::testing::StartsWith("TCtrlBlockThermoCycler.ThermoBlockOn"))));
}

// A status of 4 (stable without the on bit) at the reset switches the lamp off.
TEST(ThermalRun, TheFanPanelsResetSwitchesTheLampOffOnAStatusWithoutTheOnBit) {
  const auto Run = RunHost({"run", "Checkfans.TCheckFans", "--time-scale", "max", "--scenario",
                            SourcePath("data/scenarios/lamp-status-without-on-bit.json"),
                            "--answers", "11,end"});

  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Commands = Run.CommandTexts();
  ASSERT_GE(Commands.size(), 2U);
  EXPECT_THAT(std::vector(Commands.end() - 2, Commands.end()),
              ElementsAre("TCtrlDetectionControl.GetLampStatus[30]",
                          "TCtrlDetectionControl.SetLamp[2,false,30]"));
}

}  // namespace
}  // namespace solvane::test
