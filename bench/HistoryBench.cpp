// The service history on both engines: recording 1,000 visits into a new store,
// the trends of one instrument with 10,000 visits of ten key figures each, and
// a sync of 1,000 visits from one engine to the other (into a new store, and
// again once there, when only the keys and fingerprints are compared).
// SQLite in a temporary file; PostgreSQL on a private server this program
// starts (durable: it flushes each commit to the disk). Run:
// build/release/bench/solvane_history_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "history/Connection.h"
#include "history/Sync.h"
#include "history/testing/PrivateCluster.h"

namespace solvane::history {
namespace {

namespace fs = std::filesystem;

enum class TEngineChoice { SQLite, PostgreSQL };

constexpr int VisitsRecorded = 1000;
constexpr int VisitsFollowed = 10000;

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
    Points = Trends.size() * Trends.front().Points.size();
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

}  // namespace
}  // namespace solvane::history

BENCHMARK_MAIN();
