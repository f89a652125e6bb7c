#include "tests/history/StoreFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

namespace solvane::test {
namespace {

using namespace history;

constexpr int VisitCount = 30;

std::vector<TVisitEntry> MonthlyVisits() {
  std::vector<TVisitEntry> Visits;
  for (int Month = 0; Month < VisitCount; ++Month) {
    const std::string Date = std::to_string(2024 + Month / 12) + "-" + (Month % 12 < 9 ? "0" : "") +
                             std::to_string(Month % 12 + 1) + "-01T08:00:00Z";
    Visits.push_back(SampleVisit("SN-7", Date, 1500 - Month, 100 + Month));
  }
  return Visits;
}

// Two writers record the same visits at the same moments (one from the first,
// one from the last), each through the store its Open gives it.
void RecordFromTwoWriters(const std::function<IHistoryStore&(int Writer)>& Open) {
  const std::vector<TVisitEntry> Visits = MonthlyVisits();
  std::atomic<int> Kept = 0;
  std::latch Ready(2);
  auto Writer = [&](int Which) {
    IHistoryStore& Store = Open(Which);
    Ready.arrive_and_wait();
    for (int I = 0; I < VisitCount; ++I) {
      Kept += Store.Record(Visits[static_cast<std::size_t>(Which == 0 ? I : VisitCount - 1 - I)]);
    }
  };
  std::jthread First(Writer, 0), Second(Writer, 1);
  First.join();
  Second.join();
  EXPECT_EQ(Kept, VisitCount) << "each visit kept by exactly one writer";
}

void ExpectEachVisitOnce(IHistoryStore& Store) {
  const auto Lines = Store.Visits("SN-7", VisitCount).Lines;
  ASSERT_EQ(Lines.size(), static_cast<std::size_t>(VisitCount));
  for (const TVisitLine& Line : Lines) {
    EXPECT_EQ(Line.Checks, 2) << Line.Key;
  }
  ASSERT_EQ(Store.Trends("SN-7").size(), 2u);
  EXPECT_EQ(Store.Trends("SN-7")[0].Values.Count(), static_cast<std::size_t>(VisitCount));
}

TEST_P(StoreTest, TwoConnectionsOpeningAndRecordingAtOnceKeepEachVisitOnce) {
  // Both open the new store at once too: one of them makes its schema.
  std::unique_ptr<IHistoryStore> Stores[2];
  RecordFromTwoWriters([&](int Writer) -> IHistoryStore& {
    Stores[Writer] = OpenHistory(Location);
    return *Stores[Writer];
  });
  ExpectEachVisitOnce(*OpenHistory(Location));
}

TEST_P(StoreTest, TwoThreadsSharingAStoreKeepEachVisitOnce) {
  const auto Store = OpenHistory(Location);
  RecordFromTwoWriters([&](int) -> IHistoryStore& { return *Store; });
  ExpectEachVisitOnce(*Store);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         ::testing::Values(TStoreEngine::SQLite, TStoreEngine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace solvane::test
