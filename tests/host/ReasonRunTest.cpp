// What an engineer signs: every check that can fail, made to fail by a fault of
// the simulated instrument, ends with a reason that names that fault, never a
// progress message or a closing step; a judgement says who gave it; the
// check's own alarms are counted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct TReasonCase {
  const char* Name;
  const char* Check;
  std::string Scenario;  // a file of data/scenarios, or a scenario's text
  const char* Answers;   // empty for none
  const char* Outcome;
  const char* Reason;  // what the reason must name
};

// A scenario file of data/scenarios by name; a scenario's own text is written
// to a file of the test's.
std::string ScenarioFile(const TReasonCase& C) {
  if (C.Scenario.front() != '{') {
    return SourcePath("data/scenarios/" + C.Scenario + ".json");
  }
  const fs::path File =
      fs::temp_directory_path() / ("solvane-reason-" + std::string(C.Name) + ".json");
  std::ofstream(File) << C.Scenario;
  return File.string();
}

std::string Raising(const char* Command) {
  return std::string(R"({"faults": [{"command": ")") + Command + R"(", "kind": "raise"}]})";
}

class ReasonRun : public ::testing::TestWithParam<TReasonCase> {};

TEST_P(ReasonRun, NamesTheFault) {
  const TReasonCase& C = GetParam();
  std::vector<std::string> Args = {"run", C.Check,      "--time-scale",
                                   "max", "--scenario", ScenarioFile(C)};
  if (*C.Answers != '\0') {
    Args.insert(Args.end(), {"--answers", C.Answers});
  }
  const THostRun Run = RunHost(Args);
  ASSERT_FALSE(Run.Record.empty()) << Run.Output;
  const auto& Exit = Run.Record.back();
  EXPECT_EQ(Exit["outcome"], C.Outcome) << Run.Output;
  const std::string Reason = Exit["reason"];
  EXPECT_THAT(Reason, HasSubstr(C.Reason));
  // Neither a progress message nor a step the check takes after its verdict.
  EXPECT_THAT(Reason, Not(HasSubstr("Measuring value")));
  EXPECT_THAT(Reason, Not(HasSubstr("MWP ejected")));
  EXPECT_THAT(Reason, Not(HasSubstr("Please remove plate")));
}

INSTANTIATE_TEST_SUITE_P(
    EveryCheckThatCanFail, ReasonRun,
    ::testing::Values(
        TReasonCase{"bias", "Readbiasvalue.TReadBiasValue", "bias-out-of-range", "", "FAILED",
                    "Bias value = 1180"},
        TReasonCase{"block_sensor", "Checkblockthermocycler.TCheckBlockThermoCycler",
                    "block-monitor-offset", "", "FAILED", "Monitor sensor 2 = 9.1 °C"},
        TReasonCase{"block_stuck", "Checkblockthermocycler.TCheckBlockThermoCycler", "block-stuck",
                    "", "FAILED", "Error while performing block heating"},
        TReasonCase{"block_raises", "Checkblockthermocycler.TCheckBlockThermoCycler",
                    Raising("TCtrlBlockThermoCycler.GetInternalState"), "", "ERROR",
                    "GetInternalState"},
        TReasonCase{"cover_marker", "Checkcovermarker.TCheckCoverMarker", "cover-marker-missing",
                    "", "FAILED", "Second cover marker X / Y = 0 / 0"},
        TReasonCase{"dark_filter", "Checkfilterdarkposition.TCheckFilterDarkPosition",
                    "dark-filter-leaks", "", "FAILED",
                    "Reference channel at the dark position = 9"},
        TReasonCase{"wheel_slow", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                    "filter-wheel-slow", "", "FAILED", "EX wheel sweep = 4.3 s"},
        TReasonCase{"wheel_stuck", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                    "filter-wheel-stuck", "", "FAILED", "EM wheel sweep"},
        TReasonCase{"hot_pixels", "Checkhotpixels.TCheckHotPixels", "hot-pixels-many", "", "FAILED",
                    "Hot pixels = 237"},
        TReasonCase{"lamp_drifting", "Checklampstability.TCheckLampStability", "lamp-drifting", "",
                    "FAILED", "Relative drift = -2.0"},
        TReasonCase{"lamp_flickering", "Checklampstability.TCheckLampStability", "lamp-flickering",
                    "", "FAILED", "Relative standard deviation = 2."},
        TReasonCase{"lamp_dark", "Checklampstability.TCheckLampStability",
                    R"({"lamp": {"state": "off"}})", "", "FAILED", "Relative standard deviation"},
        TReasonCase{"lamp_never_stable", "Checkfilternmvalues.TCheckFilterNmValues",
                    "lamp-never-stable", "", "NO VERDICT", "the lamp is still not stable"},
        TReasonCase{"noisy_well", "Measurenoise.TMeasureNoise", "noisy-well", "", "FAILED",
                    "Standard deviation of the failed well = "},
        TReasonCase{"flat_field", "Readflatfieldparameter.TReadFlatFieldParameter",
                    "flat-field-wrong", "", "FAILED", "EmFlatfieldParam66 failed, measured 999"},
        TReasonCase{"run_lost_acquisition", "Performrun.TPerformRun", "run-lost-acquisitions",
                    "plate:,next", "FAILED", "Could not read acquisition 5"},
        TReasonCase{"run_never_answers", "Performrun.TPerformRun",
                    R"({"faults": [{"command": "TModuleRunSequencer.ExecuteRunAsync",
                                    "kind": "no-answer"}]})",
                    "plate:,next", "FAILED", "The run did not answer within"},
        TReasonCase{"run_garbled", "Performrun.TPerformRun", "run-reply-garbled", "plate:,next",
                    "ERROR", "'50.00' is not a valid integer"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A field that shows the values of several filter positions keeps each
// position that failed, not only the last.
TEST(SignedOutcome, EveryFailedPositionOfAFieldIsListed) {
  const fs::path File = fs::temp_directory_path() / "solvane-reason-vt730.json";
  std::ofstream(File) << R"({"filters": {"filter_set": "VT730"}})";
  const THostRun Run = RunHost({"run", "Checkfilternmvalues.TCheckFilterNmValues", "--time-scale",
                                "max", "--scenario", File.string()});
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  std::vector<std::string> Failed;
  for (const auto& F : Run.Record.back()["failed_values"]) {
    Failed.push_back(F["value"]);
  }
  EXPECT_THAT(Failed, ::testing::ElementsAre("[1] 17984", "[3] 29931"));
  EXPECT_THAT(Run.Record.back()["reason"].get<std::string>(), HasSubstr("[1] 17984"));
}

// A judgement typed into --answers before the check ran is not the engineer's.
TEST(SignedOutcome, AJudgementInTheAnswersScriptIsNotTheEngineers) {
  const THostRun Run =
      RunHost({"run", "1103", "--time-scale", "max", "--answers", "wait:5,end,judge:yes"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  const auto& Exit = Run.Record.back();
  EXPECT_EQ(Exit["text"], "PASSED, judged in advance by the answers script");
  EXPECT_EQ(Exit["by_engineer"], false);
  EXPECT_EQ(Exit["judgement"]["by"], "script");
  EXPECT_THAT(Run.Output, HasSubstr("PASSED, judged in advance by the answers script"));
  EXPECT_THAT(Run.Output, Not(HasSubstr("PASSED by the engineer")));
}

// A state byte beyond its range cannot be read: the lamp panel's timed step
// fails, shows the job's error state and asks for an error box, and the
// outcome lists both instead of a plain pass.
TEST(SignedOutcome, TheChecksOwnAlarmsReachTheOutcome) {
  const fs::path File = fs::temp_directory_path() / "solvane-reason-lamp-state-300.json";
  std::ofstream(File) << R"({"faults": [{"command": "TModuleResourceServer.GetAllInstrumentStates",
                                         "kind": "wrong-value", "field": "States", "value": 300}]})";
  const THostRun Run = RunHost({"run", "Checklamp.TCheckLamp", "--time-scale", "max", "--scenario",
                                File.string(), "--answers", "wait:5,end,judge:yes"});
  EXPECT_EQ(Run.Exit, 4) << Run.Output;
  const auto& Exit = Run.Record.back();
  EXPECT_THAT(Exit["text"].get<std::string>(),
              HasSubstr("the check showed its error state: a timed step failed"));
  EXPECT_THAT(Exit["text"].get<std::string>(), HasSubstr("error box: "));
  bool Traced = false;
  for (const auto& T : Run.Events("trace")) {
    Traced = Traced || T["text"].get<std::string>().find("out of range: 300") != std::string::npos;
  }
  EXPECT_TRUE(Traced) << "the record says what could not be read";
}

}  // namespace
}  // namespace solvane::test
