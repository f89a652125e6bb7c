// The page and the summary: escaping of every text from a record, the sections of
// a check, and the report command's output and exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "engine/HandActions.h"
#include "report/Escape.h"
#include "report/Html.h"
#include "report/ReportCommand.h"
#include "report/Summary.h"
#include "report/TextTable.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

using test::Occurrences;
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
  const std::string Page = ReportHtml(ReadReport(File), TFieldLabels{{"Evil.T" + Evil, {Evil}}});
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

TEST(ReportHtmlTest, ACheckShowsFiguresPlotsEventsInWordsAndFoldedTraces) {
  const TReport Report = ReadReport(test::FixtureVisit());
  const std::string Page = ReportHtml(Report, ReadCatalogueTexts(test::Catalogue()));
  EXPECT_THAT(Page, HasSubstr("Content-Security-Policy"));
  EXPECT_THAT(Page, Not(HasSubstr("src=")));
  EXPECT_THAT(Page, HasSubstr("plan yearly-service.json"));
  EXPECT_THAT(Page, HasSubstr("data-expected-plots=\"6\""));
  // The noise check's failed field, marked; the empty fields are left out.
  EXPECT_THAT(Page, HasSubstr("<tr class=\"failed\"><td>Standard deviation of the failed well"
                              "</td><td>67.14 <span class=\"mark\">FAILED</span></td><td>"
                              "\u2264 40</td></tr>"));
  // The cover heater's buttons by their captions; its instruction, given again
  // after each press, shown once.
  EXPECT_THAT(Page, HasSubstr("<td>Engineer</td><td>pressed \u201cHeater off\u201d</td>"));
  EXPECT_EQ(Occurrences(Page, "<td>Switch the cover heater on or off"), 1u);
  EXPECT_THAT(Page, HasSubstr("<details class=\"traces\"><summary>Traces ("));
  EXPECT_THAT(Page, HasSubstr("<input type=\"checkbox\" value=\"75\" checked>"));
  EXPECT_THAT(Page, HasSubstr("No record: the check did not run."));
}

// The document opens with who, what and when: given names stand over the visit's.
TEST(ReportHtmlTest, TheHeaderNamesTheInstrumentAndTheParty) {
  const TTempFolder Folder;
  const auto File = Folder.Write(
      "r.jsonl", {R"({"event":"start","t":0,"class":"Readbiasvalue.TReadBiasValue","number":2211,)"
                  R"("title":"2.2.11 Check Bias Value","module":{"name":"Solvane","file_version":)"
                  R"("1.5.0.801"},"instrument":{"kind":"simulator","seed":1,"serial_number":)"
                  R"("2711","software_version":"1.5.0","block_type":3}})",
                  R"({"event":"notify","t":5,"name":"FailedValue1","value":"1180"})",
                  R"({"event":"trace","t":6,"level":100,"text":"Bias out of range"})",
                  R"({"event":"exit","t":9,"code":1,"outcome":"FAILED","exit":1,)"
                  R"("reason":"Bias out of range","failed_values":[{"field":1,)"
                  R"("label":"Bias value","value":"1180"}]})"});
  const std::string Page = ReportHtml(ReadReport(File), ReadCatalogueTexts(test::Catalogue()),
                                      {{"A. Engineer", "Lab & Co", ""}, false});
  EXPECT_THAT(Page, HasSubstr("<dt>Serial number</dt><dd>2711</dd>"));
  EXPECT_THAT(Page, HasSubstr("<dt>Instrument software</dt><dd>1.5.0</dd>"));
  EXPECT_THAT(Page, HasSubstr("<dt>Block</dt><dd>96-well block (type 3)</dd>"));
  EXPECT_THAT(Page, HasSubstr("<dt>Engineer</dt><dd>A. Engineer</dd>"));
  EXPECT_THAT(Page, HasSubstr("<dt>Customer</dt><dd>Lab &amp; Co</dd>"));
  EXPECT_THAT(Page, Not(HasSubstr("<dt>Site</dt>")));
  EXPECT_THAT(Page, HasSubstr("0 of 1 check passed; 1 FAILED."));
  // The summary: the failed figure in red with its label and range, the reason beside the outcome.
  EXPECT_THAT(Page, HasSubstr("<li class=\"failed\">Bias value = 1180 <span class=\"limit-of\">"
                              "(allowed 50 \u2013 1000)</span> <span class=\"mark\">FAILED"));
  EXPECT_THAT(Page, HasSubstr("<span class=\"reason\">Bias out of range</span>"));
  // Traces are printed only when asked for.
  EXPECT_THAT(Page, Not(HasSubstr("class=\"print-traces\"")));
  EXPECT_THAT(ReportHtml(ReadReport(File), {}, {{}, true}), HasSubstr("class=\"print-traces\""));
}

