#include "history/Fingerprint.h"
#include "history/Schema.h"
#include "tests/history/StoreFixture.h"
#include "tests/support/EnvironmentVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace solvane::test {
namespace {

using namespace history;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A visit with what a careless store would lose or mangle: quotes and SQL in
// texts, text that looks like a parameter, letters beyond ASCII, numbers that
// need every digit, absent values and limits, a check run twice.
TVisitEntry AwkwardVisit() {
  TVisitEntry Visit = SampleVisit("SN-0042", "2026-12-13T07:12:00Z", 1234.5, 180.25);
  Visit.Engineer = "Zoë O'Brien";
  Visit.Customer = "Robert'); DROP TABLE visits;--";
  Visit.Site = "Labor für $1 \"Analytik\"";
  Visit.Exit = std::nullopt;
  TCheckEntry& Lamp = Visit.Checks.front();
  Lamp.ByEngineer = true;
  Lamp.JudgedBy = "engineer";
  Lamp.Exit = std::nullopt;
  Lamp.Figures.push_back({"Drift", "0.30000000000000004", 0.1 + 0.2, "%", -1e300, 5e-324, true});
  // A limit stated at run time whose ends are not allowed themselves.
  Lamp.Figures.push_back({"Intensity 2", "4501", 4501, "", 4500, 1e9, false, false, false});
  Visit.Checks.push_back(
      {3, "Checkleds.TCheckLEDs", 3107, "3.1.7 Check LEDs", "PASSED", false, "plan", 0, "", {}});
  return Visit;
}

TEST_P(StoreTest, KeepsEveryFieldOfAVisit) {
  const TVisitEntry Written = AwkwardVisit();
  {
    const auto Store = OpenHistory(Location);
    EXPECT_TRUE(Store->Record(Written));
  }
  // Read back by a store opened anew: nothing came from memory.
  const auto Read = OpenHistory(Location)->Visit(Written.Key);
  ASSERT_TRUE(Read.has_value());
  EXPECT_EQ(Describe(*Read), Describe(Written));
}

TEST_P(StoreTest, RecordingAKnownVisitChangesNothing) {
  const auto Store = OpenHistory(Location);
  const TVisitEntry First = SampleVisit("SN-1", "2026-01-05T08:00:00Z", 1500, 120);
  TVisitEntry Again = SampleVisit("SN-1", "2026-01-05T08:00:00Z", 900, 300);
  Again.Folder = "/elsewhere/copy-of-the-folder";
  Again.Checks.pop_back();

  EXPECT_TRUE(Store->Record(First));
  EXPECT_FALSE(Store->Record(First));
  EXPECT_FALSE(Store->Record(Again));

  EXPECT_EQ(Describe(Store->Visit(First.Key).value()), Describe(First));
  EXPECT_EQ(Store->Visits("SN-1", 20).Total, 1u);
  ASSERT_EQ(Store->Trends("SN-1").size(), 2u);
  EXPECT_EQ(Store->Trends("SN-1")[0].Values.Count(), 1u);
}

// Two stores are compared by fingerprints read row by row from each; a visit
// in memory gives the same number, so a column read in the wrong way, or left
// out, shows here on either engine. The folder is where a visit lay on one
// machine and is no part of it; every other field is.
TEST_P(StoreTest, AVisitsFingerprintIsTheSameFromTheStoreAsInMemory) {
  const TVisitEntry Awkward = AwkwardVisit();
  const TVisitEntry Plain = SampleVisit("SN-2", "2026-02-01T08:00:00Z", 1500, 120);
  const auto Store = OpenHistory(Location);
  Store->Record(Awkward);
  Store->Record(Plain);
  const auto Prints = Store->Fingerprints();
  ASSERT_EQ(Prints.size(), 2u);
  EXPECT_EQ(Prints.at(Awkward.Key), Fingerprint(Awkward));
  EXPECT_EQ(Prints.at(Plain.Key), Fingerprint(Plain));

  TVisitEntry Moved = Plain;
  Moved.Folder = "/another/laptop/visit";
  EXPECT_EQ(Fingerprint(Moved), Fingerprint(Plain));
  const std::function<void(TVisitEntry&)> Changes[] = {
      [](TVisitEntry& V) { V.Outcome = "PASSED"; },
      [](TVisitEntry& V) { V.Exit = std::nullopt; },
      [](TVisitEntry& V) { V.Checks[1].JudgedBy = "plan"; },
      [](TVisitEntry& V) { V.Checks[0].Figures[0].Decimals = 1; },
      [](TVisitEntry& V) { V.Checks[0].Figures[0].LowInclusive = false; },
      [](TVisitEntry& V) { V.Checks[1].Figures[0].Value = std::nextafter(120.0, 121.0); },
      [](TVisitEntry& V) { std::swap(V.Engineer, V.Customer); },
  };
  for (std::size_t I = 0; I < std::size(Changes); ++I) {
    TVisitEntry Changed = Plain;
    Changes[I](Changed);
    EXPECT_NE(Fingerprint(Changed), Fingerprint(Plain)) << "change " << I;
  }
}

TEST_P(StoreTest, ListsInstrumentsAndTheirVisitsOldestFirst) {
  const auto Store = OpenHistory(Location);
  // Recorded out of date order, as an import of old folders does.
  TVisitEntry Latest = SampleVisit("SN-B", "2026-03-01T09:00:00Z", 1300, 100);
  Latest.SoftwareVersion = "4.3.0";
  Latest.Outcome = "PASSED";
  Latest.Checks.back().Outcome = "PASSED";
  Store->Record(Latest);
  Store->Record(SampleVisit("SN-B", "2026-01-01T09:00:00Z", 1500, 100));
  Store->Record(SampleVisit("SN-A", "2025-12-24T10:30:00Z", 1450, 90));
  Store->Record(SampleVisit("SN-B", "2026-02-01T09:00:00Z", 1400, 100));

  const auto Instruments = Store->Instruments();
  ASSERT_EQ(Instruments.size(), 2u);
  EXPECT_EQ(Instruments[0].Serial, "SN-A");
  EXPECT_EQ(Instruments[0].Visits, 1);
  EXPECT_EQ(Instruments[1].Serial, "SN-B");
  EXPECT_EQ(Instruments[1].SoftwareVersion, "4.3.0");
  EXPECT_EQ(Instruments[1].LastDate, "2026-03-01T09:00:00Z");
  EXPECT_EQ(Instruments[1].LastOutcome, "PASSED");
  EXPECT_EQ(Instruments[1].Visits, 3);

  const auto List = Store->Visits("SN-B", 20);
  EXPECT_EQ(List.Total, 3u);
  EXPECT_EQ(List.FirstDate, "2026-01-01T09:00:00Z");
  const auto& Visits = List.Lines;
  ASSERT_EQ(Visits.size(), 3u);
  EXPECT_EQ(Visits[0].Date, "2026-01-01T09:00:00Z");
  EXPECT_EQ(Visits[1].Date, "2026-02-01T09:00:00Z");
  EXPECT_EQ(Visits[2].Key, Latest.Key);
  EXPECT_EQ(Visits[2].Folder, Latest.Folder);
  EXPECT_EQ(Visits[0].Checks, 2);
  EXPECT_EQ(Visits[0].ChecksFailed, 1);
  EXPECT_EQ(Visits[2].ChecksFailed, 0);

  // The latest two only, with the true count and the first visit's start.
  const auto Latest2 = Store->Visits("SN-B", 2);
  ASSERT_EQ(Latest2.Lines.size(), 2u);
  EXPECT_EQ(Latest2.Lines[0].Date, "2026-02-01T09:00:00Z");
  EXPECT_EQ(Latest2.Lines[1].Key, Latest.Key);
  EXPECT_EQ(Latest2.Lines[1].ChecksFailed, 0);
  EXPECT_EQ(Latest2.Total, 3u);
  EXPECT_EQ(Latest2.FirstDate, "2026-01-01T09:00:00Z");
  std::vector<std::string> Outcomes;
  Store->VisitOutcomes("SN-B", [&](std::string_view Date, std::string_view Outcome) {
    Outcomes.push_back(std::string(Date.substr(0, 10)) + " " + std::string(Outcome));
  });
  EXPECT_EQ(Outcomes, (std::vector<std::string>{"2026-01-01 FAILED", "2026-02-01 FAILED",
                                                "2026-03-01 PASSED"}));

  EXPECT_TRUE(Store->Visits("SN-UNKNOWN", 20).Empty());
  EXPECT_TRUE(Store->Visits("SN-UNKNOWN", 20).Lines.empty());
  EXPECT_FALSE(Store->Visit("no such key").has_value());
}

TEST_P(StoreTest, FollowsEachFigureAcrossVisits) {
  const auto Store = OpenHistory(Location);
  Store->Record(SampleVisit("SN-B", "2026-02-01T09:00:00Z", 1400, 240));
  TVisitEntry Last = SampleVisit("SN-B", "2026-03-01T09:00:00Z", 1300, 260);
  Last.Checks.back().Figures[0].High = 300.0;  // a newer limit
  Last.Checks.back().Figures[0].HighInclusive = false;
  Last.Checks.back().Title = "2.3.5 Filter Wheel Response Time, renamed";
  Store->Record(Last);
  Store->Record(SampleVisit("SN-B", "2026-01-01T09:00:00Z", 1500, 220));
  Store->Record(SampleVisit("SN-A", "2026-01-15T09:00:00Z", 999, 999));

  const auto Trends = Store->Trends("SN-B");
  // By check class, then figure; the word "yes" of "Lamp on" is no number.
  ASSERT_EQ(Trends.size(), 2u);
  const TFigureSeries& Wheel = Trends[0];
  EXPECT_EQ(Wheel.ClassName, "Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime");
  EXPECT_EQ(Wheel.CheckTitle, "2.3.5 Filter Wheel Response Time, renamed");
  EXPECT_EQ(Wheel.Name, "Response time");
  EXPECT_EQ(Wheel.Unit, "ms");
  EXPECT_EQ(Wheel.Low, 0.0);
  EXPECT_EQ(Wheel.High, 300.0);
  EXPECT_FALSE(Wheel.HighInclusive);
  ASSERT_EQ(Wheel.Values.Count(), 3u);
  const auto& WheelValues = Wheel.Values.Last();
  EXPECT_EQ(WheelValues[0].Date, "2026-01-01T09:00:00Z");
  EXPECT_EQ(WheelValues[0].Value, 220);
  EXPECT_FALSE(WheelValues[0].Failed);
  EXPECT_EQ(WheelValues[2].Date, "2026-03-01T09:00:00Z");
  EXPECT_EQ(WheelValues[2].Value, 260);
  EXPECT_TRUE(WheelValues[2].Failed);

  const TFigureSeries& Lamp = Trends[1];
  EXPECT_EQ(Lamp.Name, "Lamp intensity");
  EXPECT_EQ(Lamp.Low, 1000.0);
  EXPECT_TRUE(Lamp.LowInclusive);
  EXPECT_EQ(Lamp.High, std::nullopt);
  ASSERT_EQ(Lamp.Values.Count(), 3u);
  EXPECT_EQ(Lamp.Values.Last()[1].Value, 1400);

  EXPECT_TRUE(Store->Trends("SN-UNKNOWN").empty());
}

// A visit written the way the first schema's program wrote it.
void RecordInTheFirstSchema(IConnection& Connection, const TVisitEntry& V) {
  const TParam Instrument[] = {V.Serial};
  Connection.Run("INSERT INTO instruments (serial) VALUES ($1) ON CONFLICT (serial) DO NOTHING",
                 Instrument);
  const TParam Visit[] = {
      V.Key,  V.Serial, V.SoftwareVersion, V.BlockType,           V.Date,  V.Engineer, V.Customer,
      V.Site, V.Plan,   V.Outcome,         std::int64_t{*V.Exit}, V.Folder};
  std::int64_t Id = 0;
  Connection.Run(
      "INSERT INTO visits (visit_key, serial, software_version, block_type, started, engineer, "
      "customer, site, plan, outcome, exit_status, folder) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
      Visit, [&](const IRow& Row) { Id = Row.Int(0); });
  for (const TCheckEntry& C : V.Checks) {
    const TParam Check[] = {Id,
                            std::int64_t{C.N},
                            C.ClassName,
                            std::int64_t{C.Number},
                            C.Title,
                            C.Outcome,
                            std::int64_t{C.ByEngineer},
                            std::int64_t{*C.Exit},
                            C.Reason};
    Connection.Run("INSERT INTO checks VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)", Check);
    for (std::size_t I = 0; I < C.Figures.size(); ++I) {
      const TFigureEntry& F = C.Figures[I];
      const TParam Figure[] = {Id,
                               std::int64_t{C.N},
                               static_cast<std::int64_t>(I),
                               F.Name,
                               F.Text,
                               F.Value ? TParam(*F.Value) : TParam(nullptr),
                               F.Unit,
                               F.Low ? TParam(*F.Low) : TParam(nullptr),
                               F.High ? TParam(*F.High) : TParam(nullptr),
                               std::int64_t{F.Failed}};
      Connection.Run("INSERT INTO figures VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                     Figure);
    }
  }
}

// A store of the first schema brought up one version at a time to the current
// one: every visit reads as written, and the fleet's summary (version 5) is
// filled from the visits and trends the store held before it.
TEST_P(StoreTest, MigratesAStoreOfTheFirstSchemaThroughEveryVersion) {
  TVisitEntry Old = SampleVisit("SN-1", "2025-06-01T08:00:00Z", 1600, 110);
  // What the first schema kept as "by the engineer" reads as the engineer's.
  Old.Checks.front().ByEngineer = true;
  Old.Checks.front().JudgedBy = "engineer";
  {
    auto Connection = Connect(Location);
    Migrate(*Connection, 1);
    ASSERT_EQ(SchemaVersion(*Connection), 1);
    RecordInTheFirstSchema(*Connection, Old);
    RecordInTheFirstSchema(*Connection, SampleVisit("SN-2", "2025-06-02T08:00:00Z", 1700, 90));
    // SN-3's lamp loses 200 counts a month toward its limit of 1000.
    for (int I = 0; I < 3; ++I) {
      TVisitEntry Fading = SampleVisit("SN-3",
                                       I == 0   ? "2026-01-01T09:00:00Z"
                                       : I == 1 ? "2026-01-31T09:00:00Z"
                                                : "2026-03-02T09:00:00Z",
                                       1600 - 200 * I, 100);
      Fading.Outcome = "PASSED";
      RecordInTheFirstSchema(*Connection, Fading);
    }
    for (int Version = 2; Version <= CurrentSchemaVersion(); ++Version) {
      Migrate(*Connection, Version);
      ASSERT_EQ(SchemaVersion(*Connection), Version);
    }
  }
  const auto Store = OpenHistory(Location);
  EXPECT_EQ(SchemaVersion(*Connect(Location)), CurrentSchemaVersion());
  EXPECT_EQ(Describe(Store->Visit(Old.Key).value()), Describe(Old));
  const auto Fleet = Store->Fleet({});
  ASSERT_EQ(Fleet.Instruments.size(), 3u);
  EXPECT_EQ(Fleet.Instruments[0].Serial, "SN-1");
  EXPECT_TRUE(Fleet.Instruments[0].DueNow);
  EXPECT_EQ(Fleet.Instruments[0].Due, "2025-06-01");
  EXPECT_EQ(Fleet.Instruments[1].Serial, "SN-2");
  EXPECT_EQ(Fleet.Instruments[2].Serial, "SN-3");
  EXPECT_FALSE(Fleet.Instruments[2].DueNow);
  EXPECT_EQ(Fleet.Instruments[2].Figure, "Lamp intensity");
  EXPECT_EQ(Fleet.Instruments[2].Reaches, "2026-04-01");
  EXPECT_EQ(Fleet.Instruments[2].Customer, "Lab of Somewhere");
  // The old visit's figures continue their series.
  EXPECT_TRUE(Store->Record(SampleVisit("SN-1", "2026-06-01T08:00:00Z", 1500, 120)));
  const auto Trends = Store->Trends("SN-1");
  ASSERT_EQ(Trends.size(), 2u);
  EXPECT_EQ(Trends[0].CheckTitle, "2.3.5 Filter Wheel Response Time");
  ASSERT_EQ(Trends[1].Values.Count(), 2u);
  EXPECT_EQ(Trends[1].Values.Last()[0].Value, 1600);
  EXPECT_EQ(Trends[1].Values.Last()[1].Value, 1500);
  EXPECT_EQ(Store->Trends("SN-2").at(1).Values.Last().at(0).Value, 1700);
  EXPECT_EQ(Store->Fleet({}).Instruments.at(1).Due, "2026-06-01") << "kept with the new visit";
  // Opening a current store migrates nothing.
  EXPECT_EQ(OpenHistory(Location)->Visits("SN-1", 20).Total, 2u);
}

TEST_P(StoreTest, RefusesAStoreOfANewerSchema) {
  OpenHistory(Location);
  const TParam Newer[] = {std::int64_t{CurrentSchemaVersion() + 7}};
  Connect(Location)->Run("INSERT INTO schema_version (version) VALUES ($1)", Newer);

  const std::string Version = std::to_string(CurrentSchemaVersion() + 7);
  EXPECT_THAT([&] { OpenHistory(Location); },
              ::testing::ThrowsMessage<EHistoryError>(AllOf(
                  HasSubstr("has schema version " + Version),
                  HasSubstr("knows versions up to " + std::to_string(CurrentSchemaVersion())))));
}

// Another program's database named as the history is refused before anything
// in it changes: no table is added, an SQLite file keeps every byte.
TEST_P(StoreTest, RefusesAStoreThatIsNoHistoryAndLeavesItAsItIs) {
  Connect(Location)->Run("CREATE TABLE notes (body TEXT)");
  const auto Bytes = [&] {
    std::ifstream File(Location, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), {});
  };
  const std::string Before = GetParam() == TStoreEngine::SQLite ? Bytes() : "";
  const auto Refused = ::testing::ThrowsMessage<EHistoryError>(
      AllOf(HasSubstr("is no service history"), HasSubstr("notes")));
  EXPECT_THAT([&] { OpenHistory(Location); }, Refused);
  EXPECT_THAT([&] { OpenHistory(Location, TStoreAccess::Read); }, Refused);
  EXPECT_THAT([&] { Connect(Location); }, Refused) << "still nothing but its own table";
  if (GetParam() == TStoreEngine::SQLite) {
    EXPECT_EQ(Bytes(), Before);
  }
}

// Read, a store changes in nothing: it is not migrated, nor written through.
TEST_P(StoreTest, AStoreOpenedToBeReadIsNeverWritten) {
  OpenHistory(Location)->Record(SampleVisit("SN-7", "2026-01-02T08:00:00Z", 1500, 120));
  const auto Read = OpenHistory(Location, TStoreAccess::Read);
  EXPECT_EQ(Read->Instruments().size(), 1u);
  EXPECT_THROW(Read->Record(SampleVisit("SN-8", "2026-01-03T08:00:00Z", 1500, 120)), EHistoryError);
  EXPECT_EQ(OpenHistory(Location)->Instruments().size(), 1u);
}

TEST(HistoryStore, ADeviceOrAMissingFileToBeReadIsRefusedWithoutLeavingFiles) {
  EXPECT_THAT([] { OpenHistory("/dev/null"); },
              ::testing::ThrowsMessage<EHistoryError>(HasSubstr("is no regular file")));
  EXPECT_FALSE(std::filesystem::exists("/dev/null-wal"));
  const auto Missing = std::filesystem::temp_directory_path() / "solvane-no-such-history.db";
  EXPECT_THROW(OpenHistory(Missing.string(), TStoreAccess::Read), EHistoryNoStore);
  EXPECT_FALSE(std::filesystem::exists(Missing)) << "reading made the store";
}

TEST_P(StoreTest, NamesTheStoreWithoutItsPassword) {
  if (GetParam() == TStoreEngine::PostgreSQL) {
    // The private server trusts its socket: the password is given and unused.
    Location += " password=secret";
  }
  const std::string Where = OpenHistory(Location)->Where();
  EXPECT_THAT(Where, AllOf(HasSubstr(EngineName({GetParam(), 0})), Not(HasSubstr("secret"))));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         ::testing::Values(TStoreEngine::SQLite, TStoreEngine::PostgreSQL),
                         EngineName);

// A PostgreSQL store whose tables another session holds locked: the store
// gives up within its time-out, says so, and never tries again on its own.
class LockedStore : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    OpenHistory(Location)->Record(SampleVisit("SN-7", "2026-01-02T08:00:00Z", 1500, 120));
  }
  // A second session that holds Table locked until it goes.
  std::unique_ptr<IConnection> Holding(const std::string& Table) {
    auto Holder = Connect(Location);
    Holder->Run("BEGIN");
    Holder->Run("LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE");
    return Holder;
  }
};

