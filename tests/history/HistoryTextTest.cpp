#include "history/HistoryText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "report/TextTable.h"
#include "tests/history/AgeingInstrument.h"
#include "tests/history/FakeHistory.h"

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;

namespace solvane::history {
namespace {

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    Lines.push_back(Line);
  }
  return Lines;
}

void ExpectFits(const std::string& Text, std::size_t Width) {
  for (const auto& Line : LinesOf(Text)) {
    EXPECT_LE(report::DisplayColumns(Line), Width) << Line;
  }
}

// The line of Text that begins with Start.
std::string LineStarting(const std::string& Text, const std::string& Start) {
  for (const auto& Line : LinesOf(Text)) {
    if (Line.rfind(Start, 0) == 0) {
      return Line;
    }
  }
  return "";
}

TEST(HistoryTextTest, ShortenedCutsOnCharactersAndSaysSo) {
  EXPECT_EQ(Shortened("Lamp intensity", 20), "Lamp intensity");
  EXPECT_EQ(Shortened("Lamp intensity", 8), "Lamp in\u2026");
  EXPECT_EQ(Shortened("Block \u00b0C \u00b0C", 9), "Block \u00b0C\u2026");
}

TEST(HistoryTextTest, TheListNamesEachInstrumentsLastVisitWithinTheWidth) {
  const std::vector<TInstrumentEntry> Instruments = {
      {"2711", "1.5.0", "2026-12-13T08:30:00Z", "FAILED", 12},
      {std::string(60, 'S'), std::string(40, 'v'), "2026-11-02T09:00:00Z",
       "PASSED WITH INSTRUMENT ERRORS", 1},
  };
  const std::string Text = InstrumentsText(Instruments);
  ExpectFits(Text, TerminalWidth);
  EXPECT_THAT(LinesOf(Text).at(0), MatchesRegex("Serial +Software +Visits +Last visit +Outcome"));
  EXPECT_THAT(LineStarting(Text, "2711"),
              MatchesRegex("2711 +1.5.0 +12 +2026-12-13 08:30 +FAILED"));
  EXPECT_THAT(LineStarting(Text, "SSS"), HasSubstr("\u2026"));
  EXPECT_THAT(LineStarting(Text, "SSS"), HasSubstr("2026-11-02 09:00"));
  EXPECT_EQ(InstrumentsText({}), "The history holds no visit yet.\n");
}

TEST(HistoryTextTest, ShowGivesTheVisitsThenEachFigureAcrossTheLastVisits) {
  auto Store = test::AgeingHistory(12);
  const std::string Text = ShowText(Store, "2711");
  ExpectFits(Text, TerminalWidth);
  EXPECT_THAT(Text, StartsWith("Instrument 2711: 12 visits, software 1.5.0\n"));
  EXPECT_THAT(LineStarting(Text, "2026-01-05 08:30"),
              MatchesRegex("2026-01-05 08:30 +PASSED +0 of 3 +R. Okafor +Lab 3 +1.4.2"));
  // Each check's title heads its figures; the latest visit is the last value.
  EXPECT_THAT(Text, HasSubstr("\n2.1.1 Check Lamp\n  Lamp intensity "));
  const std::string Lamp = LineStarting(Text, "  Lamp intensity");
  EXPECT_THAT(Lamp, MatchesRegex(".* 562\\.6 +falling +2027-01 (sure|likely)"));
  EXPECT_THAT(LineStarting(Text, "  5 V supply"),
              MatchesRegex("  5 V supply +V +4.75\u20135.25 .* steady"));
  EXPECT_THAT(LineStarting(Text, "  Lamp state"), MatchesRegex("  Lamp state( +-)+"));
  EXPECT_THAT(LineStarting(Text, "  EX wheel sweep"),
              MatchesRegex(".*s +\u22643 .* rising +2027-1[12] .*"));
  EXPECT_THAT(LineStarting(Text, "Figure"), HasSubstr("12-01"));  // the last visit's day
}

