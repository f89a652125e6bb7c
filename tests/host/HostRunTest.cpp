// Whole runs of the solvane program on the simulated instrument.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(HostRun, PowerSupplyPassesOnTheDefaultInstrument) {
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "50"});

  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  ASSERT_FALSE(Run.Record.empty());
  const auto& Start = Run.Record.front();
  EXPECT_EQ(Start["event"], "start");
  EXPECT_EQ(Start["number"], 1101);
  EXPECT_EQ(Start["module"]["file_version"], "1.5.0.801");
  EXPECT_EQ(Start["instrument"]["kind"], "simulator");
  EXPECT_EQ(Start["time_scale"], 50.0);
  EXPECT_EQ(Run.Events("instruction").at(0)["id"], 1);
  EXPECT_EQ(Run.Events("command").at(0)["name"], "TCtrlBlockThermoCycler.GetInternalState");
  EXPECT_EQ(Run.Events("command").at(0)["args"], nlohmann::json::parse("[30]"));
  EXPECT_EQ(Run.Events("trace").at(0)["level"], 50);
  EXPECT_EQ(Run.Events("user").at(0)["text"], "Measuring completed");
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
  EXPECT_EQ(Run.Record.back()["event"], "exit");
  for (const auto& E : Run.Record) {
    EXPECT_TRUE(E.contains("t")) << E.dump();
  }
}

// The record names the noise seed the run used: the one asked for, else the
// scenario's, else 1; virtual time shows as "max".
TEST(HostRun, TheRecordNamesTheSeedAndTheTimeScale) {
  const std::string LowSupply = SourcePath("data/scenarios/low-supply.json");
  struct TCase {
    std::vector<std::string> Args;
    int Seed;
  };
  const TCase Cases[] = {
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max"}, 1},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max", "--seed", "9"}, 9},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max", "--scenario",
        LowSupply},
       7},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max", "--scenario", LowSupply,
        "--seed", "9"},
       9},
  };
  for (const auto& C : Cases) {
    const auto Run = RunHost(C.Args);
    ASSERT_FALSE(Run.Record.empty()) << Run.Output;
    EXPECT_EQ(Run.Record.front()["instrument"]["seed"], C.Seed) << C.Args.back();
    EXPECT_EQ(Run.Record.front()["time_scale"], "max");
  }
}

TEST(HostRun, ScenarioValuesReachTheScreenWithTheChosenLocale) {
  const auto Run =
      RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--scenario",
               SourcePath("data/scenarios/low-supply.json"), "--locale", "de_DE", "--plain"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(Run.Notifications(),
              ElementsAre("OutputValue1=5,1", "OutputValue2=24,0", "OutputValue3=21,8",
                          "OutputValue4=24,0", "OutputValue5=24,0"));
  EXPECT_EQ(Run.Record.front()["instrument"]["seed"], 7);
  EXPECT_THAT(Run.Output, HasSubstr("21,8"));
}

TEST(HostRun, VerdictsGiveTheExitCode) {
  EXPECT_EQ(RunHost({"run", "Readbiasvalue.TReadBiasValue", "--time-scale", "max"}).Exit, 0);
  const auto Failed = RunHost({"run", "Readbiasvalue.TReadBiasValue", "--time-scale", "max",
                               "--scenario", SourcePath("data/scenarios/bias-out-of-range.json")});
  EXPECT_EQ(Failed.Exit, 1) << Failed.Output;
  EXPECT_EQ(Failed.Notifications().at(0).rfind("FailedValue1=11", 0), 0u);
}

TEST(HostRun, ACommandThatNeverAnswersEndsTheRunAsAnError) {
  const auto Run = RunHost({"run", "Readbiasvalue.TReadBiasValue", "--time-scale", "max",
                            "--scenario", SourcePath("data/scenarios/camera-faults.json")});
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  EXPECT_THAT(Run.Events("error").at(0)["text"].get<std::string>(), HasSubstr("no answer"));
  EXPECT_EQ(Run.Events("wait").at(0)["timeout"], 60);
  EXPECT_TRUE(Run.Events("done").empty());
}

