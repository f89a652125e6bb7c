// The lamp stability check and the filter wavelength values check in real time
// (scaled), against what they must take: their mandated waits plus the simulated
// instrument's device time. Each run takes about half a minute; see
// docs/performance.md.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/TimingLink.h"
#include "module/Registry.h"
#include "platform/jobs/JobContext.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

struct TRunFigures {
  double WallMs = 0;  // in clock time: real time times the scale
  TClockMs DeviceMs = 0;
  int LampStatusRequests = 0;
  bool Passed = false;
};

TRunFigures RunCheck(const char* Name, int Number, double Scale, const std::string& Overlapping) {
  TTimedSimulator S(Scale);
  TResponseObject Response;

  auto Check = TCheckRegistry::Module().CreateCheck(Name, Number, S.Context);
  Check->SetResponseObject(&Response);
  Check->InitCheck();
  const auto Start = std::chrono::steady_clock::now();
  Check->Execute();
  const std::chrono::duration<double, std::milli> Wall = std::chrono::steady_clock::now() - Start;
  TRunFigures F{Wall.count() * Scale, S.Link.TotalMs({Overlapping, TTimingLink::Waits}),
                S.Link.CountOf("TCtrlDetectionControl.GetLampStatus"), Check->CheckPassed};
  Check.reset();
  return F;
}

void Report(benchmark::State& State, double ExpectedMs, double WallMs) {
  State.counters["expected_s"] = ExpectedMs / 1000;
  State.counters["wall_s"] = WallMs / 1000;
  State.counters["wall_per_expected"] = WallMs / ExpectedMs;
}

// Sixty samples from a 1 s timer; the worker looks once a second whether the timer
// has stopped, so it waits 61 s: the timer's last reading is still running at 60 s.
void LampStabilityAtTimeScaleTwo(benchmark::State& State) {
  constexpr double Scale = 2;
  constexpr double MandatedWaitsMs = 61 * 1000.0;
  for (auto _ : State) {
    const auto F = RunCheck("Checklampstability.TCheckLampStability", 2103, Scale,
                            "TCtrlDetectionControl.GetRefChannelValue");
    if (!F.Passed) {
      State.SkipWithError("the lamp stability check did not pass on the default instrument");
    }
    Report(State, MandatedWaitsMs + F.DeviceMs, F.WallMs);
  }
}
BENCHMARK(LampStabilityAtTimeScaleTwo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Two minutes dark, two minutes for the lamp, 2 s per further lamp-status poll, 1 s
// before each of the six position readings.
void FilterNmValuesAtTimeScaleTen(benchmark::State& State) {
  constexpr double Scale = 10;
  for (auto _ : State) {
    const auto F = RunCheck("Checkfilternmvalues.TCheckFilterNmValues", 2205, Scale, "");
    if (!F.Passed) {
      State.SkipWithError("the filter wavelength check did not pass on the default instrument");
    }
    const double MandatedWaitsMs =
        120000.0 + 120000.0 + (F.LampStatusRequests - 1) * 2000.0 + 6 * 1000.0;
    State.counters["lamp_polls"] = F.LampStatusRequests - 1;
    Report(State, MandatedWaitsMs + F.DeviceMs, F.WallMs);
  }
}
BENCHMARK(FilterNmValuesAtTimeScaleTen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
