// A check run again on the same object, through the real program in virtual
// time: what each check keeps between runs and what it starts anew, the record
// of every run, and that nothing of one run reaches the next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using TEvents = std::vector<json>;

// The record's lines run by run: a "repeat" line begins the next run.
std::vector<TEvents> Runs(const THostRun& Run) {
  std::vector<TEvents> Out(1);
  for (const auto& E : Run.Record) {
    if (E["event"] == "repeat") {
      Out.emplace_back();
    }
    Out.back().push_back(E);
  }
  return Out;
}

std::vector<json> Named(const TEvents& Events, const std::string& Kind, const std::string& Name) {
  std::vector<json> Out;
  for (const auto& E : Events) {
    if (E["event"] == Kind && E.value("name", "") == Name) {
      Out.push_back(E);
    }
  }
  return Out;
}

std::vector<std::string> Kinds(const TEvents& Events, const std::vector<std::string>& Of) {
  std::vector<std::string> Out;
  for (const auto& E : Events) {
    const std::string Kind = E["event"];
    if (std::find(Of.begin(), Of.end(), Kind) != Of.end()) {
      Out.push_back(Kind);
    }
  }
  return Out;
}

std::vector<std::string> RunOutcomes(const THostRun& Run) {
  std::vector<std::string> Out;
  for (const auto& E : Run.Events("outcome")) {
    Out.push_back(E["outcome"]);
  }
  return Out;
}

// A scenario file for the run, removed with the fixture.
class RepeatRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/solvane-repeat-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    FDir = Template;
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Scenario(const std::string& Json) {
    const fs::path File = FDir / "scenario.json";
    std::ofstream(File) << Json;
    return File.string();
  }
  fs::path FDir;
};

TEST_F(RepeatRun, EachRepeatResetsAndRunsTheSameObjectAgainAndTheRecordMarksEveryRun) {
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max",
                            "--answers", "repeat,repeat"});
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(Run.Events("start").size(), 1u) << "one object, created once";
  EXPECT_EQ(Run.Events("exit").size(), 1u);
  const auto Parts = Runs(Run);
  ASSERT_EQ(Parts.size(), 3u);
  for (std::size_t I = 1; I < Parts.size(); ++I) {
    EXPECT_EQ(Parts[I].front()["n"], I + 1);
    // The run before was reset, then the check read the supplies anew.
    EXPECT_THAT(Kinds(Parts[I - 1], {"done", "reset", "outcome"}),
                ElementsAre("done", "reset", "outcome"));
    EXPECT_EQ(Named(Parts[I], "command", "TCtrlPowerSupply.GetInternalState").size(),
              Named(Parts[0], "command", "TCtrlPowerSupply.GetInternalState").size());
  }
  EXPECT_THAT(RunOutcomes(Run), ElementsAre("PASSED", "PASSED", "PASSED"));
  EXPECT_THAT(Run.Output, ::testing::ContainsRegex("run 3 +PASSED"));
}

TEST_F(RepeatRun, TheExitStatusIsTheLastRunsAndAnEndedRunCanBeRepeated) {
  // The engineer ends the first run at the adjustment prompt to run it again,
  // turns the screw, and the second run finds the barrier in tolerance.
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json"),
               "--answers", "repeat,zscrew:-260"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(RunOutcomes(Run), ElementsAre("ENDED", "PASSED"));
  const auto Parts = Runs(Run);
  ASSERT_EQ(Parts.size(), 2u);
  EXPECT_THAT(Kinds(Parts[0], {"end", "reset"}), ElementsAre("end", "reset"));
  EXPECT_THAT(Kinds(Parts[1], {"done", "prompt"}), ElementsAre("done")) << "asks nothing";

  const auto Ended = RunHost({"run", "Checkcoverheater.TCheckCoverHeater", "--time-scale", "max",
                              "--answers", "wait:5,repeat,wait:5,end"});
  EXPECT_EQ(Ended.Exit, 2) << Ended.Output;
  // Ended to run it again, then ended as a panel is: its judgement is asked for.
  EXPECT_THAT(RunOutcomes(Ended), ElementsAre("ENDED", "NOT JUDGED"));
}

