// The service report of a long visit, as `solvane report` makes it: every record
// read back, failed values labelled, the first page with its summary and key
// figures, events in words with button captions, the series and plots built, the
// page written. Run: build/release/bench/solvane_bench
// --benchmark_filter=Report (see docs/performance.md).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "report/Html.h"
#include "report/RecordModel.h"

namespace solvane::report {
namespace {

namespace fs = std::filesystem;

// A visit folder of Checks checks, the fixture visit's records taken in turn.
fs::path SyntheticVisit(int Checks) {
  const fs::path Fixture = fs::path(SOLVANE_SOURCE_DIR) / "tests/report/fixtures/visit";
  std::ifstream In(Fixture / "visit.json");
  nlohmann::json Visit = nlohmann::json::parse(In);
  nlohmann::json Recorded = nlohmann::json::array();
  for (const auto& Entry : Visit["checks"]) {
    if (Entry["record"].is_string()) {
      Recorded.push_back(Entry);
    }
  }
  const fs::path Folder =
      fs::temp_directory_path() / ("solvane-report-bench-" + std::to_string(Checks));
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  Visit["checks"] = nlohmann::json::array();
  for (int N = 1; N <= Checks; ++N) {
    nlohmann::json Entry = Recorded[static_cast<std::size_t>(N - 1) % Recorded.size()];
    const std::string Record = std::to_string(N) + "-" + Entry["record"].get<std::string>();
    fs::copy_file(Fixture / Entry["record"].get<std::string>(), Folder / Record);
    Entry["n"] = N;
    Entry["record"] = Record;
    Visit["checks"].push_back(Entry);
  }
  std::ofstream(Folder / "visit.json") << Visit.dump(2);
  return Folder;
}

void ReportOfALongVisit(benchmark::State& State) {
  const int Checks = static_cast<int>(State.range(0));
  const fs::path Folder = SyntheticVisit(Checks);
  const TCatalogueTexts Catalogue =
      ReadCatalogueTexts(fs::path(SOLVANE_SOURCE_DIR) / "data" / "catalogue.json");
  const THtmlOptions Options{{"A. Engineer", "A Laboratory", "Room 1"}, false};
  std::size_t Bytes = 0;
  for (auto _ : State) {
    TReport Report = ReadReport(Folder);
    LabelFailedValues(Report, Catalogue.Fields);
    const std::string Page = ReportHtml(Report, Catalogue, Options);
    Bytes = Page.size();
    benchmark::DoNotOptimize(Page.data());
  }
  State.counters["page_MiB"] = static_cast<double>(Bytes) / (1024.0 * 1024.0);
  fs::remove_all(Folder);
}
BENCHMARK(ReportOfALongVisit)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane::report
