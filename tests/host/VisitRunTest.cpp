// Visits through the real program: several checks on one simulated instrument,
// a folder of records and the visit file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostProcess.h"

namespace solvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A fresh folder with the plan in it; the visit goes to its "visit" subfolder.
class VisitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/solvane-visit-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    FDir = Template;
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string Plan(const std::string& Json) {
    const fs::path File = FDir / "plan.json";
    std::ofstream(File) << Json;
    return File.string();
  }
  fs::path Folder() const { return FDir / "visit"; }
  nlohmann::json VisitFile() const {
    std::ifstream In(Folder() / "visit.json");
    return nlohmann::json::parse(In);
  }
  std::vector<nlohmann::json> Record(const std::string& Name) const {
    std::ifstream In(Folder() / Name);
    std::vector<nlohmann::json> Lines;
    for (std::string L; std::getline(In, L);) {
      Lines.push_back(nlohmann::json::parse(L));
    }
    return Lines;
  }
  static std::vector<std::string> Outcomes(const nlohmann::json& Visit) {
    std::vector<std::string> Out;
    for (const auto& C : Visit["checks"]) {
      Out.push_back(C["outcome"]);
    }
    return Out;
  }

  fs::path FDir;
};

TEST_F(VisitRun, APlanCanAskForACheckToRunSeveralTimesOnItsObject) {
  const auto Run = RunHost({"visit", Plan(R"({"time_scale": "max", "checks": [
      {"check": "Checkpowersupply.TCheckPowerSupply", "repeat": 3},
      {"check": 1103, "answers": "wait:5,end,wait:5,end", "repeat": 2}]})"),
                            "--out", Folder().string()},
                           false);
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("PASSED", "NOT JUDGED"));
  const auto& Supply = Visit["checks"][0];
  ASSERT_EQ(Supply["runs"].size(), 3u);
  for (int N = 0; N < 3; ++N) {
    EXPECT_EQ(Supply["runs"][N]["n"], N + 1);
    EXPECT_EQ(Supply["runs"][N]["outcome"], "PASSED");
  }
  EXPECT_EQ(Visit["checks"][1]["runs"].size(), 2u);
  std::vector<int> Repeats;
  for (const auto& Line : Record(Supply["record"])) {
    if (Line["event"] == "repeat") {
      Repeats.push_back(Line["n"]);
    }
  }
  EXPECT_THAT(Repeats, ElementsAre(2, 3));
  EXPECT_THAT(Run.Output, HasSubstr("  run 3"));
}

// The camera check refuses the plate the default instrument has in its drawer;
// once the engineer took it out during the lamp check, the camera check passes.
// Two visits of one plan started in the same second are two visits: each names
// itself, and the history keeps both; importing a folder again keeps it once.
TEST_F(VisitRun, TwoVisitsOfOnePlanInTheSameSecondAreKeptAsTwo) {
  const std::string Same = Plan(R"({"time_scale": "max", "checks": [{"check": 1101,
      "answers": "next,judge:yes"}]})");
  const std::string History = (FDir / "history.db").string();
  std::vector<std::string> Ids;
  for (const char* Name : {"visit", "again"}) {
    const auto Run = RunHost({"visit", Same, "--date", "2026-03-15T09:00:00Z", "--out",
                              (FDir / Name).string(), "--history", History},
                             false);
    EXPECT_EQ(Run.Exit, 0) << Run.Output;
    EXPECT_THAT(Run.Output, HasSubstr("History: kept")) << Name;
    Ids.push_back(nlohmann::json::parse(std::ifstream(FDir / Name / "visit.json"))["id"]);
  }
  EXPECT_NE(Ids[0], Ids[1]);
  EXPECT_THAT(Ids[0], ::testing::MatchesRegex("[0-9a-f]{32}"));
  const auto Again =
      RunHost({"history", "import", (FDir / "again").string(), "--history", History}, false);
  EXPECT_THAT(Again.Output, HasSubstr("known already"));
}