// An adjustment that failed on the way and then passed: the replaced failure is
// said to be an earlier one, with its unit split from its label, and not in red.
TEST(ReportHtmlTest, AFailureALaterValueReplacedIsAnEarlierOne) {
  const TTempFolder Folder;
  const auto File = Folder.Write(
      "r.jsonl", {StartLine("Adjustbarcodescanner.TAdjustBarcodeScanner", "Adjust Scanner"),
                  R"({"event":"notify","t":5,"name":"FailedValue1","value":"38"})",
                  R"({"event":"notify","t":6,"name":"OutputValue1","value":"93"})",
                  R"({"event":"exit","t":9,"code":0,"outcome":"PASSED","exit":0,"reason":"",)"
                  R"("failed_values":[{"field":1,"label":"Reading quality [%]","value":"38"}]})"});
  const std::string Page = ReportHtml(ReadReport(File), TCatalogueTexts{});
  EXPECT_THAT(Page, HasSubstr("<ul class=\"facts earlier\"><li>Reading quality = 38 % (failed "
                              "earlier)</li></ul>"));
  EXPECT_THAT(Page, Not(HasSubstr("[%]")));

  // A record that says the value was adjusted lists it as found.
  const auto Adjusted = Folder.Write(
      "a.jsonl", {StartLine("Adjustbarcodescanner.TAdjustBarcodeScanner", "Adjust Scanner"),
                  R"({"event":"notify","t":5,"name":"FailedValue1","value":"38"})",
                  R"({"event":"notify","t":6,"name":"OutputValue1","value":"93"})",
                  R"({"event":"exit","t":9,"code":0,"outcome":"PASSED","exit":0,"reason":"",)"
                  R"("failed_values":[{"field":1,"label":"Reading quality [%]","value":"38",)"
                  R"("after":"93"}]})"});
  EXPECT_THAT(ReportHtml(ReadReport(Adjusted), TCatalogueTexts{}),
              HasSubstr("<li>Reading quality = 38 % as found, 93 % after adjustment</li>"));
}

// A panel judged before it ran is not passed "by the engineer", and the first
// page says how many checks nobody watched.
TEST(ReportHtmlTest, ChecksJudgedInAdvanceAreCountedOnTheFirstPage) {
  const TTempFolder Folder;
  const auto Judged = [&](const std::string& Name, const std::string& By) {
    return Folder.Write(Name,
                        {StartLine("Checkfans.TCheckFans", "Fans"),
                         R"({"event":"exit","t":9,"code":0,"outcome":"PASSED","by_engineer":)" +
                             std::string(By == "engineer" ? "true" : "false") +
                             R"(,"exit":0,"reason":"","judgement":{"judgement":"yes","note":"",)"
                             R"("from_plan":)" +
                             (By == "engineer" ? "false" : "true") + R"(,"by":")" + By + R"("}})"});
  };
  const std::string ByPlan = ReportHtml(ReadReport(Judged("p.jsonl", "plan")), TCatalogueTexts{});
  EXPECT_THAT(ByPlan, HasSubstr("PASSED, judged in advance by the plan"));
  EXPECT_THAT(
      ByPlan,
      HasSubstr("1 check was judged in advance, by a plan or a script: nobody watched it."));
  EXPECT_THAT(ByPlan, Not(HasSubstr("by the engineer")));
  const std::string Watched =
      ReportHtml(ReadReport(Judged("e.jsonl", "engineer")), TCatalogueTexts{});
  EXPECT_THAT(Watched, HasSubstr("PASSED by the engineer"));
  EXPECT_THAT(Watched, Not(HasSubstr("judged in advance")));
}

