// The report of the fixture visit opened in headless Chromium: the page's script
// runs without a console message, marks the page ready and finds every plot; the
// page reads without sideways scrolling on a phone; a screenshot is left in the
// build folder. Skipped where Chromium is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "report/Html.h"
#include "tests/report/BrowserHarness.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::report {
namespace {

namespace fs = std::filesystem;
using test::Occurrences;
using ::testing::HasSubstr;

using test::ConsoleLines;
using test::ReadAll;

// Pages of a PDF: each page object says "/Type /Page" (the page tree "/Pages").
std::size_t PdfPages(const std::string& Pdf) {
  return Occurrences(Pdf, "/Type /Page") - Occurrences(Pdf, "/Type /Pages");
}

// Chromium and its folder: BrowserHarness.h.
class BrowserTest : public test::TBrowserFixture {
 protected:
  // The visit of every check, made by the program in the test's folder (or taken
  // from SOLVANE_REPORT_VISIT, a visit folder made before), its report written as
  // all-checks.html. Skips the test where the program is not built.
  void WriteVisitOfAllChecks() {
    fs::path Visit = FFolder / "visit";
    if (const char* Made = std::getenv("SOLVANE_REPORT_VISIT")) {
      Visit = Made;
    } else {
      const fs::path Program = fs::path(SOLVANE_BINARY_DIR) / "solvane";
      if (!fs::exists(Program)) {
        GTEST_SKIP() << Program.string() << " is not built: no visit to print";
      }
      const std::string Command =
          "cd '" SOLVANE_SOURCE_DIR "' && timeout 600 '" + Program.string() +
          "' visit data/visits/all-checks.json --plain --out '" + Visit.string() + "' >'" +
          (FFolder / "visit.log").string() + "' 2>&1";
      ASSERT_EQ(std::system(Command.c_str()), 0) << ReadAll(FFolder / "visit.log");
    }
    TReport Report = ReadReport(Visit);
    const TCatalogueTexts Catalogue = ReadCatalogueTexts(test::Catalogue());
    LabelFailedValues(Report, Catalogue.Fields);
    ASSERT_EQ(Report.Checks.size(), 29u);
    std::ofstream(AllChecksPage()) << ReportHtml(Report, Catalogue);
  }

  fs::path AllChecksPage() const { return FFolder / "all-checks.html"; }