TEST_F(VisitRun, ChecksRunOneAfterTheOtherOnOneInstrument) {
  const auto Run = RunHost({"visit", Plan(R"({"time_scale": "max", "seed": 3, "checks": [
      {"check": "Checkcameraandfilters.TCheckCameraAndFilters"},
      {"check": 2101, "answers": "noplate,6,end"},
      {"check": 2213, "stop_on_failure": true}]})"),
                            "--out", Folder().string()},
                           false);
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("FAILED", "NOT JUDGED", "PASSED"));
  EXPECT_EQ(Visit["outcome"], "FAILED");
  EXPECT_EQ(Visit["exit"], 1);
  EXPECT_EQ(Visit["time_scale"], "max");
  EXPECT_EQ(Visit["instrument"]["seed"], 3);
  EXPECT_EQ(Visit["module"]["name"], "Solvane");
  const auto& Lamp = Visit["checks"][1];
  EXPECT_EQ(Lamp["class"], "Checklamp.TCheckLamp");
  EXPECT_EQ(Lamp["number"], 2101);
  EXPECT_EQ(Lamp["record"], "02-Checklamp.TCheckLamp.jsonl");
  EXPECT_EQ(Lamp["exit"], 2);

  for (int N = 0; N < 3; ++N) {
    const auto Lines = Record(Visit["checks"][N]["record"]);
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.front()["event"], "start");
    EXPECT_EQ(Lines.front()["t"], 0) << "each record counts from its own start";
    EXPECT_EQ(Lines.front()["class"], Visit["checks"][N]["class"]);
    EXPECT_EQ(Lines.back()["event"], "exit");
    EXPECT_EQ(Lines.back()["code"], Visit["checks"][N]["exit"]);
    EXPECT_EQ(Lines.back()["outcome"], Visit["checks"][N]["outcome"]);
    EXPECT_EQ(Lines.back()["duration_ms"], Visit["checks"][N]["duration_ms"]);
  }
  EXPECT_THAT(Run.Output, HasSubstr("Visit outcome: FAILED (exit 1)"));
}

TEST_F(VisitRun, AFailureStopsTheVisitWhereThePlanSaysSo) {
  const auto Run = RunHost({"visit", Plan(R"({"checks": [
      {"check": 2213, "stop_on_failure": true}, {"check": 1101}]})"),
                            "--out", Folder().string(), "--time-scale", "max"},
                           false);
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("FAILED", "SKIPPED"));
  EXPECT_TRUE(Visit["checks"][1]["record"].is_null());
  EXPECT_FALSE(fs::exists(Folder() / "02-Checkpowersupply.TCheckPowerSupply.jsonl"));
  EXPECT_THAT(Run.Output, HasSubstr("SKIPPED"));
}

TEST_F(VisitRun, CtrlCEndsTheRunningCheckAndSkipsTheRest) {
  const std::string Watched = (Folder() / "01-Checklamp.TCheckLamp.jsonl").string();
  const auto Run = RunHostAndSignalWhen({"visit", Plan(R"({"time_scale": "max", "checks": [
           {"check": 2101, "answers": "6,wait:100000"}, {"check": 1101}, {"check": 1102}]})"),
                                         "--out", Folder().string()},
                                        Watched, "action", SIGINT);
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  EXPECT_THAT(Outcomes(VisitFile()), ElementsAre("INTERRUPTED", "SKIPPED", "SKIPPED"));
  EXPECT_EQ(VisitFile()["outcome"], "INTERRUPTED");
  EXPECT_THAT(Run.Output, HasSubstr("2 checks skipped (2 to 3)")) << "one row for the rest";
  std::vector<std::string> Tail;
  for (const auto& E : Record("01-Checklamp.TCheckLamp.jsonl")) {
    const std::string Kind = E["event"];
    if (Kind == "interrupt" || Kind == "end" || Kind == "reset" || Kind == "exit") {
      Tail.push_back(Kind);
    }
  }
  EXPECT_THAT(Tail, ElementsAre("interrupt", "end", "reset", "exit"));
}

