// A failure that leaves a check: the run still ends with the hardware at rest and
// a complete record.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;

// A scenario file with one fault at the first call of Command.
std::string ScenarioRaising(const std::string& Command) {
  const fs::path File = fs::temp_directory_path() / ("solvane-failure-" + Command + ".json");
  std::ofstream(File) << nlohmann::json{{"faults", {{{"command", Command}, {"kind", "raise"}}}}};
  return File.string();
}

std::vector<std::string> EventsAfter(const THostRun& Run, const std::string& Event) {
  std::vector<std::string> Out;
  bool Seen = false;
  for (const auto& E : Run.Record) {
    Seen = Seen || E["event"] == Event;
    if (Seen) {
      Out.push_back(E["event"].get<std::string>() +
                    (E.contains("name") ? " " + E["name"].get<std::string>() : ""));
    }
  }
  return Out;
}

TEST(FailureRun, AFailureMidwayResetsTheCheckSoTheBlockIsSwitchedOff) {
  const auto Run =
      RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale", "max",
               "--scenario", ScenarioRaising("TCtrlBlockThermoCycler.GetInternalState")});
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  EXPECT_THAT(EventsAfter(Run, "error"),
              ::testing::ElementsAre("error", "finished", "reset",
                                     "command TCtrlBlockThermoCycler.ThermoBlockOff", "exit"));
}

TEST(FailureRun, ACheckThatFailsWhileItIsCreatedStillEndsItsRecord) {
  const auto Run =
      RunHost({"run", "Checkfilternmvalues.TCheckFilterNmValues", "--time-scale", "max",
               "--scenario", ScenarioRaising("TModuleResourceServer.GetFilters")});
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  ASSERT_FALSE(Run.Record.empty());
  EXPECT_EQ(Run.Record.back()["event"], "exit");
  EXPECT_EQ(Run.Record.back()["code"], 3);
  EXPECT_EQ(Run.Events("error").size(), 1u);
}

// The test run asks the block type while it is built; a failure there is in
// the record and on the engineer's screen.
TEST(FailureRun, WhatACheckTracesWhileItIsBuiltReachesTheRecordAndTheScreen) {
  const auto Run =
      RunHost({"run", "Performrun.TPerformRun", "--time-scale", "max", "--answers", "end",
               "--scenario", ScenarioRaising("TModuleResourceServer.GetAllInstrumentStates")});
  bool Recorded = false;
  for (const auto& Trace : Run.Events("trace")) {
    Recorded = Recorded || Trace.dump().find("Block type unknown") != std::string::npos;
  }
  EXPECT_TRUE(Recorded) << Run.Output;
  EXPECT_THAT(Run.Output, ::testing::HasSubstr("Block type unknown"));
}

TEST(FailureRun, ATestRunThatNeverAnswersIsAbortedAfterThreeTimesItsEstimatedTime) {
  const fs::path File = fs::temp_directory_path() / "solvane-failure-run-lost.json";
  std::ofstream(File) << nlohmann::json{
      {"faults", {{{"command", "TModuleRunSequencer.ExecuteRunAsync"}, {"kind", "no-answer"}}}}};
  const auto Run = RunHost({"run", "Performrun.TPerformRun", "--time-scale", "max", "--scenario",
                            File.string(), "--answers", "plate:,next"});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  const auto Traces = Run.Events("trace");
  ASSERT_FALSE(Traces.empty());
  bool GivenUp = false;
  for (const auto& T : Traces) {
    GivenUp = GivenUp || T["text"] ==
                             "The run did not answer within 960 s, three times its "
                             "estimated time: it is aborted";
  }
  EXPECT_TRUE(GivenUp) << Run.Output;
  EXPECT_FALSE(Run.Events("command").empty());
  bool Aborted = false;
  for (const auto& C : Run.Events("command")) {
    Aborted = Aborted || C["name"] == "TModuleRunSequencer.AbortRun";
  }
  EXPECT_TRUE(Aborted);
}

// On instrument software older than 1.5 the filter exchange returns at once
// without a verdict: the engine ends it as after the engineer's end, so the
// wheels leave service mode, and the scripted inputs after it are carried out.
TEST(FailureRun, ACheckThatReturnsWithoutItsVerdictIsEndedAndReset) {
  const fs::path File = fs::temp_directory_path() / "solvane-failure-old-software.json";
  std::ofstream(File) << R"({"system":{"software_version":"1.4.2"}})";
  const auto Run = RunHost({"run", "Exchangefilter.TExchangeFilter", "--time-scale", "max",
                            "--scenario", File.string(), "--answers", "wait:5,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(EventsAfter(Run, "finished"),
              ::testing::IsSupersetOf(
                  {"end", "reset", "command TCtrlDetectionControl.InitFilter", "exit"}));
  const auto Exit = Run.Record.back();
  EXPECT_EQ(Exit["outcome"], "NO VERDICT");
  EXPECT_THAT(Exit["reason"].get<std::string>(),
              ::testing::StartsWith("the check returned without a verdict"));
  ASSERT_EQ(Run.Events("action").size(), 1u);
  EXPECT_EQ(Run.Events("action")[0]["token"], "wait:5");
  EXPECT_EQ(Run.Events("answer").back()["token"], "end") << "the scripted end is taken";
  EXPECT_GE(Exit["t"].get<double>(), 5000) << "the scripted wait ran its course";
  EXPECT_THAT(Run.Output, ::testing::HasSubstr("NO VERDICT"));
}

// The instrument answers the power supply check with its error flag; the
// check does not judge the flag, but the outcome tells it and the run does
// not pass silently.
TEST(FailureRun, APassWithInstrumentErrorsSaysSoAndExitsFour) {
  const fs::path File = fs::temp_directory_path() / "solvane-failure-flag.json";
  std::ofstream(File) << nlohmann::json{
      {"faults",
       {{{"command", "TCtrlBlockThermoCycler.GetInternalState"}, {"kind", "error-flag"}}}}};
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max",
                            "--scenario", File.string()});
  EXPECT_EQ(Run.Exit, 4) << Run.Output;
  const auto Exit = Run.Record.back();
  EXPECT_EQ(Exit["outcome"], "PASSED");
  ASSERT_EQ(Exit["instrument_errors"].size(), 1u);
  EXPECT_EQ(Exit["instrument_errors"][0]["command"], "TCtrlBlockThermoCycler.GetInternalState");
  EXPECT_EQ(Run.Events("instrument_error").size(), 1u);
  EXPECT_THAT(Run.Output,
              ::testing::HasSubstr("PASSED, 1 instrument error: GetInternalState answered with its "
                                   "error flag"));
}

}  // namespace
}  // namespace solvane::test
