// The history of one instrument with many visits, as `solvane history report`
// and `solvane history show` make it from the store: the visits, the figures
// across them and the last visit read, a trend and forecast per figure, the
// time line and the plots (long series drawn from the lowest and highest of each
// stretch), the page as one string; and the terminal's table. The store is the
// tests' in-memory one, so what is measured is this code, not a database. Run:
// build/release/bench/solvane_history_bench (see docs/performance.md).

#include <benchmark/benchmark.h>

#include "history/HistoryText.h"
#include "history/TrendReport.h"
#include "tests/history/AgeingInstrument.h"
#include "tests/history/FakeHistory.h"

namespace solvane::history {
namespace {

// Visits of one instrument, a day apart.
test::TFakeHistory DailyVisits(int Visits) {
  test::TFakeHistory Store;
  for (int I = 0; I < Visits; ++I) {
    Store.Record(test::AgeingVisit("2711", I, 1));
  }
  return Store;
}

void TrendReportOfManyVisits(benchmark::State& State) {
  auto Store = DailyVisits(static_cast<int>(State.range(0)));
  std::size_t Bytes = 0;
  for (auto _ : State) {
    const std::string Page = TrendReportHtml(ReadInstrumentHistory(Store, "2711"));
    Bytes = Page.size();
    benchmark::DoNotOptimize(Page.data());
  }
  State.counters["page_MiB"] = static_cast<double>(Bytes) / (1024.0 * 1024.0);
}
BENCHMARK(TrendReportOfManyVisits)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void HistoryShowOfManyVisits(benchmark::State& State) {
  auto Store = DailyVisits(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    const std::string Text = ShowText(Store, "2711");
    benchmark::DoNotOptimize(Text.data());
  }
}
BENCHMARK(HistoryShowOfManyVisits)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvane::history

BENCHMARK_MAIN();
