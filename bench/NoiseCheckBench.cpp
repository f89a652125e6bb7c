// The readout noise check on a 384-well block in real time, against the device
// time it must take: every command's answer as the simulated instrument times it
// (exposures, read-outs, moves). What is left over is the software, the
// statistics over all images among it. See docs/performance.md.

#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/TimingLink.h"
#include "module/Registry.h"
#include "platform/jobs/JobContext.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

void NoiseCheckOn384WellsAtTimeScaleOne(benchmark::State& State) {
  double Ratio = 0;
  double DeviceMs = 0;
  double SoftwareMs = 0;
  for (auto _ : State) {
    TTimedSimulator S(1.0);
    S.Sim.LoadScenario(nlohmann::json::parse(R"({"thermal": {"block_type": 1}})"));
    TResponseObject Response;

    const auto Start = std::chrono::steady_clock::now();
    auto Check =
        TCheckRegistry::Module().CreateCheck("Measurenoise.TMeasureNoise", 2212, S.Context);
    Check->SetResponseObject(&Response);
    Check->InitCheck();
    Check->Execute();
    const std::chrono::duration<double, std::milli> Wall = std::chrono::steady_clock::now() - Start;
    if (!Check->CheckPassed) {
      State.SkipWithError("the noise check did not pass on a healthy 384-well instrument");
    }
    Check.reset();
    DeviceMs = static_cast<double>(S.Link.TotalMs());
    SoftwareMs = Wall.count() - DeviceMs;
    Ratio = Wall.count() / DeviceMs;
  }
  State.counters["device_s"] = DeviceMs / 1000;
  State.counters["software_ms"] = SoftwareMs;
  State.counters["wall_per_device"] = Ratio;
}
BENCHMARK(NoiseCheckOn384WellsAtTimeScaleOne)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
