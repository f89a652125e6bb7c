// Reading records and visits back: the model of checks and events, and the
// errors that name the file and line of a bad input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "engine/Catalogue.h"
#include "report/RecordModel.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

using test::StartLine;
using test::TTempFolder;
using ::testing::HasSubstr;

struct TMalformedCase {
  const char* Name;
  std::vector<std::string> Lines;
  std::string Expected;  // after the file name
};

class MalformedRecordTest : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedRecordTest, NamesFileAndLine) {
  const TTempFolder Folder;
  const auto File = Folder.Write("bad.jsonl", GetParam().Lines);
  try {
    ReadReport(File);
    FAIL() << "read without complaint";
  } catch (const TReportInputError& E) {
    EXPECT_EQ(std::string(E.what()), File.string() + GetParam().Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecordTest,
    ::testing::Values(
        TMalformedCase{"NotJson",
                       {StartLine(), R"({"event":"user","t":5,"text":"a"})", "{oops"},
                       ":3: not a JSON object"},
        TMalformedCase{
            "CutOffLine", {StartLine(), R"({"event":"notify","t":5,"na)"}, ":2: not a JSON object"},
        TMalformedCase{"NotAnObject", {StartLine(), "[1,2]"}, ":2: not a JSON object"},
        TMalformedCase{"NoEvent", {StartLine(), R"({"t":5})"}, ":2: no \"event\""},
        TMalformedCase{"TimeAsText",
                       {StartLine(), R"({"event":"user","t":"5"})"},
                       ":2: no elapsed time \"t\""},
        TMalformedCase{"NoStartLine",
                       {"", R"({"event":"user","t":5,"text":"a"})"},
                       ":2: a record begins with its start line"},
        TMalformedCase{"Empty", {"", "  "}, ": an empty record"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReadReportTest, MissingInputIsNamed) {
  const TTempFolder Folder;
  EXPECT_THROW(
      {
        try {
          ReadReport(Folder.Path() / "none.jsonl");
        } catch (const TReportInputError& E) {
          EXPECT_THAT(E.what(), HasSubstr("none.jsonl: no such file or folder"));
          throw;
        }
      },
      TReportInputError);
}

TEST(ReadReportTest, MalformedRecordOfAVisitIsNamed) {
  const TTempFolder Folder;
  Folder.Write("visit.json",
               {R"({"date":"2026-12-13T07:12:00Z","checks":[{"n":1,"record":"01-A.jsonl"}]})"});
  Folder.Write("01-A.jsonl", {StartLine(), "not json"});
  EXPECT_THROW(
      {
        try {
          ReadReport(Folder.Path());
        } catch (const TReportInputError& E) {
          EXPECT_EQ(std::string(E.what()),
                    (Folder.Path() / "01-A.jsonl").string() + ":2: not a JSON object");
          throw;
        }
      },
      TReportInputError);
}

TEST(ReadReportTest, AVisitsRecordOutsideItsFolderIsRefused) {
  const TTempFolder Folder;
  for (const char* Name : {"../01-A.jsonl", "/etc/passwd", "sub/01-A.jsonl", ".."}) {
    Folder.Write("visit.json", {std::string(R"({"checks":[{"n":1,"record":")") + Name + R"("}]})"});
    EXPECT_THROW(ReadReport(Folder.Path()), TReportInputError) << Name;
  }
}

// A visit's files come from outside: a FIFO or a device in a record's place is
// refused at once rather than waited on or read without end, and so is a file
// beyond the size any record reaches.
TEST(ReadReportTest, AVisitsFilesAreRegularFilesOfBoundedSize) {
  const TTempFolder Folder;
  Folder.Write("visit.json", {R"({"checks":[{"n":1,"record":"01-A.jsonl"}]})"});
  const auto Record = Folder.Path() / "01-A.jsonl";
  const auto Refused = [&](const std::string& Says) {
    try {
      ReadReport(Folder.Path());
      ADD_FAILURE() << "read: " << Says;
    } catch (const TReportInputError& E) {
      EXPECT_THAT(E.what(), HasSubstr("01-A.jsonl: " + Says));
    }
  };
  std::filesystem::create_symlink("/dev/zero", Record);
  Refused("is not a regular file");
  std::filesystem::remove(Record);
  ASSERT_EQ(::mkfifo(Record.c_str(), 0600), 0);
  Refused("is not a regular file");
  std::filesystem::remove(Record);
  Folder.Write("01-A.jsonl", {StartLine()});
  std::filesystem::resize_file(Record, MaxVisitFileBytes + 1);  // sparse: nothing is written
  Refused("is larger than 64 MiB");

  std::filesystem::remove(Folder.Path() / "visit.json");
  ASSERT_EQ(::mkfifo((Folder.Path() / "visit.json").c_str(), 0600), 0);
  EXPECT_THROW(ReadReport(Folder.Path()), TReportInputError) << "a FIFO as visit.json";
}

TEST(ReadReportTest, VisitFolderGivesEveryCheckInOrderAsTheEngineWroteIt) {
  const TReport Report = ReadReport(test::FixtureVisit());
  EXPECT_EQ(Report.Header.Plan, "yearly-service.json");
  EXPECT_EQ(Report.Header.Date, "2026-12-13T07:12:00Z");
  EXPECT_EQ(Report.Header.TimeScale, "max");
  EXPECT_EQ(Report.Header.Outcome, Outcome::Failed);
  EXPECT_EQ(Report.Header.Module["file_version"], "1.5.0.801");
  ASSERT_EQ(Report.Checks.size(), 6u);
  std::vector<std::string> Outcomes;
  for (const auto& C : Report.Checks) {
    Outcomes.push_back(std::to_string(C.N) + " " + std::to_string(C.Number) + " " +
                       OutcomeTitle(C.Outcome));
  }
  EXPECT_THAT(Outcomes,
              ::testing::ElementsAre("1 1101 PASSED", "2 1102 PASSED WITH INSTRUMENT ERRORS",
                                     "3 1103 PASSED by the engineer", "4 1104 SKIPPED",
                                     "5 2103 PASSED", "6 2212 FAILED"));
  EXPECT_TRUE(Report.Checks[3].Events.empty());
  EXPECT_FALSE(Report.Checks[3].Outcome.DurationMs);
  EXPECT_EQ(Report.Checks[1].Events.front().Kind, "start");
  EXPECT_EQ(Report.Checks[1].Events.back().Kind, "exit");
  // The clock time to the verdict, not to the record's last line.
  EXPECT_EQ(Report.Checks[1].Outcome.DurationMs, 138420);
  EXPECT_EQ(InstrumentErrorsText(Report.Checks[1].Outcome.InstrumentErrors),
            "GetInternalState answered with its error flag (code 5: sensor busy) (3 times)");
  ASSERT_TRUE(Report.Checks[2].Outcome.Judgement);
  EXPECT_EQ(JudgementText(*Report.Checks[2].Outcome.Judgement),
            "yes: climbs steadily to 105 °C and holds there");
  EXPECT_EQ(Report.Checks[2].Outcome.Reason, "ended by the engineer");
  EXPECT_EQ(FailedValuesText(Report.Checks[5].Outcome.FailedValues),
            "Standard deviation of the failed well = 67.14");
}

// A visit written before the engine carried the whole outcome: its checks'
// outcome, exit and failed values as visit.json gives them, labelled from the
// catalogue; its record's exit line has only the status.
TEST(ReadReportTest, AnOlderVisitStillReads) {
  const auto Folder = test::OlderFixtureVisit();
  TReport Report = ReadReport(Folder);
  LabelFailedValues(Report, ReadFieldLabels(test::Catalogue()));
  ASSERT_EQ(Report.Checks.size(), 2u);
  EXPECT_EQ(Report.Header.Outcome, Outcome::Failed);
  EXPECT_EQ(OutcomeTitle(Report.Checks[0].Outcome), Outcome::Skipped);
  EXPECT_FALSE(Report.Checks[0].Outcome.DurationMs);
  const TRunOutcome& Noise = Report.Checks[1].Outcome;
  EXPECT_EQ(OutcomeTitle(Noise), Outcome::Failed);
  EXPECT_EQ(Noise.Exit, 1);
  EXPECT_EQ(Noise.DurationMs, 7326);
  EXPECT_EQ(FailedValuesText(Noise.FailedValues), "Standard deviation of the failed well = 67.14");

  // The record alone: the outcome of its exit status, the failed values as each
  // field's last value, the clock time from its first line to its last.
  TReport Record = ReadReport(Folder / "02-TMeasureNoise.jsonl");
  LabelFailedValues(Record, ReadFieldLabels(test::Catalogue()));
  const TRunOutcome& Alone = Record.Checks.at(0).Outcome;
  EXPECT_EQ(OutcomeTitle(Alone), Outcome::Failed);
  EXPECT_EQ(Alone.Exit, 1);
  EXPECT_EQ(Alone.DurationMs, 7805 - 479);
  EXPECT_EQ(FailedValuesText(Alone.FailedValues), "Standard deviation of the failed well = 67.14");
}

// Without visit.json: every record in name order, the worst outcome for the whole,
// the date from the first record's modification time.
TEST(ReadReportTest, FolderOfRecordsWithoutVisit) {
  const TTempFolder Folder;
  Folder.Write("b.jsonl", {StartLine("X.TB", "B"), R"({"event":"exit","t":900,"code":1})"});
  const auto First =
      Folder.Write("a.jsonl", {StartLine("X.TA", "A"), R"({"event":"exit","t":500,"code":0})"});
  Folder.Write("notes.txt", {"not a record"});
  const std::chrono::sys_seconds Midnight{std::chrono::sys_days{std::chrono::year{2026} / 12 / 13}};
  std::filesystem::last_write_time(
      First, std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
                 std::filesystem::file_time_type::clock::from_sys(Midnight)));
  const TReport Report = ReadReport(Folder.Path());
  ASSERT_EQ(Report.Checks.size(), 2u);
  EXPECT_EQ(Report.Checks[0].Title, "A");
  EXPECT_EQ(Report.Checks[1].N, 2);
  EXPECT_EQ(Report.Checks[1].Outcome.Word, Outcome::Failed);
  EXPECT_EQ(Report.Checks[1].Outcome.DurationMs, 898);
  EXPECT_EQ(Report.Header.Outcome, Outcome::Failed);
  EXPECT_EQ(Report.Header.Date, "2026-12-13T00:00:00Z");
  EXPECT_EQ(Report.Header.TimeScale, "max");
}

// A number no int holds, in a damaged record or visit, reads as no number.
TEST(ReadReportTest, ANumberTooLargeForItsFieldReadsAsNone) {
  const TTempFolder Folder;
  Folder.Write("1.jsonl", {R"({"event":"start","t":0,"class":"X.TA","number":1e300})",
                           R"({"event":"exit","t":5,"code":0})"});
  EXPECT_EQ(ReadReport(Folder.Path() / "1.jsonl").Checks.at(0).Number, 0);
  Folder.Write("visit.json",
               {R"({"checks":[{"n":-1e300,"number":4294967297,"record":"1.jsonl"}]})"});
  const TReport Visit = ReadReport(Folder.Path());
  EXPECT_EQ(Visit.Checks.at(0).N, 0);
  EXPECT_EQ(Visit.Checks.at(0).Number, 0);
}

struct TOutcomeCase {
  const char* Name;
  std::vector<std::string> Lines;  // after the start line
  const char* Outcome;
};

class RecordOutcomeTest : public ::testing::TestWithParam<TOutcomeCase> {};

// The verdict of an older record, whose exit line carries only the status: from
// the status, else from a done before any end.
TEST_P(RecordOutcomeTest, OfAnOlderRecordTakenFromExitOrFromADoneBeforeTheEnd) {
  const TTempFolder Folder;
  std::vector<std::string> Lines = {StartLine()};
  Lines.insert(Lines.end(), GetParam().Lines.begin(), GetParam().Lines.end());
  const TReport Report = ReadReport(Folder.Write("r.jsonl", Lines));
  EXPECT_EQ(OutcomeTitle(Report.Checks.at(0).Outcome), GetParam().Outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordOutcomeTest,
    ::testing::Values(
        TOutcomeCase{"ExitPassed", {R"({"event":"exit","t":9,"code":0})"}, "PASSED"},
        TOutcomeCase{"ExitNoVerdict", {R"({"event":"exit","t":9,"code":2})"}, "ENDED"},
        TOutcomeCase{"ExitError", {R"({"event":"exit","t":9,"code":3})"}, "ERROR"},
        TOutcomeCase{
            "CutOffAfterAFailedDone", {R"({"event":"done","t":9,"passed":false})"}, "FAILED"},
        TOutcomeCase{"DoneAfterTheEndDoesNotCount",
                     {R"({"event":"end","t":8,"reason":"ended"})",
                      R"({"event":"done","t":9,"passed":true})"},
                     "ENDED"},
        TOutcomeCase{
            "CutOffWithoutVerdict", {R"({"event":"user","t":9,"text":"x"})"}, "INCOMPLETE"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The exit line of a record as the engine writes it now.
std::string ExitLine(int Code, const std::string& Outcome) {
  return R"({"event":"exit","t":900,"code":)" + std::to_string(Code) + "," + Outcome + "}";
}

struct TExitLineCase {
  const char* Name;
  std::string Exit;
  const char* Title;   // OutcomeTitle
  const char* Header;  // the report's outcome with this check alone
};

void PrintTo(const TExitLineCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ExitLineTest : public ::testing::TestWithParam<TExitLineCase> {};

// The exit line's outcome stands, whatever the events before it would suggest:
// here a done that passed, and a failed value the check showed last.
TEST_P(ExitLineTest, GivesTheOutcomeAsItStands) {
  const TTempFolder Folder;
  const TReport Report = ReadReport(Folder.Write(
      "r.jsonl", {StartLine(), R"({"event":"notify","t":5,"name":"FailedValue1","value":"1180"})",
                  R"({"event":"done","t":9,"passed":true})", GetParam().Exit}));
  EXPECT_EQ(OutcomeTitle(Report.Checks.at(0).Outcome), GetParam().Title);
  EXPECT_EQ(Report.Header.Outcome, GetParam().Header);
  EXPECT_EQ(Report.Checks.at(0).Outcome.DurationMs, 60000);
  EXPECT_THAT(Report.Checks.at(0).Outcome.FailedValues, ::testing::IsEmpty());
}

std::string Fields(const char* Word, bool ByEngineer, int Exit, const std::string& More = "") {
  return std::string(R"("outcome":")") + Word + R"(","by_engineer":)" +
         (ByEngineer ? "true" : "false") + R"(,"exit":)" + std::to_string(Exit) +
         R"(,"reason":"","duration_ms":60000,"failed_values":[],"instrument_errors":[)" + More +
         "]";
}

const std::string AnError =
    R"x({"command":"TCtrlX.GetInternalState","what":"answered with its error flag (code 5)","count":2})x";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitLineTest,
    ::testing::Values(
        TExitLineCase{"Passed", ExitLine(0, Fields("PASSED", false, 0)), "PASSED", "PASSED"},
        TExitLineCase{"PassedByTheEngineer", ExitLine(0, Fields("PASSED", true, 0)),
                      "PASSED by the engineer", "PASSED"},
        TExitLineCase{"FailedByTheEngineer", ExitLine(1, Fields("FAILED", true, 1)),
                      "FAILED by the engineer", "FAILED"},
        TExitLineCase{"PassedWithInstrumentErrors",
                      ExitLine(4, Fields("PASSED", false, 4, AnError)),
                      "PASSED WITH INSTRUMENT ERRORS", "PASSED WITH INSTRUMENT ERRORS"},
        TExitLineCase{"NotJudged", ExitLine(2, Fields("NOT JUDGED", false, 2)), "NOT JUDGED",
                      "NOT JUDGED"},
        TExitLineCase{"NoVerdict", ExitLine(2, Fields("NO VERDICT", false, 2)), "NO VERDICT",
                      "NO VERDICT"},
        TExitLineCase{"Interrupted", ExitLine(2, Fields("INTERRUPTED", false, 2)), "INTERRUPTED",
                      "INTERRUPTED"},
        TExitLineCase{"Error", ExitLine(3, Fields("ERROR", false, 3)), "ERROR", "ERROR"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReadRecordTest, TheExitLineGivesFailedValuesErrorsJudgementAndEachRun) {
  const TTempFolder Folder;
  const std::string Run1 =
      R"({"event":"outcome","t":60,"n":1,"outcome":"PASSED","by_engineer":false,"exit":0,)"
      R"("duration_ms":60,"failed_values":[],"instrument_errors":[]})";
  const std::string Last =
      R"("outcome":"FAILED","by_engineer":true,"exit":1,"reason":"ended by the engineer",)"
      R"("duration_ms":30,"failed_values":[{"field":1,"label":"Bias value","value":"1180"},)"
      R"({"field":3,"label":"","value":"0.2 %"}],"instrument_errors":[)" +
      AnError + R"(],"judgement":{"judgement":"no","note":"fan 1 rattles","from_plan":true}})";
  const std::string Run2 = R"({"event":"outcome","t":90,"n":2,)" + Last;
  const std::string Exit = R"({"event":"exit","t":90,"code":1,)" + Last;
  const TReport Report = ReadReport(Folder.Write("r.jsonl", {StartLine(), Run1, Run2, Exit}));
  const TCheckRun& Check = Report.Checks.at(0);
  // A record from before "by": a judgement "from_plan" was given in advance.
  EXPECT_EQ(OutcomeTitle(Check.Outcome), "FAILED, judged in advance by the plan");
  EXPECT_EQ(Check.Outcome.Reason, "ended by the engineer");
  EXPECT_EQ(FailedValuesText(Check.Outcome.FailedValues), "Bias value = 1180; field 3 = 0.2 %");
  EXPECT_EQ(InstrumentErrorsText(Check.Outcome.InstrumentErrors),
            "GetInternalState answered with its error flag (code 5) (2 times)");
  ASSERT_TRUE(Check.Outcome.Judgement);
  EXPECT_EQ(JudgementText(*Check.Outcome.Judgement),
            "no (given in advance by the plan): fan 1 rattles");
  ASSERT_EQ(Check.Runs.size(), 2u);
  EXPECT_EQ(Check.Runs[0].N, 1);
  EXPECT_EQ(OutcomeTitle(Check.Runs[0]), "PASSED");
  EXPECT_EQ(Check.Runs[1].N, 2);
  EXPECT_EQ(Check.Runs[1].DurationMs, 30);
}

// A folder of records without visit.json is as good as its worst check, in the
// engine's order: each outcome outweighs every one before it.
TEST(ReadReportTest, AFolderOfRecordsIsAsGoodAsItsWorstCheck) {
  const std::vector<std::pair<std::string, int>> Lightest = {
      {Fields("PASSED", true, 0), 0},      {Fields("PASSED", false, 4, AnError), 4},
      {Fields("NOT JUDGED", false, 2), 2}, {Fields("ENDED", false, 2), 2},
      {Fields("NO VERDICT", false, 2), 2}, {Fields("INTERRUPTED", false, 2), 2},
      {Fields("FAILED", false, 1), 1},     {Fields("ERROR", false, 3), 3}};
  const std::vector<std::string> Words = {"PASSED",     "PASSED WITH INSTRUMENT ERRORS",
                                          "NOT JUDGED", "ENDED",
                                          "NO VERDICT", "INTERRUPTED",
                                          "FAILED",     "ERROR"};
  for (std::size_t Worst = 0; Worst < Lightest.size(); ++Worst) {
    const TTempFolder Folder;
    // The worst first, so that name order does not decide.
    for (std::size_t I = 0; I <= Worst; ++I) {
      Folder.Write(std::to_string(Worst - I) + ".jsonl",
                   {StartLine(), ExitLine(Lightest[I].second, Lightest[I].first)});
    }
    EXPECT_EQ(ReadReport(Folder.Path()).Header.Outcome, Words[Worst]);
  }
}

// The catalogue marks the fields whose values are key figures; a field given by
// its label alone is none. The shipped catalogue marks measurements, not the
// counters, identifiers and switches a check also shows.
TEST(CatalogueTextsTest, KeyFiguresAreTheFieldsTheCatalogueMarks) {
  const TTempFolder Folder;
  const auto File = Folder.Write(
      "catalogue.json",
      {R"({"checks": [{"class": "A.TA", "number": 1, "title": "A", "fields": [)",
       R"({"label": "Block [°C]", "key_figure": true}, "Readings",)",
       R"({"label": "Heater", "key_figure": false}, {"label": "Cover [°C]", "key_figure": true}]}]})"});
  const TCatalogueTexts Texts = ReadCatalogueTexts(File);
  EXPECT_EQ(Texts.Fields.at("A.TA"),
            (std::vector<std::string>{"Block [°C]", "Readings", "Heater", "Cover [°C]"}));
  EXPECT_EQ(Texts.KeyFigures.at("A.TA"), (std::set<int>{1, 4}));

  const TCatalogueTexts Shipped = ReadCatalogueTexts(test::Catalogue());
  const std::pair<const char*, std::set<int>> Marked[] = {
      {"Checkblockthermocycler.TCheckBlockThermoCycler", {1, 2, 3, 5, 6, 7}},  // not the readings
      {"Checkcoverheater.TCheckCoverHeater", {1}},  // not the system data nor the heater
      {"Checkdoorlock.TCheckDoorLock", {}},
      {"Performrun.TPerformRun", {}},
      {"Measurenoise.TMeasureNoise", {2, 3}},  // not the failed well's number
  };
  for (const auto& [Class, Fields] : Marked) {
    EXPECT_EQ(Shipped.KeyFigures.at(Class), Fields) << Class;
  }
}

TEST(CatalogueTextsTest, AFieldsMarkIsTrueOrFalseBesideItsLabel) {
  const std::pair<const char*, const char*> Cases[] = {
      {R"([{"key_figure": true}])", "checks[0].fields[0].label: missing"},
      {R"([{"label": "x", "key_figure": "yes"}])",
       "checks[0].fields[0].key_figure: expected true or false"},
      {R"([{"label": 3}])", "checks[0].fields[0].label: expected a text"},
      {R"("x")", "checks[0].fields: expected a list of fields"},
  };
  for (const auto& [Fields, Message] : Cases) {
    const std::string Json =
        std::string(R"({"checks": [{"class": "A.TA", "number": 1, "title": "A", "fields": )") +
        Fields + "}]}";
    try {
      engine::TCatalogue::Parse(Json, "catalogue.json");
      ADD_FAILURE() << Fields << " read without complaint";
    } catch (const std::runtime_error& E) {
      EXPECT_THAT(E.what(), HasSubstr(Message)) << Fields;
    }
  }
  // A report read with such a catalogue names no fields rather than failing.
  const TTempFolder Folder;
  const auto File = Folder.Write(
      "catalogue.json",
      {R"({"checks": [{"class": "A.TA", "number": 1, "title": "A", "fields": [{"label": 3}]}]})"});
  EXPECT_TRUE(ReadCatalogueTexts(File).Fields.empty());
}

}  // namespace
}  // namespace solvane::report
