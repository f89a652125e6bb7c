// Every registered check as one visit in virtual time on the healthy simulated
// instrument, and the service report of that visit. Run:
// build/release/bench/solvane_bench --benchmark_filter=Visit (see docs/performance.md).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>

#include "engine/Catalogue.h"
#include "engine/ModuleLoader.h"
#include "host/Session.h"
#include "report/Html.h"
#include "report/RecordModel.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

const fs::path SourceDir = SOLVANE_SOURCE_DIR;

// The largest resident set the process has had so far, in MiB.
double PeakMemoryMiB() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

// How often the process's threads have blocked so far: each is a hand-over
// between the run's threads (or a wait on the disk), whatever the machine's load.
double Blockings() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_nvcsw);
}

// Runs the plan with every check into Folder; returns the visit's exit status.
int VisitOfEveryCheck(const engine::TLoadedModule& Module, const engine::TCatalogue& Catalogue,
                      const fs::path& Folder) {
  host::TVisitOptions Options;
  Options.PlanFile = SourceDir / "data/visits/all-checks.json";
  Options.Folder = Folder;
  Options.Bench.DataDir = SourceDir / "data";
  Options.Terminal.Plain = true;
  fs::remove_all(Folder);
  std::ostringstream Screen;
  return host::RunVisit(Module, Catalogue, Options, Screen);
}

void VisitOfEveryCheckInVirtualTime(benchmark::State& State) {
  const auto Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
  const auto Catalogue = engine::TCatalogue::LoadFile(SourceDir / "data/catalogue.json");
  const fs::path Folder = fs::temp_directory_path() / "solvane-visit-bench";
  const double BlockedBefore = Blockings();
  for (auto _ : State) {
    benchmark::DoNotOptimize(VisitOfEveryCheck(*Module, Catalogue, Folder));
  }
  State.counters["blocked"] =
      benchmark::Counter(Blockings() - BlockedBefore, benchmark::Counter::kAvgIterations);
  State.counters["peak_MiB"] = PeakMemoryMiB();
  fs::remove_all(Folder);
}
BENCHMARK(VisitOfEveryCheckInVirtualTime)->Unit(benchmark::kMillisecond);

void ReportOfTheVisitOfEveryCheck(benchmark::State& State) {
  const auto Module = engine::TLoadedModule::Load(SOLVANE_MODULE_FILE);
  const auto Catalogue = engine::TCatalogue::LoadFile(SourceDir / "data/catalogue.json");
  const fs::path Folder = fs::temp_directory_path() / "solvane-visit-report-bench";
  VisitOfEveryCheck(*Module, Catalogue, Folder);
  const report::TCatalogueTexts Texts =
      report::ReadCatalogueTexts(SourceDir / "data/catalogue.json");
  std::size_t Bytes = 0;
  for (auto _ : State) {
    report::TReport Report = report::ReadReport(Folder);
    report::LabelFailedValues(Report, Texts.Fields);
    const std::string Page = report::ReportHtml(Report, Texts);
    Bytes = Page.size();
    benchmark::DoNotOptimize(Page.data());
  }
  State.counters["page_MiB"] = static_cast<double>(Bytes) / (1024.0 * 1024.0);
  fs::remove_all(Folder);
}
BENCHMARK(ReportOfTheVisitOfEveryCheck)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane
