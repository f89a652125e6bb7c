#include "server/EventHub.h"

#include <gtest/gtest.h>

#include <future>

namespace solvane::server {
namespace {

std::vector<std::string> Data(const std::vector<TRecordEvent>& Events) {
  std::vector<std::string> Out;
  for (const auto& E : Events) {
    Out.push_back(E.Data);
  }
  return Out;
}

// A hub with two runs behind it: ids 1-2 the first run's, 3-5 the second's.
struct HubWithTwoRuns : ::testing::Test {
  TEventHub Hub;
  void SetUp() override {
    Hub.BeginRun();
    Hub.Publish("a1");
    Hub.Publish("a2");
    Hub.BeginRun();
    for (const char* Line : {"b1", "b2", "b3"}) {
      Hub.Publish(Line);
    }
  }
};

TEST_F(HubWithTwoRuns, AReconnectGetsTheLinesAfterItsLastIdAndANewPageTheWholeRun) {
  const struct {
    const char* Name;
    std::optional<std::uint64_t> LastEventId;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"first connect", std::nullopt, {"b1", "b2", "b3"}},
      {"reconnect in the run", 3, {"b2", "b3"}},
      {"reconnect at its end", 5, {}},
      {"id of the run before", 2, {"b1", "b2", "b3"}},
      {"id the station never gave", 99, {"b1", "b2", "b3"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Data(Hub.After(Hub.Start(Case.LastEventId))), Case.Expected);
  }
}

TEST_F(HubWithTwoRuns, AStreamOfTheStationObjectAloneIsWokenByChangesNotByLines) {
  TStreamCursor Cursor = Hub.Start(std::nullopt);
  Cursor.Records = false;
  Cursor.StationVersion = Hub.StationVersion();
  EXPECT_TRUE(Hub.After(Cursor).empty());
  Hub.Publish("b4");
  EXPECT_FALSE(Hub.Wait(Cursor, std::chrono::milliseconds(0))) << "a line is no change";
  Hub.StationChanged();
  EXPECT_TRUE(Hub.Wait(Cursor, std::chrono::milliseconds(0)));
  EXPECT_TRUE(Hub.After(Cursor).empty());
}

TEST_F(HubWithTwoRuns, IdsGrowOverTheStationsLifeAndBatchesAreBounded) {
  const auto All = Hub.After(Hub.Start(std::nullopt));
  ASSERT_EQ(All.size(), 3U);
  EXPECT_EQ(All.front().Id, 3U);
  EXPECT_EQ(All.back().Id, 5U);
  TStreamCursor Cursor = Hub.Start(std::nullopt);
  const auto First = Hub.After(Cursor, 2);
  EXPECT_EQ(Data(First), (std::vector<std::string>{"b1", "b2"}));
  Cursor.LastId = First.back().Id;
  EXPECT_EQ(Data(Hub.After(Cursor, 2)), (std::vector<std::string>{"b3"}));
}

TEST_F(HubWithTwoRuns, TheStationObjectGoesFirstAndAChangeIsPending) {
  TStreamCursor Cursor = Hub.Start(5);
  EXPECT_TRUE(Hub.Wait(Cursor, std::chrono::milliseconds(0))) << "a new page sees the station";
  Cursor.StationVersion = Hub.StationVersion();
  EXPECT_FALSE(Hub.Wait(Cursor, std::chrono::milliseconds(0)));
  Hub.StationChanged();
  EXPECT_TRUE(Hub.Wait(Cursor, std::chrono::milliseconds(0)));
}

TEST_F(HubWithTwoRuns, ALineWakesEveryWaitingWriterAndClosingWakesThemForGood) {
  TStreamCursor Cursor = Hub.Start(5);
  Cursor.StationVersion = Hub.StationVersion();
  const auto Waiter = [&] { return Hub.Wait(Cursor, std::chrono::minutes(5)); };
  auto First = std::async(std::launch::async, Waiter);
  auto Second = std::async(std::launch::async, Waiter);
  Hub.Publish("b4");
  EXPECT_TRUE(First.get());
  EXPECT_TRUE(Second.get());
  Cursor.LastId = 6;
  auto Third = std::async(std::launch::async, Waiter);
  Hub.Close();
  EXPECT_FALSE(Third.get());
  EXPECT_TRUE(Hub.Closed());
}

}  // namespace
}  // namespace solvane::server
