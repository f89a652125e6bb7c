// The station keeps each visit it runs in the service history and serves an
// instrument's history page, behind the same guard as everything else.

#include <gmock/gmock.h>

#include <array>
#include <thread>
#include <vector>

#include "StationFixture.h"
#include "history/Connection.h"
#include "history/SyncCommand.h"
#include "server/HistoryPage.h"
#include "tests/history/StoreFixture.h"
#include "tests/support/EnvironmentVariable.h"

namespace solvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const json ShortVisit = {{"checks", {{{"check", "Checkpowersupply.TCheckPowerSupply"}}}}};

class StationHistory : public StationServer {
 protected:
  httplib::Result Get(const std::string& Path, bool WithToken = true) {
    return Raw("GET", Path,
               WithToken ? httplib::Headers{{"X-Solvane-Token", Token}} : httplib::Headers{});
  }
  // Starts a run of Body at Path; the station once the run is over and, for a
  // visit at a station with a history, the history said what became of it.
  // Null after Patience.
  json Settled(TStationPage& Page, const std::string& Path, const json& Body) {
    const auto Started = Page.Post(Path, Body);
    EXPECT_EQ(Started.Status, 202) << Started.Body;
    const bool Kept = HistoryFile && Path == "/api/visit";
    return Page.WaitForStation([&](const json& S) {
      return RunIsOver(S) && S["run"]["id"] == Started.Body["run"] &&
             (!Kept || HistorySaid(S["run"]["history"]));
    });
  }
  json VisitOver(TStationPage& Engineer) {
    return Settled(Engineer, "/api/visit", {{"plan", ShortVisit}});
  }
};