TEST(HistoryTextTest, FailedValuesAreMarkedAndANarrowTerminalShowsFewerVisits) {
  auto Store = test::AgeingHistory(15);
  const std::string Wide = ShowText(Store, "2711");
  EXPECT_THAT(LineStarting(Wide, "  Lamp intensity"), MatchesRegex(".*\\* +falling *"));
  const std::string Narrow = ShowText(Store, "2711", 60);
  ExpectFits(Narrow, 60);
  const auto Columns = [](const std::string& Text) {
    const std::string Header = LineStarting(Text, "Figure");
    return std::count(Header.begin(), Header.end(), '-');  // one per "MM-DD"
  };
  EXPECT_GT(Columns(Wide), Columns(Narrow));
  EXPECT_GE(Columns(Narrow), 1);
}

TFigureSeries SeriesOf(const std::string& Name, const std::string& Unit, double High,
                       std::vector<TTrendPoint> Points) {
  TFigureSeries S;
  S.ClassName = "Checklampstability.TCheckLampStability";
  S.CheckTitle = "2.1.3 Check Lamp Stability";
  S.Name = Name;
  S.Unit = Unit;
  S.High = High;
  for (const auto& P : Points) {
    S.Values.Add(P);
  }
  return S;
}

// A long figure name stands whole on a line of its own; a value past its limit
// gets the digits that show it past, however few the table gives a value.
TEST(HistoryTextTest, NamesStandWholeAndAFailedValueReadsPastItsLimit) {
  const std::string First = "2026-01-15T09:00:00Z", Second = "2026-02-15T09:00:00Z";
  const std::vector<TVisitLine> Visits = {
      {"k1", First, "1.5.0", "E. Ngata", "Lab 3", "PASSED", "/v1", 2, 0},
      {"k2", Second, "1.5.0", "E. Ngata", "Lab 3", "FAILED", "/v2", 2, 1}};
  TFigureSeries Deviation =
      SeriesOf("Relative standard deviation", "%", 1, {{First, 0.2, false}, {Second, 0.25, false}});
  Deviation.HighInclusive = false;
  const TFigureSeries Sweep =
      SeriesOf("Sweep", "s", 3, {{First, 2.9, false}, {Second, 3.00004, true}});
  const std::string Text =
      InstrumentHistoryText("2711", {Visits, Visits.size(), First}, {Deviation, Sweep}, 80);
  ExpectFits(Text, 80);
  EXPECT_THAT(Text, HasSubstr("\n  Relative standard deviation\n"));
  EXPECT_THAT(Text, Not(HasSubstr("\u2026")));
  EXPECT_THAT(Text, HasSubstr("<1 "));
  EXPECT_THAT(LineStarting(Text, "  Sweep"), HasSubstr(" 3.00004* "));
}

TEST(HistoryTextTest, ALongHistoryListsItsLatestVisitsAndCountsTheEarlierOnes) {
  auto Store = test::AgeingHistory(25);
  const std::string Text = ShowText(Store, "2711");
  EXPECT_THAT(Text, HasSubstr("and 5 earlier visits since 2026-01-05 08:30\n"));
  EXPECT_THAT(Text, Not(HasSubstr("\n2026-05-05 08:30 ")));  // the fifth visit
  EXPECT_THAT(Text, HasSubstr("\n2026-06-04 08:30 "));       // the sixth
  EXPECT_THAT(ShowText(Store, "2711"), StartsWith("Instrument 2711: 25 visits"));
}