TEST(HostRun, CtrlCEndsTheCheckLikeTheEngineerAndBringsItToRest) {
  // The dark measurement never answers, so the check waits on the instrument.
  const auto Run = RunHostAndSignal({"run", "Readbiasvalue.TReadBiasValue", "--scenario",
                                     SourcePath("data/scenarios/camera-faults.json")},
                                    "wait", SIGINT);
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_EQ(Run.Events("interrupt").size(), 1u);
  EXPECT_EQ(Run.Events("end").at(0)["reason"], "interrupted");
  EXPECT_TRUE(Run.Events("done").empty());
  EXPECT_EQ(Run.Record.back()["event"], "exit");
}

// A service panel ended by a script is judged by the script's next input, with
// its note; the judgement is an event of its own, and the time the engineer
// takes over it is not the check's.
TEST(HostRun, AnEndedPanelIsJudgedByTheScript) {
  const auto Run = RunHost({"run", "Checkfans.TCheckFans", "--time-scale", "max", "--answers",
                            "wait:5,end,wait:100,judge:no:fan 1 rattles"});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  ASSERT_EQ(Run.Events("judgement").size(), 1u);
  EXPECT_EQ(Run.Events("judgement")[0]["judgement"], "no");
  EXPECT_EQ(Run.Events("judgement")[0]["note"], "fan 1 rattles");
  const auto& Exit = Run.Record.back();
  EXPECT_EQ(Exit["outcome"], "FAILED");
  EXPECT_EQ(Exit["by_engineer"], false) << "a script is nobody watching";
  EXPECT_EQ(Run.Events("judgement")[0]["by"], "script");
  EXPECT_EQ(Exit["duration_ms"], 5000) << "the end began at the engineer's end";
  EXPECT_GE(Exit["t"].get<double>(), 105000) << "the record goes on while the engineer judges";
  EXPECT_THAT(Run.Output, HasSubstr("FAILED, judged in advance by the answers script (exit 1)"));
}

TEST(HostRun, ListShowsTheRegisteredChecks) {
  const auto Plain = RunHost({"list"}, false);
  EXPECT_EQ(Plain.Exit, 0);
  EXPECT_THAT(Plain.Output, HasSubstr("Checkpowersupply.TCheckPowerSupply\n"));
  // Not a terminal: 80 columns, too few for number, title and class on one line.
  const auto Long = RunHost({"list", "--long"}, false);
  EXPECT_THAT(Long.Output, HasSubstr("1101  1.1.1 Check Power Supply\n"
                                     "      Checkpowersupply.TCheckPowerSupply\n"));

  // Both in check-number order, the same order.
  std::istringstream PlainLines(Plain.Output);
  std::istringstream LongLines(Long.Output);
  std::string P;
  std::string Title;
  std::string Class;
  int Previous = 0;
  while (std::getline(LongLines, Title) && std::getline(LongLines, Class)) {
    ASSERT_TRUE(std::getline(PlainLines, P)) << Title;
    const int Number = std::stoi(Title);
    EXPECT_GT(Number, Previous) << Title;
    Previous = Number;
    EXPECT_EQ(Class, "      " + P);
    EXPECT_LE(Title.size(), 80u);
    EXPECT_LE(Class.size(), 80u);
  }
  EXPECT_GT(Previous, 0);
}

TEST(HostRun, BadInputGetsAClearMessageAndExitThree) {
  char Name[] = "/tmp/solvane-bad-scenario-XXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  close(Fd);
  std::ofstream(Name) << R"({"camera": {"bias": "high"}})";

  struct TCase {
    std::vector<std::string> Args;
    const char* Message;
  };
  const TCase Cases[] = {
      {{"run", "Checkpowersuply.TCheckPowerSupply"},
       "did you mean Checkpowersupply.TCheckPowerSupply"},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--answers", "next,maybe"},
       "answer 2: bad answer \"maybe\""},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--scenario", Name},
       "camera.bias: expected an integer"},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--scenario", "/nonexistent.json"},
       "cannot be read"},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--locale", "xx_NOWHERE"}, "unknown locale"},
      {{"--module", "/nonexistent/libsolvane.so", "list"}, "cannot load module"},
      {{"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "0"}, "time-scale"},
  };
  for (const auto& C : Cases) {
    const auto Run = RunHost(C.Args, false);
    EXPECT_EQ(Run.Exit, 3) << C.Message << "\n" << Run.Output;
    EXPECT_THAT(Run.Output, HasSubstr(C.Message));
  }
  std::remove(Name);
}

}  // namespace
}  // namespace solvane::test
