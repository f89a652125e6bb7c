// Whole runs of the lamp and filter checks on the simulated instrument, each
// healthy and failing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A scenario file of the test's own, removed when the test is done.
class TScenarioFile {
 public:
  explicit TScenarioFile(const std::string& Json) {
    char Name[] = "/tmp/solvane-optics-scenario-XXXXXX";
    const int Fd = mkstemp(Name);
    if (Fd >= 0) {
      close(Fd);
    }
    FPath = Name;
    std::ofstream(FPath) << Json;
  }
  ~TScenarioFile() { std::remove(FPath.c_str()); }
  TScenarioFile(const TScenarioFile&) = delete;
  TScenarioFile& operator=(const TScenarioFile&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

TEST(OpticsRun, TheLampPanelShowsTheLampGoingOffAndWarmingUpOn) {
  const auto Run = RunHost({"run", "Checklamp.TCheckLamp", "--time-scale", "max", "--answers",
                            "6,wait:5,5,wait:70,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Shown = Run.Notifications();
  EXPECT_THAT(Shown, Contains("OutputValue1=On"));
  EXPECT_THAT(Shown, Contains("OutputValue1=Off"));
  EXPECT_THAT(Shown, Contains("OutputValue1=Warmup"));
  EXPECT_THAT(Run.CommandTexts("TModuleLamp"),
              ElementsAre("TModuleLamp.SwitchOff[30]", "TModuleLamp.SwitchOnAsync[]",
                          "TModuleLamp.SwitchOn[130]"));
}

TEST(OpticsRun, TheLampPanelStopsItsDisplayWhenTheStateCannotBeRead) {
  const TScenarioFile Faulty(
      R"({"faults": [{"command": "TModuleResourceServer.GetAllInstrumentStates", "from_call": 2}]})");
  const auto Run = RunHost({"run", "Checklamp.TCheckLamp", "--time-scale", "max", "--scenario",
                            Faulty.Path(), "--answers", "wait:5,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Run.Notifications(),
              Contains("ShowErrorDialog=Command \"LampIntensity\" of the resource-server failed."));
}

TEST(OpticsRun, TheLampExchangeIsRecordedAndPasses) {
  const auto Run = RunHost({"run", "Exchangelamp.TExchangeLamp", "--answers", "yes"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(
      Run.Notifications(),
      ElementsAre("ModuleState=On", "OutputValue1=502", "OutputValue3=5400", "OutputValue2=5200",
                  "OutputValue1=0", "OutputValue3=6300", "OutputValue2=6100"));
}

TEST(OpticsRun, ADeclinedExchangeOfAWornLampFails) {
  const auto Run = RunHost({"run", "Exchangelamp.TExchangeLamp", "--scenario",
                            SourcePath("data/scenarios/lamp-worn.json"), "--answers", "no"});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains("FailedValue2=3600"));
  EXPECT_THAT(Run.CommandTexts("TModuleResourceServer.LampExchange"), IsEmpty());
}

TEST(OpticsRun, ASteadyLampPassesTheStabilityCheck) {
  const auto Run =
      RunHost({"run", "Checklampstability.TCheckLampStability", "--time-scale", "max"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(Run.Events("user").size(), 60U);
  EXPECT_THAT(Run.Notifications(), Contains("FailedValue2=--"));
}

TEST(OpticsRun, ADriftingOrFlickeringLampFailsTheStabilityCheckOnItsOwnFigure) {
  struct TCase {
    const char* Scenario;
    const char* StdDevField;
    const char* DriftField;
  };
  for (const auto& C : {TCase{"lamp-drifting", "OutputValue2", "FailedValue3"},
                        TCase{"lamp-flickering", "FailedValue2", "OutputValue3"}}) {
    const auto Run =
        RunHost({"run", "Checklampstability.TCheckLampStability", "--time-scale", "max",
                 "--scenario", SourcePath(std::string("data/scenarios/") + C.Scenario + ".json")});
    EXPECT_EQ(Run.Exit, 1) << Run.Output;
    // The final judgement: the last published judgement of each field.
    const auto Shown = Run.Notifications();
    EXPECT_EQ(Shown.at(Shown.size() - 3).substr(0, 12), C.StdDevField) << C.Scenario;
    EXPECT_EQ(Shown.at(Shown.size() - 2).substr(0, 12), C.DriftField) << C.Scenario;
  }
}

TEST(OpticsRun, TheFilterExchangeTurnsTheWheelsInServiceModeAndLeavesIt) {
  // The engineer ends the check once the emission wheel has had time to turn.
  const auto Run = RunHost({"run", "Exchangefilter.TExchangeFilter", "--time-scale", "max",
                            "--answers", "7,12,wait:5,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Run.CommandTexts("TCtrlDetectionControl"),
              ElementsAre("TCtrlDetectionControl.InitFilterService[90]",
                          "TCtrlDetectionControl.MoveEXService[2,30]",
                          "TCtrlDetectionControl.MoveEMService[1,30]",
                          "TCtrlDetectionControl.InitFilter[90]"));
  EXPECT_EQ(Run.Events("object").size(), 1U);
}

// Inputs take effect in the order given, on the wall clock as in virtual time: the
// end that follows a button waits until the wheel the button turns has turned.
TEST(OpticsRun, AnEndRightAfterAButtonComesAfterTheButtonsMove) {
  for (const char* Scale : {"max", "50"}) {
    const auto Run = RunHost(
        {"run", "Exchangefilter.TExchangeFilter", "--time-scale", Scale, "--answers", "7,13,end"});
    std::vector<std::string> Order;
    for (const auto& E : Run.Record) {
      if (E["event"] == "end" || (E["event"] == "command" && E["name"] != "TCtrlDetectionControl."
                                                                          "InitFilter")) {
        Order.push_back(E["event"] == "end" ? "end" : E["name"].get<std::string>());
      }
    }
    ASSERT_GE(Order.size(), 3U) << Run.Output;
    EXPECT_THAT(std::vector(Order.end() - 3, Order.end()),
                ElementsAre("TCtrlDetectionControl.MoveEXService",
                            "TCtrlDetectionControl.MoveEMService", "end"))
        << "at time scale " << Scale;
  }
}

// The check returns without a verdict: it is ended and reset, so the wheels
// leave service mode.
TEST(OpticsRun, TheFilterExchangeOnOlderSoftwareOnlyShowsItsMessage) {
  const auto Run =
      RunHost({"run", "Exchangefilter.TExchangeFilter", "--time-scale", "max", "--scenario",
               SourcePath("data/scenarios/filters-older-software.json")});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  ASSERT_EQ(Run.Events("user").size(), 1U);
  EXPECT_EQ(Run.Events("user").at(0)["text"], "Instr SW1.5 or higher required");
  EXPECT_THAT(Run.CommandTexts("TCtrlDetectionControl"),
              ElementsAre("TCtrlDetectionControl.InitFilterService[90]",
                          "TCtrlDetectionControl.InitFilter[90]"));
  EXPECT_EQ(Run.Record.back()["outcome"], "NO VERDICT");
  EXPECT_EQ(Run.Record.back()["reason"],
            "the check returned without a verdict: Instr SW1.5 or higher required");
}

TEST(OpticsRun, TheMotorConnectionSweepRunsAWheelAndAFailingMoveLeavesTheCheck) {
  const auto Run = RunHost({"run", "Checkfiltermotorconnection.TCheckFilterMotorConnection",
                            "--time-scale", "max", "--answers", "5,wait:10,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_GE(Run.CommandTexts("TCtrlDetectionControl.MoveEXEMToPosition").size(), 11U);
  EXPECT_EQ(Run.CommandTexts("TCtrlDetectionControl.MoveEXEMToPosition").at(5),
            "TCtrlDetectionControl.MoveEXEMToPosition[5,0,30]");

  const TScenarioFile Faulty(
      R"({"faults": [{"command": "TCtrlDetectionControl.MoveEXEMToPosition", "from_call": 3}]})");
  const auto Failing =
      RunHost({"run", "Checkfiltermotorconnection.TCheckFilterMotorConnection", "--time-scale",
               "max", "--scenario", Faulty.Path(), "--answers", "6,wait:10,end"});
  EXPECT_EQ(Failing.Exit, 3) << Failing.Output;
  EXPECT_EQ(Failing.CommandTexts("TCtrlDetectionControl.MoveEXEMToPosition").size(), 3U);
}

// The sweep time in seconds shown under Field ("1.8 s"), or -1.
double ShownSeconds(const THostRun& Run, const std::string& Field) {
  for (const auto& N : Run.Notifications()) {
    if (N.rfind(Field + "=", 0) == 0) {
      return std::stod(N.substr(Field.size() + 1));
    }
  }
  return -1;
}

// The sweep time comes from the performance counter on the one clock: the device's
// 1.8 s at any time scale. The scaled clock also counts the host's own work between
// the moves (times the scale), so a loaded machine may add a tenth or two.
TEST(OpticsRun, TheWheelResponseTimeIsTheSameAtEveryTimeScale) {
  // In virtual time the measured time is the wheels' own; at a real time scale a
  // busy machine may add its scheduling delays on top, never take any away.
  struct TCase {
    const char* Scale;
    double AtMost;
  };
  for (const auto& [Scale, AtMost] : {TCase{"max", 2.0}, TCase{"1", 2.6}}) {
    const auto Run = RunHost({"run", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                              "--time-scale", Scale});
    for (const char* Field : {"OutputValue1", "OutputValue2"}) {
      // A delayed move shows as a failed value: the field's either name counts.
      const double Shown = std::max(ShownSeconds(Run, Field),
                                    ShownSeconds(Run, std::string("Failed") + (Field + 6)));
      EXPECT_GE(Shown, 1.8) << Field << " at time scale " << Scale;
      EXPECT_LE(Shown, AtMost) << Field << " at time scale " << Scale << "\n" << Run.Output;
    }
  }
}

TEST(OpticsRun, ASlowWheelOrNoPerformanceCounterFailsTheResponseTime) {
  const auto Slow =
      RunHost({"run", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime", "--time-scale",
               "max", "--scenario", SourcePath("data/scenarios/filter-wheel-slow.json")});
  EXPECT_EQ(Slow.Exit, 1) << Slow.Output;
  EXPECT_GE(ShownSeconds(Slow, "FailedValue1"), 4.3);  // six moves of 720 ms
  EXPECT_GE(ShownSeconds(Slow, "OutputValue2"), 1.8);

  const auto NoCounter =
      RunHost({"run", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime", "--time-scale",
               "max", "--no-performance-counter"});
  EXPECT_EQ(NoCounter.Exit, 1) << NoCounter.Output;
  EXPECT_THAT(NoCounter.Notifications(), IsEmpty());
}

TEST(OpticsRun, TheFilterWavelengthValuesPassOnTheDefaultInstrument) {
  const auto Run =
      RunHost({"run", "Checkfilternmvalues.TCheckFilterNmValues", "--time-scale", "max"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  const auto Shown = Run.Notifications();
  EXPECT_EQ(Shown.front(), "OutputValue1=Type 2 (VT730 II)");
  // The lamp is polled through its warm-up with the progress shown.
  EXPECT_THAT(Shown, Contains("ProgressStep=0"));
  EXPECT_THAT(Shown, Contains("ProgressStep=100"));
  EXPECT_THAT(Shown, Not(Contains(testing::StartsWith("FailedValue"))));
}

TEST(OpticsRun, AWeakFilterFailsTheWavelengthValues) {
  const TScenarioFile Weak(
      R"({"reference_channel": {"transmission": [0, 50, 550, 750, 600, 850]}})");
  const auto Run = RunHost({"run", "Checkfilternmvalues.TCheckFilterNmValues", "--time-scale",
                            "max", "--scenario", Weak.Path()});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  EXPECT_THAT(Run.Notifications(), Contains(testing::StartsWith("FailedValue2=[1] ")));
  // Later positions overwrite the field; the outcome still names the failure.
  EXPECT_THAT(Run.Notifications().back(), Not(testing::StartsWith("FailedValue2=[1] ")));
  const auto Failed = Run.Record.back()["failed_values"];
  ASSERT_EQ(Failed.size(), 1u) << Failed.dump();
  EXPECT_EQ(Failed[0]["field"], 2);
  EXPECT_EQ(Failed[0]["label"], "Reference channel [position] value");
  EXPECT_THAT(Failed[0]["value"].get<std::string>(), testing::StartsWith("[1] "));
}

// The reference runs of the wheels meet a stuck wheel with the error flag after
// 2 s and take a slow wheel's pace.
TEST(OpticsRun, TheWheelsReferenceRunsMeetAStuckOrASlowWheel) {
  struct TCase {
    const char* Scenario;
    std::vector<std::string> Errors;
    double ServiceModeAfterMs;
  };
  const TCase Cases[] = {
      {"filter-wheel-stuck",
       {"TCtrlDetectionControl.InitFilterService", "TCtrlDetectionControl.InitFilter"},
       2000},
      {"filter-wheel-slow", {}, 6 * 600 + 120},
  };
  for (const auto& C : Cases) {
    const auto Run = RunHost(
        {"run", "Exchangefilter.TExchangeFilter", "--time-scale", "max", "--scenario",
         SourcePath(std::string("data/scenarios/") + C.Scenario + ".json"), "--answers", "7,end"});
    EXPECT_EQ(Run.Exit, 2) << Run.Output;
    std::vector<std::string> Errors;
    for (const auto& E : Run.Events("instrument_error")) {
      Errors.push_back(E["name"]);
      EXPECT_THAT(E["what"].get<std::string>(), testing::HasSubstr("code 31")) << C.Scenario;
    }
    EXPECT_EQ(Errors, C.Errors) << C.Scenario;
    double Started = -1;
    double InServiceMode = -1;
    for (const auto& E : Run.Record) {
      if (E["event"] == "command" && E["name"] == "TCtrlDetectionControl.InitFilterService") {
        Started = E["t"];
      }
      if (E["event"] == "notify" && E["value"] == true && InServiceMode < 0) {
        InServiceMode = E["t"];
      }
    }
    EXPECT_EQ(InServiceMode - Started, C.ServiceModeAfterMs) << C.Scenario;
  }
}

}  // namespace
}  // namespace solvane::test
