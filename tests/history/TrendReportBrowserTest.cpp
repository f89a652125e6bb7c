// The trend report of an instrument's year opened in headless Chromium: no
// console message, every plot drawn, no sideways scrolling on a phone, and
// screenshots left in the build folder to look at.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "history/FleetReport.h"
#include "history/TrendReport.h"
#include "tests/history/AgeingInstrument.h"
#include "tests/history/FakeHistory.h"
#include "tests/report/BrowserHarness.h"
#include "tests/report/ReportTestFiles.h"

namespace solvane::history {
namespace {

namespace fs = std::filesystem;
using report::test::ConsoleLines;
using report::test::Occurrences;
using report::test::ReadAll;

class TrendReportBrowserTest : public report::test::TBrowserFixture {};

TEST_F(TrendReportBrowserTest, AYearOfVisitsReadsOnADeskAndOnAPhone) {
  auto Store = test::AgeingHistory(12);
  const TInstrumentHistory History = ReadInstrumentHistory(Store, "2711");
  const fs::path Page = FFolder / "trends.html";
  std::ofstream(Page) << TrendReportHtml(History);

  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  EXPECT_THAT(ConsoleLines(ReadAll(FFolder / "dom.log")), ::testing::IsEmpty());
  EXPECT_EQ(Occurrences(ReadAll(FFolder / "dom.html"), "<svg class=\"plot\""),
            TrendPlotCount(History));

  ExpectReadsOnADeskAndAPhone(Page, "trend-report");
}

// The fleet's page with long names and serials, and more instruments than it
// shows: no console message, and on a phone no sideways scrolling.
TEST_F(TrendReportBrowserTest, TheFleetReadsOnADeskAndOnAPhone) {
  test::TFakeHistory Store;
  for (int N = 0; N < 6; ++N) {
    const std::string Serial =
        N == 0 ? "SN-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789" : "27" + std::to_string(N);
    for (int I = 0; I < 4 + N; ++I) {
      auto Visit = test::AgeingVisit(Serial, I, 10.0 + 5 * N);
      Visit.Customer =
          N % 2 ? "Universitätsklinikum Musterstadt, Institut für Virologie" : "Lab of Somewhere";
      Store.Record(Visit);
    }
  }
  TFleetQuery Query;
  Query.Limit = 5;
  const fs::path Page = FFolder / "fleet.html";
  std::ofstream(Page) << FleetHtml(
      Store.Fleet(Query), Query,
      {[](const std::string& Serial) { return std::optional("history-" + Serial + ".html"); }, ""});

  ASSERT_EQ(Browse(Page, "--dump-dom", FFolder / "dom.html", FFolder / "dom.log"), 0)
      << ReadAll(FFolder / "dom.log");
  EXPECT_THAT(ConsoleLines(ReadAll(FFolder / "dom.log")), ::testing::IsEmpty());
  EXPECT_EQ(Occurrences(ReadAll(FFolder / "dom.html"), "<td class=\"serial\"><a href="), 5u);

  ExpectReadsOnADeskAndAPhone(Page, "fleet");
}

}  // namespace
}  // namespace solvane::history
