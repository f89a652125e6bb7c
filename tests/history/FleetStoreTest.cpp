// The fleet on both engines: the summary each visit keeps, its order and
// filters, a page read through the index that serves it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "history/Schema.h"
#include "history/Store.h"
#include "tests/history/StoreFixture.h"

namespace solvane::test {
namespace {

using namespace history;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A visit of Serial on Day (at 09:00 UTC) with the lamp's intensity (lower
// limit 1000) and a steady response time, ending with Outcome.
TVisitEntry FleetVisit(const std::string& Serial, const std::string& Day, double Intensity,
                       const std::string& Outcome, const std::string& Customer,
                       const std::string& Site) {
  TVisitEntry V = SampleVisit(Serial, Day + "T09:00:00Z", Intensity, 100);
  V.Outcome = Outcome;
  V.Customer = Customer;
  V.Site = Site;
  V.Checks.back().Outcome = "PASSED";
  return V;
}

// Four instruments of known figures, recorded in no particular order:
// - A-FAILED: its one visit failed, its response time past its limit: due now;
// - B-SOON: the lamp loses 200 counts a month, reaching 1000 on 2026-04-01;
// - C-LATER: 50 counts a month, reaching 1000 on 2026-12-27;
// - D-STEADY: nothing moves: nothing is forecast.
class FleetTest : public StoreTest {
 protected:
  void RecordTheFleet(IHistoryStore& Store) {
    const std::string Days[] = {"2026-01-01", "2026-01-31", "2026-03-02"};
    TVisitEntry Failed = FleetVisit("A-FAILED", "2026-02-10", 1500, "FAILED", "South", "Hall");
    Failed.Checks.back() = SampleVisit("A-FAILED", "", 1500, 300).Checks.back();
    ASSERT_TRUE(Store.Record(Failed));
    for (int I : {2, 0, 1}) {
      const std::string Day = Days[I];
      ASSERT_TRUE(
          Store.Record(FleetVisit("C-LATER", Day, 1600 - 50 * I, "PASSED", "North", "Building 2")));
      ASSERT_TRUE(
          Store.Record(FleetVisit("B-SOON", Day, 1600 - 200 * I, "PASSED", "North", "Building 1")));
      ASSERT_TRUE(Store.Record(FleetVisit("D-STEADY", Day, 1500, "PASSED", "South", "Building 1")));
    }
  }

