// The block thermocycler check in real time, against what it must take: its
// mandated measuring phases plus the simulated block's ramps. Takes over two
// minutes a run; see docs/performance.md.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/TimingLink.h"
#include "module/Registry.h"
#include "platform/jobs/JobContext.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

// Five measuring phases of 16.8 s each.
constexpr double MandatedWaitsMs = 5 * 16800.0;

void BlockCheckAtTimeScaleOne(benchmark::State& State) {
  double Ratio = 0;
  double ExpectedMs = 0;
  for (auto _ : State) {
    TTimedSimulator S(1.0);
    TResponseObject Response;

    const auto Start = std::chrono::steady_clock::now();
    auto Check = TCheckRegistry::Module().CreateCheck(
        "Checkblockthermocycler.TCheckBlockThermoCycler", 1102, S.Context);
    Check->SetResponseObject(&Response);
    Check->InitCheck();
    Check->Execute();
    const std::chrono::duration<double, std::milli> Wall = std::chrono::steady_clock::now() - Start;
    if (!Check->CheckPassed) {
      State.SkipWithError("the block check did not pass on the default instrument");
    }
    Check.reset();
    ExpectedMs = MandatedWaitsMs + S.Link.MsOf("TCtrlBlockThermoCycler.ThermoBlockOn");
    Ratio = Wall.count() / ExpectedMs;
  }
  State.counters["expected_s"] = ExpectedMs / 1000;
  State.counters["wall_per_expected"] = Ratio;
}
BENCHMARK(BlockCheckAtTimeScaleOne)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