// A visit killed without a word reads as what it was: the check under way is
// INCOMPLETE, the rest did not run, and the visit never passed; its report and
// its import say it was cut short.
TEST_F(VisitRun, AVisitKilledMidCheckReadsAsCutShort) {
  const std::string Watched = (Folder() / "02-Checklamp.TCheckLamp.jsonl").string();
  const auto Run = RunHostAndSignalWhen({"visit", Plan(R"({"time_scale": "max", "checks": [
           {"check": 1101, "answers": "next,judge:yes"},
           {"check": 2101, "answers": "6,wait:100000"}, {"check": 1102}]})"),
                                         "--out", Folder().string(), "--no-history"},
                                        Watched, "action", SIGKILL);
  EXPECT_EQ(Run.Exit, 128 + SIGKILL) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("PASSED", "INCOMPLETE", "SKIPPED"));
  EXPECT_EQ(Visit["outcome"], "INCOMPLETE");
  EXPECT_TRUE(Visit["exit"].is_null());
  EXPECT_EQ(Visit["checks"][1]["record"], "02-Checklamp.TCheckLamp.jsonl");

  const auto Report =
      RunHost({"report", Folder().string(), "-o", (FDir / "r.html").string()}, false);
  EXPECT_THAT(Report.Output, HasSubstr("The visit was cut short"));
  const auto Imported = RunHost(
      {"history", "import", Folder().string(), "--history", (FDir / "h.db").string()}, false);
  EXPECT_THAT(Imported.Output, HasSubstr(", cut short)"));
}

TEST_F(VisitRun, ABadPlanIsRefusedBeforeAnythingRuns) {
  const std::pair<std::string, std::string> Cases[] = {
      {R"({"checks": [{"check": 1101, "stop": true}]})", "checks[1].stop: unknown field"},
      {R"({"checks": [{"check": 1101}, {"check": "Checkpowersuply.TCheckPowerSupply"}]})",
       "checks[2].check: no check \"Checkpowersuply.TCheckPowerSupply\""},
      {R"({"checks": [{"check": 1101, "answers": "next,maybe"}]})", "checks[1].answers"},
  };
  for (const auto& [Json, Message] : Cases) {
    const auto Run = RunHost({"visit", Plan(Json), "--out", Folder().string()}, false);
    EXPECT_EQ(Run.Exit, 3) << Run.Output;
    EXPECT_THAT(Run.Output, HasSubstr(Message));
    EXPECT_FALSE(fs::exists(Folder())) << Json;
  }
}

TEST_F(VisitRun, TheSamplePlanPassesOnTheDefaultInstrument) {
  const auto Run = RunHost(
      {"visit", SourcePath("data/visits/healthy-visit.json"), "--out", Folder().string()}, false);
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(VisitFile()["outcome"], "PASSED");
}

// Every check on the healthy instrument, the service panels judged good as the
// engineer ends them: the visit needs no keystroke and passes.
TEST_F(VisitRun, EveryCheckPassesUnattendedWithEveryJudgementGivenAsYes) {
  const auto Run = RunHost(
      {"visit", SourcePath("data/visits/all-checks.json"), "--out", Folder().string()}, false);
  EXPECT_EQ(Run.Exit, 0) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_EQ(Visit["outcome"], "PASSED");
  ASSERT_EQ(Visit["checks"].size(), 29u);
  int InAdvance = 0;
  for (const auto& C : Visit["checks"]) {
    EXPECT_EQ(C["exit"], 0) << C["title"] << ": " << C["text"];
    EXPECT_TRUE(C["instrument_errors"].empty()) << C["title"];
    EXPECT_FALSE(C["by_engineer"].get<bool>()) << C["title"] << ": nobody watched it";
    InAdvance += C["text"] == "PASSED, judged in advance by the plan" ? 1 : 0;
  }
  EXPECT_EQ(InAdvance, 11) << "each service panel is judged in advance by the plan's answers";
  EXPECT_THAT(Run.Output, HasSubstr("11 checks were judged in advance, by a plan or a script: "
                                    "nobody watched them."));
  EXPECT_THAT(Run.Output, Not(HasSubstr("Run the check again")));
  EXPECT_THAT(Run.Output, HasSubstr("check 29 of 29; so far "));
}

