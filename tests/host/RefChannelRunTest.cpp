// Whole runs of the test run and the reference-channel exchange panel on the
// simulated instrument.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/EnvironmentVariable.h"
#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const PerformRun = "Performrun.TPerformRun";
const char* const Exchange = "Exchangereferencechannel.TExchangeReferenceChannel";

std::vector<std::string> Named(const THostRun& Run, const std::string& Prefix) {
  std::vector<std::string> Out;
  for (const auto& N : Run.Notifications()) {
    if (N.rfind(Prefix, 0) == 0) {
      Out.push_back(N);
    }
  }
  return Out;
}

TEST(RefChannelRun, TheTestRunPassesOnAHealthyInstrument) {
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "plate:,next"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_THAT(Named(Run, "OutputValue1"), ElementsAre("OutputValue1=318"));
  const auto Steps = Named(Run, "ProgressStep");
  ASSERT_FALSE(Steps.empty());
  EXPECT_THAT(Steps, Contains("ProgressStep=0"));
  EXPECT_EQ(Steps.size(), std::count_if(Steps.begin(), Steps.end(), [](const std::string& S) {
              return std::stoi(S.substr(S.find('=') + 1)) <= 100;
            }));
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
  EXPECT_THAT(Run.Output, HasSubstr("Please remove plate"));
}

TEST(RefChannelRun, TheTestRunFailsWhenTheLastAcquisitionIsLost) {
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "plate:,next",
                            "--scenario", SourcePath("data/scenarios/run-lost-acquisitions.json")});
  EXPECT_EQ(Run.Events("done").at(0)["passed"], false) << Run.Output;
  EXPECT_THAT(Run.Output, HasSubstr("Could not read acquisition 5"));
}

TEST(RefChannelRun, TheTestRunFailsAtOnceWithoutAPlate) {
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "noplate,next"});
  EXPECT_EQ(Run.Events("done").at(0)["passed"], false) << Run.Output;
  EXPECT_TRUE(Named(Run, "OutputValue1").empty());
}

// What the run did after the engineer's end, as "event name" lines.
std::vector<std::string> AfterTheEnd(const THostRun& Run) {
  std::vector<std::string> Out;
  bool Ended = false;
  for (const auto& E : Run.Record) {
    const std::string Event = E["event"];
    Ended = Ended || Event == "end";
    if (Ended && Event != "notify" && Event != "wait") {
      Out.push_back(Event + (E.contains("name") ? " " + E["name"].get<std::string>() : ""));
    }
  }
  return Out;
}

// Ended mid-run, the run is aborted; its answer ends the run loop, and the
// check reads back and ejects the plate as after any run. What it concludes
// after the end is no verdict: the run is ENDED, and its answer was collected.
TEST(RefChannelRun, EndingTheTestRunAbortsTheRunReadsBackAndEjectsThePlate) {
  const auto Run =
      RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "plate:,next,wait:60,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto After = AfterTheEnd(Run);
  const auto Step = [&](const std::string& Line) {
    return std::find(After.begin(), After.end(), Line) - After.begin();
  };
  EXPECT_LT(Step("command TModuleRunSequencer.AbortRun"),
            Step("command TModuleDataServer.InquireAcquisitionBuffer"))
      << ::testing::PrintToString(After);
  EXPECT_LT(Step("command TModuleDataServer.InquireAcquisitionBuffer"),
            Step("command TModuleLoading.Unload"));
  EXPECT_LT(Step("command TModuleLoading.Unload"), Step("exit"));
  EXPECT_THAT(Run.Output, HasSubstr("Please remove plate"));
  const auto& Exit = Run.Record.back();
  EXPECT_EQ(Exit["outcome"], "ENDED");
  EXPECT_EQ(Exit["instrument_errors"], nlohmann::json::array()) << "the run's answer came";
}

