// The page and the summary: escaping of every text from a record, the sections of
// a check, and the report command's output and exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "report/Escape.h"
#include "report/Html.h"
#include "report/ReportCommand.h"
#include "report/Summary.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

using test::StartLine;
using test::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(EscapeHtmlTest, MarkupCharactersBecomeReferences) {
  const std::pair<std::string, std::string> Cases[] = {
      {"plain 25.1 °C", "plain 25.1 °C"},
      {"<script>", "&lt;script&gt;"},
      {"a & b", "a &amp; b"},
      {R"(" onmouseover="x)", "&quot; onmouseover=&quot;x"},
      {"it's", "it&#39;s"},
      {"&lt;", "&amp;lt;"},
  };
  for (const auto& [Text, Expected] : Cases) {
    EXPECT_EQ(EscapeHtml(Text), Expected) << Text;
  }
}

// Every text slot of a record carries markup; none of it reaches the page as markup.
TEST(ReportHtmlTest, MarkupFromARecordIsNeverMarkupOnThePage) {
  const TTempFolder Folder;
  const std::string Evil = R"(<script>alert(1)</script><img src=x onerror=alert(2)>\"')";
  const auto File = Folder.Write(
      "r.jsonl", {StartLine("Evil.T" + Evil, Evil),
                  R"({"event":"instruction","t":1,"id":1,"text":")" + Evil + R"("})",
                  R"({"event":"user","t":2,"text":")" + Evil + R"("})",
                  R"({"event":"message","t":3,"kind":"primary","number":1,"caption":")" + Evil +
                      R"(","text":")" + Evil + R"("})",
                  R"({"event":"trace","t":4,"level":")" + Evil + R"(","text":")" + Evil + R"("})",
                  R"({"event":"notify","t":5,"name":"FailedValue1","value":")" + Evil + R"("})",
                  R"({"event":"notify","t":6,"name":")" + Evil + R"(","value":"1"})",
                  R"({"event":"notify","t":7,"name":")" + Evil + R"(","value":"2"})",
                  R"({"event":"answer","t":8,"token":")" + Evil + R"("})",
                  R"({"event":"exit","t":9,"code":1})"});
  const std::string Page = ReportHtml(ReadReport(File), {{"Evil.T" + Evil, {Evil}}});
  EXPECT_THAT(Page, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(Page, Not(HasSubstr("<img")));
  EXPECT_THAT(Page, Not(HasSubstr("\"'")));
  EXPECT_THAT(Page, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x"));
  // The only script is the page's own.
  std::size_t Scripts = 0;
  for (auto At = Page.find("<script"); At != std::string::npos; At = Page.find("<script", At + 1)) {
    ++Scripts;
  }
  EXPECT_EQ(Scripts, 1u);
}

TEST(ReportHtmlTest, ACheckShowsValuesPlotsTimelineAndTraces) {
  const TReport Report = ReadReport(test::FixtureVisit());
  const std::string Page = ReportHtml(Report, ReadFieldLabels(test::Catalogue()));
  EXPECT_THAT(Page, HasSubstr("Content-Security-Policy"));
  EXPECT_THAT(Page, Not(HasSubstr("src=")));
  EXPECT_THAT(Page, HasSubstr("<dt>Plan</dt><dd>yearly-service.json</dd>"));
  EXPECT_THAT(Page, HasSubstr("data-expected-plots=\"7\""));
  // The noise check's failed field, marked.
  EXPECT_THAT(Page, HasSubstr("<tr class=\"failed\"><td class=\"t\">2</td><td>Standard deviation "
                              "of the failed well</td><td>67.14</td><td class=\"mark\">FAILED"));
  EXPECT_THAT(Page, HasSubstr("<td>answer</td><td class=\"text\">6</td>"));
  EXPECT_THAT(Page, HasSubstr("<input type=\"checkbox\" value=\"75\" checked>"));
  EXPECT_THAT(Page, HasSubstr("No record: the check did not run."));
}

TEST(SummaryTextTest, OneAlignedRowPerCheck) {
  const std::string Expected =
      "Plan yearly-service.json, 2026-12-13T07:12:00Z: FAILED\n"
      "#  Check                           Number  Outcome  Duration  Failed values\n"
      "1  1.1.1 Check Power Supply        1101    PASSED   0.1 s\n"
      "2  1.1.2 Check Block Thermocycler  1102    PASSED   138.5 s\n"
      "3  1.1.3 Check Cover Heater        1103    ENDED    110.1 s\n"
      "4  1.1.4 Check Fans                1104    SKIPPED  -\n"
      "5  2.1.3 Check Lamp Stability      2103    PASSED   64.7 s\n"
      "6  2.2.12 Check Noise              2212    FAILED   7.3 s     field 2: 67.14\n";
  EXPECT_EQ(SummaryText(ReadReport(test::FixtureVisit())), Expected);
}

struct TCommandRun {
  int Exit = 0;
  std::string Out;
  std::string Err;
};

TCommandRun RunCommand(const TReportOptions& Options) {
  std::ostringstream Out, Err;
  const int Exit = RunReport(Options, Out, Err);
  return {Exit, Out.str(), Err.str()};
}

TEST(RunReportTest, WritesThePageAndPrintsTheSummary) {
  const TTempFolder Folder;
  const auto Output = Folder.Path() / "report.html";
  const auto Run = RunCommand({test::FixtureVisit(), Output, test::Catalogue()});
  EXPECT_EQ(Run.Exit, 0) << Run.Err;
  EXPECT_THAT(Run.Out, HasSubstr("6  2.2.12 Check Noise"));
  EXPECT_THAT(Run.Out, HasSubstr("Report written to " + Output.string()));
  EXPECT_TRUE(std::filesystem::file_size(Output) > 0);
  EXPECT_FALSE(std::filesystem::exists(Output.string() + ".part"));
}

TEST(RunReportTest, BadInputOrOutputGivesTheErrorStatusAndNamesIt) {
  const TTempFolder Folder;
  const auto Bad = Folder.Write("bad.jsonl", {StartLine(), "{"});
  const std::pair<TReportOptions, std::string> Cases[] = {
      {{Folder.Path() / "none", Folder.Path() / "a.html", {}}, "none: no such file or folder"},
      {{Bad, Folder.Path() / "b.html", {}}, "bad.jsonl:2: not a JSON object"},
      {{test::FixtureVisit(), Folder.Path() / "no-folder" / "c.html", {}},
       "c.html: cannot be written"},
  };
  for (const auto& [Options, Message] : Cases) {
    const auto Run = RunCommand(Options);
    EXPECT_EQ(Run.Exit, ReportInputErrorExit) << Message;
    EXPECT_THAT(Run.Err, HasSubstr(Message));
    EXPECT_TRUE(Run.Out.empty()) << Message;
    EXPECT_FALSE(std::filesystem::exists(Options.Output)) << Message;
  }
}

}  // namespace
}  // namespace solvane::report
