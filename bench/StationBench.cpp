// The station's share of a live panel: record lines from the engine (the
// recorder's sink) through the event hub and the HTTP server to a page's event
// stream, under a check that publishes a value every 10 ms of clock time. Run:
// build/release/bench/solvane_station_bench (see docs/performance.md).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "engine/Recorder.h"
#include "platform/jobs/Clock.h"
#include "server/Station.h"
#include "server/StationServer.h"
#include "server/StationView.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

const fs::path SourceDir = SOLVANE_SOURCE_DIR;

// A page's event stream that counts the record lines it received and notes
// when the last one arrived.
class TStreamReader {
 public:
  TStreamReader(int Port, const std::string& Token) : FClient("127.0.0.1", Port) {
    FClient.set_read_timeout(std::chrono::seconds(60));
    const httplib::Headers Headers = {{"Cookie", server::TokenCookie(Port) + "=" + Token}};
    FThread = std::jthread([this, Headers] {
      FClient.Get("/api/events?page=bench", Headers, [this](const char* Data, std::size_t Size) {
        Count(std::string_view(Data, Size));
        return true;
      });
    });
  }
  ~TStreamReader() { FClient.stop(); }

  // Blocks until N record lines in all have arrived; returns when the last did.
  Steady::time_point AwaitLines(std::uint64_t N) {
    std::unique_lock L(FMutex);
    FArrived.wait(L, [&] { return FLines >= N; });
    return FLast;
  }

 private:
  // Counts the lines' headers, also where one spans two chunks.
  void Count(std::string_view Chunk) {
    static constexpr std::string_view Header = "event: record";
    const std::string Text = FCarry + std::string(Chunk);
    std::uint64_t Lines = 0;
    for (auto At = Text.find(Header); At != std::string::npos; At = Text.find(Header, At + 1)) {
      ++Lines;
    }
    FCarry = Text.substr(Text.size() - std::min(Text.size(), Header.size() - 1));
    if (Lines == 0) {
      return;
    }
    {
      std::lock_guard G(FMutex);
      FLines += Lines;
      FLast = Steady::now();
    }
    FArrived.notify_all();
  }

  httplib::Client FClient;
  std::string FCarry;  // the end of the last chunk, on the reader's thread
  std::mutex FMutex;
  std::condition_variable FArrived;
  std::uint64_t FLines = 0;
  Steady::time_point FLast;
  std::jthread FThread;
};

// A station on a free port and a recorder that feeds its pages, as a run does.
struct TStationRig {
  std::unique_ptr<engine::TLoadedModule> Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
  engine::TCatalogue Catalogue = engine::TCatalogue::LoadFile(SourceDir / "data/catalogue.json");
  fs::path Out = fs::temp_directory_path() / "solvane-station-bench";
  std::unique_ptr<server::TStation> Station;
  std::unique_ptr<server::TStationServer> Server;
  std::jthread Serving;
  TVirtualClock Clock;
  std::unique_ptr<engine::TRecorder> Recorder;
  std::unique_ptr<TStreamReader> Reader;

  TStationRig() {
    std::signal(SIGPIPE, SIG_IGN);  // as the serve command's signal guard does
    engine::TBenchOptions Bench;
    Bench.DataDir = SourceDir / "data";
    Station = std::make_unique<server::TStation>(*Module, Catalogue,
                                                 server::TStationOptions{Bench, Out, {}});
    const std::string Token = server::NewToken();
    Server = std::make_unique<server::TStationServer>(*Station, Token);
    const int Port = Server->Bind("127.0.0.1", 0);
    Serving = std::jthread([this] { Server->Listen(); });
    Station->Hub().BeginRun();
    Recorder = std::make_unique<engine::TRecorder>(Clock);
    Recorder->AddSink(server::StationSink(Station->Hub()));
    Reader = std::make_unique<TStreamReader>(Port, Token);
  }
  ~TStationRig() {
    Server->Stop();
    Serving.join();
    Reader.reset();
    fs::remove_all(Out);
  }

  // One value, as a check publishes its display field every 10 ms of clock time.
  void Publish(int N) {
    Clock.Advance(10);
    Recorder->Notify("OutputValue1", TVariant(std::to_string(20 + N % 50) + ".5"));
  }
};

// As many values as the engine publishes, as fast as it can: how many reach
// the page each second.
void StationEventsToThePage(benchmark::State& State) {
  TStationRig Rig;
  constexpr int Batch = 2000;
  std::uint64_t Sent = 0;
  for (auto _ : State) {
    for (int I = 0; I < Batch; ++I) {
      Rig.Publish(I);
    }
    Sent += Batch;
    Rig.Reader->AwaitLines(Sent);
  }
  State.SetItemsProcessed(static_cast<std::int64_t>(Sent));
}
BENCHMARK(StationEventsToThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One value at a time: from the recorder's Notify to its arrival at the page.
void StationValueToPageLatency(benchmark::State& State) {
  TStationRig Rig;
  std::uint64_t Sent = 0;
  for (auto _ : State) {
    const auto Published = Steady::now();
    Rig.Publish(static_cast<int>(Sent));
    const auto Arrived = Rig.Reader->AwaitLines(++Sent);
    State.SetIterationTime(std::chrono::duration<double>(Arrived - Published).count());
  }
}
BENCHMARK(StationValueToPageLatency)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