TEST_F(RepeatRun, TheBlockChecksTickCountRestartsAndItsBlockTypeSurvives) {
  // A 384-well block (code 4) in the first run; before the second the engineer
  // puts in a block the instrument does not know (code 0).
  const auto Run = RunHost({"run", "Checkblockthermocycler.TCheckBlockThermoCycler", "--time-scale",
                            "max", "--scenario", Scenario(R"({"thermal": {"block_type": 4}})"),
                            "--answers", "wait:100,block:0,repeat"});
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  const auto Parts = Runs(Run);
  ASSERT_EQ(Parts.size(), 2u);
  for (const auto& Part : Parts) {
    const auto Ticks = Named(Part, "notify", "OutputValue4");
    ASSERT_GT(Ticks.size(), 10u);
    EXPECT_EQ(Ticks.front()["value"], 0) << "the tick count starts at 0 with every run";
    const auto Ramps = Named(Part, "command", "TCtrlBlockThermoCycler.ThermoBlockOn");
    ASSERT_EQ(Ramps.size(), 3u);
    EXPECT_EQ(Ramps.front()["args"][3], 4) << "the block type of the first run stays";
  }
  // Code 0 selects the 96-well rates but leaves the block type as it was.
  EXPECT_EQ(Named(Parts[0], "command", "TCtrlBlockThermoCycler.ThermoBlockOn")[0]["args"][0], 4800);
  EXPECT_EQ(Named(Parts[1], "command", "TCtrlBlockThermoCycler.ThermoBlockOn")[0]["args"][0], 4400);
}

TEST_F(RepeatRun, TheCoverHeaterIsOnAfterARepeatsResetEvenWhenTheEngineerSwitchedItOff) {
  const auto Run = RunHost({"run", "Checkcoverheater.TCheckCoverHeater", "--time-scale", "max",
                            "--answers", "wait:5,6,repeat,wait:5,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Parts = Runs(Run);
  ASSERT_EQ(Parts.size(), 2u);
  std::vector<std::string> Heater;  // the heater commands of the first run, and the reset
  bool Reset = false;
  for (const auto& E : Parts[0]) {
    Reset = Reset || E["event"] == "reset";
    const std::string Name = E.value("name", "");
    if (E["event"] == "command" && Name.find("CoverHeaterO") != std::string::npos) {
      Heater.push_back((Reset ? "reset:" : "") + Name.substr(Name.find('.') + 1));
    }
  }
  EXPECT_THAT(Heater,
              ElementsAre("CoverHeaterOnAsync", "CoverHeaterOffAsync", "reset:CoverHeaterOnAsync"));
}

TEST_F(RepeatRun, TheZAdjustmentMeasuresAnewOnARepeatAndAsksNothingOnceInTolerance) {
  // The first run is adjusted into tolerance; the second measures three times
  // anew and passes without a question.
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json"),
               "--answers", "next,zscrew:-260,repeat"});
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(RunOutcomes(Run), ElementsAre("PASSED", "PASSED"));
  const auto Parts = Runs(Run);
  ASSERT_EQ(Parts.size(), 2u);
  EXPECT_FALSE(Named(Parts[0], "notify", "FailedValue3").empty());
  EXPECT_TRUE(Named(Parts[1], "notify", "FailedValue3").empty());
  EXPECT_EQ(Named(Parts[1], "notify", "OutputValue3").size(), 2u) << "cleared, then the deviation";
  EXPECT_TRUE(Kinds(Parts[1], {"prompt"}).empty());
}

// The commands of one run, with their arguments, up to its verdict.
std::vector<std::string> CommandsToVerdict(const TEvents& Part) {
  std::vector<std::string> Out;
  for (const auto& E : Part) {
    if (E["event"] == "done") {
      break;
    }
    if (E["event"] == "command") {
      Out.push_back(E["name"].get<std::string>() + E["args"].dump());
    }
  }
  return Out;
}

