#include "history/VisitEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/history/HistoryTestFiles.h"
#include "tests/report/ReportTestFiles.h"

namespace fs = std::filesystem;
using solvane::history::test::VisitWithSerial;
using solvane::report::test::StartLine;
using solvane::report::test::TTempFolder;
using testing::ElementsAre;
using testing::HasSubstr;

namespace solvane::history {
namespace {

const report::TFieldLabels& Labels() {
  static const auto Read = report::ReadFieldLabels(report::test::Catalogue());
  return Read;
}

// A start line whose instrument names its serial number.
std::string StartWithSerial(const std::string& Class, const std::string& Title) {
  std::string Line = StartLine(Class, Title);
  const std::string Seed = "\"seed\":1";
  return Line.replace(
      Line.find(Seed), Seed.size(),
      Seed + R"(,"serial_number":"2711","software_version":"1.5.0","block_type":3)");
}

std::string Exit(const char* Outcome, int Code) {
  return R"({"event":"exit","t":90,"code":)" + std::to_string(Code) + R"(,"outcome":")" + Outcome +
         R"(","by_engineer":false,"text":")" + Outcome + R"(","exit":)" + std::to_string(Code) +
         R"(,"reason":"","duration_ms":80,"failed_values":[],)"
         R"("instrument_errors":[]})";
}

TEST(VisitEntryTest, AVisitFolderIsTheVisitWithItsChecksAndKeyFigures) {
  TTempFolder Temp;
  const TVisitEntry V = VisitFromRun(VisitWithSerial(Temp, "2711"), Labels());
  EXPECT_EQ(V.Key, "2711|2026-12-13T07:12:00Z|yearly-service.json");
  EXPECT_EQ(V.Serial, "2711");
  EXPECT_EQ(V.SoftwareVersion, "1.5.0.801");
  EXPECT_EQ(V.BlockType, "3");
  EXPECT_EQ(V.Engineer, "A. Jones");
  EXPECT_EQ(V.Site, "Lab 3");
  EXPECT_EQ(V.Plan, "yearly-service.json");
  EXPECT_TRUE(fs::path(V.Folder).is_absolute());
  ASSERT_GE(V.Checks.size(), 2u);
  const TCheckEntry& Supply = V.Checks[0];
  EXPECT_EQ(Supply.ClassName, "Checkpowersupply.TCheckPowerSupply");
  EXPECT_EQ(Supply.Outcome, "PASSED");
  ASSERT_EQ(Supply.Figures.size(), 5u);
  EXPECT_EQ(Supply.Figures[0].Name, "5 V supply");
  EXPECT_EQ(Supply.Figures[0].Text, "5.0");
  EXPECT_EQ(Supply.Figures[0].Value, 5.0);
  EXPECT_EQ(Supply.Figures[0].Unit, "V");
  EXPECT_EQ(V.Checks[1].Outcome, "PASSED WITH INSTRUMENT ERRORS");
  EXPECT_EQ(V.Checks[1].Exit, 4);
  EXPECT_EQ(V.Outcome, "FAILED");
  EXPECT_EQ(V.Exit, 1);
}

