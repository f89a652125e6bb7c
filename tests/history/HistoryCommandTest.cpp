#include "history/HistoryCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "history/Connection.h"
#include "history/History.h"
#include "tests/history/HistoryTestFiles.h"
#include "tests/history/StoreFixture.h"
#include "tests/report/BrowserHarness.h"
#include "tests/support/EnvironmentVariable.h"

namespace fs = std::filesystem;
using solvane::history::test::TOutput;
using solvane::history::test::VisitWithSerial;
using solvane::report::test::TTempFolder;
using solvane::test::TEnvironmentVariable;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace solvane::history {
namespace {

THistoryOptions StoreIn(const TTempFolder& Temp) {
  THistoryOptions Options;
  Options.Location = (Temp.Path() / "history.db").string();
  Options.Catalogue = report::test::Catalogue();
  return Options;
}

// A finished visit is kept; bringing it in again changes nothing; the history
// then lists the instrument, shows it and writes its trend report.
TEST(HistoryCommand, AKeptVisitIsKnownToImportAndShownByEveryCommand) {
  TTempFolder Temp;
  THistoryOptions Options = StoreIn(Temp);
  const fs::path Visit = VisitWithSerial(Temp, "4711");
  TOutput Kept;
  EXPECT_TRUE(KeepInHistory(Options, Visit, Kept.Out, Kept.Err));
  EXPECT_THAT(Kept.Out.str(), HasSubstr("History: kept (4711, 2026-12-13T07:12:00Z"));

  Options.Inputs = {Temp.Path()};
  TOutput Again;
  EXPECT_EQ(HistoryImport(Options, Again.Out, Again.Err), 0);
  EXPECT_THAT(Again.Out.str(), HasSubstr("visit: known already (4711"));

  TOutput Listed;
  EXPECT_EQ(HistoryList(Options, Listed.Out, Listed.Err), 0);
  EXPECT_THAT(Listed.Out.str(), HasSubstr("4711"));
  Options.Serial = "4711";
  TOutput Shown;
  EXPECT_EQ(HistoryShow(Options, Shown.Out, Shown.Err), 0);
  EXPECT_THAT(Shown.Out.str(), HasSubstr("Instrument 4711: 1 visit"));
  Options.Output = Temp.Path() / "trends.html";
  TOutput Written;
  EXPECT_EQ(HistoryReport(Options, Written.Out, Written.Err), 0);
  EXPECT_TRUE(fs::exists(Options.Output));
}

// What a store holds came from outside: a serial carrying an escape sequence
// reaches the terminal as text, never as a command to it.
TEST(HistoryCommand, WhatTheStoreHoldsReachesTheTerminalAsText) {
  TTempFolder Temp;
  THistoryOptions Options = StoreIn(Temp);
  const std::string Hostile = "47\033]0;owned\00711";
  Options.Inputs = {VisitWithSerial(Temp, Hostile)};
  TOutput Kept;
  EXPECT_EQ(HistoryImport(Options, Kept.Out, Kept.Err), 0) << Kept.Err.str();
  TOutput Listed;
  EXPECT_EQ(HistoryList(Options, Listed.Out, Listed.Err), 0);
  Options.Serial = Hostile;
  TOutput Shown;
  EXPECT_EQ(HistoryShow(Options, Shown.Out, Shown.Err), 0);
  for (const TOutput* Said : {&Kept, &Listed, &Shown}) {
    EXPECT_THAT(Said->Out.str(), AllOf(HasSubstr("47?]0;owned?11"), Not(HasSubstr("\033"))));
  }
}

// A store that cannot take the visit loses nothing: the folder is complete and
// the engineer is told how to keep it later, without the store's password.
TEST(HistoryCommand, AStoreThatCannotBeWrittenSaysHowToKeepTheVisitLater) {
  TTempFolder Temp;
  const fs::path Visit = VisitWithSerial(Temp, "4711");
  std::ofstream(Temp.Path() / "not-a-folder") << "x";
  const std::pair<std::string, std::string> Cases[] = {
      {(Temp.Path() / "not-a-folder" / "history.db").string(),
       "--history " + (Temp.Path() / "not-a-folder" / "history.db").string()},
      {"postgresql://service:secret@/history?host=" + (Temp.Path() / "no-server").string(),
       "--history 'postgresql://service:***@/history?host="},
  };
  for (const auto& [Location, Named] : Cases) {
    THistoryOptions Options = StoreIn(Temp);
    Options.Location = Location;
    TOutput Said;
    EXPECT_FALSE(KeepInHistory(Options, Visit, Said.Out, Said.Err));
    EXPECT_EQ(Said.Out.str(), "") << "no \"History: \" left dangling";
    EXPECT_THAT(Said.Err.str(), AllOf(HasSubstr("the history could not keep this visit"),
                                      HasSubstr("The visit folder is complete: " + Visit.string()),
                                      HasSubstr("Keep it later with: solvane history import " +
                                                Visit.string() + " " + Named),
                                      Not(HasSubstr("secret"))))
        << Location;
  }
}

// A visit kept while another session holds the store's tables locked: the
// store gives up within its time-out (given short here, as a store's own may
// be), and the engineer reads that the store did not answer, that the visit
// stays in its folder, and how to keep it later.
class KeepWhileLocked : public solvane::test::StoreTest {};

TEST_P(KeepWhileLocked, SaysTheStoreDidNotAnswerAndHowToKeepTheVisitLater) {
  TTempFolder Temp;
  const fs::path Visit = VisitWithSerial(Temp, "4711");
  OpenHistory(Location);  // its tables, to be locked
  const auto Holder = Connect(Location);
  Holder->Run("BEGIN");
  Holder->Run("LOCK TABLE instruments IN ACCESS EXCLUSIVE MODE");
  THistoryOptions Options = StoreIn(Temp);
  Options.Location = Location + " password=secret options='-c lock_timeout=1s'";
  TOutput Said;
  EXPECT_FALSE(KeepInHistory(Options, Visit, Said.Out, Said.Err));
  EXPECT_EQ(Said.Out.str(), "");
  EXPECT_THAT(Said.Err.str(),
              AllOf(HasSubstr("the history did not answer in time, so this visit was not kept"),
                    HasSubstr("is locked by another session: a statement waited 1 s"),
                    HasSubstr("The visit stays in its folder, complete: " + Visit.string()),
                    HasSubstr("Keep it once the store answers again with: solvane history "
                              "import " +
                              Visit.string() + " --history 'host="),
                    Not(HasSubstr("secret"))));
  Holder->Run("ROLLBACK");
  EXPECT_TRUE(OpenHistory(Location, TStoreAccess::Read)->Visits("4711", 20).Empty())
      << "a visit said not kept is not in the history";
}

INSTANTIATE_TEST_SUITE_P(Engines, KeepWhileLocked,
                         ::testing::Values(solvane::test::TStoreEngine::PostgreSQL),
                         solvane::test::EngineName);

// An import keeps every run it can and names each one it cannot.
TEST(HistoryCommand, AnImportNamesTheRunsItCouldNotKeep) {
  TTempFolder Temp;
  THistoryOptions Options = StoreIn(Temp);
  VisitWithSerial(Temp, "4711", "kept");
  VisitWithSerial(Temp, "", "nameless");
  Options.Inputs = {Temp.Path()};
  TOutput Said;
  EXPECT_EQ(HistoryImport(Options, Said.Out, Said.Err), HistoryErrorExit);
  EXPECT_THAT(Said.Out.str(), HasSubstr("kept: kept (4711"));
  EXPECT_THAT(Said.Err.str(), HasSubstr("nameless"));
  EXPECT_THAT(Said.Out.str(), Not(HasSubstr("nameless"))) << "no line begun for a run not kept";

  Options.Inputs = {Temp.Path() / "missing"};
  TOutput Missing;
  EXPECT_EQ(HistoryImport(Options, Missing.Out, Missing.Err), HistoryErrorExit);
  EXPECT_THAT(Missing.Err.str(), HasSubstr("missing"));
}

// Three instruments: one whose last visit failed, one whose lamp reaches its
// limit on 2026-04-01, one whose serial cannot name a file.
void KeepAFleet(const THistoryOptions& Options) {
  const auto Store = OpenHistory(*Options.Location);
  ASSERT_TRUE(Store->Record(solvane::test::SampleVisit("F-1", "2026-02-10T09:00:00Z", 1500, 300)));
  for (const auto& [Day, Intensity] :
       {std::pair{"2026-01-01", 1600}, {"2026-01-31", 1400}, {"2026-03-02", 1200}}) {
    for (const char* Serial : {"L-2", "../odd serial"}) {
      TVisitEntry V =
          solvane::test::SampleVisit(Serial, std::string(Day) + "T09:00:00Z", Intensity, 100);
      V.Outcome = "PASSED";
      ASSERT_TRUE(Store->Record(V));
    }
  }
}

// The fleet as text: by what is due first, within the months asked, a page at
// a time that says when there are more.
TEST(HistoryCommand, TheFleetListsWhatIsDueFirstAndSaysWhenThereAreMore) {
  TTempFolder Temp;
  THistoryOptions Options = StoreIn(Temp);
  TOutput Empty;
  EXPECT_EQ(HistoryFleet(Options, Empty.Out, Empty.Err), 0);
  EXPECT_THAT(Empty.Out.str(), HasSubstr("holds no visit yet"));
  KeepAFleet(Options);

  Options.Fleet.Limit = 2;
  TOutput Page;
  EXPECT_EQ(HistoryFleet(Options, Page.Out, Page.Err), 0);
  EXPECT_THAT(Page.Out.str(), testing::MatchesRegex("Serial .*\nF-1 .*\n\\.\\./odd serial .*\n"
                                                    "Only the first 2 are shown.*\n"));
  Options.Fleet.Limit.reset();
  Options.Fleet.DueWithin = 1;
  Options.Fleet.Today = "2026-02-28";
  TOutput Due;
  EXPECT_EQ(HistoryFleet(Options, Due.Out, Due.Err), 0);
  EXPECT_THAT(Due.Out.str(), AllOf(HasSubstr("F-1"), Not(HasSubstr("L-2"))));
  Options.Fleet.Today = "2026-03-01";
  TOutput Later;
  EXPECT_EQ(HistoryFleet(Options, Later.Out, Later.Err), 0);
  EXPECT_THAT(Later.Out.str(), AllOf(HasSubstr("F-1"), HasSubstr("L-2"), HasSubstr("2026-04")));
  Options.Fleet.Customer = "Nobody";
  TOutput None;
  EXPECT_EQ(HistoryFleet(Options, None.Out, None.Err), 0);
  EXPECT_EQ(None.Out.str(), "No instrument in the history matches.\n");
}

// The fleet's page links each instrument to its trend report, written beside
// it; a serial that cannot name a file as it is gets neither.
TEST(HistoryCommand, TheFleetsPageLinksTheTrendReportsWrittenBesideIt) {
  TTempFolder Temp;
  THistoryOptions Options = StoreIn(Temp);
  KeepAFleet(Options);
  Options.Fleet.Html = true;
  Options.Fleet.Output = Temp.Path() / "pages" / "fleet.html";
  fs::create_directories(Temp.Path() / "pages");
  TOutput Written;
  EXPECT_EQ(HistoryFleet(Options, Written.Out, Written.Err), 0) << Written.Err.str();
  EXPECT_THAT(Written.Out.str(),
              HasSubstr("Fleet page written to " + Options.Fleet.Output.string() +
                        ", with the trend report of each of its 2 instruments beside it"));
  const std::string Page = report::test::ReadAll(Options.Fleet.Output);
  for (const char* Serial : {"F-1", "L-2"}) {
    EXPECT_THAT(Page, HasSubstr("<a href=\"history-" + std::string(Serial) + ".html\">"));
    EXPECT_TRUE(fs::exists(Temp.Path() / "pages" / ("history-" + std::string(Serial) + ".html")));
  }
  EXPECT_THAT(Page, HasSubstr("<td class=\"serial\">../odd serial</td>"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Temp.Path() / "pages"), {}), 3);
  EXPECT_THAT(Page, Not(HasSubstr("Only the first")));
}

TEST(HistoryCommand, TheStoreIsTheGivenOneElseTheEnvironmentsElseTheUsersOwn) {
  TEnvironmentVariable Named(HistoryVariable, "/srv/history.db");
  EXPECT_EQ(HistoryLocation(std::string("mine.db")), "mine.db");
  EXPECT_EQ(HistoryLocation(std::nullopt), "/srv/history.db");
  Named.Set(std::nullopt);
  EXPECT_EQ(HistoryLocation(std::nullopt), DefaultHistoryFile().string());
}

}  // namespace
}  // namespace solvane::history