// What the engineer did by hand reads as a sentence of what was done, not as the
// terminal's help with the typed token.
TEST(ReportHtmlTest, HandActionsReadAsWhatTheEngineerDid) {
  const std::pair<const char*, const char*> Cases[] = {
      {"scanner:40", "aligned the scanner to read 40 %"},
      {"plate:ABC", "inserted a plate with barcode ABC"},
      {"plate:", "inserted a plate without a barcode"},
      {"noplate", "took the plate out of the drawer"},
      {"loadbutton:down", "pressed and held the load button"},
      {"loadbutton:up", "let go of the load button"},
      {"door:open", "opened the door"},
      {"door:closed", "closed the door"},
      {"zscrew:-250", "turned the Z light barrier&#39;s adjustment screw by -250 increments"},
      {"xscrew:30", "turned the X light barrier&#39;s adjustment screw by 30 increments"},
      {"block:4", "exchanged the thermal block for one of type code 4"},
      {"door:ajar", "door:ajar"},  // no such action: the token as it stands
  };
  std::vector<std::string> Lines = {StartLine()};
  for (const auto& [Token, Done] : Cases) {
    Lines.push_back(std::string(R"({"event":"action","t":5,"token":")") + Token + "\"}");
  }
  const TTempFolder Folder;
  const std::string Page = ReportHtml(ReadReport(Folder.Write("r.jsonl", Lines)), {});
  for (const auto& [Token, Done] : Cases) {
    EXPECT_THAT(Page, HasSubstr(std::string("<td>By hand</td><td>") + Done + "</td>")) << Token;
  }
  EXPECT_THAT(Page, Not(HasSubstr("scanner:40")));
  // Every hand action the host offers is among the cases.
  for (const auto& Action : engine::HandActions()) {
    EXPECT_TRUE(std::any_of(std::begin(Cases), std::end(Cases),
                            [&](const auto& C) {
                              return std::string(C.first).rfind(Action.Token, 0) == 0 &&
                                     !engine::HandActionDone(C.first).empty();
                            }))
        << Action.Token << " has no words for what the engineer did";
  }
}

// The summary's key figures are the catalogue's marked fields that showed a
// value, and every failed figure, marked or not.
TEST(SummaryFiguresTest, MarkedFieldsWithAValueAndEveryFailedOne) {
  const auto Figure = [](int Field, const char* Value, bool Failed) {
    TFigure F;
    F.Field = Field;
    F.Label = "field " + std::to_string(Field);
    F.Value = Value;
    F.Failed = Failed;
    return F;
  };
  const std::vector<TFigure> Figures = {
      Figure(1, "40.2", false),     // marked
      Figure(2, "39", false),       // a counter, not marked
      Figure(3, "Unknown", false),  // marked, but no value read
      Figure(4, "1", true),         // not marked, but failed
      Figure(5, "12", false),       // marked
  };
  std::vector<int> Shown;
  for (const auto& F : SummaryFigures(Figures, {1, 3, 5})) {
    Shown.push_back(F.Field);
  }
  EXPECT_EQ(Shown, (std::vector<int>{1, 4, 5}));
  EXPECT_TRUE(SummaryFigures(Figures, {}).size() == 1u);
}

