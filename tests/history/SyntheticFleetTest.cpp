// The benchmarks' fleet written in bulk is the store that keeping the same
// visits one at a time makes: the same fleet, instruments, trends and visits,
// and a store that goes on keeping visits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "history/HistoryText.h"
#include "history/testing/SyntheticFleet.h"
#include "tests/history/StoreFixture.h"

namespace solvane::test {
namespace {

using namespace history;
using ::testing::HasSubstr;

constexpr TFleetSize Small{12, 8};

class SyntheticFleetTest : public StoreTest {
 protected:
  // A second, empty store of the case's engine.
  std::string AnotherLocation() {
    return GetParam() == TStoreEngine::SQLite ? (Scratch.Path() / "one-by-one.db").string()
                                              : NewPostgresDatabase();
  }
};

std::string InstrumentsOf(IHistoryStore& Store) {
  return InstrumentsText(Store.Instruments());
}

TEST_P(SyntheticFleetTest, BulkFillMakesTheStoreKeepingEachVisitMakes) {
  BulkFillFleet(Location, Small);
  const std::string OneByOne = AnotherLocation();
  ASSERT_FALSE(OneByOne.empty());
  const auto Kept = OpenHistory(OneByOne);
  for (int I = 0; I < Small.Instruments; ++I) {
    for (int V = 0; V < Small.VisitsEach; ++V) {
      ASSERT_TRUE(Kept->Record(SyntheticVisit(I, V, Small.VisitsEach)));
    }
  }
  const auto Bulk = OpenHistory(Location, TStoreAccess::Read);

  const std::string Fleet = FleetText(Bulk->Fleet({}));
  EXPECT_EQ(Fleet, FleetText(Kept->Fleet({})));
  EXPECT_THAT(Fleet, HasSubstr("past its limit")) << "some instrument is due now";
  EXPECT_THAT(Fleet, HasSubstr(" sure")) << "some instrument has a forecast";
  const TFleetQuery Filtered{SyntheticCustomers()[1], SyntheticSites()[0], {}, {}};
  EXPECT_EQ(FleetText(Bulk->Fleet(Filtered)), FleetText(Kept->Fleet(Filtered)));
  EXPECT_EQ(InstrumentsOf(*Bulk), InstrumentsOf(*Kept));
  const std::string Serial = SyntheticSerial(Small.Instruments - 1);
  EXPECT_EQ(ShowText(*Bulk, Serial), ShowText(*Kept, Serial));
  const std::string Key = SyntheticVisit(3, 5, Small.VisitsEach).Key;
  ASSERT_TRUE(Bulk->Visit(Key) && Kept->Visit(Key));
  EXPECT_EQ(Describe(*Bulk->Visit(Key)), Describe(*Kept->Visit(Key)));
}

// Keys written in bulk leave room for the visits and series kept after them.
TEST_P(SyntheticFleetTest, AStoreFilledInBulkGoesOnKeepingVisits) {
  BulkFillFleet(Location, Small);
  const auto Store = OpenHistory(Location);
  TVisitEntry Next = SyntheticVisit(0, Small.VisitsEach, Small.VisitsEach);
  Next.Checks.front().Figures.front().Name = "A new figure";
  ASSERT_TRUE(Store->Record(Next));
  ASSERT_TRUE(Store->Record(SampleVisit("NEW-1", "2026-12-01T09:00:00Z", 1500, 100)));
  EXPECT_EQ(Store->Visits(SyntheticSerial(0), 1).Total, Small.VisitsEach + 1u);
  EXPECT_EQ(Store->Instruments().size(), Small.Instruments + 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, SyntheticFleetTest,
                         ::testing::Values(TStoreEngine::SQLite, TStoreEngine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace solvane::test
