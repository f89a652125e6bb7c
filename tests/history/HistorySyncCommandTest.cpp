#include "history/SyncCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "history/Connection.h"
#include "history/History.h"
#include "tests/history/HistoryTestFiles.h"
#include "tests/history/StoreFixture.h"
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

// Visits kept in the store at Location, one of each serial.
void KeepVisits(const TTempFolder& Temp, const std::string& Location,
                const std::vector<std::string>& Serials) {
  THistoryOptions Options;
  Options.Location = Location;
  Options.Catalogue = report::test::Catalogue();
  for (const std::string& Serial : Serials) {
    Options.Inputs.push_back(VisitWithSerial(Temp, Serial, "visit-" + Serial));
  }
  TOutput Said;
  ASSERT_EQ(HistoryImport(Options, Said.Out, Said.Err), 0) << Said.Err.str();
}

class SyncCommand : public solvane::test::SyncTest {
 protected:
  THistoryOptions Options() const {
    THistoryOptions Given;
    Given.Location = Here;
    return Given;
  }
  // The other store as named on the command line: with a password, which
  // nothing shown may carry.
  std::string ThereWithPassword() const {
    return GetParam().There == solvane::test::TStoreEngine::PostgreSQL ? There + " password=secret"
                                                                       : There;
  }
  TTempFolder Temp;
};

// What was moved each way is said, the store named without its password; a
// second sync says it moved nothing.
TEST_P(SyncCommand, SaysWhatItMovedEachWayAndThenThatNothingWasLeft) {
  KeepVisits(Temp, Here, {"4711", "4712"});
  KeepVisits(Temp, There, {"4713"});
  THistoryOptions Both = Options();
  Both.SyncTo = Both.SyncFrom = ThereWithPassword();
  const std::string Where = OpenHistory(There)->Where();
  TOutput First;
  EXPECT_EQ(HistorySync(Both, First.Out, First.Err), 0) << First.Err.str();
  EXPECT_EQ(First.Out.str(), "2 visits to " + Where + ", 1 from it\n");
  TOutput Second;
  EXPECT_EQ(HistorySync(Both, Second.Out, Second.Err), 0);
  EXPECT_THAT(Second.Out.str(),
              AllOf(HasSubstr("Nothing to sync: this history (" + OpenHistory(Here)->Where() +
                              ") and " + Where + " hold the same visits"),
                    Not(HasSubstr("secret"))));
  EXPECT_EQ(Second.Err.str(), "");
}

// A visit kept differently is named with both stores, its key, serial and
// date and what differs; the sync goes on and ends in a status that says so.
TEST_P(SyncCommand, NamesAVisitKeptDifferentlyAndEndsInItsOwnStatus) {
  KeepVisits(Temp, Here, {"4711"});
  TVisitEntry Other =
      *OpenHistory(Here)->Visit(OpenHistory(Here)->Visits("4711", 1).Lines.front().Key);
  Other.Engineer = "B. Smith";
  OpenHistory(There)->Record(Other);
  KeepVisits(Temp, Here, {"4712"});
  THistoryOptions To = Options();
  To.SyncTo = ThereWithPassword();
  TOutput Said;
  EXPECT_EQ(HistorySync(To, Said.Out, Said.Err), SyncConflictExit);
  EXPECT_EQ(Said.Out.str(), "1 visit to " + OpenHistory(There)->Where() + "\n");
  EXPECT_THAT(Said.Err.str(),
              AllOf(HasSubstr("The visit " + Other.Key + " (4711, " + Other.Date + ")"),
                    HasSubstr(OpenHistory(Here)->Where()), HasSubstr(OpenHistory(There)->Where()),
                    HasSubstr("neither was changed: engineer A. Jones / B. Smith"),
                    Not(HasSubstr("secret"))));
  EXPECT_EQ(OpenHistory(There)->Visit(Other.Key)->Engineer, "B. Smith");
}

