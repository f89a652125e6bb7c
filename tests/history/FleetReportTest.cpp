// The fleet's page: every instrument of the page in its order, each linking
// its history page; nothing fetched, nothing the store holds taken as markup.

#include "history/FleetReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/history/AgeingInstrument.h"
#include "tests/history/FakeHistory.h"
#include "tests/report/ReportTestFiles.h"

using solvane::report::test::Occurrences;
using testing::HasSubstr;
using testing::Not;

namespace solvane::history {
namespace {

// Instruments that age at different rates; the one SupplySpike visits old failed.
test::TFakeHistory AgeingFleet() {
  test::TFakeHistory Store;
  for (int I = 0; I < 6; ++I) {
    Store.Record(test::AgeingVisit("SLOW-1", I, 20));
    Store.Record(test::AgeingVisit("FAST-2", I, 10));
  }
  for (int I = 0; I <= test::SupplySpike; ++I) {
    Store.Record(test::AgeingVisit("SPIKE-3", I));
  }
  return Store;
}

TFleetLinks LinksTo(const std::string& Prefix, const std::string& Every = "") {
  return {[Prefix](const std::string& Serial) { return std::optional(Prefix + Serial); }, Every};
}

TEST(FleetReportTest, EachInstrumentLinksItsHistoryInTheOrderOfWhatIsDueFirst) {
  auto Store = AgeingFleet();
  const TFleetPage Page = Store.Fleet({});
  const std::string Html = FleetHtml(Page, {}, LinksTo("/history/"));
  const auto Spike = Html.find("<a href=\"/history/SPIKE-3\">SPIKE-3</a>");
  const auto Fast = Html.find("<a href=\"/history/FAST-2\">FAST-2</a>");
  const auto Slow = Html.find("<a href=\"/history/SLOW-1\">SLOW-1</a>");
  ASSERT_NE(Spike, std::string::npos) << Html;
  EXPECT_LT(Spike, Fast) << "a failed last visit first";
  EXPECT_LT(Fast, Slow) << "the lamp that dims faster reaches its limit sooner";
  EXPECT_EQ(Occurrences(Html, "<tr class=\"due-now\">"), 1u);
  EXPECT_THAT(Html, HasSubstr("3 instruments, by what is due first"));
  EXPECT_THAT(Html, HasSubstr("Lamp intensity \u2265500"));
  EXPECT_THAT(Html, Not(HasSubstr("Only the first")));
}

TEST(FleetReportTest, ThePageFetchesNothingAndEscapesWhatTheStoreHolds) {
  test::TFakeHistory Store;
  auto Visit = test::AgeingVisit("<b>27&11</b>", 0);
  Visit.Customer = "<script>alert(1)</script>";
  Visit.Site = "\"on\" <i>";
  Store.Record(Visit);
  TFleetQuery Query;
  Query.Customer = "<script>alert(1)</script>";
  const std::string Html = FleetHtml(Store.Fleet(Query), Query, LinksTo("/history/\"x"));
  EXPECT_THAT(Html, HasSubstr("default-src 'none'"));
  for (const char* Markup : {"<b>", "<script>", "<i>", "\"x"}) {
    EXPECT_THAT(Html, Not(HasSubstr(Markup))) << Markup;
  }
  EXPECT_THAT(Html, HasSubstr("&lt;b&gt;27&amp;11&lt;/b&gt;"));
  EXPECT_THAT(Html, HasSubstr("Only customer &lt;script&gt;"));
  EXPECT_THAT(Html, Not(testing::ContainsRegex("(src|href)=\"(https?:|//)")));
}

TEST(FleetReportTest, APartOfTheFleetSaysHowToSeeEveryInstrument) {
  auto Store = AgeingFleet();
  TFleetQuery First;
  First.Limit = 2;
  const TFleetPage Page = Store.Fleet(First);
  ASSERT_TRUE(Page.More);
  EXPECT_THAT(FleetHtml(Page, First, LinksTo("")),
              HasSubstr("Only the first 2 are shown: <code>solvane history fleet --html "
                        "--all</code> writes every instrument."));
  EXPECT_THAT(FleetHtml(Page, First, LinksTo("", "/fleet?all=1&amp;x")),
              HasSubstr("<a href=\"/fleet?all=1&amp;amp;x\">show every instrument</a>"));
  EXPECT_THAT(FleetHtml({}, {}, LinksTo("")), HasSubstr("No instrument in the history matches."));
}

}  // namespace
}  // namespace solvane::history