// The summary of a known visit, row by row: a golden check of what a customer reads first.
TEST(ReportHtmlTest, SummaryRowsOfTheFixtureVisit) {
  const std::string Expected =
      "1 | 1.1.1 Check Power Supply | PASSED | 5 V supply = 5.0\u00a0V | 24 V supply 1 = "
      "24.1\u00a0V | 24 V supply 2 = 24.0\u00a0V | 24 V supply 3 = 24.0\u00a0V | 24 V supply 4 = "
      "24.0\u00a0V\n"
      "2 | 1.1.2 Check Block Thermocycler | PASSED WITH INSTRUMENT ERRORS | Block = 40.4\u00a0°C "
      "(10 \u2013 100\u00a0°C) | Monitor sensor 1 = 40.3\u00a0°C (10 \u2013 100\u00a0°C) | Monitor "
      "sensor 2 = 40.3\u00a0°C (10 \u2013 100\u00a0°C) | Heat sink 1 = 28.7\u00a0°C (10 \u2013 "
      "100\u00a0°C) | Heat sink 2 = 28.4\u00a0°C (10 \u2013 100\u00a0°C) | Rack heat sink = "
      "31.1\u00a0°C (10 \u2013 100\u00a0°C)\n"
      "3 | 1.1.3 Check Cover Heater | PASSED by the engineer | Cover = 86\u00a0°C\n"
      "4 | 1.1.4 Check Fans | SKIPPED\n"
      "5 | 2.1.3 Check Lamp Stability | PASSED | Average = 34004.78\u00a0counts | Relative "
      "standard deviation = 0.14% (< 1 %) | Relative drift = 0.00 % (> -1 % and < 1 %)\n"
      "6 | 2.2.12 Check Noise | FAILED | Standard deviation of the failed well = 67.14 (\u2264 40) "
      "FAILED | Mean standard deviation = 11.53\n";
  const std::string Rows =
      SummaryRowsText(ReadReport(test::FixtureVisit()), ReadCatalogueTexts(test::Catalogue()));
  EXPECT_EQ(Rows, Expected);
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

// The terminal's summary fits 80 columns: a long title or outcome wraps within its column,
// a clock time stays whole, failed values and instrument errors take lines of
// their own below their check.
TEST(SummaryTextTest, OneAlignedRowPerCheckWithinEightyColumns) {
  const std::string Expected =
      "Plan yearly-service.json, 2026-12-13T07:12:00Z: FAILED\n"
      "#  Check                        Number  Outcome                       Clock time\n"
      "1  1.1.1 Check Power Supply     1101    PASSED                        0.1 s\n"
      "2  1.1.2 Check Block            1102    PASSED WITH INSTRUMENT        138.4 s\n"
      "   Thermocycler                         ERRORS\n"
      "   Instrument errors: GetInternalState answered with its error flag (code 5:\n"
      "   sensor busy) (3 times)\n"
      "3  1.1.3 Check Cover Heater     1103    PASSED by the engineer        110.1 s\n"
      "4  1.1.4 Check Fans             1104    SKIPPED                       -\n"
      "5  2.1.3 Check Lamp Stability   2103    PASSED                        64.6 s\n"
      "6  2.2.12 Check Noise           2212    FAILED                        7.3 s\n"
      "   Failed values: Standard deviation of the failed well = 67.14\n"
      "Clock time: from the start of each check to its verdict or to the start of its\n"
      "end.\n";
  EXPECT_EQ(SummaryText(ReadReport(test::FixtureVisit())), Expected);
}

// A visit of long titles, long clock times and many failed values still fits.
TEST(SummaryTextTest, EveryLineFitsTheTerminalWhateverTheRecordsHold) {
  const TTempFolder Folder;
  const std::string Failed = R"({"field":2,"label":"Standard deviation of the failed well",)"
                             R"("value":"67.14","after":""})";
  Folder.Write(
      "a.jsonl",
      {StartLine("Measurenoise.TMeasureNoise",
                 "2.2.12 Measure the Noise of Every Well of the Plate in Each Filter Pair"),
       R"({"event":"exit","t":28450012,"code":1,"outcome":"FAILED","by_engineer":true,)"
       R"("duration_ms":28450010,"failed_values":[)" +
           Failed + "," + Failed + "," + Failed + "]}"});
  const std::string Text = SummaryText(ReadReport(Folder.Path()));
  EXPECT_THAT(Text, HasSubstr("28450.0 s"));
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    EXPECT_LE(DisplayColumns(Line), TerminalColumns) << Line;
  }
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
  const auto Run = RunCommand({test::FixtureVisit(), Output, test::Catalogue(), {}, false});
  EXPECT_EQ(Run.Exit, 0) << Run.Err;
  EXPECT_THAT(Run.Out, HasSubstr("6  2.2.12 Check Noise"));
  EXPECT_THAT(Run.Out, HasSubstr("Report written to " + Output.string()));
  EXPECT_TRUE(std::filesystem::file_size(Output) > 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1)
      << "the page alone, no temporary beside it";
}

TEST(RunReportTest, BadInputOrOutputGivesTheErrorStatusAndNamesIt) {
  const TTempFolder Folder;
  const auto Bad = Folder.Write("bad.jsonl", {StartLine(), "{"});
  const std::pair<TReportOptions, std::string> Cases[] = {
      {{Folder.Path() / "none", Folder.Path() / "a.html", {}, {}, false},
       "none: no such file or folder"},
      {{Bad, Folder.Path() / "b.html", {}, {}, false}, "bad.jsonl:2: not a JSON object"},
      {{test::FixtureVisit(), Folder.Path() / "no-folder" / "c.html", {}, {}, false},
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