// A sync the store stops half-way (another session holds the figures locked
// for longer than the store lets a statement wait) says what it moved, why it
// stopped and the command that moves the rest; that command then does.
TEST(SyncCommandStopped, SaysWhyAndTheNextSyncMovesTheRest) {
  TTempFolder Temp;
  const std::string Here = (Temp.Path() / "here.db").string();
  const std::string There = solvane::test::NewPostgresDatabase();
  ASSERT_FALSE(There.empty());
  KeepVisits(Temp, Here, {"4711", "4712"});
  OpenHistory(There);  // its tables, one to be locked
  const auto Holder = Connect(There);
  Holder->Run("BEGIN");
  Holder->Run("LOCK TABLE figures IN SHARE MODE");  // read, never written
  THistoryOptions Options;
  Options.Location = Here;
  Options.SyncTo = There + " options='-c lock_timeout=1s'";
  TOutput Stopped;
  EXPECT_EQ(HistorySync(Options, Stopped.Out, Stopped.Err), HistoryErrorExit);
  EXPECT_EQ(Stopped.Out.str(), "0 visits to " + OpenHistory(There)->Where() + "\n");
  EXPECT_THAT(
      Stopped.Err.str(),
      AllOf(HasSubstr("the sync stopped before its end: The history store "),
            HasSubstr("is locked by another session"),
            HasSubstr("the next sync moves the rest: solvane history sync --to '" + There)));
  Holder->Run("ROLLBACK");
  TOutput Resumed;
  EXPECT_EQ(HistorySync(Options, Resumed.Out, Resumed.Err), 0) << Resumed.Err.str();
  EXPECT_EQ(Resumed.Out.str(), "2 visits to " + OpenHistory(There)->Where() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncCommand, solvane::test::EveryPairOfEngines(),
                         solvane::test::SyncEnginesName);

// The store to sync to after a visit: the variable's, else the settings
// file's; a line of the file that is no setting is named with its file and
// line, and nothing is synced.
TEST(SyncSettings, TheVariableComesFirstThenTheFileWhoseBadLinesAreNamed) {
  TTempFolder Temp;
  const TEnvironmentVariable Config("XDG_CONFIG_HOME", Temp.Path().string());
  TEnvironmentVariable Named(SyncVariable, std::nullopt);
  const fs::path File = Temp.Path() / "solvane" / "solvane.conf";
  EXPECT_EQ(SettingsFile(), File);
  EXPECT_EQ(SyncTarget(), std::nullopt) << "no file, no variable: nothing to sync to";
  fs::create_directories(File.parent_path());
  std::ofstream(File) << "# the organisation's store\n\n"
                         "  history-sync =  host=db.example dbname=history  \n";
  EXPECT_EQ(SyncTarget(), "host=db.example dbname=history");
  Named.Set("postgresql://db.example/other");
  EXPECT_EQ(SyncTarget(), "postgresql://db.example/other");
  Named.Set(std::nullopt);

  const std::pair<std::string, std::string> BadLines[] = {
      {"history_sync = x", "line 2: \"history_sync\" is no setting of solvane's"},
      {"history-sync postgresql://u:secret@db/h",
       "line 2: \"history-sync postgresql://u:***@db/h\" "
       "is no setting: write history-sync = LOCATION"},
      {"history-sync =", "line 2: history-sync names no store"},
      {"history-sync = a.db\nhistory-sync = b.db", "line 3: history-sync is set already on line 2"},
  };
  for (const auto& [Line, Said] : BadLines) {
    std::ofstream(File) << "# settings\n" << Line << "\n";
    try {
      SyncTarget();
      ADD_FAILURE() << Line << ": taken";
    } catch (const EHistoryError& E) {
      EXPECT_THAT(E.what(),
                  AllOf(HasSubstr(File.string() + ", " + Said), Not(HasSubstr("secret"))));
    }
  }
}

// Offline, a visit is kept here all the same, and the engineer reads that it
// waits, how many wait and the command that syncs them; once the store is
// back, that command moves exactly as many.
TEST(SyncAfterAVisit, OfflineTheVisitIsKeptAndTheWaitingCountIsTrue) {
  TTempFolder Temp;
  const TEnvironmentVariable Data("XDG_DATA_HOME", (Temp.Path() / "data").string());
  const fs::path Away = Temp.Path() / "org";
  const std::string Target = (Away / "history.db").string();
  const TEnvironmentVariable Named(SyncVariable, Target);
  std::ofstream(Away) << "not a folder yet: the store cannot be reached";
  THistoryOptions Options;
  Options.Location = (Temp.Path() / "here.db").string();
  Options.Catalogue = report::test::Catalogue();
  const std::string Later =
      "solvane history sync --to " + Target + " --history " + *Options.Location;

  TOutput First;
  EXPECT_TRUE(KeepInHistory(Options, VisitWithSerial(Temp, "4711", "a"), First.Out, First.Err));
  EXPECT_THAT(First.Out.str(),
              AllOf(HasSubstr("History: kept (4711"), HasSubstr("Not synced: "),
                    HasSubstr("This visit waits to be synced (1 visit of this history waits in "
                              "all); sync it with: " +
                              Later)));
  EXPECT_EQ(First.Err.str(), "") << "a visit kept is no failure";
  TOutput Second;
  EXPECT_TRUE(KeepInHistory(Options, VisitWithSerial(Temp, "4712", "b"), Second.Out, Second.Err));
  EXPECT_THAT(Second.Out.str(),
              HasSubstr("(2 visits of this history wait in all); sync them with: " + Later));

  fs::remove(Away);
  THistoryOptions Sync = Options;
  Sync.SyncTo = Target;
  TOutput Synced;
  EXPECT_EQ(HistorySync(Sync, Synced.Out, Synced.Err), 0) << Synced.Err.str();
  EXPECT_THAT(Synced.Out.str(), HasSubstr("2 visits to SQLite " + Target));

  TOutput Third;
  EXPECT_TRUE(KeepInHistory(Options, VisitWithSerial(Temp, "4713", "c"), Third.Out, Third.Err));
  EXPECT_THAT(Third.Out.str(), HasSubstr("Sync: 1 visit to SQLite " + Target));
}

// An unreachable store named with a password: the waiting line's command
// leaves it out, and says how to give it.
TEST(SyncAfterAVisit, TheCommandThatSyncsLaterCarriesNoPassword) {
  TTempFolder Temp;
  const TEnvironmentVariable Data("XDG_DATA_HOME", (Temp.Path() / "data").string());
  const TEnvironmentVariable Named(SyncVariable, "postgresql://service:secret@/history?host=" +
                                                     (Temp.Path() / "no-server").string());
  THistoryOptions Options;
  Options.Location = (Temp.Path() / "here.db").string();
  Options.Catalogue = report::test::Catalogue();
  TOutput Said;
  EXPECT_TRUE(KeepInHistory(Options, VisitWithSerial(Temp, "4711"), Said.Out, Said.Err));
  EXPECT_THAT(Said.Out.str(),
              AllOf(HasSubstr("sync it with: solvane history sync --to "
                              "'postgresql://service:***@/history?host="),
                    HasSubstr("give it with PGPASSWORD or ~/.pgpass"), Not(HasSubstr("secret"))));
}

// A bad settings file does not cost the visit: it is kept, and the line is named.
TEST(SyncAfterAVisit, ABadSettingsFileIsNamedAndTheVisitKept) {
  TTempFolder Temp;
  const TEnvironmentVariable Config("XDG_CONFIG_HOME", Temp.Path().string());
  const TEnvironmentVariable Named(SyncVariable, std::nullopt);
  fs::create_directories(Temp.Path() / "solvane");
  std::ofstream(Temp.Path() / "solvane" / "solvane.conf") << "sync-to = x\n";
  THistoryOptions Options;
  Options.Location = (Temp.Path() / "here.db").string();
  Options.Catalogue = report::test::Catalogue();
  TOutput Said;
  EXPECT_TRUE(KeepInHistory(Options, VisitWithSerial(Temp, "4711"), Said.Out, Said.Err));
  EXPECT_THAT(Said.Out.str(),
              AllOf(HasSubstr("History: kept (4711"), HasSubstr("Not synced: The settings file "),
                    HasSubstr("solvane.conf, line 1: \"sync-to\" is no setting")));
}

}  // namespace
}  // namespace solvane::history
