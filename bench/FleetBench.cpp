// The fleet at scale: 10,000 instruments with 100 visits each (1,000,000
// visits) in one store, on SQLite and on a private PostgreSQL server. Measured
// end to end as the program does them: `history fleet` (open the store, read
// the first page, the 80-column text) unfiltered and with each filter, and
// `history report` of one instrument.
//
// The store is written in bulk once and kept in the build folder
// (fleet-cache/: an SQLite file, and the PostgreSQL server's data folder);
// later runs find it there. SOLVANE_FLEET_SIZE=INSTRUMENTSxVISITS (default
// 10000x100) picks a smaller fleet for a quick run. Run:
// build/release/bench/solvane_fleet_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "history/Connection.h"
#include "history/HistoryCommand.h"
#include "history/testing/PrivateCluster.h"
#include "history/testing/SyntheticFleet.h"

namespace solvane::history {
namespace {

namespace fs = std::filesystem;

enum class TEngineChoice { SQLite, PostgreSQL };

// The day `--due-within` counts from, so that every run reads the same fleet.
constexpr const char* Today = "2026-12-14";

TFleetSize SizeOfRun() {
  TFleetSize Size{10000, 100};
  if (const char* Given = std::getenv("SOLVANE_FLEET_SIZE"); Given && *Given) {
    std::istringstream In(Given);
    char By = 0;
    if (!(In >> Size.Instruments >> By >> Size.VisitsEach) || By != 'x' || Size.Instruments < 1 ||
        Size.VisitsEach < 1) {
      throw std::invalid_argument("SOLVANE_FLEET_SIZE is INSTRUMENTSxVISITS, e.g. 200x20");
    }
  }
  return Size;
}

std::string Tag(TFleetSize Size) {
  return std::to_string(Size.Instruments) + "x" + std::to_string(Size.VisitsEach);
}

const fs::path& CacheFolder() {
  static const fs::path Folder = SOLVANE_FLEET_CACHE;
  return Folder;
}

void SayProgress(int Done, int Instruments) {
  if (Done % 1000 == 0 || Done == Instruments) {
    std::cerr << "  " << Done << " of " << Instruments << " instruments written\n";
  }
}

// Fills the store at Location in bulk, saying how long it took.
void FillTimed(const std::string& Location, const std::string& Engine, TFleetSize Size) {
  std::cerr << "Filling the " << Engine << " fleet of " << Tag(Size) << " (once; kept in "
            << CacheFolder().string() << ")\n";
  const auto Start = std::chrono::steady_clock::now();
  BulkFillFleet(Location, Size, SayProgress);
  const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
  std::cerr << "  filled in " << Took.count() << " s\n";
}

// The SQLite store of this size, filled into a file of its own first and
// renamed when whole.
std::string SqliteStore() {
  const TFleetSize Size = SizeOfRun();
  const fs::path File = CacheFolder() / ("fleet-" + Tag(Size) + ".db");
  if (!fs::exists(File)) {
    fs::create_directories(CacheFolder());
    const fs::path Filling = File.string() + ".filling";
    for (const char* Suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::remove(Filling.string() + Suffix);
    }
    FillTimed(Filling.string(), "SQLite", Size);
    fs::rename(Filling, File);
  }
  return File.string();
}

// The kept server, started when a PostgreSQL benchmark first needs it.
TPrivateCluster& Server() {
  static TPrivateCluster Cluster(CacheFolder() / "postgres");
  return Cluster;
}

// The PostgreSQL store of this size: a database filled whole once (a mark
// beside the server's folder says so), vacuumed and analysed as the server's
// autovacuum does a store in use within a minute or so.
std::string PostgresStore() {
  const TFleetSize Size = SizeOfRun();
  const std::string Name = "fleet_" + Tag(Size);
  const std::string Location = Server().Location(Name);
  const fs::path Filled = CacheFolder() / ("fleet-" + Tag(Size) + ".postgres-filled");
  if (!fs::exists(Filled)) {
    const auto Admin = Connect(Server().Location("postgres"));
    Admin->Run("DROP DATABASE IF EXISTS " + Name);
    Admin->Run("CREATE DATABASE " + Name);
    // Writing and analysing a million visits takes statements longer than
    // the store's usual limit.
    const std::string Patient = Location + " options='-c statement_timeout=1800000'";
    FillTimed(Patient, "PostgreSQL", Size);
    Connect(Patient)->Run("VACUUM ANALYZE");
    std::ofstream(Filled) << "filled\n";
  }
  return Location;
}

std::string StoreOf(TEngineChoice Engine) {
  return Engine == TEngineChoice::SQLite ? SqliteStore() : PostgresStore();
}

// Runs a history command and hands back what it printed; throws on an error.
template <class TCommand>
std::string Printed(TCommand Command, const THistoryOptions& Options) {
  std::ostringstream Out, Err;
  if (Command(Options, Out, Err) != 0) {
    throw std::runtime_error("the history command failed: " + Err.str());
  }
  return Out.str();
}

void FleetFirstPage(benchmark::State& State, TEngineChoice Engine, TFleetOptions Filter) {
  THistoryOptions Options;
  Options.Location = StoreOf(Engine);
  Options.Fleet = std::move(Filter);
  Options.Fleet.Today = Today;
  std::string Page;
  for (auto _ : State) {
    Page = Printed(HistoryFleet, Options);
    benchmark::DoNotOptimize(Page);
  }
  State.counters["lines"] = static_cast<double>(std::count(Page.begin(), Page.end(), '\n'));
}

void InstrumentHistoryPage(benchmark::State& State, TEngineChoice Engine) {
  const TFleetSize Size = SizeOfRun();
  THistoryOptions Options;
  Options.Location = StoreOf(Engine);
  Options.Serial = SyntheticSerial(Size.Instruments / 2);
  Options.Output = fs::temp_directory_path() / "solvane-fleet-bench-history.html";
  for (auto _ : State) {
    benchmark::DoNotOptimize(Printed(HistoryReport, Options));
  }
  State.counters["page bytes"] = static_cast<double>(fs::file_size(Options.Output));
  fs::remove(Options.Output);
}

void RegisterAll() {
  const TFleetOptions Filters[] = {
      {},
      {SyntheticCustomers()[0], {}, {}, {}, false, false, {}, {}},
      {{}, SyntheticSites()[2], {}, {}, false, false, {}, {}},
      {SyntheticCustomers()[0], SyntheticSites()[2], {}, {}, false, false, {}, {}},
      {{}, {}, 6, {}, false, false, {}, {}},
  };
  const char* FilterNames[] = {"all", "customer", "site", "customer_and_site", "due_within_6"};
  for (const auto& [Engine, Name] :
       {std::pair{TEngineChoice::PostgreSQL, "PostgreSQL"}, {TEngineChoice::SQLite, "SQLite"}}) {
    for (std::size_t F = 0; F < std::size(Filters); ++F) {
      benchmark::RegisterBenchmark(
          (std::string("FleetFirstPage/") + Name + "/" + FilterNames[F]).c_str(),
          [Engine, Filter = Filters[F]](benchmark::State& S) { FleetFirstPage(S, Engine, Filter); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(
        (std::string("InstrumentHistoryPage/") + Name).c_str(),
        [Engine](benchmark::State& S) { InstrumentHistoryPage(S, Engine); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace
}  // namespace solvane::history

int main(int argc, char** argv) {
  solvane::history::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
