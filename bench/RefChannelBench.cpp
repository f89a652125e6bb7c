// Benchmarks of the reference-channel file and of a whole test run in process.
// Run: build/release/bench/solvane_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "checks/refchannel/XmlFiltersDoc.h"
#include "checks/run/PerformRun.h"
#include "platform/jobs/JobContext.h"
#include "sim/SimInstrument.h"

namespace solvane {
namespace {

// The shipped template loaded, a whole filter set read from it, written back and
// saved under a serial number.
void RefChannelFileRoundTrip(benchmark::State& State) {
  const auto Folder = std::filesystem::temp_directory_path() / "solvane-refchannel-bench";
  std::filesystem::create_directories(Folder);
  std::filesystem::copy_file(
      std::filesystem::path(SOLVANE_SOURCE_DIR) / "data" / TXmlFiltersDoc::FileName(""),
      Folder / TXmlFiltersDoc::FileName(""), std::filesystem::copy_options::overwrite_existing);
  TApplicationFrameworkServiceInterface Messages;
  TOrbFilters Set;
  for (int I = 0; I < 6; ++I) {
    TOrbExFilter Ex;
    Ex.Position = I;
    Set.SetExFilter(I, Ex);
    TOrbEmFilter Em;
    Em.Position = I;
    Set.SetEmFilter(I, Em);
  }
  for (auto _ : State) {
    TXmlFiltersDoc Doc(Folder, Messages);
    Doc.LoadInstrumentXmlFile("bench");
    Doc.GetFiltersFromXml(Set);
    Doc.SetFiltersToXml(Set);
    Doc.SaveXmlFile("bench");
  }
  std::filesystem::remove_all(Folder);
}
BENCHMARK(RefChannelFileRoundTrip)->Unit(benchmark::kMicrosecond);

// Presses next whenever the check asks.
class TNextPresser final : public IJobObserver {
 public:
  explicit TNextPresser(TDiagnosticJob& Job) : FJob(Job) {}
  void OnPrompt(TPromptKind /*Kind*/) override { FJob.PressNext(); }

 private:
  TDiagnosticJob& FJob;
};

// A whole test run on the simulator with a virtual clock: load, five cycles with
// progress once a simulated second, five acquisitions read back, eject.
void WholeTestRun(benchmark::State& State) {
  for (auto _ : State) {
    TVirtualClock Clock{true};
    TUiLoop Ui{Clock};
    TSimInstrument Sim{Clock, 1};
    TInstructionTexts Texts;
    TQuietOs Os{Clock};
    TJobContext Context{Clock, Ui, Sim, Texts, Os, TNumberLocale{".", ","}};
    auto Check = MakeCheckOf<TPerformRun>(3101, Context);
    TNextPresser Presser(*Check);
    Check->Attach(&Presser);
    Check->Execute();
    benchmark::DoNotOptimize(Check->CheckPassed.load());
    Check->Detach(&Presser);
  }
}
BENCHMARK(WholeTestRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane
