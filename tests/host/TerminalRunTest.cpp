// Whole runs of the program as the engineer meets it at the terminal: the last
// screen, help, versions, naming checks, the inputs and the signals at the edges.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "report/ReportCommand.h"
#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<std::string> CoverEnded = {"run",          "Checkcoverheater.TCheckCoverHeater",
                                             "--time-scale", "max",
                                             "--answers",    "wait:30,6,wait:20,5,wait:60,end"};

TEST(TerminalRun, TheLastLinesTellOutcomeFailedFieldsDurationAndRecord) {
  std::vector<std::string> NoRecord = CoverEnded;
  NoRecord.push_back("--no-record");
  const auto Failed =
      RunHost({"run", "Readbiasvalue.TReadBiasValue", "--scenario",
               SourcePath("data/scenarios/bias-out-of-range.json"), "--time-scale", "max"});
  EXPECT_EQ(Failed.Exit, 1);
  EXPECT_THAT(Failed.Output, HasSubstr("== FAILED (exit 1)\n   failed: Bias value = "));
  EXPECT_THAT(Failed.Output, HasSubstr("   duration: "));
  EXPECT_THAT(Failed.Output, HasSubstr("   record: /"));

  const auto Ended = RunHost(NoRecord, false);
  EXPECT_EQ(Ended.Exit, 2);
  EXPECT_THAT(Ended.Output, HasSubstr("== NOT JUDGED: ended by the engineer (exit 2)\n"));
  EXPECT_THAT(Ended.Output, HasSubstr("   record: none kept (--no-record)"));
  EXPECT_THAT(Ended.Left, ::testing::IsEmpty()) << "no record, no folder";
  // A script that gave no judgement is not asked for one on the screen.
  const auto Ending = Ended.Output.substr(Ended.Output.find("-- ended by the engineer"));
  EXPECT_THAT(Ending, Not(HasSubstr("? "))) << "an ended check asks nothing more";
}

// A run named no record file keeps its record all the same, in a folder of its
// own in the current folder, says where on its last screen, and solvane report
// reads it from there.
TEST(TerminalRun, EveryRunKeepsItsRecordInAFolderItNames) {
  const std::vector<std::string> PowerSupply = {
      "run", "1101", "--time-scale", "max", "--answers", "next,judge:yes", "--plain"};
  const auto Run = RunHost(PowerSupply, false);
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  ASSERT_EQ(Run.Left.size(), 1U) << Run.Output;
  const std::string Record = Run.Left.front();
  EXPECT_THAT(Record, ::testing::MatchesRegex("run-[0-9]{8}-[0-9]{6}/"
                                              "01-Checkpowersupply\\.TCheckPowerSupply\\.jsonl"));
  EXPECT_THAT(Run.Output, HasSubstr("   record: " + Record + "\n"));

  const std::filesystem::path Home =
      std::filesystem::temp_directory_path() / ("solvane-run-folder-" + std::to_string(getpid()));
  std::filesystem::create_directories(Home);
  const auto Program = [&Home](const std::string& Args) {
    return std::system(("cd '" + Home.string() + "' && '" + SOLVANE_HOST_PROGRAM + "' " + Args +
                        " >/dev/null 2>&1")
                           .c_str());
  };
  ASSERT_EQ(Program("run 1101 --time-scale max --answers next,judge:yes --plain"), 0);
  const auto Folder = std::filesystem::directory_iterator(Home)->path();
  // As the engineer types it: the folder the last screen named, the page by default.
  EXPECT_EQ(Program("report " + Folder.filename().string()), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(Home / report::DefaultReportName));
  std::filesystem::remove_all(Home);
}

TEST(TerminalRun, HandActionsAreAcknowledgedAndInternalWordsStayInside) {
  const auto Run =
      RunHost({"run", "Adjustzlightbarrier.TAdjustZLightBarrier", "--time-scale", "max",
               "--scenario", SourcePath("data/scenarios/z-barrier-out-of-tolerance.json"),
               "--answers", "wait:120,zscrew:-260,wait:5,yes"});
  EXPECT_THAT(Run.Output, HasSubstr("-- done by hand: zscrew:-260"));
  EXPECT_THAT(Run.Output, HasSubstr("the check asks to go on with the next step [next]"));
  EXPECT_THAT(Run.Output, Not(HasSubstr("next-signal")));
  EXPECT_EQ(Run.Exit, 3);
}

