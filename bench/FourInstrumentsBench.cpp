// Four simulated instruments, each in a process of its own, driven at once from
// one station (and one, to compare): the block check runs on all together at
// time scale 10, and each check's periodic reading is timed from its record. A
// tick is late when it comes more than 1 % of its interval after the one before.
// Run:
// build/release/bench/solvane_four_instruments_bench (see docs/performance.md).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tools/faultmatrix/ProcessRun.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using faultmatrix::TBackgroundProcess;
using namespace std::chrono_literals;

constexpr const char* TimeScale = "10";
constexpr const char* BlockCheck = "Checkblockthermocycler.TCheckBlockThermoCycler";
// The block check reads its sensors every 2.1 s of clock time.
constexpr double TickMs = 2100;
constexpr double LateShare = 0.01;

struct TTicks {
  int Count = 0;
  int Late = 0;
  double WorstMs = 0;  // the longest interval between two readings
};

// The readings of the block sensor in a record: intervals of about a tick apart.
TTicks TicksOf(const fs::path& Record) {
  std::vector<double> Times;
  std::ifstream In(Record);
  for (std::string Line; std::getline(In, Line);) {
    const auto E = nlohmann::json::parse(Line, nullptr, false);
    if (E.value("event", "") == "notify" && E.value("name", "") == "OutputValue1") {
      Times.push_back(E.value("t", 0.0));
    }
  }
  TTicks Ticks;
  for (std::size_t I = 1; I < Times.size(); ++I) {
    const double Interval = Times[I] - Times[I - 1];
    if (Interval < TickMs * 0.9 || Interval > TickMs * 2) {
      continue;  // a phase change, not a periodic reading
    }
    ++Ticks.Count;
    Ticks.Late += Interval > TickMs * (1 + LateShare) ? 1 : 0;
    Ticks.WorstMs = std::max(Ticks.WorstMs, Interval);
  }
  return Ticks;
}

// The instruments and the station, in processes of their own.
class TInstrumentsStation {
 public:
  TInstrumentsStation(const fs::path& Work, int Instruments)
      : FWork(Work), FInstruments(Instruments) {
    std::vector<std::string> Serve = {"serve",   "--out", (Work / "out").string(), "--no-history",
                                      "--grace", "600",   "--token-file",          Token()};
    for (int I = 0; I < Instruments; ++I) {
      const std::string Name = "i" + std::to_string(I);
      FServed.push_back(std::make_unique<TBackgroundProcess>(
          SOLVANE_HOST_PROGRAM,
          std::vector<std::string>{"instrument", "serve", "--time-scale", TimeScale, "--token-file",
                                   Token()},
          (Work / (Name + ".log")).string()));
      const auto Url = FServed.back()->AwaitLine(std::regex(R"(--instrument (\S+))"), 60s);
      Serve.insert(Serve.end(), {"--instrument", Name + "=" + (Url ? (*Url)[1].str() : "")});
    }
    FStation = std::make_unique<TBackgroundProcess>(SOLVANE_HOST_PROGRAM, Serve,
                                                    (Work / "station.log").string());
    const auto Address =
        FStation->AwaitLine(std::regex(R"(Station: http://127\.0\.0\.1:(\d+)/\?token=(\w+))"), 60s);
    if (Address) {
      FPort = std::stoi((*Address)[1]);
      FToken = (*Address)[2];
    }
  }
  ~TInstrumentsStation() {
    FStation->Stop(SIGTERM, 30s);
    for (auto& I : FServed) {
      I->Stop(SIGTERM, 30s);
    }
  }

  bool Ready() const { return FPort > 0; }

  // Starts the block check on instrument I, driven by a page of its own.
  bool Start(int I) {
    httplib::Client Client("127.0.0.1", FPort);
    const auto Reply =
        Client.Post("/api/run?instrument=i" + std::to_string(I), Headers(I),
                    nlohmann::json{{"check", BlockCheck}}.dump(), "application/json");
    return Reply && Reply->status == 202;
  }

  // Whether instrument I's run is over.
  bool Over(int I) {
    httplib::Client Client("127.0.0.1", FPort);
    const auto Reply = Client.Get("/api/state?instrument=i" + std::to_string(I), Headers(I));
    if (!Reply || Reply->status != 200) {
      return true;
    }
    const auto State = nlohmann::json::parse(Reply->body, nullptr, false);
    return State.is_object() && State["run"].is_object() && State["run"]["outcome"].is_string();
  }

  // A station of one instrument keeps its records in its folder, of several in one folder each.
  fs::path Records(int I) const {
    return FInstruments == 1 ? FWork / "out" : FWork / "out" / ("i" + std::to_string(I));
  }

 private:
  std::string Token() const { return (FWork / "token").string(); }
  httplib::Headers Headers(int I) const {
    return {{"X-Solvane-Token", FToken}, {"X-Solvane-Page", "bench-page-" + std::to_string(I)}};
  }

  fs::path FWork;
  int FInstruments = 0;
  std::vector<std::unique_ptr<TBackgroundProcess>> FServed;
  std::unique_ptr<TBackgroundProcess> FStation;
  int FPort = 0;
  std::string FToken;
};

// As many instruments as the argument says: one, the baseline, and four.
void InstrumentsFromOneStation(benchmark::State& State) {
  const int Instruments = static_cast<int>(State.range(0));
  const fs::path Work = fs::temp_directory_path() / ("solvane-four-" + std::to_string(getpid()));
  fs::remove_all(Work);
  fs::create_directories(Work);
  TTicks All;
  for (auto _ : State) {
    TInstrumentsStation Station(Work, Instruments);
    if (!Station.Ready()) {
      State.SkipWithError("the station did not start");
      break;
    }
    for (int I = 0; I < Instruments; ++I) {
      Station.Start(I);
    }
    for (int I = 0; I < Instruments; ++I) {
      while (!Station.Over(I)) {
        std::this_thread::sleep_for(200ms);
      }
      for (const auto& File : fs::recursive_directory_iterator(Station.Records(I))) {
        if (File.path().extension() == ".jsonl") {
          const TTicks Ticks = TicksOf(File.path());
          All.Count += Ticks.Count;
          All.Late += Ticks.Late;
          All.WorstMs = std::max(All.WorstMs, Ticks.WorstMs);
        }
      }
    }
  }
  State.counters["ticks"] = All.Count;
  State.counters["late_percent"] = All.Count > 0 ? 100.0 * All.Late / All.Count : 0;
  State.counters["worst_tick_ms"] = All.WorstMs;
  fs::remove_all(Work);
}
BENCHMARK(InstrumentsFromOneStation)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