// A page of the fleet: due now with a figure past its limit, a forecast,
// nothing forecast.
TFleetPage FleetOfThree(bool More) {
  TFleetEntry Failed{"A-1",
                     "North",
                     "Hall",
                     "2026-02-10T09:00:00Z",
                     "FAILED",
                     "2.3.5 Wheel",
                     "Response time",
                     "ms",
                     250.0,
                     false,
                     true,
                     "2026-02-10",
                     true,
                     "",
                     true,
                     "2026-02-10"};
  TFleetEntry Soon{"B-22",      "North",
                   "Lab 1",     "2026-03-02T09:00:00Z",
                   "PASSED",    "2.3.1 Check Lamp",
                   "Intensity", "counts",
                   1000.0,      true,
                   true,        "2026-04-01",
                   false,       "likely",
                   false,       "2026-04-01"};
  TFleetEntry Steady{"D-4",        "South", "",    "2026-03-02T09:00:00Z",
                     "PASSED",     "",      "",    "",
                     std::nullopt, false,   true,  "",
                     false,        "",      false, ""};
  return {{Failed, Soon, Steady}, More};
}

TEST(HistoryTextTest, TheFleetIsALinePerInstrumentInItsOrder) {
  const std::string Text = FleetText(FleetOfThree(false));
  const auto Lines = LinesOf(Text);
  ASSERT_EQ(Lines.size(), 4u) << Text;
  EXPECT_THAT(Lines[0], MatchesRegex("Serial +Customer, site +Last visit +Outcome +Nearest its "
                                     "limit +Reaches it"));
  EXPECT_THAT(Lines[1], MatchesRegex("A-1 +North, Hall +2026-02-10 +FAILED +Response time "
                                     "\u2264250 +past its limit"));
  EXPECT_THAT(Lines[2], MatchesRegex("B-22 +North, Lab 1 +2026-03-02 +PASSED +"
                                     "Intensity \u22651000 +2026-04 likely"));
  EXPECT_THAT(Lines[3], MatchesRegex("D-4 +South +2026-03-02 +PASSED +-"));
  ExpectFits(Text, TerminalWidth);
}

// Long names give up room evenly; the serial, the dates and the forecast stay whole.
TEST(HistoryTextTest, TheFleetFitsEightyColumnsHoweverLongItsTexts) {
  TFleetPage Page = FleetOfThree(false);
  Page.Instruments.push_back(
      {"SN-0123456789", "Universitätsklinikum Musterstadt, Institut für Virologie",
       "Gebäude 14, Labor 3.107", "2026-05-01T09:00:00Z", "PASSED WITH INSTRUMENT ERRORS",
       "2.2.12 Check Noise", "Mean standard deviation of the dark frames", "", 4500.0, true, false,
       "2027-11-30", false, "uncertain", false, "2027-11-30"});
  const std::string Text = FleetText(Page);
  ExpectFits(Text, TerminalWidth);
  const std::string Long = LineStarting(Text, "SN-0123456789  Univ");
  EXPECT_EQ(report::DisplayColumns(Long), TerminalWidth) << Text;
  EXPECT_THAT(Long, MatchesRegex(".*  2026-05-01  PASSED .*  Mean .*  2027-11 uncertain")) << Text;
  EXPECT_THAT(LineStarting(Text, "B-22"), HasSubstr("2026-04 likely"));
}

TEST(HistoryTextTest, TheFleetSaysWhenItShowsOnlyItsFirstInstrumentsOrNone) {
  EXPECT_THAT(FleetText(FleetOfThree(false)), Not(HasSubstr("--all")));
  EXPECT_THAT(FleetText(FleetOfThree(true)),
              HasSubstr("Only the first 3 are shown: --all shows every instrument, --limit N the "
                        "first N."));
  EXPECT_EQ(FleetText({}), "No instrument in the history matches.\n");
}

TEST(HistoryTextTest, AnUnknownSerialIsNamed) {
  auto Store = test::AgeingHistory(1);
  EXPECT_THROW(ShowText(Store, "9999"), EHistoryError);
  EXPECT_EQ(InstrumentHistoryText("9999", {}, {}), "The history holds no visit of 9999.\n");
}

}  // namespace
}  // namespace solvane::history