TEST(TerminalRun, AButtonTheCheckDoesNotOfferIsRefused) {
  const auto Run = RunHost({"run", "Checkcoverheater.TCheckCoverHeater", "--time-scale", "max",
                            "--answers", "wait:5,9"});
  EXPECT_EQ(Run.Exit, 3);
  EXPECT_THAT(Run.Output,
              HasSubstr("the check offers no button 9; it offers 5 Heater on, 6 Heater off"));
  EXPECT_TRUE(Run.Events("answer").empty() || Run.Events("answer").back()["token"] != "9");
}

TEST(TerminalRun, NamesChecksByNumberAndTakesProgramOptionsAfterTheName) {
  const auto Run = RunHost(
      {"run", "1101", "--time-scale", "max", "--module",
       std::string(SOLVANE_HOST_PROGRAM).substr(0, std::string(SOLVANE_HOST_PROGRAM).rfind('/')) +
           "/libsolvane.so",
       "--data", SourcePath("data")});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(Run.Record.front()["class"], "Checkpowersupply.TCheckPowerSupply");

  const auto Renumbered = RunHost(
      {"run", "Checkpowersupply.TCheckPowerSupply", "--number", "7", "--time-scale", "max"});
  EXPECT_THAT(Renumbered.Output, HasSubstr("warning: the catalogue numbers "
                                           "Checkpowersupply.TCheckPowerSupply 1101"));
}

// Help reads at 80 columns when the output is no terminal: worked examples,
// then the usage under the program's own name, lines folded at blanks, each
// input named.
TEST(TerminalRun, HelpAndVersionsAnswerWithoutARun) {
  const auto Help = RunHost({"help"}, false);
  EXPECT_EQ(Help.Exit, 0);
  EXPECT_EQ(Help.Output.rfind("Examples:\n  solvane ", 0), 0u) << Help.Output;
  EXPECT_THAT(Help.Output, HasSubstr("\nUsage: solvane [OPTIONS]")) << "not the path it ran by";
  for (const char* Input : {"zscrew:N", "wait:S", "repeat", "judge:yes|no|skip[:NOTE]",
                            "filter:exP.FIELD=N", "filter:set.FIELD=N", "scan:CODE", "trace:N"}) {
    EXPECT_THAT(Help.Output, HasSubstr(std::string("\n  ") + Input)) << Input;
  }
  for (const char* Command : {"list", "run", "visit", "report", "serve"}) {
    EXPECT_THAT(Help.Output, HasSubstr(std::string("\n  ") + Command + " ")) << "the commands";
  }
  const auto Run = RunHost({"run", "--help"}, false);
  EXPECT_EQ(Run.Output.rfind("Usage: solvane run ", 0), 0u) << Run.Output;
  const std::string Unfolded = std::regex_replace(Run.Output, std::regex("\n +"), " ");
  EXPECT_THAT(Unfolded, HasSubstr("its catalogue number (1101) or its unit-qualified class"));
  EXPECT_THAT(Unfolded, HasSubstr("solvane help lists every input"));
  for (const auto* Text : {&Help.Output, &Run.Output}) {
    std::istringstream Lines(*Text);
    for (std::string L; std::getline(Lines, L);) {
      EXPECT_LE(L.size(), 80u) << L;
    }
  }
  const auto Version = RunHost({"--version"}, false);
  EXPECT_EQ(Version.Exit, 0);
  EXPECT_THAT(Version.Output, HasSubstr("solvane 1.5.0\nmodule Solvane, file version 1.5.0.801"));
  EXPECT_EQ(RunHost({}, false).Exit, 3) << "no command is a usage error";
}