// Service panels judged by the plan: yes passes, no fails with its note, none
// given is not judged; the visit's outcome is its worst check's.
TEST_F(VisitRun, APlanJudgesServicePanelsInAdvance) {
  const auto Run = RunHost({"visit", Plan(R"({"time_scale": "max", "checks": [
      {"check": 1103, "answers": "wait:5,end", "judgement": "yes"},
      {"check": 1104, "answers": "wait:5,end", "judgement": "no", "note": "fan 1 rattles"},
      {"check": 1206, "answers": "wait:5,end"},
      {"check": 1206, "answers": "wait:5,end,judge:skip"}]})"),
                            "--out", Folder().string()},
                           false);
  EXPECT_EQ(Run.Exit, 1) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("PASSED", "FAILED", "NOT JUDGED", "NOT JUDGED"));
  EXPECT_EQ(Visit["outcome"], "FAILED");
  EXPECT_EQ(Visit["checks"][0]["text"], "PASSED, judged in advance by the plan");
  EXPECT_EQ(Visit["checks"][0]["by_engineer"], false);
  EXPECT_EQ(Visit["checks"][0]["judgement"]["by"], "plan");
  EXPECT_EQ(Visit["checks"][1]["judgement"]["note"], "fan 1 rattles");
  EXPECT_EQ(Visit["checks"][3]["judgement"]["judgement"], "skip");
  const auto Judgements = Record(Visit["checks"][1]["record"]);
  const auto Judged = std::find_if(Judgements.begin(), Judgements.end(),
                                   [](const auto& L) { return L["event"] == "judgement"; });
  ASSERT_NE(Judged, Judgements.end());
  EXPECT_EQ((*Judged)["from_plan"], true);
  EXPECT_EQ((*Judged)["by"], "plan");
  EXPECT_THAT(Run.Output, HasSubstr("FAILED, judged in advance by the plan"));
  EXPECT_THAT(Run.Output, Not(HasSubstr("PASSED by the engineer")));
  EXPECT_THAT(Run.Output, Not(HasSubstr("FAILED by the engineer")));
  EXPECT_THAT(Run.Output, HasSubstr("note: fan 1 rattles"));
}

// A check that returns without its verdict stops a visit that says
// stop_on_failure, as a failure does.
TEST_F(VisitRun, NoVerdictStopsTheVisitWhereThePlanSaysSo) {
  const fs::path Scenario = FDir / "old-software.json";
  std::ofstream(Scenario) << R"({"system":{"software_version":"1.4.2"},"drawer":{"plate":false}})";
  const auto Run = RunHost({"visit", Plan(R"({"time_scale": "max", "checks": [
      {"check": 2209, "stop_on_failure": true},
      {"check": 1101}]})"),
                            "--out", Folder().string(), "--scenario", Scenario.string()},
                           false);
  EXPECT_EQ(Run.Exit, 2) << Run.Output;
  const auto Visit = VisitFile();
  EXPECT_THAT(Outcomes(Visit), ElementsAre("NO VERDICT", "SKIPPED"));
  EXPECT_EQ(Visit["outcome"], "NO VERDICT");
  EXPECT_FALSE(Visit["checks"][0]["reason"].get<std::string>().empty());
}

}  // namespace
}  // namespace solvane::test
