// Four simulated instruments, each in a process of its own, driven at once from
// one station (and one, to compare): the block check runs on all together at
// time scale 10, and each check's periodic reading is timed from its record. A
// tick is late when it comes more than 1 % of its interval later than the same
// reading of the check run alone with the simulator in process: the check's
// own work between two readings (a ramp command) is not the station's delay.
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
  double WorstMs = 0;       // the longest interval between two readings
  double WorstDelayMs = 0;  // the most an interval exceeds the same one in process
};

// The intervals between the block sensor's periodic readings in a record.
std::vector<double> IntervalsOf(const fs::path& Record) {
  std::vector<double> Times;
  std::ifstream In(Record);
  for (std::string Line; std::getline(In, Line);) {
    const auto E = nlohmann::json::parse(Line, nullptr, false);
    if (E.value("event", "") == "notify" && E.value("name", "") == "OutputValue1") {
      Times.push_back(E.value("t", 0.0));
    }
  }
  std::vector<double> Intervals;
  for (std::size_t I = 1; I < Times.size(); ++I) {
    const double Interval = Times[I] - Times[I - 1];
    if (Interval >= TickMs * 0.9 && Interval <= TickMs * 2) {
      Intervals.push_back(Interval);  // else a phase change, not a periodic reading
    }
  }
  return Intervals;
}

// The ticks of a run next to the same check's alone in process, reading by reading.
void AddTicks(const std::vector<double>& Run, const std::vector<double>& Alone, TTicks& Ticks) {
  for (std::size_t I = 0; I < Run.size(); ++I) {
    const double Delay = Run[I] - (I < Alone.size() ? Alone[I] : TickMs);
    ++Ticks.Count;
    Ticks.Late += Delay > TickMs * LateShare ? 1 : 0;
    Ticks.WorstMs = std::max(Ticks.WorstMs, Run[I]);
    Ticks.WorstDelayMs = std::max(Ticks.WorstDelayMs, Delay);
  }
}

// The block check alone, with the simulator in process, at the same time scale.
std::vector<double> AloneInProcess(const fs::path& Work) {
  const fs::path Record = Work / "alone.jsonl";
  faultmatrix::RunProcess(
      SOLVANE_HOST_PROGRAM,
      {"run", BlockCheck, "--time-scale", TimeScale, "--plain", "--record", Record.string()},
      (Work / "alone.log").string(), std::chrono::seconds(600));
  return IntervalsOf(Record);
}

// The station's name of instrument I.
std::string NameOf(int I) {
  std::string Name = "i";
  Name += std::to_string(I);
  return Name;
}

// The instruments and the station, in processes of their own.
class TInstrumentsStation {
 public:
  TInstrumentsStation(const fs::path& Work, int Instruments)
      : FWork(Work), FInstruments(Instruments) {
    std::vector<std::string> Serve = {"serve",   "--out", (Work / "out").string(), "--no-history",
                                      "--grace", "600",   "--token-file",          Token()};
    for (int I = 0; I < Instruments; ++I) {
      const std::string Name = NameOf(I);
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
        Client.Post("/api/run?instrument=" + NameOf(I), Headers(I),
                    nlohmann::json{{"check", BlockCheck}}.dump(), "application/json");
    return Reply && Reply->status == 202;
  }

  // Whether instrument I's run is over.
  bool Over(int I) {
    httplib::Client Client("127.0.0.1", FPort);
    const auto Reply = Client.Get("/api/state?instrument=" + NameOf(I), Headers(I));
    if (!Reply || Reply->status != 200) {
      return true;
    }
    const auto State = nlohmann::json::parse(Reply->body, nullptr, false);
    return State.is_object() && State["run"].is_object() && State["run"]["outcome"].is_string();
  }

  // A station of one instrument keeps its records in its folder, of several in one folder each.
  fs::path Records(int I) const {
    return FInstruments == 1 ? FWork / "out" : FWork / "out" / NameOf(I);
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
  const std::vector<double> Alone = AloneInProcess(Work);
  if (Alone.empty()) {
    State.SkipWithError("the check alone in process gave no readings");
    return;
  }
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
          AddTicks(IntervalsOf(File.path()), Alone, All);
        }
      }
    }
  }
  State.counters["ticks"] = All.Count;
  State.counters["late_percent"] = All.Count > 0 ? 100.0 * All.Late / All.Count : 0;
  State.counters["worst_tick_ms"] = All.WorstMs;
  State.counters["worst_delay_ms"] = All.WorstDelayMs;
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