// Lines without the panel: a value when it changes, progress by tenths, one
// line a trace, each answer given echoed.
TEST(TerminalRun, PlainLinesSayWhatChangedOnce) {
  const auto Run = RunHost({"run", "3101", "--time-scale", "max", "--answers", "plate:,next"});
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  std::istringstream Lines(Run.Output);
  int Progress = 0;
  std::string Previous;
  for (std::string L; std::getline(Lines, L); Previous = L) {
    Progress += L.rfind("  progress ", 0) == 0 ? 1 : 0;
    EXPECT_FALSE(!L.empty() && std::isdigit(static_cast<unsigned char>(L[0]))) << "spilled: " << L;
    EXPECT_NE(L, Previous) << "said twice";
  }
  EXPECT_LE(Progress, 11);
  EXPECT_GE(Progress, 2);
  EXPECT_THAT(Run.Output, HasSubstr("\n> next\n"));

  // The question again after an answer, the answer between; the instruction once.
  const auto Cover = RunHost(CoverEnded, false);
  const std::string Question = "\n? Press a button [5 Heater on | 6 Heater off | end]\n";
  const auto First = Cover.Output.find(Question);
  const auto Answer = Cover.Output.find("\n> 6\n", First);
  EXPECT_LT(Answer, Cover.Output.find(Question, First + 1)) << Cover.Output;
  EXPECT_EQ(Cover.Output.find("[instruction 1]"), Cover.Output.rfind("[instruction 1]"));
}

std::vector<nlohmann::json> ReadRecord(const std::string& File) {
  std::vector<nlohmann::json> Lines;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    Lines.push_back(nlohmann::json::parse(Line));
  }
  return Lines;
}

TEST(TerminalRun, ADroppedSessionEndsTheCheckWithItsReset) {
  const auto Run = RunHostAndSignal({"run", "Readbiasvalue.TReadBiasValue", "--scenario",
                                     SourcePath("data/scenarios/camera-faults.json")},
                                    "wait", SIGHUP);
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_EQ(Run.Events("interrupt").at(0)["signal"], SIGHUP);
  EXPECT_EQ(Run.Events("reset").size(), 1u);
  EXPECT_EQ(Run.Record.back()["event"], "exit");
}

TEST(TerminalRun, OutputPipedIntoHeadEndsTheCheckWithItsReset) {
  const std::string Record = (std::filesystem::temp_directory_path() /
                              ("solvane-pipe-" + std::to_string(getpid()) + ".jsonl"))
                                 .string();
  const std::string Command = std::string("'") + SOLVANE_HOST_PROGRAM +
                              "' run Checkcoverheater.TCheckCoverHeater --time-scale max "
                              "--answers wait:100000,end --record '" +
                              Record + "' | head -n 1 > /dev/null";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const auto Lines = ReadRecord(Record);
  std::filesystem::remove(Record);
  ASSERT_FALSE(Lines.empty());
  bool Interrupted = false;
  bool Reset = false;
  for (const auto& L : Lines) {
    Interrupted = Interrupted || (L["event"] == "interrupt" && L["signal"] == SIGPIPE);
    Reset = Reset || L["event"] == "reset";
  }
  EXPECT_TRUE(Interrupted);
  EXPECT_TRUE(Reset);
  EXPECT_EQ(Lines.back()["event"], "exit");
}

TEST(TerminalRun, ARecordThatCannotBeWrittenIsAnErrorAtOnce) {
  const auto Full = RunHost(
      {"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max", "--record", "/dev/full"},
      false);
  EXPECT_EQ(Full.Exit, 3);
  EXPECT_THAT(Full.Output, HasSubstr("solvane: the record file /dev/full could not be written"));
  EXPECT_THAT(Full.Output, HasSubstr("== ERROR: the record file /dev/full"));

  const std::string Scenario = SourcePath("data/scenarios/low-supply.json");
  const auto Before = std::filesystem::file_size(Scenario);
  const auto Overwrite = RunHost(
      {"run", "Checkpowersupply.TCheckPowerSupply", "--scenario", Scenario, "--record", Scenario},
      false);
  EXPECT_EQ(Overwrite.Exit, 3);
  EXPECT_THAT(Overwrite.Output, HasSubstr("would overwrite"));
  EXPECT_EQ(std::filesystem::file_size(Scenario), Before);
}

