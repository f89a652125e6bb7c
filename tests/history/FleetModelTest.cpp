// The fleet's dates: months from a day, as --due-within counts them.

#include "history/Fleet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane::history {
namespace {

TEST(FleetModelTest, MonthsFromADayEndAtTheSameDayOrTheLastOfAShorterMonth) {
  const struct {
    const char* Day;
    int Months;
    const char* Then;
  } Cases[] = {
      {"2026-12-14", 6, "2027-06-14"},    {"2026-12-14", 0, "2026-12-14"},
      {"2026-11-30", 3, "2027-02-28"},    {"2027-12-31", 2, "2028-02-29"},
      {"2026-01-31", 1, "2026-02-28"},    {"2026-12-14T09:00:00Z", 1, "2027-01-14"},
      {"2026-12-14", 1200, "2126-12-14"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DayMonthsAfter(C.Day, C.Months), C.Then) << C.Day << " + " << C.Months;
  }
  EXPECT_THROW(DayMonthsAfter("someday", 1), EHistoryError);
  EXPECT_THROW(DayMonthsAfter("2026-12-14", -1), EHistoryError);
  EXPECT_THAT(TodayUtc(), ::testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]"));
}

TEST(FleetModelTest, ASerialStandsInAnAddressOrAFileNameOnlyAsPlainCharacters) {
  for (const char* Plain : {"2711", "SN-0042_b.1", "a"}) {
    EXPECT_TRUE(IsAddressableSerial(Plain)) << Plain;
  }
  const std::string Odd[] = {
      "", ".", "..", "../x", "a b", "a/b", "47\033]0", "é", std::string(65, '7')};
  for (const auto& Serial : Odd) {
    EXPECT_FALSE(IsAddressableSerial(Serial)) << Serial;
  }
}

}  // namespace
}  // namespace solvane::history