  static std::vector<std::string> Serials(const TFleetPage& Page) {
    std::vector<std::string> Serials;
    for (const auto& E : Page.Instruments) {
      Serials.push_back(E.Serial);
    }
    return Serials;
  }
};

TEST_P(FleetTest, KeepsEachInstrumentsSummaryAndReadsWhatIsDueFirst) {
  const auto Store = OpenHistory(Location);
  RecordTheFleet(*Store);
  const TFleetPage All = OpenHistory(Location, TStoreAccess::Read)->Fleet({});
  EXPECT_THAT(Serials(All), ElementsAre("A-FAILED", "B-SOON", "C-LATER", "D-STEADY"));
  EXPECT_FALSE(All.More);
  ASSERT_EQ(All.Instruments.size(), 4u);

  const TFleetEntry& Failed = All.Instruments[0];
  EXPECT_TRUE(Failed.DueNow);
  EXPECT_EQ(Failed.Due, "2026-02-10");
  EXPECT_EQ(Failed.LastOutcome, "FAILED");
  EXPECT_EQ(Failed.Figure, "Response time");
  EXPECT_TRUE(Failed.Reached);
  EXPECT_EQ(Failed.Limit, 250.0);
  EXPECT_FALSE(Failed.LowerLimit);

  const TFleetEntry& Soon = All.Instruments[1];
  EXPECT_FALSE(Soon.DueNow);
  EXPECT_EQ(Soon.Customer, "North");
  EXPECT_EQ(Soon.Site, "Building 1");
  EXPECT_EQ(Soon.LastDate, "2026-03-02T09:00:00Z");
  EXPECT_EQ(Soon.LastOutcome, "PASSED");
  EXPECT_EQ(Soon.CheckTitle, "2.3.1 Check Lamp");
  EXPECT_EQ(Soon.Figure, "Lamp intensity");
  EXPECT_EQ(Soon.Unit, "counts");
  EXPECT_EQ(Soon.Limit, 1000.0);
  EXPECT_TRUE(Soon.LowerLimit);
  EXPECT_EQ(Soon.Reaches, "2026-04-01");
  EXPECT_EQ(Soon.Due, "2026-04-01");
  EXPECT_FALSE(Soon.Reached);
  EXPECT_EQ(Soon.Certainty, "uncertain");

  EXPECT_EQ(All.Instruments[2].Due, "2026-12-27");
  EXPECT_EQ(All.Instruments[3].Figure, "");
  EXPECT_EQ(All.Instruments[3].Due, "");
}

TEST_P(FleetTest, FiltersAndPagesTheFleetInItsOrder) {
  const auto Store = OpenHistory(Location);
  RecordTheFleet(*Store);
  const struct {
    TFleetQuery Query;
    std::vector<std::string> Serials;
    bool More;
  } Cases[] = {
      {{"North", {}, {}, {}}, {"B-SOON", "C-LATER"}, false},
      {{{}, "Building 1", {}, {}}, {"B-SOON", "D-STEADY"}, false},
      {{"South", "Building 1", {}, {}}, {"D-STEADY"}, false},
      // Due by a day: the failed one always, a forecast by then; nothing forecast never.
      {{{}, {}, "2026-06-30", {}}, {"A-FAILED", "B-SOON"}, false},
      {{{}, {}, "2026-12-27", {}}, {"A-FAILED", "B-SOON", "C-LATER"}, false},
      {{{}, {}, "2026-01-01", {}}, {"A-FAILED"}, false},
      {{"North", {}, "2026-06-30", {}}, {"B-SOON"}, false},
      {{{}, {}, {}, 2}, {"A-FAILED", "B-SOON"}, true},
      {{{}, {}, {}, 4}, {"A-FAILED", "B-SOON", "C-LATER", "D-STEADY"}, false},
      {{{}, "Building 1", {}, 1}, {"B-SOON"}, true},
      // A filter's value is a value, never part of the statement.
      {{"North' OR '1'='1", {}, {}, {}}, {}, false},
      {{{}, {}, "0' OR '1'='1", {}}, {"A-FAILED"}, false},
  };
  for (const auto& C : Cases) {
    const TFleetPage Page = Store->Fleet(C.Query);
    EXPECT_EQ(Serials(Page), C.Serials)
        << C.Query.Customer.value_or("-") << " " << C.Query.Site.value_or("-") << " "
        << C.Query.DueBy.value_or("-");
    EXPECT_EQ(Page.More, C.More);
  }
}

// Visits that arrive out of order, as an import or a sync brings them: the
// summary is that of the latest visit and of every figure's whole series.
TEST_P(FleetTest, AVisitArrivingAfterANewerOneKeepsTheSummaryRight) {
  const auto Store = OpenHistory(Location);
  ASSERT_TRUE(Store->Record(FleetVisit("SN-5", "2026-03-02", 1200, "PASSED", "North", "New site")));
  ASSERT_TRUE(Store->Record(FleetVisit("SN-5", "2026-01-01", 1600, "FAILED", "Old", "Old site")));
  TFleetEntry E = Store->Fleet({}).Instruments.at(0);
  EXPECT_FALSE(E.DueNow) << "an older failed visit is not the latest";
  EXPECT_EQ(E.Site, "New site");
  EXPECT_EQ(E.LastDate, "2026-03-02T09:00:00Z");
  EXPECT_EQ(E.Figure, "") << "two values make no forecast";

  ASSERT_TRUE(Store->Record(FleetVisit("SN-5", "2026-01-31", 1400, "PASSED", "Old", "Old site")));
  E = Store->Fleet({}).Instruments.at(0);
  EXPECT_EQ(E.Customer, "North");
  EXPECT_EQ(E.Reaches, "2026-04-01");

  // A newer failed visit makes it due now; a known visit again changes nothing.
  const TVisitEntry Newest = FleetVisit("SN-5", "2026-03-20", 1100, "FAILED", "North", "New site");
  ASSERT_TRUE(Store->Record(Newest));
  EXPECT_FALSE(Store->Record(FleetVisit("SN-5", "2026-03-20", 1100, "PASSED", "x", "y")));
  E = Store->Fleet({}).Instruments.at(0);
  EXPECT_TRUE(E.DueNow);
  EXPECT_EQ(E.Due, "2026-03-20");
  EXPECT_EQ(E.Site, "New site");
}

// The statements a store runs, kept to be explained.
class TStatementLog : public IConnection {
 public:
  explicit TStatementLog(std::unique_ptr<IConnection> Inner_) : Inner(std::move(Inner_)) {}
  TEngine Engine() const override { return Inner->Engine(); }
  std::string Where() const override { return Inner->Where(); }
  void Run(std::string_view Sql, std::span<const TParam> Params,
           const TRowHandler& EachRow) override {
    Last = {std::string(Sql), std::vector<TParam>(Params.begin(), Params.end())};
    Inner->Run(Sql, Params, EachRow);
  }
  // The plan of the last statement, one line per step.
  std::string PlanOfLast() {
    std::string Plan;
    const bool Sqlite = Engine() == TEngine::SQLite;
    if (!Sqlite) {
      // However small the table, a plan that needs a sort or a whole scan shows it.
      Inner->Run("SET enable_seqscan = off");
      Inner->Run("SET enable_sort = off");
    }
    Inner->Run((Sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + Last.first, Last.second,
               [&](const IRow& Row) { Plan += std::string(Row.Text(Sqlite ? 3 : 0)) + "\n"; });
    return Plan;
  }

 private:
  std::unique_ptr<IConnection> Inner;
  std::pair<std::string, std::vector<TParam>> Last;
};

// A page of the fleet, whatever it is filtered by, is read in order from an
// index, never sorted or scanned whole: over ten thousand instruments the first
// page reads a page of rows.
TEST_P(FleetTest, APageIsReadInOrderFromAnIndex) {
  RecordTheFleet(*OpenHistory(Location));
  TStatementLog Log(Connect(Location, TStoreAccess::Read));
  const TFleetQuery Queries[] = {
      {{}, {}, {}, 20},          {"North", {}, {}, 20},      {{}, "Hall", {}, 20},
      {"North", "Hall", {}, 20}, {{}, {}, "2026-06-30", 20}, {"North", {}, "2026-06-30", 20},
  };
  for (const auto& Q : Queries) {
    ReadFleet(Log, Q);
    const std::string Plan = Log.PlanOfLast();
    EXPECT_THAT(Plan, HasSubstr("fleet_by_")) << Plan;
    for (const char* Whole : {"TEMP B-TREE", "SCAN fleet\n", "Sort", "Seq Scan"}) {
      EXPECT_THAT(Plan, Not(HasSubstr(Whole))) << Plan;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, FleetTest,
                         ::testing::Values(TStoreEngine::SQLite, TStoreEngine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace solvane::test