// A record named after a file the program has in use (its own program, the
// libraries it maps, its module) or one a check reads (the reference-channel
// template beside the program) is refused, and the file keeps its bytes.
TEST(TerminalRun, ARecordNeverOverwritesAFileTheProgramUses) {
  const std::filesystem::path Program = SOLVANE_HOST_PROGRAM;
  const std::string Rows[] = {
      Program.string(),
      (Program.parent_path() / "libsolvane_platform.so").string(),
      SOLVANE_MODULE_FILE,
      (Program.parent_path() / "ReferenceChannelEEPROM_Instr_.xml").string(),
  };
  for (const auto& File : Rows) {
    ASSERT_TRUE(std::filesystem::is_regular_file(File)) << File;
    const auto Size = std::filesystem::file_size(File);
    const auto Changed = std::filesystem::last_write_time(File);
    const auto Run = RunHost({"run", "Checkpowersupply.TCheckPowerSupply", "--time-scale", "max",
                              "--answers", "end", "--record", File},
                             false);
    EXPECT_EQ(Run.Exit, 3) << File << "\n" << Run.Output;
    EXPECT_THAT(Run.Output, HasSubstr("would overwrite")) << File;
    EXPECT_EQ(std::filesystem::file_size(File), Size) << File;
    EXPECT_EQ(std::filesystem::last_write_time(File), Changed) << File;
  }
}

// A module named without a slash is the file in the current folder, never one
// the dynamic loader finds on its search path.
TEST(TerminalRun, AModuleNamedWithoutASlashIsInTheCurrentFolder) {
  const std::string Name = std::filesystem::path(SOLVANE_MODULE_FILE).filename().string();
  ASSERT_FALSE(std::filesystem::exists(Name)) << "the test runs outside the build's top folder";
  const auto Run = RunHost({"--module", Name, "list"}, false);
  EXPECT_EQ(Run.Exit, 3) << Run.Output;
  EXPECT_THAT(Run.Output, HasSubstr("./" + Name));
}

TEST(TerminalRun, InputsAtTheEdgesAreRefusedBeforeTheRun) {
  const std::pair<std::vector<std::string>, const char*> Cases[] = {
      {{"--answers", "wait:1e15"}, "wait takes a number of seconds from 0 to 1000000"},
      {{"--time-scale", "nan"}, "neither a number from 0.01 to 10000"},
      {{"--time-scale", "1e308"}, "neither a number from 0.01 to 10000"},
      {{"--scenario", "/dev/zero"}, "is not a regular file"},
      {{"--seed", "-1"}, "the seed is a whole number from 0 to 2^64-1"},
      {{"--number", "0"}, "not in range 1 to 999999"},
      {{"--record", "r.jsonl", "--no-record"}, "--no-record keeps none: give one"},
  };
  for (const auto& [Extra, Message] : Cases) {
    std::vector<std::string> Args = {"run", "Checkpowersupply.TCheckPowerSupply"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    const auto Run = RunHost(Args, false);
    EXPECT_EQ(Run.Exit, 3) << Message;
    EXPECT_THAT(Run.Output, HasSubstr(Message));
    EXPECT_THAT(Run.Left, ::testing::IsEmpty()) << "a run refused keeps no record: " << Message;
  }
}

TEST(TerminalRun, AtTheTerminalABadInputIsExplainedAndTheEngineerTypesAgain) {
  const std::string Output = (std::filesystem::temp_directory_path() /
                              ("solvane-typed-" + std::to_string(getpid()) + ".txt"))
                                 .string();
  const std::string Command =
      std::string("printf 'maybe\\n9\\nhelp\\nend\\n' | '") + SOLVANE_HOST_PROGRAM +
      "' run Checkcoverheater.TCheckCoverHeater --time-scale max --plain --no-record > '" + Output +
      "' 2>&1";
  const int Status = std::system(Command.c_str());
  std::ifstream In(Output);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::filesystem::remove(Output);
  EXPECT_EQ(WEXITSTATUS(Status), 2) << Text;
  EXPECT_THAT(Text, HasSubstr("-- bad answer \"maybe\": expected next"));
  EXPECT_THAT(Text, Not(HasSubstr("answer 1:")));
  EXPECT_THAT(Text, HasSubstr("the check offers no button 9"));
  EXPECT_THAT(Text, HasSubstr("solvane help describes each"));
  EXPECT_THAT(Text, HasSubstr("\n> end\n")) << "what the engineer typed, not shown by a pipe";
  EXPECT_THAT(Text, HasSubstr("== NOT JUDGED: ended by the engineer"));
}

}  // namespace
}  // namespace solvane::test