  // The page printed on A4 to Pdf, as a browser's print does.
  void PrintToPdf(const fs::path& Page, const fs::path& Pdf) const {
    fs::remove(Pdf);
    ASSERT_EQ(Browse(Page, "--no-pdf-header-footer --print-to-pdf='" + Pdf.string() + "'",
                     FFolder / "pdf.out", FFolder / "pdf.log"),
              0)
        << ReadAll(FFolder / "pdf.log");
  }
};

TEST_F(BrowserTest, ReportOfAVisitShowsEveryPlotWithoutAConsoleMessage) {
  const TReport Report = ReadReport(test::FixtureVisit());
  const TCatalogueTexts Catalogue = ReadCatalogueTexts(test::Catalogue());
  // Block and monitor, heat sinks, cover temperature, the lamp's average with its
  // line, deviation and drift; no progress steps or counters.
  ASSERT_EQ(PlotCount(Report, Catalogue.Fields), 6u);
  const fs::path Page = FFolder / "report.html";
  std::ofstream(Page) << ReportHtml(Report, Catalogue);

  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  const std::string Dom = ReadAll(FFolder / "dom.html");
  const std::string Log = ReadAll(FFolder / "dom.log");
  EXPECT_THAT(ConsoleLines(Log), ::testing::IsEmpty());
  EXPECT_THAT(Dom, HasSubstr("data-ready=\"yes\""));
  EXPECT_THAT(Dom, HasSubstr("data-plot-count=\"6\""));
  EXPECT_EQ(Occurrences(Dom, "<svg class=\"plot\""), 6u);
  EXPECT_EQ(Occurrences(Dom, "<polyline"), 11u);  // 10 published series and the computed line

  ExpectReadsOnADeskAndAPhone(Page, "report-screenshot");
}

// The visit of every check, printed on A4 without traces, stays a short document.
TEST_F(BrowserTest, TheVisitOfAllChecksPrintsOnAtMostTwelvePages) {
  ASSERT_NO_FATAL_FAILURE(WriteVisitOfAllChecks());
  if (IsSkipped()) {
    return;
  }
  const fs::path Page = AllChecksPage();
  const fs::path Pdf = fs::path(SOLVANE_BINARY_DIR) / "report-all-checks.pdf";
  ASSERT_NO_FATAL_FAILURE(PrintToPdf(Page, Pdf));
  const std::size_t Pages = PdfPages(ReadAll(Pdf));
  EXPECT_GE(Pages, 1u);
  EXPECT_LE(Pages, 12u) << Pdf.string();
  for (const char* Width : {"1280", "390"}) {
    const fs::path Shot =
        fs::path(SOLVANE_BINARY_DIR) / ("report-all-checks-" + std::string(Width) + ".png");
    ASSERT_EQ(
        Browse(Page,
               "--window-size=" + std::string(Width) + ",900 --screenshot='" + Shot.string() + "'",
               FFolder / "shot.out", FFolder / "shot.log"),
        0);
  }
  // Every check's section, tables and plots fit a phone's width.
  const int Scrolled = ScrollWidthAt(Page, 390);
  EXPECT_GT(Scrolled, 0) << ReadAll(FFolder / "frame.log");
  EXPECT_LE(Scrolled, 390);
}

// A printed page's last line, as pdftotext lays it out, that opens something the
// page leaves for the next: a check's heading, its class line or outcome, a
// section's heading or a table's head.
bool OpensWhatFollows(const std::string& Line) {
  static const std::regex Opening(
      R"(^\s*(\d+\. |Summary\s*$|# +Check|Figures|What happened|Runs|Display field|t \[s\]|)"
      R"(Outcome: |Judgement: )|, number \d+(, record|$))");
  return std::regex_search(Line, Opening);
}

// Printed, no page of the visit of every check ends in a heading or a table's
// head: each goes to the next page with the first lines it introduces. The
// pages are read with pdftotext where it is installed.
TEST_F(BrowserTest, NoPrintedPageEndsInAHeadingOrATablesHead) {
  const fs::path PdfToText = "/usr/bin/pdftotext";
  if (!fs::exists(PdfToText)) {
    GTEST_SKIP() << PdfToText.string() << " is not installed (poppler-utils): pages not read";
  }
  EXPECT_TRUE(OpensWhatFollows("13. 1.2.11 Check MWP Barcode PASSED"));
  EXPECT_TRUE(OpensWhatFollows("  Display field     Last value      t [s]    Text"));
  EXPECT_FALSE(OpensWhatFollows("   0.4 Instruction Preparing the drawer."));
  ASSERT_NO_FATAL_FAILURE(WriteVisitOfAllChecks());
  if (IsSkipped()) {
    return;
  }
  const fs::path Pdf = FFolder / "all-checks.pdf";
  ASSERT_NO_FATAL_FAILURE(PrintToPdf(AllChecksPage(), Pdf));
  const std::size_t Pages = PdfPages(ReadAll(Pdf));
  ASSERT_GE(Pages, 2u);
  for (std::size_t N = 1; N <= Pages; ++N) {
    const fs::path Text = FFolder / ("page-" + std::to_string(N) + ".txt");
    const std::string Command = PdfToText.string() + " -layout -f " + std::to_string(N) + " -l " +
                                std::to_string(N) + " '" + Pdf.string() + "' '" + Text.string() +
                                "'";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
    std::istringstream Lines(ReadAll(Text));
    std::string Last;
    for (std::string Line; std::getline(Lines, Line);) {
      if (Line.find_first_not_of(" \f") != std::string::npos) {
        Last = Line;
      }
    }
    EXPECT_FALSE(OpensWhatFollows(Last)) << "page " << N << " ends in: " << Last;
  }
}

// A record whose texts carry script: nothing of it runs in the browser.
TEST_F(BrowserTest, ScriptInARecordDoesNotRun) {
  const std::string Evil = R"(<script>console.error('injected')</script>)"
                           R"(<img src=x onerror=\"console.error('injected')\">)";
  const test::TTempFolder Records;
  const auto File = Records.Write(
      "r.jsonl", {test::StartLine("Checkpowersupply.TCheckPowerSupply", Evil),
                  R"({"event":"user","t":1,"text":")" + Evil + R"("})",
                  R"({"event":"trace","t":2,"level":50,"text":")" + Evil + R"("})",
                  R"({"event":"notify","t":3,"name":"FailedValue1","value":")" + Evil + R"("})",
                  R"({"event":"exit","t":4,"code":1})"});
  const fs::path Page = FFolder / "report.html";
  std::ofstream(Page) << ReportHtml(ReadReport(File), TCatalogueTexts{});
  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  const std::string Dom = ReadAll(FFolder / "dom.html");
  EXPECT_THAT(ConsoleLines(ReadAll(FFolder / "dom.log")), ::testing::IsEmpty());
  EXPECT_THAT(Dom, HasSubstr("data-ready=\"yes\""));
  EXPECT_EQ(Occurrences(Dom, "<script"), 1u);
  EXPECT_EQ(Occurrences(Dom, "<img"), 0u);
}

}  // namespace
}  // namespace solvane::report
