// Whole runs in virtual time (--time-scale max): exact timings, byte-identical
// records, and the command sequence of a run in (scaled) real time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> BlockCheck = {"run",
                                             "Checkblockthermocycler.TCheckBlockThermoCycler"};
// Timers (the cover temperature) and the engineer's buttons and waits.
const std::vector<std::string> CoverCheck = {"run", "Checkcoverheater.TCheckCoverHeater",
                                             "--answers", "wait:30,6,wait:20,5,wait:60,end"};

std::vector<std::string> With(std::vector<std::string> Args, const std::vector<std::string>& More) {
  Args.insert(Args.end(), More.begin(), More.end());
  return Args;
}

// The record's bytes as written by one virtual run.
std::string VirtualRecordText(const std::vector<std::string>& Args, const std::string& Name) {
  const fs::path File = fs::temp_directory_path() / ("solvane-vt-" + Name + ".jsonl");
  const auto Run = RunHost(With(Args, {"--time-scale", "max", "--record", File.string()}), false);
  EXPECT_NE(Run.Exit, 3) << Run.Output;
  std::ifstream In(File, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  fs::remove(File);
  return Text.str();
}

std::vector<long> TimesOf(const THostRun& Run, const std::string& Kind, const std::string& Key,
                          const std::string& Value) {
  std::vector<long> Out;
  for (const auto& E : Run.Events(Kind)) {
    if (E[Key] == Value) {
      Out.push_back(E["t"].get<long>());
    }
  }
  return Out;
}

// Command names in order, without the periodic timer's reads: how many of them
// fall into a wait, and on which side of a worker's command a late one lands on
// a busy machine, depends on the timing of a real-time run.
std::vector<std::string> CommandShape(const THostRun& Run, const std::string& TimerRead) {
  std::vector<std::string> Out;
  for (const auto& E : Run.Events("command")) {
    if (E["name"] != TimerRead) {
      Out.push_back(E["name"].get<std::string>() + E["args"].dump());
    }
  }
  return Out;
}

TEST(VirtualTimeRun, TwoRunsWriteByteIdenticalRecords) {
  for (const auto& [Name, Args] :
       {std::pair{"block", BlockCheck}, std::pair{"cover", CoverCheck}}) {
    const std::string First = VirtualRecordText(Args, std::string(Name) + "1");
    EXPECT_GT(First.size(), 1000u) << Name;
    EXPECT_EQ(First, VirtualRecordText(Args, std::string(Name) + "2")) << Name;
  }
}

TEST(VirtualTimeRun, TheBlockCheckShowsItsMandatedTimingsExactly) {
  const auto Run = RunHost(With(BlockCheck, {"--time-scale", "max"}));
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  const std::vector<long> Phases = TimesOf(Run, "user", "text", "Measuring...");
  ASSERT_EQ(Phases.size(), 5u);
  const std::vector<long> Reads =
      TimesOf(Run, "command", "name", "TCtrlBlockThermoCycler.GetInternalState");
  for (const long Start : Phases) {
    // The read timer's period is 2.1 s; a measuring phase sleeps 16.8 s: eight
    // reads, the last one as the phase ends.
    for (long K = 1; K <= 8; ++K) {
      EXPECT_THAT(Reads, ::testing::Contains(Start + K * 2100)) << "phase at " << Start;
    }
  }
  // The programme takes over two minutes of instrument time.
  EXPECT_GT(Run.Record.back()["t"].get<long>(), 120000);
}

TEST(VirtualTimeRun, TheEngineersWaitsAndButtonsComeAtTheirClockTimes) {
  const auto Run = RunHost(With(CoverCheck, {"--time-scale", "max"}));
  const std::vector<long> Answers = [&] {
    std::vector<long> Out;
    for (const auto& E : Run.Events("answer")) {
      Out.push_back(E["t"].get<long>());
    }
    return Out;
  }();
  // 6 after 30 s, 5 after another 20 s, end after another 60 s.
  EXPECT_THAT(Answers, ::testing::ElementsAre(30000, 50000, 110000)) << Run.Output;
}

TEST(VirtualTimeRun, SendsTheCommandsOfARunInScaledRealTime) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Scale;
    const char* TimerRead;
  };
  for (const auto& C : {TCase{BlockCheck, "100", "TCtrlBlockThermoCycler.GetInternalState"},
                        TCase{CoverCheck, "40", "TCtrlBlockThermoCycler.GetCoverTemp"}}) {
    const auto Virtual = RunHost(With(C.Args, {"--time-scale", "max"}));
    const auto Real = RunHost(With(C.Args, {"--time-scale", C.Scale}));
    EXPECT_EQ(Virtual.Exit, Real.Exit) << Virtual.Output;
    EXPECT_EQ(CommandShape(Virtual, C.TimerRead), CommandShape(Real, C.TimerRead)) << C.Args[1];
    EXPECT_FALSE(CommandShape(Virtual, C.TimerRead).empty());
  }
}

// The record of a run without its first line, which names the time scale, and
// without the time of its last: the run ends once the engineer's feed has seen
// the end of its input, which takes real time, and real time runs at the pace.
std::string RecordAfterStart(const std::vector<std::string>& Args, const std::string& Scale) {
  const fs::path File = fs::temp_directory_path() / ("solvane-vt-scale-" + Scale + ".jsonl");
  const auto Run = RunHost(With(Args, {"--time-scale", Scale, "--record", File.string()}), false);
  EXPECT_NE(Run.Exit, 3) << Run.Output;
  std::ifstream In(File, std::ios::binary);
  std::string Start;
  std::getline(In, Start);
  std::stringstream Rest;
  Rest << In.rdbuf();
  fs::remove(File);
  static const std::regex ExitTime(R"(\{"event":"exit","t":\d+)");
  return std::regex_replace(Rest.str(), ExitTime, R"({"event":"exit","t":_)");
}

// At any time scale the instrument in this process counts only its own time:
// what the program takes never moves a figure, even at the highest scale. The
// checks whose figures are timed (a response time, a ramp, a position found
// while moving) and one with the engineer's waits run exactly as in virtual
// time.
TEST(VirtualTimeRun, AtTheHighestTimeScaleATimedCheckRunsAsInVirtualTime) {
  const std::vector<std::vector<std::string>> Checks = {
      {"run", "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime"},
      {"run", "Checkblockthermocycler.TCheckBlockThermoCycler"},
      {"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--answers", "noplate"},
      {"run", "Measurenoise.TMeasureNoise"},
      CoverCheck};
  for (const auto& Check : Checks) {
    const std::string Virtual = RecordAfterStart(Check, "max");
    EXPECT_EQ(RecordAfterStart(Check, "10000"), Virtual) << Check[1];
    EXPECT_THAT(Virtual, ::testing::HasSubstr("\"event\":\"exit\""));
  }
}

}  // namespace
}  // namespace solvane::test
