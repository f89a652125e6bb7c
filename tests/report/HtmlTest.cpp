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

// Each check's section says how it ended as the engine gave it: the engine's
// line, the reason, the clock time, the failed values with their labels, the
// instrument's errors and the engineer's judgement with its note.
TEST(ReportHtmlTest, ACheckSectionShowsItsOutcome) {
  const std::string Page =
      ReportHtml(ReadReport(test::FixtureVisit()), ReadFieldLabels(test::Catalogue()));
  const auto Section = [&Page](int N) {
    const auto Begin = Page.find("<section class=\"check\" id=\"check-" + std::to_string(N));
    return Page.substr(Begin, Page.find("</section>", Begin) - Begin);
  };
  EXPECT_THAT(Section(2), HasSubstr("<dt>Outcome</dt><dd><span class=\"outcome attention\">PASSED, "
                                    "1 instrument error: GetInternalState answered with its error "
                                    "flag (code 5: sensor busy) (3 times)</span></dd>"));
  EXPECT_THAT(Section(2), HasSubstr("<dt>Instrument errors</dt><dd><ul class=\"facts attention\">"
                                    "<li>GetInternalState answered with its error flag (code 5: "
                                    "sensor busy) (3 times)</li></ul></dd>"));
  EXPECT_THAT(Section(2), HasSubstr("<dt>Clock time</dt><dd>138.4 s</dd>"));
  EXPECT_THAT(Section(2), HasSubstr("<td>instrument_error</td><td class=\"text\">"
                                    "TCtrlBlockThermoCycler.GetInternalState answered with its "
                                    "error flag (code 5: sensor busy)</td>"));
  EXPECT_THAT(Section(3), HasSubstr("<span class=\"outcome pass\">PASSED by the engineer</span>"));
  EXPECT_THAT(Section(3), HasSubstr("<dt>Reason</dt><dd>ended by the engineer</dd>"));
  EXPECT_THAT(Section(3), HasSubstr("<dt>Judgement</dt><dd>yes</dd>\n<dt>Note</dt><dd>climbs "
                                    "steadily to 105 °C and holds there</dd>"));
  EXPECT_THAT(Section(6), HasSubstr("<dt>Failed values</dt><dd><ul class=\"facts\"><li>Standard "
                                    "deviation of the failed well = 67.14</li></ul></dd>"));
}

// A pass is green, a pass by the engineer too; a pass with the instrument's
// errors is not: it, and every outcome without a verdict, asks the engineer to
// look; a failure and an error are red.
TEST(ReportHtmlTest, EachOutcomeInTheColourOfItsSeverity) {
  const std::pair<std::string, std::string> Cases[] = {
      {R"("outcome":"PASSED","by_engineer":false,"exit":0)", "pass\">PASSED<"},
      {R"("outcome":"PASSED","by_engineer":true,"exit":0)", "pass\">PASSED by the engineer<"},
      {R"("outcome":"PASSED","by_engineer":false,"exit":4)",
       "attention\">PASSED WITH INSTRUMENT ERRORS<"},
      {R"("outcome":"NOT JUDGED","by_engineer":false,"exit":2)", "attention\">NOT JUDGED<"},
      {R"("outcome":"NO VERDICT","by_engineer":false,"exit":2)", "attention\">NO VERDICT<"},
      {R"("outcome":"INTERRUPTED","by_engineer":false,"exit":2)", "attention\">INTERRUPTED<"},
      {R"("outcome":"ENDED","by_engineer":false,"exit":2)", "attention\">ENDED<"},
      {R"("outcome":"FAILED","by_engineer":true,"exit":1)", "fail\">FAILED by the engineer<"},
      {R"("outcome":"ERROR","by_engineer":false,"exit":3)", "fail\">ERROR<"},
  };
  for (const auto& [Outcome, Span] : Cases) {
    const TTempFolder Folder;
    const auto File = Folder.Write(
        "r.jsonl", {StartLine(), R"({"event":"exit","t":9,"code":0,)" + Outcome + "}"});
    const std::string Page = ReportHtml(ReadReport(File), {});
    // The summary's row and the check's heading.
    EXPECT_THAT(Page, HasSubstr("<td><span class=\"outcome " + Span + "/span></td>")) << Outcome;
    EXPECT_THAT(Page, HasSubstr("1.1.1 Check Power Supply <span class=\"outcome " + Span))
        << Outcome;
  }
}

TEST(SummaryTextTest, OneAlignedRowPerCheck) {
  const std::string Expected =
      "Plan yearly-service.json, 2026-12-13T07:12:00Z: FAILED\n"
      "#  Check                           Number  Outcome                        Clock time  "
      "Failed values                                  Instrument errors\n"
      "1  1.1.1 Check Power Supply        1101    PASSED                         0.1 s\n"
      "2  1.1.2 Check Block Thermocycler  1102    PASSED WITH INSTRUMENT ERRORS  138.4 s     "
      "                                               GetInternalState answered with its error "
      "flag (code 5: sensor busy) (3 times)\n"
      "3  1.1.3 Check Cover Heater        1103    PASSED by the engineer         110.1 s\n"
      "4  1.1.4 Check Fans                1104    SKIPPED                        -\n"
      "5  2.1.3 Check Lamp Stability      2103    PASSED                         64.6 s\n"
      "6  2.2.12 Check Noise              2212    FAILED                         7.3 s       "
      "Standard deviation of the failed well = 67.14\n"
      "Clock time: from the start of each check to its verdict or to the start of its end.\n";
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
