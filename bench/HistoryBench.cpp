// The service history on both engines: recording 1,000 visits into a new store,
// the trends of one instrument with 10,000 visits of ten key figures each, and
// a sync of 1,000 visits from one engine to the other (into a new store, and
// again once there, when only the keys and fingerprints are compared), and
// one instrument of 100,000 visits as `solvane history show` and the station's
// history page read it, end to end, with the program's peak memory. SQLite in a
// temporary file; PostgreSQL on a private server this program starts (durable:
// it flushes each commit to the disk). Run:
// build/release/bench/solvane_history_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "history/Connection.h"
#include "history/HistoryText.h"
#include "history/Sync.h"
#include "history/testing/PrivateCluster.h"
#include "server/HistoryPage.h"
#include "tests/history/AgeingInstrument.h"

namespace solvane::history {
namespace {

namespace fs = std::filesystem;

enum class TEngineChoice { SQLite, PostgreSQL };

constexpr int VisitsRecorded = 1000;
constexpr int VisitsFollowed = 10000;
constexpr int VisitsOfALongLife = 100000;
constexpr const char* LongLifeSerial = "2711";

// The private server, started when a PostgreSQL benchmark first needs it.
TPrivateCluster& Server() {
  static TPrivateCluster Cluster(true);
  return Cluster;
}

// A new, empty store of the engine.
std::string NewLocation(TEngineChoice Engine, const std::string& Name) {
  if (Engine == TEngineChoice::PostgreSQL) {
    return Server().NewDatabase();
  }
  const fs::path File = fs::temp_directory_path() / ("solvane-history-bench-" + Name + ".db");
  for (const char* Suffix : {"", "-wal", "-shm"}) {
    fs::remove(File.string() + Suffix);
  }
  return File.string();
}

// The Index-th day from 2020-01-01, at 08:00 UTC.
std::string DateOf(int Index) {
  using namespace std::chrono;
  const year_month_day Day{sys_days{2020y / January / 1} + days{Index}};
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02uT08:00:00Z", static_cast<int>(Day.year()),
                static_cast<unsigned>(Day.month()), static_cast<unsigned>(Day.day()));
  return Text;
}

// A visit of five checks with two key figures each: a lamp that dims, a wheel
// that slows, and steady figures beside them.
TVisitEntry VisitOf(const std::string& Serial, int Index) {
  const std::string Date = DateOf(Index);
  TVisitEntry Visit{Serial + "|" + Date,
                    Serial,
                    "4.2.1",
                    "96-well",
                    Date,
                    "A. Engineer",
                    "A Laboratory",
                    "Room 1",
                    "yearly.json",
                    "PASSED",
                    0,
                    "/visits/" + Serial + "/" + Date,
                    {}};
  for (int N = 1; N <= 5; ++N) {
    TCheckEntry Check{N,        "Check" + std::to_string(N) + ".TCheck" + std::to_string(N),
                      2300 + N, "Check " + std::to_string(N),
                      "PASSED", false,
                      "",       0,
                      "",       {}};
    for (int F = 0; F < 2; ++F) {
      const double Value = 1000.0 * N + F - 0.01 * Index;
      Check.Figures.push_back({"Figure " + std::to_string(F), std::to_string(Value), Value,
                               "counts", 0.0, 10000.0, false});
    }
    Visit.Checks.push_back(std::move(Check));
  }
  return Visit;
}

void RecordVisits(benchmark::State& State, TEngineChoice Engine) {
  int Round = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const auto Store = OpenHistory(NewLocation(Engine, "record-" + std::to_string(++Round)));
    State.ResumeTiming();
    for (int Index = 0; Index < VisitsRecorded; ++Index) {
      Store->Record(VisitOf("SN-RECORD", Index));
    }
  }
  State.counters["visits/s"] = benchmark::Counter(
      static_cast<double>(VisitsRecorded * State.iterations()), benchmark::Counter::kIsRate);
}

void TrendsOfALongLife(benchmark::State& State, TEngineChoice Engine) {
  const std::string Location = NewLocation(Engine, "trends");
  const auto Store = OpenHistory(Location);
  for (int Index = 0; Index < VisitsFollowed; ++Index) {
    Store->Record(VisitOf("SN-LONG", Index));
  }
  // Other instruments share the store.
  for (int Index = 0; Index < 500; ++Index) {
    Store->Record(VisitOf("SN-OTHER-" + std::to_string(Index % 5), Index));
  }
  if (Engine == TEngineChoice::PostgreSQL) {
    // The server's autovacuum analyses and vacuums a store in use within a
    // minute or so; done at once here, the query is planned on statistics.
    Connect(Location)->Run("VACUUM ANALYZE");
  }
  std::size_t Points = 0;
  for (auto _ : State) {
    const auto Trends = Store->Trends("SN-LONG");
    Points = Trends.size() * Trends.front().Values.Count();
    benchmark::DoNotOptimize(Trends);
  }
  if (Points != 10u * VisitsFollowed) {
    throw std::logic_error("the trends lost points: " + std::to_string(Points));
  }
}

