#include "history/Sync.h"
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
  // The fleet's summary is the latest visit's, whichever writer kept it.
  const auto Fleet = Store.Fleet({});
  ASSERT_EQ(Fleet.Instruments.size(), 1u);
  EXPECT_EQ(Fleet.Instruments[0].LastDate, Lines.back().Date);
  EXPECT_EQ(Fleet.Instruments[0].Due, Lines.back().Date.substr(0, 10));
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

// Two laptops sync to the same store at the same moments, half of their
// visits the same ones (a visit folder imported on both): each visit is kept
// there once, by the one whose insert won, and the other one's losing insert
// is no error and no conflict.
TEST_P(SyncTest, TwoLaptopsSyncingToOneStoreAtOnceKeepEachVisitOnce) {
  const std::vector<TVisitEntry> Visits = MonthlyVisits();
  const std::string Laptops[] = {Here, (Scratch.Path() / "second.db").string()};
  for (int Laptop = 0; Laptop < 2; ++Laptop) {
    const auto Store = OpenHistory(Laptops[Laptop]);
    for (int I = 0; I < VisitCount; ++I) {
      if (I % 4 == Laptop || I % 4 >= 2) {  // a quarter each of its own, half of both
        Store->Record(Visits[static_cast<std::size_t>(I)]);
      }
    }
  }
  OpenHistory(There);  // its schema, made before the race
  std::atomic<int> Moved = 0;
  std::latch Ready(2);
  auto Laptop = [&](int Which) {
    const auto Mine = OpenHistory(Laptops[Which]);
    const auto Theirs = OpenHistory(There);
    Ready.arrive_and_wait();
    const TSyncResult Result = Sync(*Mine, *Theirs, {true, false});
    EXPECT_TRUE(Result.Failed.empty()) << Result.Failed;
    EXPECT_TRUE(Result.Conflicts.empty());
    Moved += Result.To;
  };
  { std::jthread First(Laptop, 0), Second(Laptop, 1); }
  EXPECT_EQ(Moved, VisitCount) << "each visit counted by the one laptop that moved it";
  ExpectEachVisitOnce(*OpenHistory(There));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SyncTest,
    ::testing::Values(TSyncEngines{TStoreEngine::SQLite, TStoreEngine::PostgreSQL},
                      TSyncEngines{TStoreEngine::SQLite, TStoreEngine::SQLite}),
    SyncEnginesName);

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         ::testing::Values(TStoreEngine::SQLite, TStoreEngine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace solvane::test
