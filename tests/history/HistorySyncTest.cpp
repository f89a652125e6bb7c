#include "history/Sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "history/Connection.h"
#include "history/Store.h"
#include "tests/history/StoreFixture.h"

namespace solvane::test {
namespace {

using namespace history;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Count visits of instrument Serial, a month apart from First on.
std::vector<TVisitEntry> VisitsOf(const std::string& Serial, int First, int Count) {
  std::vector<TVisitEntry> Visits;
  for (int Month = First; Month < First + Count; ++Month) {
    const std::string Date =
        "2025-" + std::string(Month < 9 ? "0" : "") + std::to_string(Month + 1) + "-01T08:00:00Z";
    Visits.push_back(SampleVisit(Serial, Date, 1500 - Month, 100 + Month));
  }
  return Visits;
}

void Keep(const std::string& Location, const std::vector<TVisitEntry>& Visits) {
  const auto Store = OpenHistory(Location);
  for (const TVisitEntry& Visit : Visits) {
    Store->Record(Visit);
  }
}

std::set<std::string> KeysOf(IHistoryStore& Store) {
  std::set<std::string> Keys;
  for (const auto& Entry : Store.Fingerprints()) {
    Keys.insert(Entry.first);
  }
  return Keys;
}

// Every visit of Visits is in the store at Location once, exactly as kept.
void ExpectHeld(const std::string& Location, const std::vector<TVisitEntry>& Visits) {
  const auto Store = OpenHistory(Location, TStoreAccess::Read);
  for (const TVisitEntry& Visit : Visits) {
    const auto Held = Store->Visit(Visit.Key);
    ASSERT_TRUE(Held.has_value()) << Visit.Key << " in " << Store->Where();
    EXPECT_EQ(Describe(*Held), Describe(Visit));
  }
}

// Each way alone, then both: a visit goes only the way asked, whole, and a
// sync once done moves nothing again.
TEST_P(SyncTest, MovesWhatTheOtherSideLacksTheWaysAskedAndThenNothing) {
  const auto Mine = VisitsOf("SN-1", 0, 3);
  const auto Theirs = VisitsOf("SN-2", 0, 2);
  const auto Shared = VisitsOf("SN-3", 0, 1);
  Keep(Here, Mine);
  Keep(Here, Shared);
  Keep(There, Theirs);
  Keep(There, Shared);
  const auto A = OpenHistory(Here);
  const auto B = OpenHistory(There);

  const TSyncResult Pushed = Sync(*A, *B, {true, false});
  EXPECT_EQ(Pushed.To, 3);
  EXPECT_EQ(Pushed.From, 0);
  EXPECT_EQ(KeysOf(*A).size(), 4u) << "nothing came back";
  ExpectHeld(There, Mine);

  const TSyncResult Pulled = Sync(*A, *B, {false, true});
  EXPECT_EQ(Pulled.To, 0);
  EXPECT_EQ(Pulled.From, 2);
  ExpectHeld(Here, Theirs);
  EXPECT_EQ(KeysOf(*A), KeysOf(*B));
  EXPECT_EQ(A->Trends("SN-2").front().Values.Count(), 2u) << "a moved visit is kept as any other";

  const TSyncResult Again = Sync(*A, *B, {true, true});
  EXPECT_EQ(Again.To + Again.From, 0);
  EXPECT_TRUE(Again.Conflicts.empty());
  EXPECT_TRUE(Again.Failed.empty());
  EXPECT_EQ(Again.HereAndThere.size(), 6u);
}

// What each store keeps of a visit it shares with the other, and whether the
// sync should name it.
struct TSharedCase {
  const char* Name;
  void (*Change)(TVisitEntry&);  // to the other store's copy
  const char* Named;             // in what differs; none where it is alike
};

const TSharedCase SharedCases[] = {
    {"the folder only", [](TVisitEntry& V) { V.Folder = "/elsewhere"; }, nullptr},
    {"its outcome", [](TVisitEntry& V) { V.Outcome = "PASSED"; }, "outcome FAILED / PASSED"},
    {"a figure", [](TVisitEntry& V) { V.Checks[1].Figures[0].Value = 130; },
     "check 2 figure Response time value 100 / 130"},
    {"a check less", [](TVisitEntry& V) { V.Checks.pop_back(); }, "checks 2 / 1"},
};

// A visit kept differently on the two sides is named and left as it is on
// both; the other visits are still moved. One that differs only where it lay
// (its folder) is the same visit.
TEST_P(SyncTest, AVisitKeptDifferentlyIsNamedAndLeftAsItIsWhileTheOthersMove) {
  std::vector<TVisitEntry> Mine, Theirs;
  for (std::size_t I = 0; I < std::size(SharedCases); ++I) {
    Mine.push_back(VisitsOf("SN-" + std::to_string(I), 0, 1).front());
    Theirs.push_back(Mine.back());
    SharedCases[I].Change(Theirs.back());
  }
  const auto Moved = VisitsOf("SN-NEW", 0, 2);
  Keep(Here, Mine);
  Keep(Here, Moved);
  Keep(There, Theirs);
  const auto A = OpenHistory(Here);
  const auto B = OpenHistory(There);
  const TSyncResult Result = Sync(*A, *B, {true, true});
  EXPECT_EQ(Result.To, 2);
  EXPECT_TRUE(Result.Failed.empty());
  for (std::size_t I = 0; I < std::size(SharedCases); ++I) {
    const auto Named = std::find_if(Result.Conflicts.begin(), Result.Conflicts.end(),
                                    [&](const TSyncConflict& C) { return C.Key == Mine[I].Key; });
    if (!SharedCases[I].Named) {
      EXPECT_EQ(Named, Result.Conflicts.end()) << SharedCases[I].Name;
      continue;
    }
    ASSERT_NE(Named, Result.Conflicts.end()) << SharedCases[I].Name;
    EXPECT_EQ(Named->Serial, Mine[I].Serial);
    EXPECT_EQ(Named->Date, Mine[I].Date);
    EXPECT_THAT(Named->Differs, HasSubstr(SharedCases[I].Named)) << SharedCases[I].Name;
  }
  ExpectHeld(Here, Mine);
  ExpectHeld(There, Theirs);
  ExpectHeld(There, Moved);
}

// A connection to the other store that is lost in the middle of a visit:
// after Survives visits' figures went in, the next visit's figures and every
// statement after them fail, and the connection is closed as a killed program
// leaves it (the store rolls back what was not committed).
class TLostConnection : public IConnection {
 public:
  TLostConnection(std::unique_ptr<IConnection> Inner_, int Survives_)
      : Kind(Inner_->Engine()),
        Name(Inner_->Where()),
        Inner(std::move(Inner_)),
        Survives(Survives_) {}
  TEngine Engine() const override { return Kind; }
  std::string Where() const override { return Name; }
  void Run(std::string_view Sql, std::span<const TParam> Params,
           const TRowHandler& EachRow) override {
    if (Inner && Sql.starts_with("INSERT INTO figures") && Survives-- == 0) {
      Inner.reset();
    }
    if (!Inner) {
      throw EHistoryError("The connection to " + Name + " was lost");
    }
    Inner->Run(Sql, Params, EachRow);
  }

