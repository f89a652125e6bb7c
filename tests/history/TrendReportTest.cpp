#include "history/TrendReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>

#include "tests/history/AgeingInstrument.h"
#include "tests/history/FakeHistory.h"
#include "tests/report/ReportTestFiles.h"

using solvane::report::test::Occurrences;
using testing::HasSubstr;
using testing::Not;

namespace solvane::history {
namespace {

// The part of Html from the element with Id to the end of its figure.
std::string FigureOf(const std::string& Html, const std::string& Id) {
  const auto Start = Html.find("<figure id=\"" + Id + "\"");
  return Start == std::string::npos ? ""
                                    : Html.substr(Start, Html.find("</figure>", Start) - Start);
}

TEST(TrendReportTest, AYearOfMonthlyVisitsShowsEachFigureAcrossThemAndWhereTheLampIsGoing) {
  auto Store = test::AgeingHistory(12);
  const auto History = ReadInstrumentHistory(Store, "2711");
  const std::string Html = TrendReportHtml(History);
  EXPECT_THAT(Html, HasSubstr("<dt>Serial number</dt><dd>2711</dd>"));
  EXPECT_THAT(Html, HasSubstr("<dt>Block</dt><dd>96-well block (type 3)</dd>"));
  EXPECT_THAT(Html, HasSubstr("<dt>Visits</dt><dd>12</dd>"));
  EXPECT_THAT(Html, HasSubstr(">2026-01-05 08:30 UTC</time>"));
  EXPECT_THAT(Html, HasSubstr(">2026-12-01 08:30 UTC</time>"));
  // The outcomes on a time line: a mark per visit, the failed one in its colour.
  EXPECT_EQ(Occurrences(Html, "<circle class=\"visit "), 12u);
  EXPECT_EQ(Occurrences(Html, "<circle class=\"visit fail\""), 1u);
  // A plot per figure with a number; the word is listed with its last text.
  EXPECT_EQ(Occurrences(Html, "<svg class=\"plot\""), TrendPlotCount(History));
  EXPECT_EQ(TrendPlotCount(History), 3u);
  EXPECT_THAT(Html, HasSubstr("<li>Lamp state: on</li>"));
  const std::string Lamp = FigureOf(Html, "figure-2");
  EXPECT_THAT(Lamp, HasSubstr("allowed: \u2265 500"));  // the limit as a band
  EXPECT_THAT(Lamp, HasSubstr("at the current rate, to the limit"));
  EXPECT_THAT(Lamp, HasSubstr("<figcaption>At the current rate the lamp intensity reaches its "
                              "lower limit of 500 around 2027-01; fit R\u00b2 1 over 12 "
                              "visits: sure.</figcaption>"));
  EXPECT_THAT(Lamp, HasSubstr(">2026-03</text>"));  // dates on the x axis
  // The supply's failed visit is marked in its plot.
  EXPECT_EQ(Occurrences(FigureOf(Html, "figure-1"), "<title>FAILED</title>"), 1u);
  // The forecasts lead the page, the soonest first.
  const auto LampForecast = Html.find("<a href=\"#figure-2\">2.1.1 Check Lamp</a>");
  const auto SweepForecast = Html.find("<a href=\"#figure-4\">");
  EXPECT_LT(LampForecast, SweepForecast);
  EXPECT_LT(SweepForecast, Html.find("<section id=\"visits\">"));
}

TEST(TrendReportTest, ThePageFetchesNothingAndEscapesWhatTheStoreHolds) {
  test::TFakeHistory Store;
  auto Visit = test::AgeingVisit("<b>27&11</b>", 0);
  Visit.Checks[0].Title = "<script>alert(1)</script>";
  Visit.Checks[1].Figures[1].Text = "\"on\" <i>";
  Store.Record(Visit);
  const std::string Html = TrendReportHtml(ReadInstrumentHistory(Store, "<b>27&11</b>"));
  EXPECT_THAT(Html, HasSubstr("default-src 'none'"));
  EXPECT_THAT(Html, Not(HasSubstr("<b>")));
  EXPECT_THAT(Html, Not(HasSubstr("<script>")));
  EXPECT_THAT(Html, Not(HasSubstr("<i>")));
  EXPECT_THAT(Html, HasSubstr("&lt;b&gt;27&amp;11&lt;/b&gt;"));
  EXPECT_THAT(Html, Not(testing::ContainsRegex("(src|href)=\"(https?:|//)")));
  // One visit: a plot of one value each, and no trend to tell.
  EXPECT_THAT(Html, HasSubstr("Too few visits with a value for a trend (1)."));
  EXPECT_THAT(Html, HasSubstr("No key figure reaches a limit within ten years"));
}

TEST(TrendReportTest, ManyVisitsAreDrawnWithinBoundedMarksAndPoints) {
  auto Store = test::AgeingHistory(3000, 1);
  const std::string Html = TrendReportHtml(ReadInstrumentHistory(Store, "2711"));
  EXPECT_LE(Occurrences(Html, "<circle class=\"visit "), 360u);
  EXPECT_GE(Occurrences(Html, "<circle class=\"visit "), 300u);
  EXPECT_THAT(Html, HasSubstr("a mark shows the worst outcome of its stretch"));
  // Each plot's values: the lowest and highest of each stretch of visits, at most 600.
  const std::regex Polyline("<polyline [^>]*points=\"([^\"]*)\"");
  for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Polyline);
       It != std::sregex_iterator(); ++It) {
    EXPECT_LE(Occurrences((*It)[1].str(), ","), 600u);
  }
  EXPECT_THAT(Html, HasSubstr("Lamp intensity (3000 values, shown as the lowest and highest of "
                              "each 16 in turn, and of the failed ones among them)"));
}

TEST(TrendReportTest, AnUnknownSerialOrAnUnwritableFileIsAnError) {
  auto Store = test::AgeingHistory(2);
  EXPECT_THROW(ReadInstrumentHistory(Store, "9999"), EHistoryError);
  const auto History = ReadInstrumentHistory(Store, "2711");
  try {
    WriteTrendReport(History, "/nonexistent-folder/history.html");
    ADD_FAILURE() << "written";
  } catch (const EHistoryError& E) {
    EXPECT_THAT(E.what(), HasSubstr("/nonexistent-folder/history.html: cannot be written"));
  }
  report::test::TTempFolder Temp;
  WriteTrendReport(History, Temp.Path() / "history.html");
  EXPECT_TRUE(std::filesystem::exists(Temp.Path() / "history.html"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 1)
      << "the page alone, no temporary beside it";
}

}  // namespace
}  // namespace solvane::history