// A store of VisitsRecorded visits of the engine.
std::string StoreOfVisits(TEngineChoice Engine, const std::string& Name) {
  const std::string Location = NewLocation(Engine, Name);
  const auto Store = OpenHistory(Location);
  for (int Index = 0; Index < VisitsRecorded; ++Index) {
    Store->Record(VisitOf("SN-SYNC", Index));
  }
  return Location;
}

void Synced(const TSyncResult& Result, int Moved) {
  if (Result.To != Moved || !Result.Failed.empty() || !Result.Conflicts.empty()) {
    throw std::logic_error("the sync moved " + std::to_string(Result.To) + " visits, not " +
                           std::to_string(Moved) + Result.Failed);
  }
}

// Every visit from a store of one engine into a new store of the other.
void SyncVisits(benchmark::State& State, TEngineChoice From, TEngineChoice Into) {
  const auto Here = OpenHistory(StoreOfVisits(From, "sync-from"));
  int Round = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const auto There = OpenHistory(NewLocation(Into, "sync-into-" + std::to_string(++Round)));
    State.ResumeTiming();
    Synced(Sync(*Here, *There, {true, false}), VisitsRecorded);
  }
  State.counters["visits/s"] = benchmark::Counter(
      static_cast<double>(VisitsRecorded * State.iterations()), benchmark::Counter::kIsRate);
}

// A second sync of the same stores: both ways, nothing left to move.
void SyncNothingLeft(benchmark::State& State, TEngineChoice From, TEngineChoice Into) {
  const auto Here = OpenHistory(StoreOfVisits(From, "synced-from"));
  const auto There = OpenHistory(NewLocation(Into, "synced-into"));
  Synced(Sync(*Here, *There, {true, false}), VisitsRecorded);
  for (auto _ : State) {
    Synced(Sync(*Here, *There, {true, true}), 0);
  }
}

// The copies of the template visit: 1 to $1, an hour apart after it.
constexpr std::string_view Copies =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) ";

// A copy's start, an hour later for each: the engines spell it differently.
std::string CopyStarted(TEngine Engine) {
  return Engine == TEngine::SQLite
             ? "strftime('%Y-%m-%dT%H:%M:%SZ', t.started, '+' || n.i || ' hours')"
             : "to_char(CAST(t.started AS timestamp) + n.i * interval '1 hour', "
               "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";
}

// Count copies of the kept visit Template in one transaction, straight in SQL,
// which takes seconds where keeping them one by one would take many minutes:
// the lamp dims and the wheel slows across them, every value wobbles a little.
void CopyVisit(IConnection& Connection, const TVisitEntry& Template, int Count) {
  std::int64_t Id = 0;
  const TParam Key[] = {Template.Key};
  Connection.Run("SELECT id FROM visits WHERE visit_key = $1", Key,
                 [&](const IRow& Row) { Id = Row.Int(0); });
  const TParam Params[] = {std::int64_t{Count}, Id};
  TTransaction Transaction(Connection);
  Connection.Run(
      "INSERT INTO visits (visit_key, serial, software_version, block_type, started, engineer, "
      "customer, site, plan, outcome, exit_status, folder) " +
          std::string(Copies) + "SELECT t.visit_key || '-' || CAST(n.i AS TEXT), t.serial, " +
          "t.software_version, t.block_type, " + CopyStarted(Connection.Engine()) +
          ", t.engineer, t.customer, t.site, t.plan, t.outcome, t.exit_status, "
          "t.folder || '-' || CAST(n.i AS TEXT) FROM n, visits t WHERE t.id = $2",
      Params);
  Connection.Run(
      "INSERT INTO checks (visit, n, class_name, number, title, outcome, by_engineer, "
      "exit_status, reason, judged_by) " +
          std::string(Copies) +
          "SELECT v.id, c.n, c.class_name, c.number, c.title, c.outcome, c.by_engineer, "
          "c.exit_status, c.reason, c.judged_by FROM n JOIN visits t ON t.id = $2 "
          "JOIN visits v ON v.visit_key = t.visit_key || '-' || CAST(n.i AS TEXT) "
          "JOIN checks c ON c.visit = t.id",
      Params);
  Connection.Run(
      "INSERT INTO figures (visit, check_n, i, name, shown, value, unit, low, high, failed, "
      "series, started, low_inclusive, high_inclusive, decimals) " +
          std::string(Copies) +
          "SELECT v.id, f.check_n, f.i, f.name, f.shown, "
          "f.value * (1 + 0.002 * ((n.i * 37) % 101 - 50) / 50.0) "
          "+ n.i * (CASE f.check_n WHEN 2 THEN -0.004 WHEN 3 THEN 0.00001 ELSE 0 END), "
          "f.unit, f.low, f.high, f.failed, f.series, v.started, f.low_inclusive, "
          "f.high_inclusive, f.decimals FROM n JOIN visits t ON t.id = $2 "
          "JOIN visits v ON v.visit_key = t.visit_key || '-' || CAST(n.i AS TEXT) "
          "JOIN figures f ON f.visit = t.id",
      Params);
  Transaction.Commit();
}

