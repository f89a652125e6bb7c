// Reading records and visits back: the model of checks and events, and the
// errors that name the file and line of a bad input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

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

TEST(ReadReportTest, VisitFolderGivesEveryCheckInOrder) {
  const TReport Report = ReadReport(test::FixtureVisit());
  EXPECT_EQ(Report.Header.Plan, "yearly-service.json");
  EXPECT_EQ(Report.Header.Date, "2026-12-13T07:12:00Z");
  EXPECT_EQ(Report.Header.TimeScale, "max");
  EXPECT_EQ(Report.Header.Outcome, Outcome::Failed);
  EXPECT_EQ(Report.Header.Module["file_version"], "1.5.0.801");
  ASSERT_EQ(Report.Checks.size(), 6u);
  std::vector<std::string> Outcomes;
  for (const auto& C : Report.Checks) {
    Outcomes.push_back(std::to_string(C.N) + " " + std::to_string(C.Number) + " " + C.Outcome);
  }
  EXPECT_THAT(Outcomes, ::testing::ElementsAre("1 1101 PASSED", "2 1102 PASSED", "3 1103 ENDED",
                                               "4 1104 SKIPPED", "5 2103 PASSED", "6 2212 FAILED"));
  EXPECT_TRUE(Report.Checks[3].Events.empty());
  EXPECT_EQ(Report.Checks[1].Events.front().Kind, "start");
  EXPECT_EQ(Report.Checks[1].Events.back().Kind, "exit");
  ASSERT_EQ(Report.Checks[5].FailedValues.size(), 1u);
  EXPECT_EQ(Report.Checks[5].FailedValues[0].Field, 2);
  EXPECT_EQ(Report.Checks[5].FailedValues[0].Value, "67.14");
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
  EXPECT_EQ(Report.Checks[1].Outcome, Outcome::Failed);
  EXPECT_DOUBLE_EQ(Report.Checks[1].DurationMs, 898);
  EXPECT_EQ(Report.Header.Outcome, Outcome::Failed);
  EXPECT_EQ(Report.Header.Date, "2026-12-13T00:00:00Z");
  EXPECT_EQ(Report.Header.TimeScale, "max");
}

struct TOutcomeCase {
  const char* Name;
  std::vector<std::string> Lines;  // after the start line
  const char* Outcome;
};

class RecordOutcomeTest : public ::testing::TestWithParam<TOutcomeCase> {};

// The verdict as tools take it: from the exit line, else from a done before any end.
TEST_P(RecordOutcomeTest, TakenFromExitOrFromADoneBeforeTheEnd) {
  const TTempFolder Folder;
  std::vector<std::string> Lines = {StartLine()};
  Lines.insert(Lines.end(), GetParam().Lines.begin(), GetParam().Lines.end());
  const TReport Report = ReadReport(Folder.Write("r.jsonl", Lines));
  EXPECT_EQ(Report.Checks.at(0).Outcome, GetParam().Outcome);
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
        TOutcomeCase{"CutOffWithoutVerdict", {R"({"event":"user","t":9,"text":"x"})"}, "ERROR"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace solvane::report
