#pragma once

// The fleet: every instrument the history knows, by what is due first. Each
// instrument's summary follows from its latest visit and its figures' trends,
// worked out here once for the store (which keeps it with every visit) and for
// what reads it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/History.h"

namespace solvane::history {

inline constexpr std::size_t MaxSerialLength = 64;

// A serial that may stand in an address or a file's name as it is: 1 to 64
// letters, digits, '-', '_' or '.' (not "." or ".." alone).
bool IsAddressableSerial(std::string_view Serial);

// The instruments a page of the fleet shows unless told otherwise.
inline constexpr std::size_t FleetPageSize = 20;

// What the summary takes of an instrument's latest visit.
struct TLatestVisit {
  std::string Date;
  std::string Outcome;
  std::string Customer;
  std::string Site;
};

// A visit whose outcome is FAILED or ERROR failed: its instrument is due now.
bool FailedOutcome(const std::string& Outcome);

// The summary of instrument Serial from its latest visit and its figures' series.
TFleetEntry FleetEntryOf(const std::string& Serial, const TLatestVisit& Latest,
                         const std::vector<TFigureSeries>& Trends);

// "2027-06-14" for "2026-12-14" and 6 months; the last day of a shorter month
// where the day is not in it ("2027-02-28" for "2026-11-30" and 3). Throws
// EHistoryError for a text that is no date or a negative number of months.
std::string DayMonthsAfter(const std::string& Day, int Months);

// Today's date in UTC: "2026-12-14".
std::string TodayUtc();

}  // namespace solvane::history
