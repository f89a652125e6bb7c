// A command's round trip over the instrument link across processes' boundary,
// on loopback: the client, the server and the simulated instrument behind it,
// for a command that answers only its status, next to the same command in
// process. The simulator runs on virtual time, so the device takes no time and
// what is measured is the link. Run: build/release/bench/solvane_link_bench
// (see docs/performance.md; the median is the figure).

#include <benchmark/benchmark.h>

#include "link/AccessToken.h"
#include "link/InstrumentServer.h"
#include "link/RemoteInstrument.h"
#include "platform/jobs/Clock.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

constexpr const char* StatusCommand = "TModuleLamp.SwitchOff";
constexpr int Repetitions = 9;

void InProcess(benchmark::State& State) {
  TVirtualClock Clock(true);
  TSimInstrument Instrument(Clock);
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(Instrument.Call(Request));
  }
}
BENCHMARK(InProcess)->Repetitions(Repetitions)->ReportAggregatesOnly(true);

// The simulated instrument on virtual time, served on loopback, and a client driving it.
struct TLoopback {
  TVirtualClock Clock{true};
  TSimInstrument Instrument{Clock};
  const std::string Token = NewToken();
  TInstrumentServer Server{{Instrument, 1.0, "simulated instrument", {}, {}},
                           {"127.0.0.1:0", Token}};
  std::unique_ptr<TRemoteInstrument> Remote =
      TRemoteInstrument::Connect(Server.Address(), {Token, 0, "link bench"});
};

void OverLoopback(benchmark::State& State) {
  TLoopback Link;
  const TLinkRequest Request{StatusCommand, {}, DefaultTimeOut, {}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(Link.Remote->Call(Request));
  }
}
BENCHMARK(OverLoopback)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

// The floor under a command: an RPC the server answers without the instrument.
void LookOverLoopback(benchmark::State& State) {
  TLoopback Link;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Link.Remote->Look());
  }
}
BENCHMARK(LookOverLoopback)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace
}  // namespace solvane

BENCHMARK_MAIN();