 private:
  TEngine Kind;
  std::string Name;
  std::unique_ptr<IConnection> Inner;
  int Survives;
};

TEST_P(SyncTest, ASyncCutShortLeavesNoHalfVisitAndTheNextMovesTheRestOnce) {
  const auto Mine = VisitsOf("SN-1", 0, 10);
  Keep(Here, Mine);
  OpenHistory(There);  // its schema
  const auto A = OpenHistory(Here);
  {
    const auto Lost = MakeStore(std::make_unique<TLostConnection>(Connect(There), 3));
    const TSyncResult Cut = Sync(*A, *Lost, {true, false});
    EXPECT_EQ(Cut.To, 3);
    EXPECT_THAT(Cut.Failed, HasSubstr("was lost"));
  }
  const auto B = OpenHistory(There);
  ASSERT_EQ(B->Visits("SN-1", 1).Total, 3u) << "the visit under way when it was lost is not there";
  ExpectHeld(There, {Mine.begin(), Mine.begin() + 3});

  const TSyncResult Resumed = Sync(*A, *B, {true, false});
  EXPECT_EQ(Resumed.To, 7);
  EXPECT_TRUE(Resumed.Conflicts.empty()) << Resumed.Conflicts.front().Differs;
  EXPECT_EQ(B->Visits("SN-1", 1).Total, 10u);
  ExpectHeld(There, Mine);
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncTest, EveryPairOfEngines(), SyncEnginesName);

}  // namespace
}  // namespace solvane::test