// An instrument that never answers the abort cannot hold the end for ever.
TEST(RefChannelRun, AnAbortTheInstrumentNeverAnswersEndsTheRunAllTheSame) {
  const fs::path File = fs::temp_directory_path() / "solvane-run-abort-lost.json";
  std::ofstream(File) << R"({"faults": [{"command": "TModuleRunSequencer.AbortRun",
                                         "kind": "no-answer"}]})";
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--scenario", File.string(),
                            "--answers", "plate:,next,wait:60,end"});
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_EQ(Run.Record.back()["outcome"], "ENDED");
  EXPECT_THAT(Run.Output, HasSubstr("resetting the check failed"));
}

// A reference-channel folder holding the shipped template, named to the host.
class TRefChannelDir {
 public:
  TRefChannelDir() {
    char Name[] = "/tmp/solvane-refchannel-XXXXXX";
    FPath = mkdtemp(Name);
    fs::copy_file(SourcePath("data/ReferenceChannelEEPROM_Instr_.xml"),
                  FPath / "ReferenceChannelEEPROM_Instr_.xml");
    FNamed.Set(FPath.string());
  }
  ~TRefChannelDir() { fs::remove_all(FPath); }
  std::string Path(const std::string& Name) const { return (FPath / Name).string(); }
  std::string Read(const std::string& Name) const {
    std::ifstream In(FPath / Name);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path FPath;
  TEnvironmentVariable FNamed{"SOLVANE_REFCHANNEL_DIR", std::nullopt};
};

TEST(RefChannelRun, TheEngineerReadsSavesLoadsAndWritesTheFilterData) {
  const TRefChannelDir Dir;
  const auto Run =
      RunHost({"run", Exchange, "--time-scale", "max", "--answers", "6,5,9,8,wait:1,end"});
  EXPECT_THAT(Named(Run, "OutputValue2"),
              ElementsAre("OutputValue2=Read", "OutputValue2=Saved", "OutputValue2=Loaded",
                          "OutputValue2=Written"))
      << Run.Output;
  // The file is named after the instrument's serial number.
  EXPECT_THAT(Dir.Read("ReferenceChannelEEPROM_Instr_2711.xml"),
              HasSubstr("refChannelFactor=\"1020\""));
  EXPECT_TRUE(Run.Events("message").empty());
  EXPECT_TRUE(Run.Events("done").empty()) << "a panel gives no verdict";
}

TEST(RefChannelRun, TheEngineersEditsReachTheFileAndTheEeprom) {
  const TRefChannelDir Dir;
  const auto Run = RunHost({"run", Exchange, "--time-scale", "max", "--answers",
                            "6,7,filter:ex3.waveLength=575,filter:em2.param4=-7,"
                            "filter:set.fluorScalingFactor=1100,5,8,wait:1,end"});
  const std::string Saved = Dir.Read("ReferenceChannelEEPROM_Instr_2711.xml");
  EXPECT_THAT(Saved, HasSubstr("waveLength=\"575\"")) << Run.Output;
  std::string SavedTo;
  for (const auto& Trace : Run.Events("trace")) {
    const std::string Text = Trace["text"];
    SavedTo += Text.rfind("Saved to ", 0) == 0 ? Text : "";
  }
  EXPECT_EQ(SavedTo, "Saved to " + Dir.Path("ReferenceChannelEEPROM_Instr_2711.xml"))
      << "the engineer learns where the file went";
  EXPECT_THAT(Saved, HasSubstr("param4=\"-7\""));
  EXPECT_THAT(Saved, HasSubstr("scalingFactor=\"1100\""));
  std::vector<std::string> Written;
  for (const auto& E : Run.Events("command")) {
    const auto Name = E["name"].get<std::string>();
    if (Name == "TCtrlDetectionControl.SetFluorScalingFactor" ||
        (Name == "TCtrlDetectionControl.SetEXFilterParameter" && E["args"][0] == 3)) {
      Written.push_back(E["args"].dump());
    }
  }
  EXPECT_THAT(Written,
              ElementsAre("[1100,30]", "[3,575,20,1,20240115,1058,949,1030,975,1019,1010,30]"))
      << "the filter's flat-field parameters as calibrated";
  EXPECT_THAT(Run.Output, HasSubstr("pos   waveLength bandWidth type     date refChannelFactor"));
  EXPECT_THAT(Run.Output, HasSubstr("ex3          575        20"));
  EXPECT_THAT(Run.Output, ::testing::ContainsRegex("em2 +[0-9]+ +[0-9]+ +[0-9]+ +-7 "));
}

TEST(RefChannelRun, AnEditThatDoesNotFitEndsAScriptedRunNamingWhatIsAccepted) {
  const TRefChannelDir Dir;
  const auto Run = RunHost(
      {"run", Exchange, "--time-scale", "max", "--answers", "6,filter:ex9.waveLength=1,end"});
  EXPECT_THAT(Run.Output, HasSubstr("a filter edit is filter:exP.FIELD=N"));
  EXPECT_NE(Run.Exit, 0);
}

TEST(RefChannelRun, AWriteProtectedEepromTakesNothing) {
  const TRefChannelDir Dir;
  const auto Run =
      RunHost({"run", Exchange, "--time-scale", "max", "--answers", "6,8,wait:1,end", "--scenario",
               SourcePath("data/scenarios/eeprom-write-protected.json")});
  EXPECT_THAT(Named(Run, "OutputValue2"), ElementsAre("OutputValue2=Read")) << Run.Output;
  EXPECT_EQ(Run.CommandTexts("TCtrlDetectionControl.Set").size(), 1U)
      << "only the structure type is tried";
}

TEST(RefChannelRun, WithoutATemplateTheEngineerIsToldAndTheSaveFails) {
  char Name[] = "/tmp/solvane-refchannel-XXXXXX";
  const fs::path Empty = mkdtemp(Name);
  const TEnvironmentVariable Named("SOLVANE_REFCHANNEL_DIR", Empty.string());
  const auto Run = RunHost({"run", Exchange, "--time-scale", "max", "--answers", "6,5,end"});
  fs::remove_all(Empty);
  std::vector<std::int64_t> Numbers;
  for (const auto& E : Run.Events("message")) {
    Numbers.push_back(E["number"].get<std::int64_t>());
  }
  EXPECT_THAT(Numbers, ElementsAre(640002003, 640002002)) << Run.Output;
}

// The first read-back one line short fails that read only: the acquisition stays
// in the buffer, is read at the next index, and the last read decides.
TEST(RefChannelRun, AShortFirstReadBackFailsThatReadAndTheTestRunStillPasses) {
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "plate:,next",
                            "--scenario", SourcePath("data/scenarios/run-first-read-short.json")});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  std::vector<std::string> Read;
  std::vector<std::string> Deleted;
  for (const auto& E : Run.Events("command")) {
    if (E["name"] == "TOrbInstrumentAccess.SendCommand") {
      Read.push_back(E["args"].at(1));
    }
    if (E["name"] == "TModuleDataServer.DeleteAcquisition") {
      Deleted.push_back(E["args"].dump());
    }
  }
  EXPECT_THAT(Read, ElementsAre("1\n", "1\n", "2\n", "3\n", "4\n"));
  EXPECT_EQ(Deleted.size(), 4U);
  EXPECT_EQ(Run.Events("done").at(0)["passed"], true);
}

TEST(RefChannelRun, ANonNumericReadBackEndsTheTestRunWithoutAVerdict) {
  const auto Run = RunHost({"run", PerformRun, "--time-scale", "max", "--answers", "plate:,next",
                            "--scenario", SourcePath("data/scenarios/run-reply-garbled.json")});
  EXPECT_TRUE(Run.Events("done").empty()) << Run.Output;
  EXPECT_THAT(Run.Output, HasSubstr(".00' is not a valid integer value"));
}

}  // namespace
}  // namespace solvane::test
