#include "history/Fleet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/OutcomeWords.h"
#include "history/Trend.h"

namespace solvane::history {

namespace {

namespace chr = std::chrono;

// A figure's way to its limit: past it at its last value, or forecast to reach it.
struct TNearest {
  double Day = 0;
  const TFigureSeries* Series = nullptr;
  TFleetEntry Part;  // the figure's fields of the entry
};

std::optional<TNearest> NearestOf(const TFigureSeries& S) {
  if (S.Values.Count() == 0) {
    return std::nullopt;
  }
  const TTrendPoint& Last = S.Values.Last().back();
  const auto LastDay = DayOf(Last.Date);
  if (Last.Failed && LastDay) {
    // Past the limit its value is on the far side of; a lower one where it is below it.
    const bool Lower = S.Low && Last.Value <= *S.Low;
    TNearest N{*LastDay, &S, {}};
    N.Part.Limit = Lower ? S.Low : S.High;
    N.Part.LowerLimit = Lower;
    N.Part.LimitInclusive = Lower ? S.LowInclusive : S.HighInclusive;
    N.Part.Reaches = DateOfDay(*LastDay);
    N.Part.Reached = true;
    return N;
  }
  const TTrend T = TrendOf(S);
  if (!T.Crossing) {
    return std::nullopt;
  }
  TNearest N{T.Crossing->Day, &S, {}};
  N.Part.Limit = T.Crossing->Limit;
  N.Part.LowerLimit = T.Crossing->Lower;
  N.Part.LimitInclusive = T.Crossing->Lower ? S.LowInclusive : S.HighInclusive;
  N.Part.Reaches = T.Crossing->Date;
  N.Part.Certainty = CertaintyWord(T.Certainty);
  return N;
}

}  // namespace

bool IsAddressableSerial(std::string_view Serial) {
  return !Serial.empty() && Serial.size() <= MaxSerialLength && Serial != "." && Serial != ".." &&
         Serial.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
             std::string_view::npos;
}

bool FailedOutcome(const std::string& Outcome) {
  return Outcome == OutcomeWord::Failed || Outcome == OutcomeWord::Error;
}

TFleetEntry FleetEntryOf(const std::string& Serial, const TLatestVisit& Latest,
                         const std::vector<TFigureSeries>& Trends) {
  std::optional<TNearest> Nearest;
  for (const auto& S : Trends) {
    const auto N = NearestOf(S);
    if (N && (!Nearest || N->Day < Nearest->Day)) {
      Nearest = N;
    }
  }
  TFleetEntry E = Nearest ? Nearest->Part : TFleetEntry{};
  E.Serial = Serial;
  E.Customer = Latest.Customer;
  E.Site = Latest.Site;
  E.LastDate = Latest.Date;
  E.LastOutcome = Latest.Outcome;
  if (Nearest) {
    E.CheckTitle = Nearest->Series->CheckTitle.empty() ? Nearest->Series->ClassName
                                                       : Nearest->Series->CheckTitle;
    E.Figure = Nearest->Series->Name;
    E.Unit = Nearest->Series->Unit;
  }
  E.DueNow = FailedOutcome(Latest.Outcome);
  E.Due = E.DueNow ? Latest.Date.substr(0, 10) : E.Reaches;
  return E;
}

std::string DayMonthsAfter(const std::string& Day, int Months) {
  const auto Days = DayOf(Day);
  if (!Days || Months < 0) {
    throw EHistoryError("no date " + std::to_string(Months) + " months after \"" + Day + "\"");
  }
  const chr::year_month_day From{chr::sys_days{chr::days{static_cast<long>(*Days)}}};
  const auto To = chr::year_month{From.year(), From.month()} + chr::months{Months};
  const chr::day Last = chr::year_month_day_last{To.year(), chr::month_day_last{To.month()}}.day();
  return DateOfDay(
      static_cast<double>(chr::sys_days{To.year() / To.month() / std::min(From.day(), Last)}
                              .time_since_epoch()
                              .count()));
}

std::string TodayUtc() {
  return DateOfDay(static_cast<double>(
      chr::floor<chr::days>(chr::system_clock::now()).time_since_epoch().count()));
}

}  // namespace solvane::history