TEST_F(StationHistory, AVisitIsKeptAndItsInstrumentsPageIsServedBehindTheGuard) {
  HistoryFile = "history.db";
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  // A single check is no visit: the history does not hold it.
  const json Check = Settled(*Engineer, "/api/run", {{"check", 1101}});
  ASSERT_FALSE(Check.is_null());
  EXPECT_TRUE(Check["run"]["history"].is_null());

  const json Over = VisitOver(*Engineer);
  ASSERT_FALSE(Over.is_null());
  const json& Kept = Over["run"]["history"];
  EXPECT_EQ(Over["run"]["outcome"], "PASSED");
  ASSERT_EQ(Kept["kept"], true) << Kept;
  const std::string Serial = Kept["serial"];
  ASSERT_FALSE(Serial.empty());
  EXPECT_EQ(Kept["address"], "/history/" + Serial);
  EXPECT_THAT(Kept["text"].get<std::string>(), HasSubstr("kept (" + Serial));

  const std::string Address = Kept["address"];
  EXPECT_EQ(Get(Address, false)->status, 401);
  const auto Served = Get(Address);
  ASSERT_TRUE(Served);
  EXPECT_EQ(Served->status, 200);
  EXPECT_EQ(Served->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(Served->body, HasSubstr("Service history " + Serial));
  EXPECT_THAT(Served->body, HasSubstr("data-serial=\"" + Serial + "\""));
  // The station's policy alone rules the page: the report's own, which forbids
  // every fetch, is gone, and its inline script and style run by their hashes.
  EXPECT_THAT(Served->body, Not(HasSubstr("http-equiv=\"Content-Security-Policy\"")));
  const std::string Policy = Served->get_header_value("Content-Security-Policy");
  EXPECT_THAT(Policy, HasSubstr("script-src 'sha256-"));
  EXPECT_THAT(Policy, HasSubstr("connect-src 'self'"));
  EXPECT_THAT(Policy, Not(HasSubstr("unsafe-inline")));

  // A second visit of the instrument is announced as kept after the one the page shows.
  const json Again = VisitOver(*Engineer);
  ASSERT_FALSE(Again.is_null());
  EXPECT_EQ(Again["run"]["history"]["kept"], true);
  EXPECT_EQ(Station->LastKept(), Again["run"]["id"].get<int>());
  EXPECT_THAT(Get(Address)->body, HasSubstr("data-kept-run=\"" + Again["run"]["id"].dump() + "\""));
}

// The fleet at /fleet: refused without access like every page; with it, each
// instrument links its history page at the station, whose bar links back.
TEST_F(StationHistory, TheFleetIsServedBehindTheGuardAndLinksEachInstrumentsHistory) {
  HistoryFile = "history.db";
  Start();
  const std::string Path(server::FleetPath);
  EXPECT_EQ(Get(Path, false)->status, 401);
  EXPECT_EQ(Raw("GET", Path, {{"X-Solvane-Token", Token}, {"Host", "evil.example:80"}})->status,
            403);
  const auto Empty = Get(Path);
  ASSERT_TRUE(Empty);
  EXPECT_EQ(Empty->status, 200) << "nothing kept yet: a fleet of none";
  EXPECT_THAT(Empty->body, HasSubstr("No instrument in the history matches."));

  auto Engineer = Page("engineer");
  Engineer->Open();
  const json Over = VisitOver(*Engineer);
  ASSERT_FALSE(Over.is_null());
  const std::string Serial = Over["run"]["history"]["serial"];
  const auto Fleet = Get(Path);
  ASSERT_TRUE(Fleet);
  EXPECT_EQ(Fleet->status, 200);
  EXPECT_EQ(Fleet->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(Fleet->body, HasSubstr("<a href=\"/history/" + Serial + "\">" + Serial + "</a>"));
  EXPECT_THAT(Fleet->body, Not(HasSubstr("http-equiv=\"Content-Security-Policy\"")));
  const std::string Policy = Fleet->get_header_value("Content-Security-Policy");
  EXPECT_THAT(Policy, HasSubstr("default-src 'none'"));
  EXPECT_THAT(Policy, Not(HasSubstr("unsafe-inline")));
  EXPECT_THAT(Get(Path + "?customer=nobody")->body,
              HasSubstr("No instrument in the history matches."));
  EXPECT_THAT(Get(Path + "?due-within=0")->body, HasSubstr("Only due by "));
  EXPECT_THAT(Get("/history/" + Serial)->body, HasSubstr("<a href=\"/fleet\" id=\"fleet-link\">"));

  // At a station of several instruments the links keep the instrument the page was asked for.
  const auto Named = server::FleetAnswer(
      Station->History(), {std::nullopt, std::nullopt, std::nullopt, false, "bench-2"});
  EXPECT_THAT(Named.Body, HasSubstr("<a href=\"/history/" + Serial + "?instrument=bench-2\">"));
  EXPECT_THAT(Named.Body, HasSubstr("<a href=\"/?instrument=bench-2\">&larr; Station</a>"));

  const auto Months = Get(Path + "?due-within=1e3");
  EXPECT_EQ(Months->status, 400);
  EXPECT_THAT(Months->body, HasSubstr("due-within is a number of months from 0 to 1200"));
}

TEST_F(StationHistory, AnAddressThatNamesNoKnownInstrumentIsRefusedWithAText) {
  HistoryFile = "history.db";
  Start();
  const struct {
    std::string Path;
    int Status;
    std::string Text;
  } Cases[] = {
      {"/history/NO-SUCH-1", 404, "holds no visit of the instrument NO-SUCH-1"},
      {"/history/a%3Cscript%3E", 400, "letters, digits"},
      {"/history/..", 400, "letters, digits"},
      {"/history/" + std::string(65, '7'), 400, "1 to 64"},
      {"/history/a%2Fb", 404, "no such page"},
  };
  for (const auto& C : Cases) {
    const auto Answer = Get(C.Path);
    ASSERT_TRUE(Answer) << C.Path;
    EXPECT_EQ(Answer->status, C.Status) << C.Path;
    EXPECT_THAT(json::parse(Answer->body)["error"].get<std::string>(), HasSubstr(C.Text)) << C.Path;
    EXPECT_THAT(Answer->body, Not(HasSubstr("<script"))) << C.Path;
  }
}

TEST_F(StationHistory, AStationWithoutAHistoryKeepsNoVisitAndSaysSoAtTheAddress) {
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  const json Over = VisitOver(*Engineer);
  ASSERT_FALSE(Over.is_null());
  EXPECT_TRUE(Over["run"]["history"].is_null());
  for (const char* Path : {"/history/ANY", "/fleet"}) {
    const auto Answer = Get(Path);
    EXPECT_EQ(Answer->status, 404) << Path;
    EXPECT_THAT(Answer->body, HasSubstr("keeps no service history")) << Path;
  }
}

TEST_F(StationHistory, AStoreThatCannotTakeTheVisitLeavesTheVisitWholeAndSaysHowToKeepItLater) {
  HistoryFile = "not-a-folder/history.db";
  Start();
  fs::create_directories(Out);
  std::ofstream(Out / "not-a-folder") << "a file where the store's folder would be\n";
  auto Engineer = Page("engineer");
  Engineer->Open();
  const json Over = VisitOver(*Engineer);
  ASSERT_FALSE(Over.is_null());
  const json& Run = Over["run"];
  EXPECT_EQ(Run["outcome"], "PASSED");
  EXPECT_TRUE(Run["report"].is_string());
  EXPECT_EQ(Run["history"]["kept"], false);
  EXPECT_TRUE(Run["history"]["address"].is_null());
  EXPECT_THAT(Run["history"]["text"].get<std::string>(),
              HasSubstr("solvane history import " + (Out / "run-001").string()));
  EXPECT_EQ(Station->LastKept(), 0);
  // The station goes on as before.
  EXPECT_FALSE(Settled(*Engineer, "/api/run", {{"check", 1101}}).is_null());
}

// A station whose engineer names the organisation's store syncs each visit it
// keeps to it, and the page says so.
TEST_F(StationHistory, AVisitKeptIsSyncedToTheStoreTheSettingsName) {
  const TScratchFolder Organisation;
  const std::string Target = (Organisation.Path() / "organisation.db").string();
  const TEnvironmentVariable Sync(history::SyncVariable, Target);
  HistoryFile = "history.db";
  Start();
  auto Engineer = Page("engineer");
  Engineer->Open();
  const json Over = VisitOver(*Engineer);
  ASSERT_FALSE(Over.is_null());
  const json& Kept = Over["run"]["history"];
  ASSERT_EQ(Kept["kept"], true) << Kept;
  EXPECT_THAT(Kept["text"].get<std::string>(), HasSubstr("Sync: 1 visit to SQLite " + Target));
  EXPECT_EQ(history::OpenHistory(Target)->Visits(Kept["serial"], 1).Total, 1u);
}

// A PostgreSQL history whose tables a second session holds locked, as psql's
// LOCK TABLE would: the station's request threads and its run thread never
// wait for it.
class StationLockedHistory : public StationHistory {
 protected:
  void SetUp() override {
    Store = NewPostgresDatabase();
    ASSERT_FALSE(Store.empty());
    history::OpenHistory(Store);  // its tables, to be locked
  }
  std::unique_ptr<history::IConnection> Holding(const std::string& Table) {
    auto Holder = history::Connect(Store);
    Holder->Run("BEGIN");
    Holder->Run("LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE");
    return Holder;
  }
  // Blocks until another session of the store waits for a lock; false after Patience.
  static bool SomeoneWaits(history::IConnection& Holder) {
    const auto Until = std::chrono::steady_clock::now() + Patience;
    for (std::int64_t Waiting = 0; std::chrono::steady_clock::now() < Until;) {
      Holder.Run("SELECT COUNT(*) FROM pg_locks WHERE NOT granted", {},
                 [&](const history::IRow& Row) { Waiting = Row.Int(0); });
      if (Waiting > 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Store;
};

TEST_F(StationLockedHistory, AnswersEveryRequestWhileHistoryPagesWaitForTheStore) {
  // The reads wait until the lock is let go: every answer before that is the station's own.
  HistoryStore = Store + " options='-c lock_timeout=1h'";
  Start();
  auto Holder = Holding("visits");
  struct TAnswer {
    int Status = 0;
    std::string RetryAfter;
    std::string Body;
  };
  std::array<TAnswer, 5> Pages;
  // A first request on this thread alone: the HTTP library builds its shared
  // patterns at its first request, out of ThreadSanitizer's sight.
  ASSERT_EQ(Get("/api/state")->status, 200);
  {
    std::vector<std::jthread> Readers;
    for (TAnswer& Page : Pages) {
      Readers.emplace_back([this, &Page] {
        if (const auto Answer = Get("/history/SN-1")) {
          Page = {Answer->status, Answer->get_header_value("Retry-After"), Answer->body};
        }
      });
    }
    ASSERT_TRUE(SomeoneWaits(*Holder)) << "a history page reads the locked store";
    const auto State = Get("/api/state");
    ASSERT_TRUE(State);
    EXPECT_EQ(State->status, 200);
  }
  // Every page was answered while the lock was held: the history is busy.
  for (const TAnswer& Page : Pages) {
    EXPECT_EQ(Page.Status, 503) << Page.Body;
    EXPECT_EQ(Page.RetryAfter, std::to_string(server::HistoryRetryAfter.count()));
    EXPECT_THAT(Page.Body, HasSubstr("the service history is busy"));
  }
  Holder.reset();
  // Once the other session lets go, the store answers again.
  int Status = 503;
  for (const auto Until = std::chrono::steady_clock::now() + Patience;
       Status == 503 && std::chrono::steady_clock::now() < Until;) {
    const auto Answer = Get("/history/SN-1");
    Status = Answer ? Answer->status : 0;
  }
  EXPECT_EQ(Status, 404);
}

TEST_F(StationLockedHistory, ANewRunStartsWhileAVisitsKeepingWaitsForTheStore) {
  // The keeping waits until the lock is let go.
  HistoryStore = Store + " options='-c lock_timeout=1h'";
  Start();
  auto Holder = Holding("instruments");
  auto Engineer = Page("engineer");
  Engineer->Open();
  const auto Visit = Engineer->Post("/api/visit", {{"plan", ShortVisit}});
  ASSERT_EQ(Visit.Status, 202) << Visit.Body;
  const json Over = Engineer->WaitForStation(
      [&](const json& S) { return RunIsOver(S) && S["run"]["id"] == Visit.Body["run"]; });
  ASSERT_FALSE(Over.is_null());
  const json& Keeping = Over["run"]["history"];
  ASSERT_TRUE(Keeping.is_object()) << "the page learns that the keeping is under way";
  EXPECT_TRUE(Keeping["kept"].is_null()) << "neither kept nor failed while under way: " << Keeping;
  EXPECT_THAT(Keeping["text"].get<std::string>(), HasSubstr("Keeping the visit"));
  ASSERT_TRUE(SomeoneWaits(*Holder)) << "the keeping waits for the locked store";

  const json Check = Settled(*Engineer, "/api/run", {{"check", 1101}});
  ASSERT_FALSE(Check.is_null()) << "the next run started and ended while the keeping waited";
  EXPECT_EQ(Station->LastKept(), 0);

  Holder.reset();
  // The board shows the later run: the station's note tells of the visit.
  const json Noted = Engineer->WaitForStation([](const json& S) {
    return S["note"].get<std::string>().starts_with("The visit run-001: History: kept (");
  });
  EXPECT_FALSE(Noted.is_null());
  EXPECT_EQ(Station->LastKept(), 1);
}

}  // namespace
}  // namespace solvane::test