TEST_P(LockedStore, SetsItsTimeOutsWhereTheSessionHasNoneAndKeepsTheStoresOwn) {
  const auto Setting = [](IConnection& Connection, const std::string& Name) {
    std::string Value;
    Connection.Run("SHOW " + Name, {}, [&](const IRow& Row) { Value = Row.Text(0); });
    return Value;
  };
  const auto Ours = Connect(Location);
  EXPECT_EQ(Setting(*Ours, "lock_timeout"), std::to_string(TPostgresWaits::LockWait.count()) + "s");
  EXPECT_EQ(Setting(*Ours, "statement_timeout"),
            std::to_string(TPostgresWaits::StatementWait.count()) + "s");
  const auto Given = Connect(Location + " options='-c lock_timeout=2500'");
  EXPECT_EQ(Setting(*Given, "lock_timeout"), "2500ms");
  EXPECT_EQ(Setting(*Given, "statement_timeout"),
            std::to_string(TPostgresWaits::StatementWait.count()) + "s");
}

// Each case returns while the lock is still held: the store gave up. Short
// time-outs are given in the connection string, as a store's own would be.
TEST_P(LockedStore, GivesUpWithinItsTimeOutNamingTheStoreAndTheWait) {
  const struct {
    const char* Name;
    const char* Locked;
    const char* Waits;  // the connection string's options
    std::function<void(const std::string& Location)> Use;
    const char* Says;
  } Cases[] = {
      {"read", "visits", "-c lock_timeout=1500",
       [](const std::string& L) { OpenHistory(L, TStoreAccess::Read)->Visits("SN-7", 20); },
       "is locked by another session: a statement waited 1.5 s for it (the store's lock "
       "time-out) and was stopped"},
      {"record", "instruments", "-c lock_timeout=1s",
       [](const std::string& L) {
         OpenHistory(L)->Record(SampleVisit("SN-8", "2026-01-03T08:00:00Z", 1500, 120));
       },
       "is locked by another session: a statement waited 1 s"},
      {"open to read", "schema_version", "-c lock_timeout=1s",
       [](const std::string& L) { OpenHistory(L, TStoreAccess::Read); },
       "is locked by another session"},
      {"open to keep", "schema_version", "-c lock_timeout=1s",
       [](const std::string& L) { OpenHistory(L); }, "is locked by another session"},
      {"statement", "visits", "-c lock_timeout=1min -c statement_timeout=1s",
       [](const std::string& L) { OpenHistory(L, TStoreAccess::Read)->Instruments(); },
       "is busy or locked by another session: a statement did not finish within 1 s (the "
       "store's statement time-out) and was stopped"},
  };
  for (const auto& Case : Cases) {
    const auto Holder = Holding(Case.Locked);
    const std::string Given =
        Location + " password=secret options='" + std::string(Case.Waits) + "'";
    EXPECT_THAT([&] { Case.Use(Given); }, ::testing::ThrowsMessage<EHistoryTimedOut>(AllOf(
                                              HasSubstr("The history store PostgreSQL "),
                                              HasSubstr(Case.Says), Not(HasSubstr("secret")))))
        << Case.Name;
  }
  // Once the other session lets go, the store answers again.
  EXPECT_EQ(OpenHistory(Location, TStoreAccess::Read)->Visits("SN-7", 20).Total, 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockedStore, ::testing::Values(TStoreEngine::PostgreSQL),
                         EngineName);

struct TBadLocation {
  const char* Name;
  std::string Location;
  const char* Says;
};

class BadLocation : public ::testing::TestWithParam<TBadLocation> {};

TEST_P(BadLocation, IsRefusedWithAClearMessageAndNoPassword) {
  const TBadLocation& Case = GetParam();
  EXPECT_THAT([&] { OpenHistory(Case.Location); },
              ::testing::ThrowsMessage<EHistoryError>(
                  AllOf(HasSubstr(Case.Says), Not(HasSubstr("secret")))))
      << Case.Location;
}

// Fixed paths under a file that is no folder: refused even when run as root.
std::string UnderAFile(const std::string& Name) {
  const auto File = std::filesystem::temp_directory_path() / ("solvane-history-" + Name);
  std::ofstream(File) << "not a folder, not a database\n";
  return File.string();
}

INSTANTIATE_TEST_SUITE_P(
    Locations, BadLocation,
    ::testing::Values(
        TBadLocation{"FolderIsAFile", UnderAFile("file") + "/history.db",
                     "Cannot make the folder of the history store SQLite"},
        TBadLocation{"NoDatabase", UnderAFile("garbage"), "file is not a database"},
        TBadLocation{"Empty", "", "No history store given"},
        TBadLocation{"BadUrl", "postgresql://engineer:secret@db.example:notaport/service",
                     "Cannot connect to the history store PostgreSQL db.example"},
        TBadLocation{"BadEscape", "postgresql://engineer:secret@db.example/serv%zzice",
                     "history store PostgreSQL"},
        TBadLocation{"NoServer",
                     "host=/nonexistent-solvane user=engineer password=secret dbname=service",
                     "Cannot connect to the history store PostgreSQL /nonexistent-solvane, "
                     "database service"},
        TBadLocation{"NoServerAtUrl", "postgresql://engineer:secret@%2Fnonexistent-solvane/service",
                     "Cannot connect to the history store PostgreSQL /nonexistent-solvane"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DefaultHistoryFile, LiesInTheUsersDataFolder) {
  struct TCase {
    const char* DataHome;
    const char* Home;
    const char* File;
  };
  for (const TCase& Case :
       {TCase{"/srv/data", "/home/eng", "/srv/data/solvane/history.db"},
        TCase{nullptr, "/home/eng", "/home/eng/.local/share/solvane/history.db"},
        // A relative XDG_DATA_HOME is to be ignored.
        TCase{"data", "/home/eng", "/home/eng/.local/share/solvane/history.db"}}) {
    const TEnvironmentVariable DataHome("XDG_DATA_HOME", Case.DataHome);
    const TEnvironmentVariable Home("HOME", Case.Home);
    EXPECT_EQ(DefaultHistoryFile(), Case.File) << (Case.DataHome ? Case.DataHome : "unset");
  }
  const TEnvironmentVariable DataHome("XDG_DATA_HOME", nullptr);
  const TEnvironmentVariable Home("HOME", nullptr);
  EXPECT_THROW(DefaultHistoryFile(), EHistoryError);
}

}  // namespace
}  // namespace solvane::test
