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

}  // namespace
}  // namespace solvane::test