TEST(VisitEntryTest, ARecordIsASingleRunKeyedByItsCheck) {
  TTempFolder Temp;
  const auto File = Temp.Write(
      "sweep.jsonl",
      {StartWithSerial("Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                       "2.2.3 Check Filter Wheel Response Time"),
       R"({"event":"notify","t":40,"name":"OutputValue1","value":"1.8 s"})",
       R"({"event":"notify","t":50,"name":"FailedValue2","value":"3.4 s"})", Exit("FAILED", 1)});
  const TVisitEntry V = VisitFromRun(File, Labels());
  EXPECT_EQ(V.Key,
            "2711|" + V.Date + "|Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime");
  EXPECT_THAT(V.Date, testing::MatchesRegex("[0-9-]{10}T[0-9:]{8}Z"));
  EXPECT_EQ(V.Plan, "");
  EXPECT_EQ(V.Outcome, "FAILED");
  EXPECT_EQ(V.Exit, 1);
  ASSERT_EQ(V.Checks.size(), 1u);
  const auto& Figures = V.Checks[0].Figures;
  ASSERT_EQ(Figures.size(), 2u);
  // The value carries its unit: the number is read without it, the limit kept.
  EXPECT_EQ(Figures[1].Name, "EM wheel sweep");
  EXPECT_EQ(Figures[1].Value, 3.4);
  EXPECT_EQ(Figures[1].Unit, "s");
  EXPECT_EQ(Figures[1].High, 3.0);
  EXPECT_FALSE(Figures[1].Low);
  EXPECT_TRUE(Figures[1].Failed);
  EXPECT_FALSE(Figures[0].Failed);
}

// The history keeps a figure as measured, not only as shown, and a limit the
// instrument supplied at run time with the visit's figure.
TEST(VisitEntryTest, AFigureIsKeptAsMeasuredWithItsRunTimeLimit) {
  TTempFolder Temp;
  const auto Sweep =
      Temp.Write("sweep.jsonl",
                 {StartWithSerial("Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
                                  "2.2.3 Check Filter Wheel Response Time"),
                  R"({"event":"notify","t":40,"name":"FailedValue1","value":"3.0 s"})",
                  R"({"event":"figure","t":40,"field":1,"measured":3.048})", Exit("FAILED", 1)});
  const TVisitEntry SweepVisit = VisitFromRun(Sweep, Labels());
  const auto& Wheel = SweepVisit.Checks.at(0).Figures.at(0);
  EXPECT_EQ(Wheel.Text, "3.0 s");
  EXPECT_EQ(Wheel.Value, 3.048);
  EXPECT_EQ(Wheel.Unit, "s");
  EXPECT_EQ(Wheel.High, 3.0);
  EXPECT_EQ(Wheel.Decimals, 1);

  const auto Lamp = Temp.Write(
      "lamp.jsonl", {StartWithSerial("Exchangelamp.TExchangeLamp", "2.1.2 Exchange Lamp"),
                     R"({"event":"notify","t":10,"name":"OutputValue3","value":"4740"})",
                     R"({"event":"figure","t":20,"field":3,"above":4500})", Exit("FAILED", 1)});
  const TVisitEntry LampVisit = VisitFromRun(Lamp, Labels());
  const auto& Intensity = LampVisit.Checks.at(0).Figures.at(0);
  EXPECT_EQ(Intensity.Name, "Lamp intensity 2");
  EXPECT_EQ(Intensity.Value, 4740);
  EXPECT_EQ(Intensity.Low, 4500);
  EXPECT_FALSE(Intensity.LowInclusive);
  EXPECT_FALSE(Intensity.High);
}

TEST(VisitEntryTest, ValuesThatAreNoNumberKeepTheirTextOnly) {
  TTempFolder Temp;
  const auto File = Temp.Write(
      "stability.jsonl",
      {StartWithSerial("Checklampstability.TCheckLampStability", "2.1.3 Check Lamp Stability"),
       R"({"event":"notify","t":40,"name":"OutputValue1","value":"12,345.5"})",
       R"({"event":"notify","t":41,"name":"OutputValue2","value":"0.14%"})",
       R"({"event":"notify","t":42,"name":"OutputValue3","value":true})", Exit("PASSED", 0)});
  const auto Figures = VisitFromRun(File, Labels()).Checks.at(0).Figures;
  ASSERT_EQ(Figures.size(), 3u);
  EXPECT_EQ(Figures[0].Value, 12345.5);
  EXPECT_EQ(Figures[0].Unit, "counts");
  EXPECT_EQ(Figures[1].Value, 0.14);
  EXPECT_EQ(Figures[1].Unit, "%");
  EXPECT_EQ(Figures[1].High, 1.0);
  EXPECT_EQ(Figures[2].Text, "yes");
  EXPECT_FALSE(Figures[2].Value);
}

TEST(VisitEntryTest, AnOlderVisitFileTakesTheSerialFromItsRecords) {
  TTempFolder Temp;
  const fs::path Folder = Temp.Path() / "older";
  fs::create_directories(Folder);
  std::ofstream(Folder / "visit.json")
      << R"({"plan":"p.json","date":"2026-03-01T10:00:00Z","instrument":{"kind":"simulator"},)"
         R"("checks":[{"n":1,"class":"Checkpowersupply.TCheckPowerSupply","number":1101,)"
         R"("record":"01.jsonl","outcome":"PASSED","exit":0}],"outcome":"PASSED","exit":0})";
  std::ofstream(Folder / "01.jsonl")
      << StartWithSerial("Checkpowersupply.TCheckPowerSupply", "1.1.1 Check Power Supply") << "\n"
      << Exit("PASSED", 0) << "\n";
  EXPECT_EQ(VisitFromRun(Folder, Labels()).Key, "2711|2026-03-01T10:00:00Z|p.json");
}

TEST(VisitEntryTest, ARunWithoutSerialNumberIsRefusedNamingItsFile) {
  TTempFolder Temp;
  const auto Record = Temp.Write("old.jsonl", {StartLine(), Exit("PASSED", 0)});
  const std::vector<std::pair<fs::path, std::string>> Cases = {
      {report::test::FixtureVisit(), (report::test::FixtureVisit() / "visit.json").string()},
      {Record, Record.string()},
  };
  for (const auto& [Run, Named] : Cases) {
    try {
      VisitFromRun(Run, Labels());
      ADD_FAILURE() << Run << " was taken";
    } catch (const EHistoryError& E) {
      EXPECT_THAT(E.what(), HasSubstr(Named + ": names no serial number"));
    }
  }
  EXPECT_THROW(VisitFromRun(Temp.Path() / "missing.jsonl", Labels()), EHistoryError);
  EXPECT_THROW(VisitFromRun(Temp.Path(), Labels()), EHistoryError);  // records, no visit.json
}

TEST(VisitEntryTest, RunsUnderFindsVisitFoldersWholeAndRecordsOutsideThem) {
  TTempFolder Temp;
  const fs::path Root = Temp.Path();
  for (const char* Folder : {"a", "b/c", "d/e/f", "g"}) {
    fs::create_directories(Root / Folder);
  }
  for (const char* File : {"a/visit.json", "a/01-x.jsonl", "b/run.jsonl", "b/c/visit.json",
                           "d/e/f/02-y.jsonl", "g/notes.txt", "top.jsonl"}) {
    std::ofstream(Root / File) << "{}";
  }
  EXPECT_THAT(RunsUnder({Root}), ElementsAre(Root / "a", Root / "b/c", Root / "b/run.jsonl",
                                             Root / "d/e/f/02-y.jsonl", Root / "top.jsonl"));
  EXPECT_THAT(RunsUnder({Root / "a", Root / "top.jsonl"}),
              ElementsAre(Root / "a", Root / "top.jsonl"));
  try {
    RunsUnder({Root / "a", Root / "nowhere"});
    ADD_FAILURE() << "a missing folder was taken";
  } catch (const EHistoryError& E) {
    EXPECT_THAT(E.what(), HasSubstr("nowhere: no such file or folder"));
  }
}

}  // namespace
}  // namespace solvane::history