// A store holding one instrument of VisitsOfALongLife visits an hour apart
// (three checks, four key figures, one of them a word), made once per engine.
const std::string& LongLife(TEngineChoice Engine) {
  static std::string Locations[2];
  std::string& Location = Locations[Engine == TEngineChoice::SQLite ? 0 : 1];
  if (Location.empty()) {
    Location = NewLocation(Engine, "long-life");
    TVisitEntry First = test::AgeingVisit(LongLifeSerial, 0);
    First.Date = "2015-01-01T08:30:00Z";
    OpenHistory(Location)->Record(First);
    const auto Connection = Connect(Location);
    CopyVisit(*Connection, First, VisitsOfALongLife - 1);
    // As autovacuum does for a store in use, within a minute or so.
    Connection->Run(Engine == TEngineChoice::PostgreSQL ? "VACUUM ANALYZE" : "ANALYZE");
  }
  return Location;
}

// The most memory the program held since it was built (the peak resident set,
// reset first where the system allows it), in MiB.
class TPeakMemory {
 public:
  TPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
  double MiB() const {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);) {
      if (Line.rfind("VmHWM:", 0) == 0) {
        return std::stod(Line.substr(6)) / 1024;
      }
    }
    return 0;
  }
};

void HistoryShowOfALongLife(benchmark::State& State, TEngineChoice Engine) {
  const std::string& Location = LongLife(Engine);
  const TPeakMemory Peak;
  std::size_t Bytes = 0;
  for (auto _ : State) {
    Bytes = ShowText(*OpenHistory(Location, TStoreAccess::Read), LongLifeSerial).size();
  }
  if (Bytes == 0) {
    throw std::logic_error("no history shown");
  }
  State.counters["peak MiB"] = Peak.MiB();
}

void HistoryPageOfALongLife(benchmark::State& State, TEngineChoice Engine) {
  const std::string& Location = LongLife(Engine);
  const TPeakMemory Peak;
  THistoryOptions Options;
  Options.Location = Location;
  server::THistoryAnswer Answer;
  for (auto _ : State) {
    Answer = server::HistoryAnswer(Options, LongLifeSerial, 0);
  }
  if (Answer.Status != 200) {
    throw std::logic_error("no page: " + Answer.Body);
  }
  State.counters["page MiB"] = static_cast<double>(Answer.Body.size()) / (1 << 20);
  State.counters["peak MiB"] = Peak.MiB();
}

BENCHMARK_CAPTURE(RecordVisits, SQLite, TEngineChoice::SQLite)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RecordVisits, PostgreSQL, TEngineChoice::PostgreSQL)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TrendsOfALongLife, SQLite, TEngineChoice::SQLite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(TrendsOfALongLife, PostgreSQL, TEngineChoice::PostgreSQL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(SyncVisits, SQLiteToPostgreSQL, TEngineChoice::SQLite, TEngineChoice::PostgreSQL)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SyncVisits, PostgreSQLToSQLite, TEngineChoice::PostgreSQL, TEngineChoice::SQLite)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SyncNothingLeft, SQLiteAndPostgreSQL, TEngineChoice::SQLite,
                  TEngineChoice::PostgreSQL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(HistoryShowOfALongLife, SQLite, TEngineChoice::SQLite)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(HistoryShowOfALongLife, PostgreSQL, TEngineChoice::PostgreSQL)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(HistoryPageOfALongLife, SQLite, TEngineChoice::SQLite)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(HistoryPageOfALongLife, PostgreSQL, TEngineChoice::PostgreSQL)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace solvane::history

BENCHMARK_MAIN();
