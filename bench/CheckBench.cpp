// Benchmarks of the module shell, the instrument link and whole check runs.
// Run: build/release/bench/solvane_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include "checks/thermal/CheckPowerSupply.h"
#include "engine/ModuleLoader.h"
#include "module/Registry.h"
#include "platform/jobs/JobContext.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

// The module loaded with dlopen, its units initialised, then finalised and unloaded.
void ModuleLoadAndInitialize(benchmark::State& State) {
  for (auto _ : State) {
    auto Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
    benchmark::DoNotOptimize(Module.get());
  }
}
BENCHMARK(ModuleLoadAndInitialize)->Unit(benchmark::kMicrosecond);

struct TSimContext {
  TVirtualClock Clock{true};
  TUiLoop Ui{Clock};
  TSimInstrument Sim{Clock, 1};
  TInstructionTexts Texts;
  TQuietOs Os{Clock};
  TJobContext Context{Clock, Ui, Sim, Texts, Os, TNumberLocale{".", ","}};
};

void ConstructAndDestroyEveryCheck(benchmark::State& State) {
  TSimContext S;
  const auto& Registry = TCheckRegistry::Module();
  for (auto _ : State) {
    for (const auto& E : Registry.Classes()) {
      if (E.IsCheck()) {
        auto Check = E.CreateCheck(1, S.Context);
        benchmark::DoNotOptimize(Check.get());
      }
    }
  }
}
BENCHMARK(ConstructAndDestroyEveryCheck)->Unit(benchmark::kMicrosecond);

// One command through the link to the simulator and back (the simulated device
// time passes on a virtual clock, so this measures the software alone).
void CommandRoundTripToTheSimulator(benchmark::State& State) {
  TSimContext S;
  TCommandChannel Channel(S.Sim);
  TCtrlBlockThermoCycler Controller(Channel);
  TResponseObject Response;
  for (auto _ : State) {
    Controller.GetInternalState(Response, DefaultTimeOut);
    benchmark::DoNotOptimize(ReplyOf<TInternalStateReply>(Response));
  }
}
BENCHMARK(CommandRoundTripToTheSimulator);

class TCountingObserver final : public IJobObserver {
 public:
  void OnValue(const std::string&, const TVariant&) override { ++Events; }
  void OnTrace(int, const std::string&) override { ++Events; }
  void OnDone(bool) override { ++Events; }
  int Events = 0;
};

void WholePowerSupplyRun(benchmark::State& State) {
  TSimContext S;
  TResponseObject Response;
  TCountingObserver Observer;
  for (auto _ : State) {
    auto Check =
        TCheckRegistry::Module().CreateCheck("Checkpowersupply.TCheckPowerSupply", 1101, S.Context);
    Check->Attach(&Observer);
    Check->SetResponseObject(&Response);
    Check->InitCheck();
    Check->Execute();
  }
  benchmark::DoNotOptimize(Observer.Events);
}
BENCHMARK(WholePowerSupplyRun)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