TEST_F(RepeatRun, ChecksThatStartAfreshRepeatTheirWholeSequence) {
  // The bias check keeps nothing between runs; the camera and filters check
  // reuses its five sub-checks, each initialised anew by every run.
  const std::vector<std::vector<std::string>> Cases = {
      {"run", "Readbiasvalue.TReadBiasValue"},
      {"run", "Checkcameraandfilters.TCheckCameraAndFilters", "--scenario",
       SourcePath("data/scenarios/camera-ready.json")},
  };
  for (auto Args : Cases) {
    Args.insert(Args.end(), {"--time-scale", "max", "--repeat", "2"});
    const auto Run = RunHost(Args);
    ASSERT_EQ(Run.Exit, 0) << Run.Output;
    EXPECT_THAT(RunOutcomes(Run), ElementsAre("PASSED", "PASSED")) << Args[1];
    const auto Parts = Runs(Run);
    ASSERT_EQ(Parts.size(), 2u);
    EXPECT_FALSE(CommandsToVerdict(Parts[0]).empty());
    EXPECT_EQ(CommandsToVerdict(Parts[0]), CommandsToVerdict(Parts[1])) << Args[1];
  }
}

// Samples of each run, as the check announces them.
std::vector<int> SamplesPerRun(const THostRun& Run) {
  std::vector<int> Out;
  for (const auto& Part : Runs(Run)) {
    Out.push_back(static_cast<int>(
        Named(Part, "command", "TCtrlDetectionControl.GetRefChannelValue").size()));
    int Announced = 0;
    for (const auto& E : Part) {
      if (E["event"] == "user" &&
          E["text"] == "Measuring value " + std::to_string(Announced + 1) + " of 60") {
        ++Announced;
      }
    }
    EXPECT_EQ(Announced, 60) << "each run counts its own samples from 1";
  }
  return Out;
}

TEST_F(RepeatRun, TheLampStabilityCheckMeasuresAnewOnEveryRun) {
  const auto Run = RunHost(
      {"run", "Checklampstability.TCheckLampStability", "--time-scale", "max", "--repeat", "2"});
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(SamplesPerRun(Run), ElementsAre(60, 60));
  EXPECT_THAT(RunOutcomes(Run), ElementsAre("PASSED", "PASSED"));
  EXPECT_TRUE(Run.Events("prompt").empty()) << "--repeat runs unattended";
}

TEST_F(RepeatRun, TenRunsOfATimerDrivenCheckLeakNothingFromOneRunIntoTheNext) {
  const auto Run = RunHost(
      {"run", "Checklampstability.TCheckLampStability", "--time-scale", "max", "--repeat", "10"});
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(SamplesPerRun(Run), std::vector<int>(10, 60));
  EXPECT_EQ(RunOutcomes(Run), std::vector<std::string>(10, "PASSED"));
  for (const auto& Part : Runs(Run)) {
    // The timer of a run stops with its sixtieth sample: nothing is read after
    // the verdict, before the next run begins.
    bool Done = false;
    for (const auto& E : Part) {
      Done = Done || E["event"] == "done";
      EXPECT_FALSE(Done && E["event"] == "command") << E.dump();
    }
  }
}

TEST_F(RepeatRun, AtTheTerminalARepeatIsOfferedAfterTheVerdict) {
  // No input: the offer is declined at the end of input.
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  ASSERT_EQ(Run.Events("prompt").size(), 1u);
  EXPECT_EQ(Run.Events("prompt")[0]["kind"], "repeat");
  EXPECT_TRUE(Run.Events("repeat").empty());
  EXPECT_THAT(Run.Output, HasSubstr("Run the check again? [repeat | end]"));
}

TEST_F(RepeatRun, ARepeatCountOutOfRangeIsRefused) {
  const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--repeat", "0"}, false);
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  EXPECT_THAT(Run.Output, HasSubstr("--repeat"));
}

}  // namespace
}  // namespace solvane::test
